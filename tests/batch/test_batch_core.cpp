// The batch core without a window: planning a list, the folder walk, the output folder checks
// and the pieces of a report read back from a task's record.
#include "batch/batch_file_plan.h"
#include "batch/folder_walk.h"
#include "batch/output_folder.h"
#include "batch/piece_results.h"
#include "engine/probe.h"
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class TestBatchCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plans_a_list_as_the_start_does();
    void folder_walk_order();
    void output_dir_checks_data();
    void output_dir_checks();
    void pieces_from_the_record();
    void bare_video_stream_is_reencoded();
    void size_copy_refusal_is_a_skip_reason();
    void last_piece_without_picture_joins_the_one_before();
    void keyframes_listed_ahead_count_when_the_fresh_read_agrees_data();
    void keyframes_listed_ahead_count_when_the_fresh_read_agrees();
    void size_plan_ahead_counts_when_the_fresh_read_agrees_data();
    void size_plan_ahead_counts_when_the_fresh_read_agrees();
    void size_plan_ahead_dropped_when_the_fresh_read_differs();
};

namespace {

QString copy_media(const QTemporaryDir& dir, const QString& fixture, const QString& rel)
{
    const QString dest = QDir(dir.path()).filePath(rel);
    QDir().mkpath(QFileInfo(dest).path());
    return QFile::copy(test_support::media(fixture), dest) ? dest : QString();
}

FileEntry entry(const QString& path)
{
    FileEntry e;
    e.path = path;
    e.size = QFileInfo(path).size();
    e.is_audio = is_audio_file(path);
    return e;
}

// One file planned as the start plans it, without creating its folder.
std::optional<SplitTask> plan_one(const FileEntry& e, const BatchSettings& b, const QString& engine)
{
    BatchPlanning w;
    w.files = {e};
    w.ffmpeg = engine;
    w.dry_run = true;
    OutputNameGuard names({e.path});
    return plan_file(w, 0, b, names);
}

// The file as the list holds it in a row of the tables below: the probe's own length and streams
// ("same"), another length ("length"), another start ("start"), or nothing probed ("none").
FileEntry listed_entry(const QString& path, const QString& row, double other_length)
{
    FileEntry listed = entry(path);
    if (row == "none")
        return listed;
    const RobustDuration probed = probe_duration_robust(path, QStandardPaths::findExecutable("ffmpeg"));
    listed.dur = row == "length" ? other_length : probed.duration;
    listed.media = probed.media;
    if (row == "start" && listed.media)
        listed.media->start += 1;
    return listed;
}

// The real FFmpeg behind a script that notes each run's arguments, a line each.
struct LoggedEngine {
    QString program;
    QString log;

    explicit LoggedEngine(const QTemporaryDir& dir)
        : program(test_support::write_fake_engine(
              dir, "ffmpeg", QString("echo \"$*\" >> '%1/runs'\nexec '%2' \"$@\"")
                                 .arg(dir.path(), QStandardPaths::findExecutable("ffmpeg")))),
          log(dir.filePath("runs"))
    {
    }
    QStringList runs() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList{};
    }
};

}  // namespace

