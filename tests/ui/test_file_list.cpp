// The file list driven as a user would: dialogs, folders, drag and drop, duplicates, the delayed
// probe of each row, and clearing.
#include "batch/batch_run.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/window_wait.h"
#include "ui/main_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <stdexcept>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using test_support::media;

namespace {

// Compares three views of one list after paths come in through _add, a drop event or a picker: the
// entries in w.files, the rows of w.table and the lines of the log. Windows built with an empty
// engine path do not probe, so their rows stay at 待检测 and the list can be tested alone. The probe
// tests use the ffmpeg found on the search path, and two subclasses override probe_file to throw
// or to take notes before passing on to the real one. Probes start from the event loop after _add
// has returned, so those tests poll for the results.
QStringList log_lines(const MainWindow& w)
{
    return w.log->toPlainText().split('\n');
}

QStringList row(const MainWindow& w, int r)
{
    QStringList out;
    for (int c = 0; c < 4; ++c) {
        const QTableWidgetItem* it = w.table->item(r, c);
        out << (it ? it->text() : QString("<none>"));
    }
    return out;
}

QStringList paths(const MainWindow& w)
{
    QStringList out;
    for (const FileEntry& e : w.files)
        out << e.path;
    return out;
}

// Makes the parent folders too, so tests can name deep paths straight away. The content is mere
// filler, and size 0 still creates the file. QVERIFY returns from this function alone: a failed
// open marks the test as failed while the caller runs on.
void write_file(const QString& path, qint64 size = 0)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// A window whose duration probe fails with the given error text.
class ProbeFailsWindow : public MainWindow {
public:
    explicit ProbeFailsWindow(QString engine, std::string error)
        : MainWindow(std::move(engine)), error_(std::move(error))
    {
    }

protected:
    // Only a path ending in bad.mp4 throws. Others go to the real probe, so one window can hold a
    // failing and a working row side by side.
    RobustDuration probe_file(const QString& path) override
    {
        if (path.endsWith("bad.mp4"))
            throw std::runtime_error(error_);
        return MainWindow::probe_file(path);
    }

private:
    std::string error_;
};

// Records the order of the duration probes and the time each began after the list was added.
class ProbeOrderWindow : public MainWindow {
public:
    ProbeOrderWindow() : MainWindow(QStandardPaths::findExecutable("ffmpeg")) {}
    QStringList order;
    QList<qint64> started_ms;
    // Has to be started by the test before _add, as elapsed() means nothing on a timer that was
    // never started.
    QElapsedTimer clock;

protected:
    RobustDuration probe_file(const QString& path) override
    {
        order << base_name(path);
        started_ms << clock.elapsed();
        return MainWindow::probe_file(path);
    }
};

}  // namespace

class TestFileList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void add_paths_and_refuse_duplicates();
    void folder_walk_top_down();
    void links_to_folders_are_not_walked();
    void unreadable_folder_is_passed_over();
    void dot_mp4_chosen_directly_is_added();
    void drop_files_and_folders();
    void drag_enter_needs_urls();
    void pick_files_and_folders_through_dialogs();
    void pick_output_folder();
    void probe_fills_the_rows();
    void probe_error_is_logged_cut();
    void probes_follow_row_order_after_the_delay();
    void no_engine_no_probe();
    void clear_empties_everything();
    void clear_refused_while_a_batch_runs();
};

void TestFileList::add_paths_and_refuse_duplicates()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    const QString song = dir.filePath("song.MP3");
    const QString missing = dir.filePath("gone.mkv");
    // 1536 bytes are 1.5 times 1024 and show as 1.5KB, and 3 times 1024 times 1024 shows as 3.0MB.
    // The missing file is listed all the same, with size 0 and the text 未知.
    write_file(clip, 1536);
    write_file(song, 3 * 1024 * 1024);

    MainWindow w(QString{});
    w._add({clip, song, missing});
    QCOMPARE(log_lines(w).last(), QString("已添加 3 个文件，共 3 个"));
    QCOMPARE(paths(w), (QStringList{clip, song, missing}));
    QCOMPARE(w.table->rowCount(), 3);
    QCOMPARE(row(w, 0), (QStringList{"clip.mp4", "—", "1.5KB", "待检测"}));
    QCOMPARE(row(w, 1), (QStringList{"song.MP3", "—", "3.0MB", "待检测"}));
    QCOMPARE(row(w, 2), (QStringList{"gone.mkv", "—", "未知", "待检测"}));
    QCOMPARE(w.files[0].size, 1536);
    QCOMPARE(w.files[2].size, 0);
    QCOMPARE(w.files[0].dur, 0.0);
    QVERIFY(!w.files[0].is_audio);
    // The extension decides, whatever its case: the file holds nothing but filler and still counts
    // as audio.
    QVERIFY(w.files[1].is_audio);

    // The same texts again add nothing; a text that differs only in form is another entry.
    w._add({song, clip});
    QCOMPARE(log_lines(w).last(), QString("已添加 0 个文件，共 3 个"));
    QCOMPARE(w.table->rowCount(), 3);
    w._add({dir.path() + "//clip.mp4"});
    QCOMPARE(log_lines(w).last(), QString("已添加 1 个文件，共 4 个"));
}

