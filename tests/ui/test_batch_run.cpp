// Following a batch in the window: per-file lines, the end with the completion box and the folder
// it opens, a batch whose pieces all fail, cancelling the second of three files, closing or
// destroying the window while FFmpeg writes a piece, and pieces that would overwrite sources.
#include "batch/batch_run.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/test_batch_support.h"
#include "tests/ui/window_wait.h"
#include "ui/folder_opener.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

using namespace batch_support;

namespace {

// Records the folders the window asks to open.
struct FolderRecorder {
    QStringList opened;
    bool can_open = true;
    FolderRecorder()
    {
        set_folder_opener_hook([this](const QString& f) {
            opened << f;
            return can_open;
        });
    }
    ~FolderRecorder() { set_folder_opener_hook({}); }
};

QByteArray sha1_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// True while a process whose command line contains `name` runs.
bool process_running(const QString& name)
{
    QProcess p;
    p.start("pgrep", {"-f", name});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TestBatchRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void completion_box_lists_sorted_folders();
    void every_piece_failing_still_completes();
    void cancel_during_second_of_three();
    void close_while_ffmpeg_writes_data();
    void close_while_ffmpeg_writes();
    void pieces_never_overwrite_sources();
    void odd_names_and_a_folder_that_cannot_open();
};

void TestBatchRun::completion_box_lists_sorted_folders()
{
    QTemporaryDir tmp;
    const QString a = copy_media(tmp, "v6.mp4", "d1/a.mp4");
    const QString b = copy_media(tmp, "a5.mp3", "d1/b.mp3");
    const QString c = copy_media(tmp, "v6.mkv", "d0/c.mkv");
    MainWindow w(real_ffmpeg());
    w._add({a, b, c});
    WAIT_IDLE(w);
    DialogRecorder dialogs;
    dialogs.answers << DialogReply{true, {}};
    FolderRecorder folders;
    w.start_btn->click();
    WAIT_IDLE(w);
    QVERIFY(!w.start_btn->isEnabled());
    QVERIFY(w.cancel_btn->isEnabled());
    QCOMPARE(w.bar->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);

    const QString d0 = tmp.filePath("d0/_分割结果");
    const QString d1 = tmp.filePath("d1/_分割结果");
    QCOMPARE(files_in(d1), (QStringList{"a_part001.mp4", "b_part001.mp3"}));
    QCOMPARE(files_in(d0), QStringList{"c_part001.mkv"});
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::completion);
    QCOMPARE(dialogs.seen[0].title, QString("完成"));
    QCOMPARE(dialogs.seen[0].text,
             "分割完成。输出目录：\n" + QDir::toNativeSeparators(d0) + "\n" + QDir::toNativeSeparators(d1));
    QCOMPARE(dialogs.seen[0].buttons, (QStringList{"打开输出目录", "关闭"}));
    QCOMPARE(folders.opened, QStringList{QDir::toNativeSeparators(d0)});
    QCOMPARE(w.bar->value(), 100);
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());

    // Each file: the last 8 lines of its record, then its completion line; the end line last.
    const QStringList lines = log_lines(w);
    const QStringList names{"a.mp4", "b.mp3", "c.mkv"};
    for (int i = 0; i < 3; ++i) {
        const QString done = "✔ " + names[i] + " → 成功 1 / 失败 0";
        const qsizetype at = lines.indexOf(done);
        QVERIFY2(at >= 8, qPrintable(done));
        const QString id = QString("w%1").arg(i, 3, 10, QChar('0'));
        const QStringList record = w.batch->store().record(id)->log;
        QStringList expected;
        for (const QString& l : record.mid(record.size() - 8))
            expected << "  " + l;
        QCOMPARE(lines.mid(at - 8, 8), expected);
    }
    QCOMPARE(lines.last(), QString("任务结束：全部完成"));

    // The poll reads every record from the store: all three finished.
    w._poll();
    QCOMPARE(w.count_lbl->text(), QString("3/3"));
    QCOMPARE(w.bar->value(), 100);

    // Cancelling when nothing runs does nothing.
    w._cancel();
    QCOMPARE(log_lines(w), lines);
}