// Three files, the second unreadable: w000 and w002 are planned, the second is skipped with its
// reason; a dry run plans the same and creates no folder, a real start creates it.
void TestBatchCore::plans_a_list_as_the_start_does()
{
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    const QString bad = copy_media(tmp, "text.mp4", "bad.mp4");
    const QString a = copy_media(tmp, "a5.mp3", "a.mp3");
    BatchSettings b;
    b.segment_seconds = 2;
    const QString outdir = tmp.filePath("_分割结果");

    for (const bool dry_run : {true, false}) {
        BatchPlanning w;
        w.files = {entry(v), entry(bad), entry(a)};
        w.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        w.dry_run = dry_run;
        QList<PlannedFile> seen;
        const QList<SplitTask> tasks = plan_batch(w, b, [&](const PlannedFile& f) { seen << f; });

        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks[0].task_id, "w000");
        QCOMPARE(tasks[1].task_id, "w002");
        QCOMPARE(tasks[0].segments.size(), 3);
        QVERIFY(tasks[0].fast_mode);
        QCOMPARE(tasks[0].outdir, QDir::toNativeSeparators(outdir));
        QCOMPARE(tasks[1].is_audio, true);
        QCOMPARE(seen.size(), 3);
        QVERIFY(seen[1].lines.contains("跳过：" + bad));
        QVERIFY(seen[1].skip_reason.startsWith("跳过：" + bad + " 原因：读不出这个文件的时长。"));
        QVERIFY(!seen[1].task);
        QVERIFY(seen[0].entry.dur > 5.9 && seen[0].entry.dur < 6.1);
        QCOMPARE(QFileInfo(outdir).exists(), !dry_run);

        const QList<PieceOutcome> pieces = planned_pieces(tasks[0]);
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[2].name, "v_part003.mp4");
        QCOMPARE(pieces[2].method, PieceMethod::copy);
        QCOMPARE(planned_piece_line(pieces[0], 3),
                 "片段 1/3: 00:00:00 - 00:00:02 (时长2.0s) -> v_part001.mp4 (流拷贝-秒级)");
    }
}