void TestFileList::folder_walk_top_down()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("in");
    write_file(root + "/a.MP4");
    write_file(root + "/b.txt");
    write_file(root + "/c.flac", 10);
    // The walk leaves this one out, as nothing stands before the dot. With b.txt and notes, three
    // of the seven files are passed over and four remain.
    write_file(root + "/.mp4");
    write_file(root + "/sub/d.mkv");
    write_file(root + "/sub/deeper/e.WAV");
    write_file(root + "/sub/notes");

    MainWindow w(QString{});
    w._add({root});
    QCOMPARE(log_lines(w).last(), QString("已添加 4 个文件，共 4 个"));
    const QStringList p = paths(w);
    QCOMPARE(p.size(), 4);
    // The folder's own files (in the file system's order) before those of its subfolders.
    QCOMPARE(QSet<QString>(p.begin(), p.begin() + 2), (QSet<QString>{root + "/a.MP4", root + "/c.flac"}));
    QCOMPARE(p[2], root + "/sub/d.mkv");
    QCOMPARE(p[3], root + "/sub/deeper/e.WAV");
    for (const FileEntry& e : w.files)
        QCOMPARE(e.is_audio, e.path.endsWith("c.flac") || e.path.endsWith("e.WAV"));
    QCOMPARE(w.files[p.indexOf(root + "/c.flac")].size, 10);
    // d.mkv exists but is empty, and 0 bytes show as 未知 just as for a missing file.
    QCOMPARE(row(w, 2), (QStringList{"d.mkv", "—", "未知", "待检测"}));

    // Walking it again finds only duplicates; a trailing separator adds no second one.
    w._add({root + "/"});
    QCOMPARE(log_lines(w).last(), QString("已添加 0 个文件，共 4 个"));
}

void TestFileList::links_to_folders_are_not_walked()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("in");
    // x.mp4 can be reached from root only through the linked folder, so a walk that followed that
    // link would bring in a third path.
    write_file(dir.filePath("elsewhere/x.mp4"));
    write_file(dir.filePath("target.mkv"));
    QDir().mkpath(root);
    QVERIFY(QFile::link(dir.filePath("elsewhere"), root + "/linked"));
    QVERIFY(QFile::link(dir.filePath("target.mkv"), root + "/file_link.mkv"));
    QVERIFY(QFile::link(dir.filePath("nothing.mp4"), root + "/broken.mp4"));

    MainWindow w(QString{});
    w._add({root});
    QStringList p = paths(w);
    p.sort();
    // A link to a file is a file; a broken link is added with no size; a linked folder is left.
    QCOMPARE(p, (QStringList{root + "/broken.mp4", root + "/file_link.mkv"}));
}

void TestFileList::unreadable_folder_is_passed_over()
{
#ifdef Q_OS_WIN
    QSKIP("folders are made unreadable by Unix permission bits; Windows keeps access in ACLs");
#else
    if (geteuid() == 0)
        QSKIP("root reads every folder");
#endif
    QTemporaryDir dir;
    const QString root = dir.filePath("in");
    write_file(root + "/ok.mp4");
    write_file(root + "/locked/hidden.mp4");
    // Without permission bits the folder is still seen in its parent but cannot be listed.
    // hidden.mp4 therefore stays unfound, and the walk has to go on to a normal end.
    QFile::setPermissions(root + "/locked", QFileDevice::Permissions{});
    MainWindow w(QString{});
    w._add({root});
    // Given back before the comparisons, since a failing one returns at once and the temporary
    // folder could then not be emptied.
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(paths(w), QStringList{root + "/ok.mp4"});
    QCOMPARE(log_lines(w).last(), QString("已添加 1 个文件，共 1 个"));
}

