// Scene detection from the window: its refusals, a real run over real media, a failing file, and
// a second run at another sensitivity.
#include "tests/support/test_support.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/window_wait.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <stdexcept>

using test_support::media;

namespace {

// A line break that got into a log message would show up here as an extra entry, which
// odd_names_stay_in_their_line relies on.
QStringList log_lines(const MainWindow& w)
{
    return w.log->toPlainText().split('\n');
}

QString status(const MainWindow& w, int r)
{
    const QTableWidgetItem* it = w.table->item(r, 3);
    return it ? it->text() : QString("<none>");
}

// Cut points by sensitivity from a table; "bad" files fail. Records each call and whether the
// button was disabled while it ran.
class ScriptedDetectWindow : public MainWindow {
public:
    ScriptedDetectWindow() : MainWindow(QString{}) {}  // no engine: no probes in between
    QStringList calls;
    // Starts true and is and-ed with the button's state on each call, so a call that finds the
    // button disabled turns it false for the rest of the window's life.
    bool button_enabled_during_run = true;
    // Message thrown for a "bad" file; set it before the run.
    QString error;

protected:
    QList<double> detect_file(const QString& path, const QString& sensitivity) override
    {
        // Records the sensitivity as the window passes it, which is the key and not the label: 中
        // arrives as "medium", giving "one.mp4@medium".
        calls << base_name(path) + "@" + sensitivity;
        button_enabled_during_run = button_enabled_during_run && detect_btn->isEnabled();
        // Looks at the whole path, so a folder with "bad" in its name would make its files fail
        // too.
        if (path.contains("bad"))
            throw std::runtime_error(error.toStdString());
        // one.mp4 gives 4 cuts, two.mp4 none and other names 7, with one more at "high". Low and
        // medium give the same counts.
        const int n = (path.endsWith("one.mp4") ? 4 : path.endsWith("two.mp4") ? 0 : 7)
                      + (sensitivity == "high" ? 1 : 0);
        QList<double> cuts;
        // Cuts lie 1.5 seconds apart starting at 1.5, so n = 2 gives 1.5 and 3.0, and n = 0 gives
        // an empty list.
        for (int i = 1; i <= n; ++i)
            cuts << i * 1.5;
        return cuts;
    }
};

// Runs detection over the list and waits for its end: the total, or -1 when it was cancelled or
// did not end.
int run_detection(MainWindow& w)
{
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // total. A cancelled run thus differs from one that hasn't ended.
    std::optional<std::optional<int>> got;
    w._detect_run([&](std::optional<int> total) { got = total; });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 60000))
        return -1;
    return got && *got ? **got : -1;
}

}  // namespace

// The first tests use the plain window, with or without an engine. The last two use
// ScriptedDetectWindow, where the counts are known and the paths need not exist, so they test the
// bookkeeping and not ffmpeg.
class TestModeDetection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void empty_list_is_refused();
    void missing_engine_is_refused();
    void real_detection_over_real_media();
    void counts_failures_and_second_run();
    void odd_names_stay_in_their_line();
};

void TestModeDetection::empty_list_is_refused()
{
    // A real engine is given so that only the empty list can be the reason for the refusal.
    MainWindow w(QStandardPaths::findExecutable("ffmpeg"));
    // The self-check line must be in the log before its text is remembered, or the comparison at
    // the end would fail.
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    const QString before = w.log->toPlainText();
    // In place before the click so that it catches the dialog the click brings up.
    DialogRecorder dialogs;
    w.detect_btn->click();
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::information);
    QCOMPARE(dialogs.seen[0].title, QString("提示"));
    QCOMPARE(dialogs.seen[0].text, QString("请先添加视频文件。"));
    // An unchanged log shows that the refusal came before the run's opening line was written.
    QCOMPARE(w.log->toPlainText(), before);
}

void TestModeDetection::missing_engine_is_refused()
{
    MainWindow w(QString{});
    // A file in the list gets past the check for an empty list, leaving the engine as the only
    // thing missing.
    w._add({media("scenes.mp4")});
    w.mode_btns[SplitMode::scene]->setChecked(true);
    const QString before = w.log->toPlainText();
    DialogRecorder dialogs;
    w._detect();
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::warning);
    QCOMPARE(dialogs.seen[0].title, QString("缺少引擎"));
    QCOMPARE(dialogs.seen[0].text, QString("未找到 ffmpeg.exe，请确认 ffmpeg 文件夹与程序放在一起。"));
    QCOMPARE(w.log->toPlainText(), before);
    QVERIFY(w.scene_cuts.isEmpty());
}