// As 添加文件夹: the folder's own media files first, then each subfolder; other files and links
// to folders are left out.
void TestBatchCore::folder_walk_order()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath("in");
    for (const char* rel : {"in/b.mp4", "in/notes.txt", "in/sub/c.wav", "in/sub/deeper/d.MKV", "other/e.mp3"}) {
        QDir().mkpath(QFileInfo(tmp.filePath(rel)).path());
        QFile f(tmp.filePath(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(tmp.filePath("other"), tmp.filePath("in/zlink")));
#endif
    QStringList found;
    walk_media_folder(root, [&](const QString& p) { found << p.mid(root.size() + 1); });
    QCOMPARE(found, (QStringList{"b.mp4", "sub/c.wav", "sub/deeper/d.MKV"}));
}

void TestBatchCore::output_dir_checks_data()
{
    QTest::addColumn<QString>("dir");  // "@" stands for the temporary folder
    QTest::addColumn<int>("problem");
    QTest::addRow("relative") << "out" << int(OutputDirProblem::not_absolute);
#ifndef Q_OS_WIN
    QTest::addRow("system folder") << "/usr/local/out" << int(OutputDirProblem::system_folder);
#endif
    QTest::addRow("below a file") << "@/file/out" << int(OutputDirProblem::cannot_create);
    QTest::addRow("new, two levels") << "@/new/deeper" << int(OutputDirProblem::none);
    QTest::addRow("existing") << "@" << int(OutputDirProblem::none);
}

// Without create nothing is made; with it the folder exists afterwards.
void TestBatchCore::output_dir_checks()
{
    QFETCH(QString, dir);
    QFETCH(int, problem);
    QTemporaryDir tmp;
    QFile file(tmp.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    dir.replace("@", tmp.path());
    const QStringList before = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const OutputDirCheck dry = check_output_dir(dir, false);
    QCOMPARE(int(dry.problem), problem);
    QCOMPARE(dry.problem == OutputDirProblem::cannot_create, !dry.error.isEmpty());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    const OutputDirCheck made = check_output_dir(dir, true);
    QCOMPARE(int(made.problem), problem);
    if (problem == int(OutputDirProblem::none))
        QVERIFY(QFileInfo(dir).isDir());
}

// Each piece's last attempt counts: a smart cut that fell back to a re-encode is a re-encode; a
// failure keeps its lines (not the commands); pieces after a cancel did not run.
// Each piece's outcome is recorded as it happens: a piece whose name is taken by a folder fails
// with the reason, the others are written, and the file counts as failed; a task cancelled before
// its first piece leaves every piece not run.
void TestBatchCore::pieces_from_the_record()
{
    QTemporaryDir tmp;
    SplitTask t;
    t.task_id = "w000";
    t.filepath = copy_media(tmp, "v6.mp4", "v.mp4");
    t.outdir = tmp.filePath("out");
    t.quality = "低";
    t.segments = {{0, 2, SegmentLabel::body}, {2, 4, SegmentLabel::body}, {4, 6, SegmentLabel::body}};
    QVERIFY(QDir().mkpath(tmp.filePath("out/v_part002.mp4")));

    ProgressStore store;
    run_split_task(t, QStandardPaths::findExecutable("ffmpeg"), store);
    const ProgressRecord r = *store.record("w000");
    const QList<PieceOutcome> p = run_pieces(t, r);
    QCOMPARE(p.size(), 3);
    QCOMPARE(p[0].result, PieceResult::ok);
    QCOMPARE(p[0].method, PieceMethod::reencode);
    QCOMPARE(p[0].size, QFileInfo(tmp.filePath("out/v_part001.mp4")).size());
    QCOMPARE(p[1].result, PieceResult::failed);
    QCOMPARE(p[1].reason, "无法把临时文件改成最终文件名：同名的是一个文件夹");
    QCOMPARE(p[1].size, -1);
    QCOMPARE(p[2].result, PieceResult::ok);
    QCOMPARE(p[2].name, "v_part003.mp4");
    QCOMPARE(r.file_status, FileStatus::failed);
    QCOMPARE(r.success, 2);
    QCOMPARE(r.fail, 1);

    ProgressStore cancelled;
    cancelled.mark_all_cancelled();
    run_split_task(t, QStandardPaths::findExecutable("ffmpeg"), cancelled);
    const ProgressRecord c = *cancelled.record("w000");
    QCOMPARE(c.file_status, FileStatus::cancelled);
    QVERIFY(std::all_of(c.pieces.cbegin(), c.pieces.cend(),
                        [](const PieceOutcome& x) { return x.result == PieceResult::not_run; }));
    const QList<PieceOutcome> never = run_pieces(t, std::nullopt);
    QCOMPARE(never.size(), 3);
    QVERIFY(std::all_of(never.cbegin(), never.cend(),
                        [](const PieceOutcome& x) { return x.result == PieceResult::not_run; }));
}

// A bare MPEG-1 video stream: its header tells no length and its packets no reliable times, so
// 快速模式 gives way to exact cutting with a note, and each piece holds its length of pictures.
void TestBatchCore::bare_video_stream_is_reencoded()
{
    QTemporaryDir tmp;
    const QString es = tmp.filePath("bare.mpg");
    QProcess make;
    make.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6", "-c:v",
                          "mpeg1video", "-bf", "2", "-f", "mpeg1video", es});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    BatchSettings b;
    b.segment_seconds = 2;
    BatchPlanning w;
    w.files = {entry(es)};
    w.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    w.dry_run = true;
    QList<PlannedFile> seen;
    const QList<SplitTask> tasks = plan_batch(w, b, [&](const PlannedFile& f) { seen << f; });
    QCOMPARE(tasks.size(), 1);
    QVERIFY(!tasks[0].fast_mode);
    QVERIFY2(seen[0].lines.contains("  bare.mpg：这是没有封装的视频流（mpegvideo），没有可靠的时间戳，流拷贝切不准 ⇒ "
                                    "改用「精确切割（重编码）」，稍慢但切点百分百准。"),
             qPrintable(seen[0].lines.join('\n')));
    QCOMPARE(tasks[0].segments.size(), 3);
}