void TestBatchRun::every_piece_failing_still_completes()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "[ \"$1\" = -y ] && { echo 'Conversion failed!' >&2; exit 1; }\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({v});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    DialogRecorder dialogs;  // the completion box is closed with "关闭"
    FolderRecorder folders;
    w.start_btn->click();
    WAIT_IDLE(w);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    QVERIFY(log_lines(w).contains("✔ v.mp4 → 成功 0 / 失败 3"));
    QCOMPARE(w.bar->value(), 100);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::completion);
    QVERIFY(folders.opened.isEmpty());
}

void TestBatchRun::cancel_during_second_of_three()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString a = copy_media(tmp, "v6.mp4", "a.mp4");
    const QString b = copy_media(tmp, "v6.mp4", "b.mp4");
    const QString c = copy_media(tmp, "v6.mp4", "c.mp4");
    // The first piece of b waits for the test's go-ahead, so the cancel lands while it runs.
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "for a; do out=$a; done\n"
        "case \"$out\" in *b_part001*) i=0; while [ ! -e '" + tmp.filePath("go") + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;; esac\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({a, b, c});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QTRY_VERIFY_WITH_TIMEOUT(w.batch->store().snapshot("w001").has_value()
                                 && w.batch->store().snapshot("w001")->current == 1,
                             30000);
    // The first file's notification may still be on its way.
    QTRY_VERIFY_WITH_TIMEOUT(log_lines(w).contains("✔ a.mp4 → 成功 3 / 失败 0"), 10000);
    const int before = log_lines(w).size();
    w.cancel_btn->click();
    QCOMPARE(log_lines(w).mid(before), QStringList{"已请求取消…"});
    QVERIFY(w.cancel_btn->isEnabled());
    QVERIFY(!w.start_btn->isEnabled());
    QFile go(tmp.filePath("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);

    const QStringList lines = log_lines(w).mid(before);
    const QStringList record = w.batch->store().record("w001")->log;
    QCOMPARE(record.at(record.size() - 4), QString("已取消。"));
    QStringList expected{"已请求取消…"};
    for (const QString& l : record.mid(record.size() - 8))
        expected << "  " + l;
    expected << "✔ b.mp4 → 成功 1 / 失败 0" << "任务结束：已取消";
    QCOMPARE(lines, expected);
    QCOMPARE(w.bar->value(), 0);
    QVERIFY(dialogs.seen.isEmpty());
    QVERIFY(!w.batch->store().contains("w002"));
    QCOMPARE(files_in(tmp.filePath("_分割结果")),
             (QStringList{"a_part001.mp4", "a_part002.mp4", "a_part003.mp4", "b_part001.mp4"}));
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());
}

void TestBatchRun::close_while_ffmpeg_writes_data()
{
    QTest::addColumn<bool>("destroy");  // destroy the window instead of closing it
    QTest::addRow("close") << false;
    QTest::addRow("destroy") << true;
}