void TestModeDetection::real_detection_over_real_media()
{
    MainWindow w(QStandardPaths::findExecutable("ffmpeg"));
    w._add({media("scenes.mp4"), media("still.mp4"), media("a5.mp3")});
    // Waits for the last of the three rows to be ready, so that lines from reading the files don't
    // mix with those counted below.
    QTRY_COMPARE_WITH_TIMEOUT(status(w, 2), QString("就绪"), 30000);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    QVERIFY(w.detect_btn->isEnabled());
    const int lines_before = log_lines(w).size();

    DialogRecorder dialogs;
    w.detect_btn->click();
    // The click only starts the run; the button stays disabled until the run ends.
    QVERIFY(!w.detect_btn->isEnabled());
    WAIT_IDLE(w);
    QVERIFY(dialogs.seen.isEmpty());

    QCOMPARE(log_lines(w).mid(lines_before),
             (QStringList{"开始检测场景切点（中 灵敏度）…", "  scenes.mp4：检出 3 个切点",
                          "  still.mp4：检出 0 个切点", "  a5.mp3：检出 0 个切点",
                          "检测完成，共 3 个切点。"}));
    QCOMPARE(status(w, 0), QString("切点 3"));
    QCOMPARE(status(w, 1), QString("切点 0"));
    QCOMPARE(status(w, 2), QString("切点 0"));
    // A file without cuts gets an entry as well, even the audio file, so there are three entries
    // for three files.
    QCOMPARE(w.scene_cuts.size(), 3);
    const QList<double> cuts = w.scene_cuts.value(media("scenes.mp4"));
    QCOMPARE(cuts.size(), 3);
    // The cuts are expected near 3, 6 and 9 seconds, each within a tenth of a second.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(cuts[i] - 3.0 * (i + 1)) < 0.1, qPrintable(QString::number(cuts[i])));
    // value() also gives an empty list for an unknown key, so the entry itself has to be checked
    // first.
    QVERIFY(w.scene_cuts.contains(media("still.mp4")));
    QVERIFY(w.scene_cuts.value(media("still.mp4")).isEmpty());
    QVERIFY(w.detect_btn->isEnabled());
    QCOMPARE(run_detection(w), 3);  // again, from the cache
}

void TestModeDetection::counts_failures_and_second_run()
{
    ScriptedDetectWindow w;
    w.mode_btns[SplitMode::scene]->setChecked(true);
    w._add({"/m/one.mp4", "/m/bad.mp4", "/m/two.mp4", "/m/three.mkv"});
    // The failing file starts with an old result, to show that a failure doesn't wipe it.
    w.scene_cuts.insert("/m/bad.mp4", {9.0});  // from an earlier run
    // 100 characters, of which the log keeps 80. The emoji is the 80th and takes two UTF-16 units,
    // so a cut after 80 units would split it in half.
    w.error = QString("坏").repeated(79) + QString::fromUcs4(U"😀") + QString("y").repeated(20);

    // 4 + 0 + 7 = 11; the failed file adds nothing, and the run goes on past it.
    QCOMPARE(run_detection(w), 11);
    QVERIFY(!w.button_enabled_during_run);
    QVERIFY(w.detect_btn->isEnabled());
    QCOMPARE(w.calls, (QStringList{"one.mp4@medium", "bad.mp4@medium", "two.mp4@medium", "three.mkv@medium"}));
    const QStringList lines = log_lines(w);
    // The last six lines are one run: the opening line, four files and the total.
    QCOMPARE(lines.mid(lines.size() - 6),
             (QStringList{"开始检测场景切点（中 灵敏度）…", "  one.mp4：检出 4 个切点",
                          "  bad.mp4：检测失败（" + QString("坏").repeated(79) + QString::fromUcs4(U"😀") + "）",
                          "  two.mp4：检出 0 个切点", "  three.mkv：检出 7 个切点",
                          "检测完成，共 11 个切点。"}));
    QCOMPARE(status(w, 0), QString("切点 4"));
    QCOMPARE(status(w, 2), QString("切点 0"));
    QCOMPARE(status(w, 3), QString("切点 7"));
    QCOMPARE(w.scene_cuts.value("/m/bad.mp4"), QList<double>{9.0});  // kept as it was

    // Another sensitivity replaces every list and status cell.
    w.sens->setCurrentText("高");
    w.calls.clear();
    // High adds one cut for each file that succeeds: 5 + 1 + 8 = 14.
    QCOMPARE(run_detection(w), 14);
    QCOMPARE(w.calls.first(), QString("one.mp4@high"));
    QCOMPARE(log_lines(w).at(log_lines(w).size() - 6), QString("开始检测场景切点（高 灵敏度）…"));
    QCOMPARE(status(w, 0), QString("切点 5"));
    QCOMPARE(status(w, 2), QString("切点 1"));
    QCOMPARE(w.scene_cuts.value("/m/one.mp4").size(), 5);
    QCOMPARE(w.scene_cuts.value("/m/two.mp4"), QList<double>{1.5});

    w.sens->setCurrentText("低");
    // Emptied so that first() belongs to the coming run and not to the one before.
    w.calls.clear();
    run_detection(w);
    QCOMPARE(w.calls.first(), QString("one.mp4@low"));
}

// A "%" in a name is no placeholder, and a line break in a name starts no new log line.
void TestModeDetection::odd_names_stay_in_their_line()
{
    ScriptedDetectWindow w;
    w.mode_btns[SplitMode::scene]->setChecked(true);
    w._add({"/m/clip%1.mp4", "/m/new\nline.mkv"});
    // Neither name is in the table, so both files give 7 cuts.
    QCOMPARE(run_detection(w), 14);
    const QStringList lines = log_lines(w);
    // The line break is logged as ↵, which keeps the file on one line, and "%1" comes through
    // unfilled.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{"  clip%1.mp4：检出 7 个切点", "  new↵line.mkv：检出 7 个切点",
                          "检测完成，共 14 个切点。"}));
}

QTEST_MAIN(TestModeDetection)
#include "test_mode_detection.moc"