void TestFileList::dot_mp4_chosen_directly_is_added()
{
    QTemporaryDir dir;
    write_file(dir.filePath(".mp4"));
    write_file(dir.filePath("notes.txt"));
    MainWindow w(QString{});
    // The walk's choice by extension does not apply to paths given one by one: a text file is
    // taken as well, and neither name counts as audio.
    w._add({dir.filePath(".mp4"), dir.filePath("notes.txt")});
    QCOMPARE(paths(w), (QStringList{dir.filePath(".mp4"), dir.filePath("notes.txt")}));
    QVERIFY(!w.files[0].is_audio && !w.files[1].is_audio);
}

void TestFileList::drop_files_and_folders()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("drop");
    write_file(folder + "/a.MP4");
    write_file(folder + "/b.txt");
    write_file(folder + "/c.flac");
    write_file(folder + "/sub/d.mkv");
    write_file(dir.filePath("single.mov"));

    MainWindow w(QString{});
    QMimeData mime;
    // The folder is opened up in its place, ahead of single.mov, and the web address is dropped
    // because it names no local file. That leaves five paths, a.MP4 among them twice, and so four
    // entries.
    mime.setUrls({QUrl::fromLocalFile(folder), QUrl("https://example.com/web.mp4"),
                  QUrl::fromLocalFile(dir.filePath("single.mov")),
                  QUrl::fromLocalFile(folder + "/a.MP4")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    w.dropEvent(&drop);

    const QStringList p = paths(w);
    QCOMPARE(p.size(), 4);
    QCOMPARE(QSet<QString>(p.begin(), p.begin() + 2), (QSet<QString>{folder + "/a.MP4", folder + "/c.flac"}));
    QCOMPARE(p[2], folder + "/sub/d.mkv");
    QCOMPARE(p[3], dir.filePath("single.mov"));  // a.MP4 from the drop is the walk's text again
    QCOMPARE(log_lines(w).last(), QString("已添加 4 个文件，共 4 个"));
    QCOMPARE(w.files[p.indexOf(folder + "/c.flac")].is_audio, true);
    QCOMPARE(w.files[p.indexOf(folder + "/a.MP4")].is_audio, false);
    QCOMPARE(w.files[2].is_audio, false);
}

void TestFileList::drag_enter_needs_urls()
{
    MainWindow w(QString{});
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile("/tmp/x.mp4")});
    QDragEnterEvent with_urls(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    // The event starts out as ignored, so finding it accepted can only be the window's doing. The
    // path need not exist, as the presence of URLs is what counts.
    with_urls.ignore();
    QApplication::sendEvent(&w, &with_urls);
    QVERIFY(with_urls.isAccepted());

    QMimeData text;
    text.setText("/tmp/x.mp4");
    QDragEnterEvent with_text(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    with_text.ignore();
    QApplication::sendEvent(&w, &with_text);
    QVERIFY(!with_text.isAccepted());
}

void TestFileList::pick_files_and_folders_through_dialogs()
{
    QTemporaryDir dir;
    write_file(dir.filePath("f/one.mp4"));
    write_file(dir.filePath("f/two.wma"));
    MainWindow w(QString{});
    DialogRecorder dialogs;

    // Cancelled: nothing added, nothing logged.
    w._pick_files();
    w._pick_folder();
    QCOMPARE(dialogs.seen.size(), 2);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::open_files);
    QCOMPARE(dialogs.seen[0].title, QString("选择视频/音频"));
    QCOMPARE(dialogs.seen[0].text,
             QString("视频音频 (*.mp4 *.mov *.mkv *.avi *.flv *.wmv *.webm *.ts *.mp3 *.wav *.flac *.aac *.m4a *.ogg *.wma);;所有文件 (*.*)"));
    QCOMPARE(dialogs.seen[1].kind, DialogKind::existing_folder);
    QCOMPARE(dialogs.seen[1].title, QString("选择文件夹"));
    QCOMPARE(log_lines(w).size(), 1);

    // Chosen files are added in the dialog's order; a chosen folder is walked.
    dialogs.answers << DialogReply{true, {dir.filePath("f/two.wma"), dir.filePath("f/one.mp4")}};
    w._pick_files();
    QCOMPARE(paths(w), (QStringList{dir.filePath("f/two.wma"), dir.filePath("f/one.mp4")}));
    // The walk starts above f and finds both files under the very texts already listed, so the log
    // reports 0 added.
    dialogs.answers << DialogReply{true, {dir.path()}};
    w._pick_folder();
    QCOMPARE(log_lines(w).last(), QString("已添加 0 个文件，共 2 个"));
}