// 按大小 in 快速模式 when one keyframe interval is over the cap: the file is skipped, and the
// reason reaches the 状态 tooltip, the preview and the report like every other skip.
void TestBatchCore::size_copy_refusal_is_a_skip_reason()
{
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "onegop.mp4", "onegop.mp4");
    BatchSettings b;
    b.mode = SplitMode::size;
    b.segment_mb = 2;
    b.smart_cut = false;
    BatchPlanning w;
    w.files = {entry(v)};
    w.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    w.dry_run = true;
    QList<PlannedFile> seen;
    QVERIFY(plan_batch(w, b, [&](const PlannedFile& f) { seen << f; }).isEmpty());
    const QString line = "跳过 onegop.mp4：快速模式按大小无损切割做不到：从 00:00:00 起的一个关键帧间隔单独就超过每段 2MB；"
                         "每段大小至少要设为 4MB，或取消「快速模式」改为重新压缩";
    QCOMPARE(seen[0].lines, QStringList{line});
    QCOMPARE(seen[0].skip_reason, line);

    // With smart cut, that interval is re-encoded within the size instead, and the plan says so.
    b.smart_cut = true;
    seen.clear();
    const QList<SplitTask> tasks = plan_batch(w, b, [&](const PlannedFile& f) { seen << f; });
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks[0].segments.size(), 2);
    QCOMPARE(tasks[0].segments[0].label, SegmentLabel::body_re);
    QVERIFY(seen[0].skip_reason.isEmpty());
    QVERIFY2(seen[0].lines.contains("  onegop.mp4：从 00:00:00 起的一个关键帧间隔单独就超过每段 2MB："
                                    "智能剪切只把这一段（0.000 - 2.000 秒）按目标大小重编码成 2 段，其余无损切开"),
             qPrintable(seen[0].lines.join('\n')));
}

// Sound running 0.4 s past the last picture: a last 4 s piece from 12 s would hold no picture, so
// it joins the piece before it, with a note.
void TestBatchCore::last_piece_without_picture_joins_the_one_before()
{
    QTemporaryDir tmp;
    const QString v = tmp.filePath("long_sound.mkv");
    const QString made = test_support::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=11.88",
                                                   "-f", "lavfi", "-i", "sine=frequency=300:duration=12.3",
                                                   "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", v});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    BatchSettings b;
    b.segment_seconds = 4;
    b.fast = false;
    BatchPlanning w;
    w.files = {entry(v)};
    w.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    w.dry_run = true;
    QList<PlannedFile> seen;
    const QList<SplitTask> tasks = plan_batch(w, b, [&](const PlannedFile& f) { seen << f; });
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks[0].segments.size(), 3);
    QCOMPARE(tasks[0].segments[2].start, 8.0);
    QVERIFY(tasks[0].segments[2].end > 12.2);
    const QString note = seen[0].lines.join('\n');
    QVERIFY2(note.contains(QRegularExpression("^  long_sound\\.mkv：最后一段 12\\.000 - 12\\.3\\d\\d 秒没有画面（画面到 11\\.88\\d 秒为止），并入上一段$",
                                              QRegularExpression::MultilineOption)),
             qPrintable(note));
}

// The keyframes near the cuts are listed beside the fresh probe, from the length and streams the
// list holds. The plan is the same whatever the list holds; the listing made ahead spares the
// snap's own only when the fresh read gives the same run and the same cuts.
void TestBatchCore::keyframes_listed_ahead_count_when_the_fresh_read_agrees_data()
{
    // The windows listed in all, around the cuts at 20 s and 40 s: each once where the listing
    // ahead counts. The shorter length gives no cut at 40 s.
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("windows_listed");
    QTest::addRow("the list's length and streams") << "same" << 2;
    QTest::addRow("a shorter length in the list") << "length" << 2;
    QTest::addRow("another start in the list's streams") << "start" << 4;
    QTest::addRow("nothing read into the list") << "none" << 2;
}
void TestBatchCore::keyframes_listed_ahead_count_when_the_fresh_read_agrees()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, row);
    QFETCH(int, windows_listed);
    QTemporaryDir tmp;
    // A name of its own: the keyframes listed are kept per file for the program's run. Long
    // enough for windows (keyframes every 1.48 s) around cuts at 20 s and 40 s.
    const QString v = tmp.filePath(row + ".mp4");
    const QString made = test_support::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=60",
                                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "37",
                                                   "-keyint_min", "37", "-sc_threshold", "0", v});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QVERIFY(QFile::copy(v, tmp.filePath("reference.mp4")));
    BatchSettings b;
    b.segment_seconds = 20;
    b.out_dir = tmp.filePath("out");
    const std::optional<SplitTask> expected =
        plan_one(entry(tmp.filePath("reference.mp4")), b, QStandardPaths::findExecutable("ffmpeg"));
    QVERIFY(expected && expected->fast_mode && expected->segments.size() == 3);
    QCOMPARE(expected->segments.at(1).start, 20.72);  // the keyframe nearest 20 s

    const LoggedEngine engine(tmp);
    const std::optional<SplitTask> task = plan_one(listed_entry(v, row, 30), b, engine.program);
    QVERIFY(task);
    QCOMPARE(task->segments, expected->segments);
    int windows = 0;
    for (const QString& run : engine.runs()) {
        if (run.contains("-copyts"))
            windows += int(run.count(" -ss "));
    }
    QCOMPARE(windows, windows_listed);
}

