// Quality levels and the encoder arguments of a re-encoded piece.
#include "split/encode_args.h"
#include "split/quality_presets.h"

#include <QTest>

class TestEncodeArgs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presets_and_fallback();
    void lists_data();
    void lists();
};

void TestEncodeArgs::presets_and_fallback()
{
    QCOMPARE(QUALITY_PRESETS.size(), 3);
    QCOMPARE(QUALITY_PRESETS.value("高").crf, QString("18"));
    QCOMPARE(QUALITY_PRESETS.value("高").audio_bitrate, QString("320k"));
    QCOMPARE(QUALITY_PRESETS.value("低").crf, QString("28"));
    QCOMPARE(QUALITY_PRESETS.value("低").audio_bitrate, QString("128k"));
    for (const QString name : {"中", "", "最高", "medium"}) {
        const QualityPreset q = quality_preset(name);
        QCOMPARE(q.crf, QString("23"));
        QCOMPARE(q.audio_bitrate, QString("192k"));
    }
}

void TestEncodeArgs::lists_data()
{
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<double>("seg_duration");
    QTest::addColumn<double>("target_mb");
    QTest::addColumn<QString>("args");

    const QString video_mid = "-c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart";
    QTest::addRow("video 中, no target") << false << "中" << 0.0 << 0.0 << video_mid;
    QTest::addRow("video 高, no target") << false << "高" << 60.0 << 0.0
        << "-c:v libx264 -crf 18 -preset fast -c:a aac -b:a 320k -pix_fmt yuv420p -movflags +faststart";
    QTest::addRow("video, target but zero duration") << false << "中" << 0.0 << 50.0 << video_mid;
    QTest::addRow("video, target but negative duration") << false << "中" << -3.0 << 50.0 << video_mid;
    QTest::addRow("video 50 MB over 60 s truncates")
        << false << "中" << 60.0 << 50.0 << "-c:v libx264 -b:v 6798k -preset fast -c:a aac -b:a 192k";
    QTest::addRow("video below the audio rate takes the floor")
        << false << "中" << 600.0 << 1.0 << "-c:v libx264 -b:v 100k -preset fast -c:a aac -b:a 192k";
    QTest::addRow("video target keeps the level's audio rate")
        << false << "低" << 10.0 << 1.0 << "-c:v libx264 -b:v 710k -preset fast -c:a aac -b:a 128k";
    QTest::addRow("audio 中, no target") << true << "中" << 0.0 << 0.0 << "-vn -c:a aac -b:a 192k";
    QTest::addRow("audio 低, target of zero") << true << "低" << 30.0 << 0.0 << "-vn -c:a aac -b:a 128k";
    QTest::addRow("audio 1 MB over 65.536 s") << true << "高" << 65.536 << 1.0 << "-vn -c:a aac -b:a 128k";
    QTest::addRow("audio 1 MB over 10 s") << true << "中" << 10.0 << 1.0 << "-vn -c:a aac -b:a 838k";
    QTest::addRow("audio floor") << true << "中" << 2000.0 << 1.0 << "-vn -c:a aac -b:a 8k";
    QTest::addRow("audio huge rate, no separators") << true << "中" << 0.001 << 99999.0 << "-vn -c:a aac -b:a 838852411392k";
}

void TestEncodeArgs::lists()
{
    QFETCH(bool, is_audio);
    QFETCH(QString, quality);
    QFETCH(double, seg_duration);
    QFETCH(double, target_mb);
    QFETCH(QString, args);
    QCOMPARE(build_encode_args(is_audio, QUALITY_PRESETS.value(quality), seg_duration, target_mb),
             args.split(' '));
}

QTEST_GUILESS_MAIN(TestEncodeArgs)
#include "test_encode_args.moc"