void TestFileList::pick_output_folder()
{
    MainWindow w(QString{});
    DialogRecorder dialogs;
    dialogs.answers << DialogReply{true, {"/srv/out"}};
    w._pick_outdir();
    QCOMPARE(w.out_edit->text(), QString("/srv/out"));
    w._pick_outdir();  // cancelled: the field stays
    QCOMPARE(w.out_edit->text(), QString("/srv/out"));
    QCOMPARE(dialogs.seen.size(), 2);
    QCOMPARE(dialogs.seen[1].kind, DialogKind::existing_folder);
    QCOMPARE(dialogs.seen[1].title, QString("选择输出目录"));
}

void TestFileList::probe_fills_the_rows()
{
    QTemporaryDir dir;
    MainWindow w(QStandardPaths::findExecutable("ffmpeg"));
    // Waiting here puts the self-check line first in the log and the line of _add second, so
    // mid(2) further down begins with the lines of the probes.
    WAIT_IDLE(w);
    w._add({media("v6.mp4"), media("text.mp4"), media("a5.flac"), dir.filePath("gone.mp4")});
    // _add has finished before any probe runs.
    QCOMPARE(row(w, 0)[3], QString("待检测"));
    QCOMPARE(log_lines(w).last(), QString("已添加 4 个文件，共 4 个"));

    // Probes run in row order, so once the last row has its result the three before it are done.
    QTRY_COMPARE_WITH_TIMEOUT(row(w, 3)[3], QString("读不出时长"), 30000);
    // Length and state are picked out here, and the size is passed over because it depends on the
    // fixture file.
    QCOMPARE(row(w, 0).mid(1, 1) + row(w, 0).mid(3), (QStringList{"00:00:06", "就绪"}));
    QVERIFY(qAbs(w.files[0].dur - 6.0) < 0.2);
    QCOMPARE(row(w, 1), (QStringList{"text.mp4", "读不出", "20.0B", "读不出时长"}));
    QCOMPARE(w.files[1].dur, 0.0);
    QCOMPARE(row(w, 2).mid(1, 1) + row(w, 2).mid(3), (QStringList{"00:00:05", "就绪"}));
    QCOMPARE(row(w, 3), (QStringList{"gone.mp4", "读不出", "未知", "读不出时长"}));

    const QStringList lines = log_lines(w);
    QCOMPARE(lines.mid(2), (QStringList{"  text.mp4：读不出时长（文件可能损坏、格式特殊或没下载完）",
                                        "  gone.mp4：读不出时长（文件可能损坏、格式特殊或没下载完）"}));
}

void TestFileList::probe_error_is_logged_cut()
{
    QTemporaryDir dir;
    write_file(dir.filePath("bad.mp4"), 2048);
    // 100 characters, the 60th of them outside the basic plane.
    const QString error = QString("错").repeated(59) + QString::fromUcs4(U"😀") + QString("x").repeated(40);
    // The expected line keeps 59 times 错 and the emoji, 60 characters in all. The emoji takes two
    // UTF-16 units, so a plain left(60) on the QString would keep only half of that pair and end
    // the text in a broken character.
    ProbeFailsWindow w(QStandardPaths::findExecutable("ffmpeg"), error.toStdString());
    w._add({media("v6.mp4"), dir.filePath("bad.mp4")});
    QTRY_COMPARE(row(w, 1)[3], QString("探测失败"));
    QTRY_COMPARE(row(w, 0)[3], QString("就绪"));
    // A probe that throws differs from one that finds no duration: the length stays at — instead
    // of turning to 读不出, and the state is 探测失败.
    QCOMPARE(row(w, 1), (QStringList{"bad.mp4", "—", "2.0KB", "探测失败"}));
    QCOMPARE(w.files[1].dur, 0.0);
    // Lines logged before the self-check line has arrived are held until it has.
    QTRY_COMPARE_WITH_TIMEOUT(log_lines(w).last(),
                              "  bad.mp4：预探测失败（" + QString("错").repeated(59) + QString::fromUcs4(U"😀") + "）",
                              30000);
}

