// The window with an engine that hangs: it keeps answering while FFmpeg works for it, 取消 stops
// a detection, a batch start's planning and (pressed again as "立即停止") a cut, and closing
// stops every run at once. Also the progress display while a batch runs.
#include "batch/batch_run.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/test_batch_support.h"
#include "tests/ui/window_wait.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

using namespace batch_support;

namespace {

// A fake engine in dir: "-version" answers at once, and so does a probe ("-i FILE" in at most
// three arguments, answered as for a 6 s video). A run that `hang_when` (a sh test on "$last",
// the last argument, and "$*") selects writes its process id to dir/pid and sleeps; every other
// run is the real ffmpeg.
QString hanging_engine(const QTemporaryDir& dir, const QString& hang_when)
{
    return test_support::write_fake_engine(
        dir, "ffmpeg",
        "for a; do last=$a; done\n"
        "[ \"$1\" = -version ] && { echo 'ffmpeg version fake'; exit 0; }\n"
        "if [ $# -le 3 ]; then\n"
        "  printf 'Input #0, mov,mp4,m4a,3gp,3g2,mj2, from x:\\n  Duration: 00:00:06.00, start: 0.000000, bitrate: 90 kb/s\\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 320x240, 25 fps\\n' >&2\n"
        "  exit 1\n"
        "fi\n"
        "if " + hang_when + "; then echo $$ > '" + dir.filePath("pid") + "'; exec sleep 60; fi\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
}

QString hung_pid(const QTemporaryDir& dir)
{
    QFile f(dir.filePath("pid"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool process_alive(const QString& pid)
{
    return !pid.isEmpty() && QFile::exists("/proc/" + pid);
}

// True when a 10 ms timer fires within half a second: the window's thread is not blocked.
bool window_answers()
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    return QTest::qWaitFor([&] { return fired; }, 500);
}

}  // namespace

class TestWindowResponsive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closing_stops_a_hanging_probe();
    void cancel_stops_a_hanging_detection();
    void cancel_stops_a_hanging_planning();
    void stop_now_ends_a_hanging_cut();
    void progress_moves_while_the_batch_runs();
};

void TestWindowResponsive::closing_stops_a_hanging_probe()
{
    SKIP_WITHOUT_SH();
    DestroyedWhileRunningWatch watch;
    QTemporaryDir tmp;
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "[ \"$1\" = -version ] && { echo 'ffmpeg version fake'; exit 0; }\n"
        "echo $$ > '" + tmp.filePath("pid") + "'; exec sleep 60");
    auto* w = new MainWindow(engine);
    w->_add({test_support::media("v6.mp4")});
    QTRY_VERIFY(process_alive(hung_pid(tmp)));
    QVERIFY(window_answers());
    QCOMPARE(w->table->item(0, 3)->text(), QString("待检测"));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(w->close());
    QVERIFY(!process_alive(hung_pid(tmp)));
    delete w;
    QVERIFY(clock.elapsed() < 5000);
    QCoreApplication::processEvents();  // a late result finds nobody
    QCOMPARE(watch.seen(), QStringList{});
}

void TestWindowResponsive::cancel_stops_a_hanging_detection()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    MainWindow w(hanging_engine(tmp, "[ \"$last\" = - ]"));
    w._add({v});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    const int before = log_lines(w).size();
    w.detect_btn->click();
    QTRY_VERIFY(process_alive(hung_pid(tmp)));
    QVERIFY(window_answers());
    QVERIFY(!w.detect_btn->isEnabled());
    QVERIFY(!w.start_btn->isEnabled());
    QVERIFY(w.cancel_btn->isEnabled());

    w.cancel_btn->click();
    QCOMPARE(log_lines(w).mid(before),
             (QStringList{"开始检测场景切点（中 灵敏度）…", "已请求取消…", "检测已取消。"}));
    QVERIFY(!w.is_busy());
    QVERIFY(w.detect_btn->isEnabled());
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());
    QVERIFY(w.scene_cuts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!process_alive(hung_pid(tmp)), 2000);
    QCOMPARE(w.table->item(0, 3)->text(), QString("就绪"));
}

