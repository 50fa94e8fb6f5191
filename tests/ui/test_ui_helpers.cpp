// The window's pure rules: which files a folder contributes, and the sensitivity keys.
#include "batch/file_entry.h"
#include "ui/mode_settings.h"

#include <QTest>

// These rules are plain functions on strings: no window is built and no file has to exist.
class TestUiHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void extension_data();
    void extension();
    void accepted_extensions();
    void base_name_is_after_last_separator();
    void sensitivity_keys();
};

// The extension comes back in lower case with its dot. A name's leading dot starts no extension,
// so ".mp4" gives none, while "a." gives a bare dot. Dots in folder names don't count.
void TestUiHelpers::extension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("media");
    QTest::addColumn<bool>("audio");
    QTest::addRow("plain") << "a.mp4" << ".mp4" << true << false;
    QTest::addRow("upper case") << "/x/a.MP4" << ".mp4" << true << false;
    QTest::addRow("audio, mixed case") << "c.FlAc" << ".flac" << true << true;
    QTest::addRow("two dots") << "a.b.mp4" << ".mp4" << true << false;
    QTest::addRow("name is only the extension") << "/x/.mp4" << "" << false << false;
    QTest::addRow("hidden with extension") << "/x/.clip.mkv" << ".mkv" << true << false;
    QTest::addRow("ends in a dot") << "a." << "." << false << false;
    QTest::addRow("no dot") << "README" << "" << false << false;
    QTest::addRow("dot only in folder") << "/x/dir.mp4/file" << "" << false << false;
    QTest::addRow("text") << "b.txt" << ".txt" << false << false;
    QTest::addRow("not listed") << "x.m2ts" << ".m2ts" << false << false;
}

void TestUiHelpers::extension()
{
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QFETCH(bool, media);
    QFETCH(bool, audio);
    QCOMPARE(file_extension(path), ext);
    QCOMPARE(is_media_file(path), media);
    QCOMPARE(is_audio_file(path), audio);
}

// The sizes and the loops work together: the loops show that each listed extension is accepted,
// and the sizes leave no room for further ones. Upper case is tried as well.
void TestUiHelpers::accepted_extensions()
{
    const QStringList video{".3gp", ".avi", ".flv", ".m4v", ".mkv", ".mov",
                            ".mp4", ".mpeg", ".mpg", ".ts", ".webm", ".wmv"};
    const QStringList audio{".aac", ".flac", ".m4a", ".mp3", ".ogg", ".wav", ".wma"};
    QCOMPARE(VIDEO_EXT.size(), 12);
    QCOMPARE(AUDIO_EXT.size(), 7);
    for (const QString& e : video) {
        QVERIFY2(is_media_file("f" + e.toUpper()) && !is_audio_file("f" + e), qPrintable(e));
    }
    // Audio files count as media too, while video files must not count as audio.
    for (const QString& e : audio) {
        QVERIFY2(is_media_file("f" + e) && is_audio_file("f" + e.toUpper()), qPrintable(e));
    }
}

void TestUiHelpers::base_name_is_after_last_separator()
{
    QCOMPARE(base_name("/media/clips/a b.mp4"), QString("a b.mp4"));
    QCOMPARE(base_name("a.mp4"), QString("a.mp4"));
    // A path ending in a separator has an empty base name, not the folder's name.
    QCOMPARE(base_name("/media/clips/"), QString(""));
#ifdef Q_OS_WIN
    QCOMPARE(base_name("C:\\clips/sub\\a.mp4"), QString("a.mp4"));
#else
    // Outside Windows a backslash is an ordinary character in a name, so it must not split the
    // path.
    QCOMPARE(base_name("/x/a\\b.mp4"), QString("a\\b.mp4"));
#endif
}

// Translates the labels shown in the window into the keys that detection receives.
void TestUiHelpers::sensitivity_keys()
{
    QCOMPARE(sensitivity_key("低"), QString("low"));
    QCOMPARE(sensitivity_key("中"), QString("medium"));
    QCOMPARE(sensitivity_key("高"), QString("high"));
}

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestUiHelpers)
#include "test_ui_helpers.moc"