void TestFileList::probes_follow_row_order_after_the_delay()
{
    ProbeOrderWindow w;
    w.clock.start();
    w._add({media("a5.wav"), media("v6.mkv"), media("a5.mp3")});
    QVERIFY(w.order.isEmpty());
    QTRY_COMPARE(w.order.size(), 3);
    QCOMPARE(w.order, (QStringList{"a5.wav", "v6.mkv", "a5.mp3"}));
    QVERIFY2(w.started_ms.first() >= 50, qPrintable(QString::number(w.started_ms.first())));
    // With the last row ready, no probe of the first round can add to order after it has been
    // cleared.
    QTRY_COMPARE(row(w, 2)[3], QString("就绪"));

    // Rows cleared before their probe is due are never probed; new rows are.
    w.order.clear();
    w._add({media("a5.flac")});
    w._clear();
    // Three times the 50 ms checked above as the least delay, so a probe left over from the
    // cleared row would have had time to start.
    QTest::qWait(150);
    QVERIFY(w.order.isEmpty());
    w._add({media("v6.mp4")});
    QTRY_COMPARE(w.order, QStringList{"v6.mp4"});
}

void TestFileList::no_engine_no_probe()
{
    MainWindow w(QString{});
    w._add({media("v6.mp4")});
    QTest::qWait(200);
    // The size cell is compared with itself, which leaves the fixture's size open and tests the
    // other three cells.
    QCOMPARE(row(w, 0), (QStringList{"v6.mp4", "—", row(w, 0)[2], "待检测"}));
    // The two lines are the window's own first line and the one from _add, so no probe has logged
    // anything.
    QCOMPARE(log_lines(w).size(), 2);
}

void TestFileList::clear_empties_everything()
{
    MainWindow w(QString{});
    w.out_edit->setText("/srv/out");
    w.bar->setValue(40);
    w._add({media("v6.mp4"), media("a5.mp3")});
    w.scene_cuts.insert(media("v6.mp4"), {3.0});
    DialogRecorder dialogs;
    w._clear();
    QVERIFY(dialogs.seen.isEmpty());
    QVERIFY(w.files.isEmpty());
    QCOMPARE(w.table->rowCount(), 0);
    QVERIFY(w.scene_cuts.isEmpty());
    QCOMPARE(w.log->toPlainText(), QString());  // the self-check line is gone too
    QCOMPARE(w.out_edit->text(), QString("/srv/out"));
    // Clearing takes the list, its cuts and the log, but not the progress bar or the output
    // folder.
    QCOMPARE(w.bar->value(), 40);

    // The same files can be added again.
    w._add({media("a5.mp3")});
    QCOMPARE(w.log->toPlainText(), QString("已添加 1 个文件，共 1 个"));
}

void TestFileList::clear_refused_while_a_batch_runs()
{
    SKIP_WITHOUT_SH();
    // The script below uses exec to put sleep in the shell's place, so killing the process ends
    // the sleep itself and leaves no child behind.
    QTemporaryDir dir;
    // The engine hangs from its first run on, the runner's look at the source.
    const QString engine = test_support::write_fake_engine(
        dir, "ffmpeg", QString("touch '%1/started'; exec sleep 20").arg(dir.path()));
    SplitTask task;
    task.task_id = "w000";
    task.filepath = media("v6.mp4");
    task.outdir = dir.filePath("out");
    task.segments = {Segment{0.0, 1.0, SegmentLabel::body}};
    task.quality = "中";

    MainWindow w(QString{});
    w._add({media("v6.mp4")});
    w.scene_cuts.insert(media("v6.mp4"), {3.0});
    // The batch is put into the window directly, with an engine path of its own, because the
    // window has none and its start button would refuse.
    w.batch = new BatchRun({task}, engine, &w);
    SplitWorker* worker = &w.batch->worker();
    w.batch->start(500);
    QTRY_VERIFY(worker->isRunning());
    const QString log_before = w.log->toPlainText();

    DialogRecorder dialogs;
    w._clear();
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::information);
    QCOMPARE(dialogs.seen[0].title, QString("提示"));
    QCOMPARE(dialogs.seen[0].text, QString("任务进行中，无法清空。"));
    // The refusal has to come before anything is removed: entry, row, cuts and log are all as they
    // were.
    QCOMPARE(w.files.size(), 1);
    QCOMPARE(w.table->rowCount(), 1);
    QCOMPARE(w.scene_cuts.size(), 1);
    QCOMPARE(w.log->toPlainText(), log_before);

    // Stopping kills the hanging run, whichever it is.
    QTRY_VERIFY(QFile::exists(dir.filePath("started")));
    // The script has touched its mark, so a process is known to have started. Left alone it would
    // sleep for 20 s, and the wait of 10 s would run out before it ended by itself.
    worker->stop_now();
    QVERIFY(worker->wait(10000));
    w._clear();  // the batch is over: clearing works
    QVERIFY(w.files.isEmpty());
    QCOMPARE(dialogs.seen.size(), 1);
}

QTEST_MAIN(TestFileList)
#include "test_file_list.moc"