// The engine is the real ffmpeg under a name of its own, reading its input at its natural pace,
// so the piece is still being written when the window goes.
void TestBatchRun::close_while_ffmpeg_writes()
{
    SKIP_WITHOUT_SH();
    QFETCH(bool, destroy);
    DestroyedWhileRunningWatch watch;
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    const QString unique = QString("ffclose%1x%2").arg(QCoreApplication::applicationPid()).arg(destroy);
    const QString link = tmp.filePath(unique);
    QVERIFY(QFile::link(real_ffmpeg(), link));
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "[ \"$1\" = -y ] && exec '" + link + "' -re \"$@\"\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    const QString outdir = tmp.filePath("_分割结果");

    auto w = std::make_unique<MainWindow>(engine);
    w->_add({v});
    WAIT_IDLE(*w);
    w->fast->setChecked(false);
    w->smart_cut->setChecked(false);  // the whole piece is encoded at the paced engine's speed
    DialogRecorder dialogs;
    w->show();
    w->start_btn->click();
    WAIT_IDLE(*w);
    // The piece grows in the task's work folder until it is done.
    const auto piece_growing = [&] {
        const QFileInfoList found =
            QDir(outdir + "/v.cjtmp").entryInfoList({"*.mp4"}, QDir::Files | QDir::Hidden);
        return !found.isEmpty() && found.first().size() > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(piece_growing(), 30000);
    QVERIFY(process_running(unique));
    SplitWorker* worker = &w->batch->worker();
    QVERIFY(worker->isRunning());

    QElapsedTimer t;
    t.start();
    if (destroy) {
        w.reset();
    } else {
        QVERIFY(w->close());
        QVERIFY(!worker->isRunning());
        QVERIFY(worker->is_cancelled());
    }
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!process_running(unique));
    QCOMPARE(QDir(outdir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    QCoreApplication::processEvents();  // late notifications, if any, must find nobody
    QVERIFY(dialogs.seen.isEmpty());
    QCOMPARE(watch.seen(), QStringList{});
}

// Two sources of the same name go to one chosen folder, in which a third source is named like a
// piece of theirs. Every piece gets a name of its own and the third source keeps its bytes.
void TestBatchRun::pieces_never_overwrite_sources()
{
    QTemporaryDir tmp;
    const QString v1 = copy_media(tmp, "v6.mp4", "d1/v.mp4");
    const QString v2 = copy_media(tmp, "v6.mp4", "d2/v.mp4");
    const QString in_out = copy_media(tmp, "v6.mp4", "out/v_part002.mp4");
    const QByteArray before_sha = sha1_of(in_out);
    const QString out = tmp.filePath("out");

    MainWindow w(real_ffmpeg());
    w._add({v1, v2, in_out});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    w.out_edit->setText("  " + out + " \t");
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    const QStringList lines = log_lines(w);
    QVERIFY(lines.contains("  v.mp4：输出文件名会覆盖源文件或本批次的其他输出，改用「v (2)」作文件名"));
    QVERIFY(lines.contains("  v.mp4：输出文件名会覆盖源文件或本批次的其他输出，改用「v (3)」作文件名"));
    QCOMPARE(w._tasks.size(), 3);
    for (const SplitTask& t : w._tasks) {
        QCOMPARE(t.outdir, out);
        QCOMPARE(t.extra_log, QStringList{"输出目录：" + out});
    }
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);

    QCOMPARE(files_in(out),
             (QStringList{"v (2)_part001.mp4", "v (2)_part002.mp4", "v (2)_part003.mp4",
                          "v (3)_part001.mp4", "v (3)_part002.mp4", "v (3)_part003.mp4",
                          "v_part002.mp4", "v_part002_part001.mp4", "v_part002_part002.mp4",
                          "v_part002_part003.mp4"}));
    QCOMPARE(sha1_of(in_out), before_sha);
    QCOMPARE(dialogs.seen.last().text, "分割完成。输出目录：\n" + out);
}

// A "%" and a line break in file names: each completion line stays one line with the whole name.
// The system cannot open the output folder: the log says so.
void TestBatchRun::odd_names_and_a_folder_that_cannot_open()
{
    QTemporaryDir tmp;
    QStringList files{copy_media(tmp, "a5.mp3", "clip%1.mp3")};
#ifndef Q_OS_WIN  // Windows allows no line break in a name
    files << copy_media(tmp, "a5.mp3", "new\nline.mp3");
#endif
    MainWindow w(real_ffmpeg());
    w._add(files);
    WAIT_IDLE(w);
    DialogRecorder dialogs;
    dialogs.answers << DialogReply{true, {}};
    FolderRecorder folders;
    folders.can_open = false;
    w.start_btn->click();
    WAIT_IDLE(w);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    const QStringList lines = log_lines(w);
    QVERIFY2(lines.contains("✔ clip%1.mp3 → 成功 1 / 失败 0"), qPrintable(lines.join('\n')));
#ifndef Q_OS_WIN
    QVERIFY(lines.contains("✔ new↵line.mp3 → 成功 1 / 失败 0"));
#endif
    const QString outdir = QDir::toNativeSeparators(tmp.filePath("_分割结果"));
    QCOMPARE(folders.opened, QStringList{outdir});
    QCOMPARE(lines.last(), "无法打开输出目录：" + outdir);
}

QTEST_MAIN(TestBatchRun)
#include "test_batch_run.moc"
