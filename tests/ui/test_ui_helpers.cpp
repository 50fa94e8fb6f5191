// The window's pure rules: which files a folder contributes, and the hint line.
#include "batch/file_entry.h"
#include "ui/hint_text.h"
#include "ui/mode_settings.h"

#include <QTest>

class TestUiHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void extension_data();
    void extension();
    void accepted_extensions();
    void base_name_is_after_last_separator();
    void hint_data();
    void hint();
    void sensitivity_keys();
};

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
    for (const QString& e : audio) {
        QVERIFY2(is_media_file("f" + e) && is_audio_file("f" + e.toUpper()), qPrintable(e));
    }
}

void TestUiHelpers::base_name_is_after_last_separator()
{
    QCOMPARE(base_name("/media/clips/a b.mp4"), QString("a b.mp4"));
    QCOMPARE(base_name("a.mp4"), QString("a.mp4"));
    QCOMPARE(base_name("/media/clips/"), QString(""));
#ifdef Q_OS_WIN
    QCOMPARE(base_name("C:\\clips/sub\\a.mp4"), QString("a.mp4"));
#else
    QCOMPARE(base_name("/x/a\\b.mp4"), QString("a\\b.mp4"));
#endif
}

namespace {
const QString M1 = "「关键帧分段」要先检测切点（点「开始分割」会询问并自动开始检测）；切的时候为保证准确会自动精确切割，比快速模式慢一些。";
const QString M2 = "【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会自动退回「整条重新压缩」，结果均匀精确，并在日志里说明原因。";
const QString M3 = "⚠ 已取消「快速模式」：会重新压缩，速度慢但切点帧级精确。";
const QString M4 = "「按大小分割」会重新压缩以控制文件体积。";
const QString M4_FAST = "「按大小分割」在快速模式下按数据的真实大小在关键帧处无损切开，每段不超过设定大小。";
const QString M5 = "「手动时间点」会重新压缩以保证切点精确。";
}  // namespace

void TestUiHelpers::hint_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("text");
    QTest::addRow("defaults: nothing") << SplitMode::duration << false << true << "";
    QTest::addRow("equal, fast: nothing") << SplitMode::equal << false << true << "";
    QTest::addRow("duration, trim, fast") << SplitMode::duration << true << true << M2;
    QTest::addRow("equal, not fast") << SplitMode::equal << false << false << M3;
    QTest::addRow("duration, trim, not fast") << SplitMode::duration << true << false << M3;
    // Fast and untrimmed, size mode copies losslessly; trimmed or not fast it re-encodes.
    QTest::addRow("size, fast") << SplitMode::size << false << true << M4_FAST;
    QTest::addRow("size, not fast") << SplitMode::size << false << false << M3 + "\n" + M4;
    QTest::addRow("size, trim, fast") << SplitMode::size << true << true << M2 + "\n" + M4;
    QTest::addRow("manual, not fast") << SplitMode::manual << false << false << M3 + "\n" + M5;
    QTest::addRow("manual, fast") << SplitMode::manual << false << true << M5;
    QTest::addRow("scene alone") << SplitMode::scene << false << true << M1;
    QTest::addRow("scene, trim, not fast") << SplitMode::scene << true << false << M1;
    QTest::addRow("scene, trim, fast") << SplitMode::scene << true << true << M1;
}

void TestUiHelpers::hint()
{
    QFETCH(SplitMode, mode);
    QFETCH(bool, trim);
    QFETCH(bool, fast);
    QFETCH(QString, text);
    QCOMPARE(hint_text(mode, trim, fast), text);
}

void TestUiHelpers::sensitivity_keys()
{
    QCOMPARE(sensitivity_key("低"), QString("low"));
    QCOMPARE(sensitivity_key("中"), QString("medium"));
    QCOMPARE(sensitivity_key("高"), QString("high"));
}

QTEST_GUILESS_MAIN(TestUiHelpers)
#include "test_ui_helpers.moc"