// 按大小 in 快速模式: the packets' sizes are read from the sample tables beside the fresh probe,
// with the length and streams the list holds. The plan is the same whatever the list holds; the
// tables are read a second time where the fresh probe reads something else.
void TestBatchCore::size_plan_ahead_counts_when_the_fresh_read_agrees_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("table_reads");
    QTest::addRow("the list's length and streams") << "same" << 1;
    QTest::addRow("another length in the list") << "length" << 2;
    QTest::addRow("another start in the list's streams") << "start" << 2;
    QTest::addRow("nothing read into the list") << "none" << 1;
}
void TestBatchCore::size_plan_ahead_counts_when_the_fresh_read_agrees()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, row);
    QFETCH(int, table_reads);
    QTemporaryDir tmp;
    const QString v = tmp.filePath("v.mp4");
    const QString made = test_support::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20,noise=alls=30:allf=t",
                                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", v});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    BatchSettings b;
    b.mode = SplitMode::size;
    b.segment_mb = 1;
    b.out_dir = tmp.filePath("out");
    const std::optional<SplitTask> expected = plan_one(entry(v), b, QStandardPaths::findExecutable("ffmpeg"));
    QVERIFY(expected && expected->fast_mode && !expected->size_units.isEmpty());
    QVERIFY(expected->segments.size() >= 3);

    const LoggedEngine engine(tmp);
    const std::optional<SplitTask> task = plan_one(listed_entry(v, row, 17), b, engine.program);
    QVERIFY(task);
    QCOMPARE(task->segments, expected->segments);
    QCOMPARE(task->size_units.size(), expected->size_units.size());
    QCOMPARE(engine.runs().filter("-v trace").size(), table_reads);
}

// A sizing from a length the fresh read does not confirm is not waited for: its runs are killed,
// and the plan is sized again. The engine's first sample-table read hangs for a minute.
void TestBatchCore::size_plan_ahead_dropped_when_the_fresh_read_differs()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = tmp.filePath("v.mp4");
    const QString made = test_support::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20,noise=alls=30:allf=t",
                                                   "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", v});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    BatchSettings b;
    b.mode = SplitMode::size;
    b.segment_mb = 1;
    b.out_dir = tmp.filePath("out");
    const std::optional<SplitTask> expected = plan_one(entry(v), b, QStandardPaths::findExecutable("ffmpeg"));
    QVERIFY(expected && !expected->size_units.isEmpty());

    const QString engine = test_support::write_fake_engine(
        tmp, "hanging-ffmpeg",
        QString("case \"$*\" in *'-v trace'*) [ -e '%1/hung' ] || { touch '%1/hung'; exec sleep 60; } ;; esac\n"
                "exec '%2' \"$@\"")
            .arg(tmp.path(), QStandardPaths::findExecutable("ffmpeg")));
    QElapsedTimer clock;
    clock.start();
    const std::optional<SplitTask> task = plan_one(listed_entry(v, "length", 17), b, engine);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(QFile::exists(tmp.filePath("hung")));
    QVERIFY(task);
    QCOMPARE(task->segments, expected->segments);
}

QTEST_GUILESS_MAIN(TestBatchCore)
#include "test_batch_core.moc"