// The keyframe listing of the planning hangs: 取消 gives the start up and no piece is cut.
void TestWindowResponsive::cancel_stops_a_hanging_planning()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    MainWindow w(hanging_engine(tmp, "[ \"$last\" = - ]"));
    w._add({v});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    w.start_btn->click();
    QTRY_VERIFY(process_alive(hung_pid(tmp)));
    QVERIFY(window_answers());
    QVERIFY(!w.start_btn->isEnabled());
    QVERIFY(w.cancel_btn->isEnabled());

    w.cancel_btn->click();
    QCOMPARE(log_lines(w).mid(before), (QStringList{"已请求取消…", "任务结束：已取消"}));
    QVERIFY(!w.is_busy());
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!process_alive(hung_pid(tmp)), 2000);
    QTest::qWait(200);  // nothing planned after the cancel arrives late
    QVERIFY(!w.batch);
    QCOMPARE(log_lines(w).mid(before), (QStringList{"已请求取消…", "任务结束：已取消"}));
    QVERIFY(!QFileInfo::exists(tmp.filePath("_分割结果")));  // not even the output folder
    QVERIFY(dialogs.seen.isEmpty());
}

// A cut that hangs: the first 取消 waits for the piece under way, the second ("立即停止") kills
// it, and the batch ends as cancelled with nothing left in the output folder.
void TestWindowResponsive::stop_now_ends_a_hanging_cut()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    MainWindow w(hanging_engine(tmp, "[ \"$last\" != - ]"));
    w._add({v});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QTRY_VERIFY_WITH_TIMEOUT(process_alive(hung_pid(tmp)), 20000);

    w.cancel_btn->click();
    QCOMPARE(w.cancel_btn->text(), QString("立即停止"));
    QVERIFY(w.cancel_btn->isEnabled());
    QTest::qWait(300);
    QVERIFY(!batch_over(w));  // the piece under way is waited for

    const int before = log_lines(w).size();
    w.cancel_btn->click();
    QCOMPARE(log_lines(w).mid(before, 1), QStringList{"已请求立即停止…"});
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 5000);
    QVERIFY(!process_alive(hung_pid(tmp)));
    // Cancelled during its last file, the batch ends with the worker's "全部完成" but as a
    // cancelled batch: the bar drops to 0 and no completion box is shown.
    QCOMPARE(log_lines(w).last(), QString("任务结束：全部完成"));
    QCOMPARE(w.bar->value(), 0);
    QCOMPARE(w.cancel_btn->text(), QString("取消"));
    QVERIFY(!w.cancel_btn->isEnabled());
    QVERIFY(dialogs.seen.isEmpty());
    QCOMPARE(files_in(tmp.filePath("_分割结果")), QStringList{});
}

// The second file's cut waits for the test's go-ahead: meanwhile the bar and the counter show
// the first file as done; at the end they agree.
void TestWindowResponsive::progress_moves_while_the_batch_runs()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString a = copy_media(tmp, "a5.mp3", "a.mp3");
    const QString b = copy_media(tmp, "a5.mp3", "b.mp3");
    const QString go = tmp.filePath("go");
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "for a; do last=$a; done\n"
        "if [ $# -gt 3 ] && [ \"$last\" != - ]; then case \"$*\" in *'" + b + "'*)\n"
        "  i=0; while [ ! -e '" + go + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done;; esac; fi\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({a, b});
    WAIT_IDLE(w);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QTRY_COMPARE_WITH_TIMEOUT(w.count_lbl->text(), QString("1/2"), 20000);
    QVERIFY(w.bar->value() >= 50 && w.bar->value() < 100);
    QVERIFY(!batch_over(w));

    QFile f(go);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 20000);
    QCOMPARE(w.count_lbl->text(), QString("2/2"));
    QCOMPARE(w.bar->value(), 100);
}

QTEST_MAIN(TestWindowResponsive)
#include "test_window_responsive.moc"
