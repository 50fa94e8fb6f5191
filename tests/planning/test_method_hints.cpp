// The hint line under the settings: which messages the mode and the ticked boxes call for, in
// their order, and their exact words.
#include "planning/method_hints.h"

#include <QTest>

namespace {
// The rows compare these texts whole with the hint, so a change of one character or punctuation
// mark in the hint needs the same change here. The _SMART and _FAST variants replace their base
// text; they are not added to it.
const QString M1 = "「关键帧分段」要先检测切点（点「开始分割」会询问并自动开始检测）；切的时候为保证准确会自动精确切割，比快速模式慢一些。";
const QString M2 = "【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会自动退回「整条重新压缩」，结果均匀精确，并在日志里说明原因。";
const QString M2_SMART = "【测试版提速 v3.2】勾了「去片头/去片尾」：片头与片尾严格按您设定的秒数切成独立片段；中间正文段只要起点落在视频关键帧上就直接搬数据（秒级）。若该视频关键帧太稀、切点对不上（挪动或段长偏差超限），会改用「智能剪切」：只重新压缩切点附近的画面，其余无损搬运，并在日志里说明原因。";
const QString M3 = "⚠ 已取消「快速模式」：会重新压缩，速度慢但切点帧级精确。";
const QString M3_SMART = "⚠ 已取消「快速模式」：切点帧级精确；「智能剪切」只重新压缩切点附近的画面，其余无损搬运。";
const QString M4 = "「按大小分割」会重新压缩以控制文件体积。";
const QString M4_FAST = "「按大小分割」在快速模式下按数据的真实大小在关键帧处无损切开，每段不超过设定大小。";
const QString M5 = "「手动时间点」会重新压缩以保证切点精确。";
const QString M5_SMART = "「手动时间点」切点帧级精确；「智能剪切」只重新压缩切点附近的画面。";
}  // namespace

// Qt Test pairs hint_data with hint by name and runs hint once for each row, so renaming one
// without the other leaves hint without its rows.
class TestMethodHints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hint_data();
    void hint();
};

// The column names and types must match the QFETCH calls in hint; a mismatch shows up when the
// test runs, not when it compiles.
void TestMethodHints::hint_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("text");
    // Qt Test stores a plain string literal as a QString, which the text column needs.
    QTest::addRow("defaults: nothing") << SplitMode::duration << false << true << false << "";
    QTest::addRow("equal, fast: nothing") << SplitMode::equal << false << true << false << "";
    QTest::addRow("duration, trim, fast") << SplitMode::duration << true << true << false << M2;
    QTest::addRow("equal, not fast") << SplitMode::equal << false << false << false << M3;
    // Without fast mode the trim message gives way to M3, since M2 describes copying.
    QTest::addRow("duration, trim, not fast") << SplitMode::duration << true << false << false << M3;
    // Fast and untrimmed, size mode copies losslessly; trimmed or not fast it re-encodes.
    QTest::addRow("size, fast") << SplitMode::size << false << true << false << M4_FAST;
    // Messages are joined by a single newline, the general one before the one for the mode.
    QTest::addRow("size, not fast") << SplitMode::size << false << false << false << M3 + "\n" + M4;
    QTest::addRow("size, trim, fast") << SplitMode::size << true << true << false << M2 + "\n" + M4;
    QTest::addRow("manual, not fast") << SplitMode::manual << false << false << false << M3 + "\n" + M5;
    // Manual cuts re-encode even in fast mode, so M5 appears here without M3.
    QTest::addRow("manual, fast") << SplitMode::manual << false << true << false << M5;
    // Scene mode shows M1 alone: the rows with trim ticked, fast off or smart on expect no second
    // line.
    QTest::addRow("scene alone") << SplitMode::scene << false << true << false << M1;
    QTest::addRow("scene, trim, not fast") << SplitMode::scene << true << false << false << M1;
    QTest::addRow("scene, trim, fast") << SplitMode::scene << true << true << false << M1;
    // Smart cut changes the words where exact cuts would re-encode whole pieces; size mode keeps
    // its own.
    QTest::addRow("duration, trim, fast, smart") << SplitMode::duration << true << true << true << M2_SMART;
    QTest::addRow("equal, not fast, smart") << SplitMode::equal << false << false << true << M3_SMART;
    QTest::addRow("manual, fast, smart") << SplitMode::manual << false << true << true << M5_SMART;
    QTest::addRow("manual, not fast, smart") << SplitMode::manual << false << false << true << M3_SMART + "\n" + M5_SMART;
    QTest::addRow("size, fast, smart") << SplitMode::size << false << true << true << M4_FAST;
    QTest::addRow("size, trim, fast, smart") << SplitMode::size << true << true << true << M2_SMART + "\n" + M4;
    QTest::addRow("size, not fast, smart") << SplitMode::size << false << false << true << M3_SMART + "\n" + M4;
    QTest::addRow("scene, trim, smart") << SplitMode::scene << true << true << true << M1;
    const QString list = "「按章节/列表」在粘贴的列表、文件旁同名的 .cue / .txt / .csv 或文件自带的章节处切开，片段以标题命名；"
                         "无损音频（FLAC、WAV 等）按原编码重写，采样级精确；不使用去片头/去片尾。";
    // Trim and fast together give M2 in duration mode; list mode ignores the trims, so its own
    // line stands alone.
    QTest::addRow("list, trim ticked: no trim message") << SplitMode::list << true << true << true << list;
    QTest::addRow("list, not fast") << SplitMode::list << false << false << false << M3 + "\n" + list;
}

void TestMethodHints::hint()
{
    QFETCH(SplitMode, mode);
    QFETCH(bool, trim);
    QFETCH(bool, fast);
    QFETCH(bool, smart);
    QFETCH(QString, text);
    // The last three arguments are all bool, so swapping two of them would still compile; keep the
    // order trim, fast, smart.
    QCOMPARE(hint_text(mode, trim, fast, smart), text);
}

QTEST_GUILESS_MAIN(TestMethodHints)
#include "test_method_hints.moc"
