// The three text forms of times and sizes, whatever the user's locale.
#include "engine/time_size_text.h"

#include <QTest>
#include <clocale>

// Checks format_time, format_size and format_time_ffmpeg against tables of exact strings. Qt Test
// runs each `_data` slot first and then the slot of the same name once per row, so the column
// names given there must match those in QFETCH. initTestCase comes before them all and sets the
// locale for the whole process, so text that took its decimal point from the C locale would come
// out as "5,500" and fail.
class TestTimeSizeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Done here because QCoreApplication's constructor sets the locale from the environment on
    // Unix and would undo an earlier call.
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }  // a decimal comma, if present
    void time_data();
    void time();
    void size_data();
    void size();
    void ffmpeg_time_data();
    void ffmpeg_time();
};

void TestTimeSizeText::time_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << "00:00:00";
    QTest::addRow("negative") << -5.0 << "00:00:00";
    QTest::addRow("0.4") << 0.4 << "00:00:00";
    // Fractions are cut off, not rounded: rounding would turn 59.99 into 00:01:00.
    QTest::addRow("59.99") << 59.99 << "00:00:59";
    QTest::addRow("3599.999") << 3599.999 << "00:59:59";
    QTest::addRow("3661.7") << 3661.7 << "01:01:01";
    // Hours do not wrap into days: 360059 is 100 * 3600 + 59.
    QTest::addRow("100 hours") << 360059.0 << "100:00:59";
}

void TestTimeSizeText::time()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_time(seconds), text);
}

void TestTimeSizeText::size_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << "未知";
    QTest::addRow("negative") << -1.0 << "未知";
    QTest::addRow("1") << 1.0 << "1.0B";
    QTest::addRow("1023") << 1023.0 << "1023.0B";
    QTest::addRow("1024") << 1024.0 << "1.0KB";
    // 1280 / 1024 is exactly 1.25, which goes down to the even 1.2; the 1.75 below goes up to 1.8.
    QTest::addRow("1280 tie to even") << 1280.0 << "1.2KB";
    QTest::addRow("1792 tie to even") << 1792.0 << "1.8KB";
    // The unit is settled before rounding: 1023.999 KB prints as 1024.0KB, not 1.0MB.
    QTest::addRow("1048575") << 1048575.0 << "1024.0KB";
    QTest::addRow("1048576") << 1048576.0 << "1.0MB";
    QTest::addRow("1 GB") << 1073741824.0 << "1.0GB";
    QTest::addRow("1 TB") << 1099511627776.0 << "1.0TB";
    // TB is the largest unit, so the number just grows.
    QTest::addRow("1024 TB") << 1125899906842624.0 << "1024.0TB";
}

void TestTimeSizeText::size()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(format_size(bytes), text);
}

void TestTimeSizeText::ffmpeg_time_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << "00:00:00.000";
    QTest::addRow("5.5") << 5.5 << "00:00:05.500";
    QTest::addRow("65.5") << 65.5 << "00:01:05.500";
    QTest::addRow("3661.25") << 3661.25 << "01:01:01.250";
    QTest::addRow("100 hours") << 360000.25 << "100:00:00.250";
    // The rounding has to happen before the split into fields, or the seconds would read 60.000.
    QTest::addRow("59.9996 carries") << 59.9996 << "00:01:00.000";
    QTest::addRow("119.9996 carries") << 119.9996 << "00:02:00.000";
    // Millisecond ties go to the even digit on the exact value: 1.0625 is exact and halfway,
    // 1.0005 is stored just below its half. Rounding v * 1000 would give .063 and .001.
    QTest::addRow("exact tie to even") << 1.0625 << "00:00:01.062";
    QTest::addRow("exact tie to even, upwards") << 1.1875 << "00:00:01.188";
    QTest::addRow("near-tie below") << 1.0005 << "00:00:01.000";
}

void TestTimeSizeText::ffmpeg_time()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_time_ffmpeg(seconds), text);
}

QTEST_GUILESS_MAIN(TestTimeSizeText)
#include "test_time_size_text.moc"
