// The split runner: command lines, log lines, progress, failures and cancelling, with fake
// engines that record what they are given, and real cuts checked with ffprobe.
#include "split/split_runner.h"
#include "tests/split/fake_engine.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace split_fakes;

namespace {

// The times are seconds in the source, so seg(1, 2.5) is a piece 1.5 s long. The default label
// suits plans without a trimmed head or tail.
Segment seg(double start, double end, SegmentLabel label = SegmentLabel::body)
{
    return Segment{start, end, label};
}

// The kinds of a file's streams with their decoded frame counts ("video" -> 50), as the real
// ffprobe reads them.
QMap<QString, int> stream_frames(const QString& path)
{
    // The frames are counted by decoding, so this is slow but does not depend on what the
    // container's header claims. A process that fails to start or runs past 60 s gives an empty
    // map, and the caller's check for sound then fails instead of passing by accident.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=codec_type,nb_read_frames",
                        "-of", "csv=p=0", path});
    QMap<QString, int> frames;
    if (!p.waitForFinished(60000))
        return frames;
    // With csv=p=0 a stream comes out as one line such as "video,50". Lines that do not split into
    // two fields are ignored, and when a file has two streams of one kind the later count replaces
    // the earlier.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(',');
        if (f.size() == 2)
            frames.insert(f[0], f[1].toInt());
    }
    return frames;
}

// Two reports ended by CR rather than LF, as FFmpeg redraws its status line, followed by a piece
// of 1536 bytes. The log shows that size as 1.5KB, so changing the number means changing the
// expected lines below.
const char* const writes_piece = "printf 'frame=1 time=00:00:00.50 bitrate=1\\rframe=2 time=00:00:01.00 bitrate=1\\r' >&2\n"
                           "head -c 1536 /dev/zero > \"$out\"\n";

// A fast duration split of a video at medium quality; the tests override the fields they are
// about. The dot inside "clip.v1" makes the expected names show that just the last extension is
// cut off. The source path is merely passed to the fakes, and extra_log turns up as the second
// line of the log.
SplitTask make_task(const QString& outdir, const SegmentPlan& plan)
{
    SplitTask t;
    t.task_id = "w000";
    t.filepath = "/media/clip.v1.mp4";
    t.outdir = outdir;
    t.segments = plan;
    t.fast_mode = true;
    t.quality = "中";
    t.split_mode = SplitMode::duration;
    t.extra_log = {"输出目录：" + outdir};
    return t;
}

// Runs the task on a thread of its own, as the worker does.
std::unique_ptr<QThread> start_task(const SplitTask& task, const QString& engine, ProgressStore& store)
{
    // The task and the engine path are copied into the thread, but the store is shared by
    // reference. Callers declare the store before the thread and wait for the thread before they
    // read the final record.
    std::unique_ptr<QThread> t(QThread::create([task, engine, &store] { run_split_task(task, engine, store); }));
    t->start();
    return t;
}

}  // namespace

// Qt Test runs the slots in the order declared here and feeds a slot from the one with the same
// name plus "_data", once per row. Each test builds its own store and temporary folder as it needs
// them, so the tests do not depend on each other's order.
class TestSplitRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trimmed_copy_plan_logs_and_commands();
    void shape_decision_data();
    void shape_decision();
    void command_shapes_data();
    void command_shapes();
    void piece_names_data();
    void piece_names();
    void header_lines_data();
    void header_lines();
    void size_target_line_data();
    void size_target_line();
    void progress_percent_data();
    void progress_percent();
    void progress_reaches_the_record();
    void piece_outcomes_data();
    void piece_outcomes();
    void source_streams_from_the_task_or_one_look_data();
    void source_streams_from_the_task_or_one_look();
    void engine_that_cannot_start_fails_every_piece();
    void folder_that_cannot_be_made();
    void empty_plan();
    void cancel_during_second_of_five();
    void cancel_before_the_record_exists();
    void abort_kills_and_removes_the_partial_piece();
    void real_cuts_data();
    void real_cuts();
};

void TestSplitRunner::trimmed_copy_plan_logs_and_commands()
{
    // The fake engine is a shell script, so the test is skipped where there is no shell to run it.
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    const QString out = dir.filePath("out/sub");  // made by the runner, parents included
    // The plan mixes the kinds of piece a trimmed plan can hold: with body_copy set, the two plain
    // body pieces are copied, while the head, the body_re piece and the tail are re-encoded.
    SplitTask task = make_task(out, {seg(0, 1, SegmentLabel::head), seg(1, 2.5, SegmentLabel::body_re),
                                     seg(2.5, 4), seg(4, 5.25), seg(5.25, 6, SegmentLabel::tail)});
    task.body_copy = true;
    ProgressStore store;
    run_split_task(task, engine, store);

    // FFmpeg writes each piece in the task's work folder; the CMD line shows what really ran. The
    // copied body pieces come from one run that reads the source from its start (what lies before
    // them is thrown away) and splits at the tail too, reading a little past it.
    const QString work = out + "/clip.v1.cjtmp/";
    // CRF 23 and 192k audio belong to quality 中, which make_task sets; the other qualities appear
    // in the command_shapes rows.
    const QString enc = "-c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart";
    // The -t value is the piece's length plus one second of slack, and the trim filters make the
    // real cut. For the second piece, 1 to 2.5 s, -t is 1.5 + 1 = 2.5, while trim=end=2.500 is the
    // piece's end in source time: with -ss after the input, the filters still see timestamps
    // counted from the source's start. The copy run reads up to 5.25 + 10 = 15.25 s and splits 0.1
    // ms ahead of each planned time, so a keyframe lying right on a boundary opens the next file.
    // Its files are numbered from 0, which makes numbers 1 and 2 pieces 3 and 4.
    const QStringList cmds{
        // A piece from the start reads the input from its start, without seeking.
        engine + " -y -i /media/clip.v1.mp4 -t 00:00:02.000 -vf trim=end=1.000 -fps_mode vfr -af atrim=end=1.000 " + enc + " " + work + "p1.mp4",
        // Early pieces seek on the output: exact, and decoding the few seconds before costs little.
        engine + " -y -i /media/clip.v1.mp4 -ss 00:00:01.000 -t 00:00:02.500 -vf trim=end=2.500 -fps_mode vfr -af atrim=end=2.500 " + enc + " " + work + "p2.mp4",
        engine + " -y -fflags +genpts -i /media/clip.v1.mp4 -to 00:00:15.250 -map 0 -c copy -f segment"
                 " -segment_times 2.499900,3.999900,5.249900 -reset_timestamps 1 -avoid_negative_ts disabled"
                 " -segment_list " + work + "c.csv -segment_list_type csv " + work + "c%03d.mp4",
        // The last piece runs to the end of the input: no length.
        engine + " -y -i /media/clip.v1.mp4 -ss 00:00:05.250 -fps_mode vfr " + enc + " " + work + "p5.mp4",
    };
    // Piece 4 has no CMD line because it comes out of the run logged under piece 3. Clock times
    // are cut to whole seconds, so 2.5 shows as 00:00:02. Lengths are rounded to one decimal, and
    // exact halves go to the even digit: 1.25 shows as 1.2 and 0.75 as 0.8.
    const QStringList expected{
        "开始分割：共 5 个片段",
        "输出目录：" + out,
        "模式: 快速（流复制） | 格式: MP4 | 质量: 中",
        "⚠ 掐头去尾已启用，全部片段使用重编码（精确切割）",
        "片段 1/5: [片头] 00:00:00 - 00:00:01 (时长1.0s) -> clip.v1_head.mp4 (重编码-精确切割)",
        "  CMD: " + cmds[0],
        "  -> 成功 (1.5KB)",
        "片段 2/5: 00:00:01 - 00:00:02 (时长1.5s) -> clip.v1_part002.mp4 (重编码-精确切割)",
        "  CMD: " + cmds[1],
        "  -> 成功 (1.5KB)",
        "片段 3/5: 00:00:02 - 00:00:04 (时长1.5s) -> clip.v1_part003.mp4 (流拷贝-秒级)",
        "  CMD: " + cmds[2],
        "  -> 成功 (1.5KB)",
        "片段 4/5: 00:00:04 - 00:00:05 (时长1.2s) -> clip.v1_part004.mp4 (流拷贝-秒级)",
        "  -> 成功 (1.5KB)",
        "片段 5/5: [片尾] 00:00:05 - 00:00:06 (时长0.8s) -> clip.v1_tail.mp4 (重编码-精确切割)",
        "  CMD: " + cmds[3],
        "  -> 成功 (1.5KB)",
        "========================================",
        "分割完成：成功 5 个，失败 0 个",
        "输出目录: " + out,
    };
    // A copy of the record, taken after run_split_task has returned, so the checks below look at
    // one settled state.
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.log, expected);
    QCOMPARE(r.status, QString("completed"));
    QCOMPARE(r.total, 5);
    QCOMPARE(r.current, 5);
    QCOMPARE(r.current_pct, 100);
    QCOMPARE(r.success, 5);
    QCOMPARE(r.fail, 0);
    // Hidden entries and folders are listed too, so a work folder left behind would fail this
    // check as surely as a wrong name would.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             QStringList({"clip.v1_head.mp4", "clip.v1_part002.mp4", "clip.v1_part003.mp4",
                          "clip.v1_part004.mp4", "clip.v1_tail.mp4"}));

    // What the engine received is what the log shows, argument by argument.
    const QList<QStringList> runs = recorded_runs(dir);
    // Five pieces but four runs, as the two copied ones share theirs. The look at the source's
    // streams is not among the recorded runs. The check also guards the loop below, which indexes
    // four entries.
    QCOMPARE(runs.size(), 4);
    // The recorded arguments do not include the program itself, so the engine path is put in front
    // before comparing with the logged command.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QStringList(QStringList{engine} + runs[i]).join(' '), cmds[i]);
}

// Each row is one combination of mode, speed, plan and label with the decision it must lead to.
// The reason is compared as its text key, so a right method chosen for a wrong reason fails as
// well.
void TestSplitRunner::shape_decision_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("trim_in_plan");
    QTest::addColumn<bool>("body_copy");
    QTest::addColumn<SegmentLabel>("label");
    QTest::addColumn<QString>("extra");  // "smart", "audio", "smart audio", "packets" (sizes known)
    QTest::addColumn<PieceMethod>("method");
    QTest::addColumn<CutShape>("shape");
    QTest::addColumn<QString>("reason");

    // Short names keep one row on one line, so that neighbouring rows can be compared column by
    // column.
    const auto D = SplitMode::duration, S = SplitMode::size, M = SplitMode::manual;
    const auto B = SegmentLabel::body, R = SegmentLabel::body_re, H = SegmentLabel::head, T = SegmentLabel::tail;
    const auto copy = PieceMethod::copy, smart = PieceMethod::smart_cut, reencode = PieceMethod::reencode;
    const auto stream_copy = CutShape::stream_copy, accurate = CutShape::accurate;
    // In the accurate mode a body piece is re-encoded whatever the plan says: the next row
    // switches on trimming and body_copy and expects the same answer.
    QTest::addRow("accurate, plain") << D << false << false << false << B << "" << reencode << accurate << "accurate";
    QTest::addRow("accurate, trimmed copy plan") << D << false << true << true << B << "" << reencode << accurate << "accurate";
    QTest::addRow("fast, no trim") << D << true << false << false << B << "" << copy << stream_copy << "fast_copy";
    // The body_re label has an effect just in a plan that holds a head or a tail. Without them the
    // fast mode copies the piece like a plain body piece.
    QTest::addRow("fast, no trim, body_re") << D << true << false << true << R << "" << copy << stream_copy << "fast_copy";
    QTest::addRow("fast, trim, copy plan, body") << D << true << true << true << B << "" << copy << stream_copy << "trimmed_body_copy";
    QTest::addRow("fast, trim, copy plan, body_re") << D << true << true << true << R << "" << reencode << accurate << "trim_exact";
    QTest::addRow("fast, trim, copy plan, head") << D << true << true << true << H << "" << reencode << accurate << "trim_exact";
    QTest::addRow("fast, trim, copy plan, tail") << D << true << true << true << T << "" << reencode << accurate << "trim_exact";
    // Without body_copy, a trimmed plan re-encodes its plain body pieces too. Compare the "copy
    // plan, body" row above, where that flag alone turns the same piece into a copy.
    QTest::addRow("fast, trim, no copy plan, body") << D << true << true << false << B << "" << reencode << accurate << "trim_exact";
    QTest::addRow("equal, fast, no trim") << SplitMode::equal << true << false << false << B << "" << copy << stream_copy << "fast_copy";
    QTest::addRow("scene, fast, trim, copy plan, body") << SplitMode::scene << true << true << true << B << "" << copy << stream_copy << "trimmed_body_copy";
    QTest::addRow("scene, fast, trim, copy plan, body_re") << SplitMode::scene << true << true << true << R << "" << reencode << accurate << "trim_exact";
    QTest::addRow("manual ignores fast and the copy plan") << M << true << true << true << B << "" << reencode << CutShape::manual << "manual_exact";
    // Known packet sizes do not make this piece a copy, because the plan is trimmed. The three
    // size rows that follow vary the speed and the sizes for an untrimmed plan, and the copy comes
    // out where the mode is fast and the sizes are known.
    QTest::addRow("size ignores fast and the copy plan") << S << true << true << true << B << "packets" << reencode << CutShape::target_size << "size_target";
    QTest::addRow("size, accurate") << S << false << false << false << B << "packets" << reencode << CutShape::target_size << "size_target";
    QTest::addRow("size, fast, packets unknown") << S << true << false << false << B << "" << reencode << CutShape::target_size << "size_target";
    QTest::addRow("size, fast, packets known: copied") << S << true << false << false << B << "packets" << copy << stream_copy << "size_copy";
    // Smart cut takes the pieces that are re-encoded only for exact cuts, and only of a video.
    QTest::addRow("smart, accurate") << D << false << false << false << B << "smart" << smart << accurate << "accurate";
    QTest::addRow("smart, trim, head") << D << true << true << true << H << "smart" << smart << accurate << "trim_exact";
    // Smart cutting does not displace a stream copy: a body piece that the plan allows to be
    // copied stays a copy, with the same reason as without smart cutting.
    QTest::addRow("smart, trim, copy plan body") << D << true << true << true << B << "smart" << copy << stream_copy << "trimmed_body_copy";
    QTest::addRow("smart, manual") << M << false << false << false << B << "smart" << smart << CutShape::manual << "manual_exact";
    // A piece made to a target size keeps its full re-encode, since its bitrate is what controls
    // the size.
    QTest::addRow("smart, size: target bitrate") << S << false << false << false << B << "smart" << reencode << CutShape::target_size << "size_target";
    QTest::addRow("smart, audio") << D << false << false << false << B << "smart audio" << reencode << accurate << "accurate";
}

void TestSplitRunner::shape_decision()
{
    QFETCH(SplitMode, mode);
    QFETCH(bool, fast);
    QFETCH(bool, trim_in_plan);
    QFETCH(bool, body_copy);
    QFETCH(SegmentLabel, label);
    QFETCH(QString, extra);
    QFETCH(PieceMethod, method);
    QFETCH(CutShape, shape);
    QFETCH(QString, reason);

    // The settings learn that a plan is trimmed from the labels of its segments, not from a flag
    // of its own. So the trimmed rows wrap the same 2 to 4 s piece in a head and a tail, and the
    // label under test stays in the middle.
    SplitTask task = make_task("/o", {seg(2, 4, label)});
    if (trim_in_plan)
        task.segments = {seg(0, 1, SegmentLabel::head), seg(2, 4, label), seg(5, 6, SegmentLabel::tail)};
    task.filepath = "/m/in.mp4";
    task.split_mode = mode;
    task.fast_mode = fast;
    task.body_copy = body_copy;
    // The extra column is read by substring, which lets "smart audio" switch on both flags.
    task.smart_cut = extra.contains("smart");
    task.is_audio = extra.contains("audio");
    // A target size is set for the size mode alone; in the other modes it stays 0.
    task.target_mb = mode == SplitMode::size ? 1 : 0;
    // One entry is enough for the sizes to count as known. The rows without "packets" leave the
    // list as it was, which stands for sizes not known.
    if (extra.contains("packets"))
        task.size_units = {SizeUnit{0, 4096, 1}};
    // Nothing is run here: "ff" is just the engine name that the settings carry.
    const CutSettings s = cut_settings(task, "ff");
    const PieceDecision d = s.piece_method(label);
    QCOMPARE(d.method, method);
    QCOMPARE(d.shape, shape);
    QCOMPARE(method_reason_key(d.reason), reason);
    // The runner's own questions give the same answers.
    QCOMPARE(choose_cut_shape(s, label), shape);
    // Smart cutting must say yes for exactly the rows whose method is smart_cut. In the copied row
    // it is switched on and still has to answer no, because of the shape.
    QCOMPARE(smart_cut_may_cut(s, shape), method == PieceMethod::smart_cut);
}

// The expected commands are written out in full, so an option that is added, dropped or moved
// shows up as a failure. Order matters to FFmpeg: an option placed before -i applies to the input
// and one placed after it to the output.
void TestSplitRunner::command_shapes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<int>("target_mb");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QString>("command");

    const auto D = SplitMode::duration, M = SplitMode::manual, S = SplitMode::size;
    // A sound-only source gets no video filter or codec and has -vn instead. The piece from 1 to 3
    // s is read for 2 + 1 = 3 s and cut by atrim at 3 s of source time.
    QTest::addRow("accurate audio") << "/m/a.m4a" << D << false << true << "高" << 0 << 1.0 << 3.0
        << "ff -y -i /m/a.m4a -ss 00:00:01.000 -t 00:00:03.000 -af atrim=end=3.000 -vn -c:a aac -b:a 320k /o/x";
    // This row and the next pin the limit for accurate cuts: a start below 0.001 s counts as the
    // beginning, and from 0.001 s on there is a seek. Both lengths print as 2.999, since 2 -
    // 0.0009 + 1 = 2.9991 loses its last digit.
    QTest::addRow("accurate from just under 1 ms: no seek") << "/m/a.mp4" << D << false << false << "中" << 0 << 0.0009 << 2.0
        << "ff -y -i /m/a.mp4 -t 00:00:02.999 -vf trim=end=2.000 -fps_mode vfr -af atrim=end=2.000 -c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart /o/x";
    QTest::addRow("accurate from 1 ms: seek") << "/m/a.mp4" << D << false << false << "中" << 0 << 0.001 << 2.0
        << "ff -y -i /m/a.mp4 -ss 00:00:00.001 -t 00:00:02.999 -vf trim=end=2.000 -fps_mode vfr -af atrim=end=2.000 -c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart /o/x";
    // The codec follows the extension. PCM has no bitrate to choose, so the quality 高 leaves no
    // trace in the command.
    QTest::addRow("accurate wav: PCM") << "/m/a.wav" << D << false << true << "高" << 0 << 1.0 << 3.0
        << "ff -y -i /m/a.wav -ss 00:00:01.000 -t 00:00:03.000 -af atrim=end=3.000 -vn -c:a pcm_s16le /o/x";
    // The extension is matched without regard to case, so .WEBM selects VP9 and Opus. The MP4
    // option +faststart is left out here.
    QTest::addRow("accurate WEBM: VP9 and Opus") << "/m/a.WEBM" << D << false << false << "低" << 0 << 1.0 << 3.0
        << "ff -y -i /m/a.WEBM -ss 00:00:01.000 -t 00:00:03.000 -vf trim=end=3.000 -fps_mode vfr -af atrim=end=3.000 -c:v libvpx-vp9 -crf 36 -b:v 0 -deadline realtime -cpu-used 8 -c:a libopus -b:a 128k -pix_fmt yuv420p /o/x";
    QTest::addRow("size flac: no bitrate to aim at") << "/m/a.flac" << S << false << true << "中" << 1 << 1.0 << 10.0
        << "ff -y -i /m/a.flac -ss 00:00:01.000 -t 00:00:10.000 -af atrim=end=10.000 -vn -c:a flac /o/x";
    // A quality name that is not known gives the same 192k as 中 instead of failing. The header
    // line still shows the text as it was given, which a header_lines row checks.
    QTest::addRow("unknown quality uses 中") << "/m/a.m4a" << D << false << true << "超清" << 0 << 1.0 << 3.0
        << "ff -y -i /m/a.m4a -ss 00:00:01.000 -t 00:00:03.000 -af atrim=end=3.000 -vn -c:a aac -b:a 192k /o/x";
    // Manual cuts use -to, a position, where accurate cuts use -t, a length. The end is again
    // passed by one second, here 2 + 1 = 3, and trim does the exact cut.
    QTest::addRow("manual from 0: no seek") << "/m/a.mp4" << M << false << false << "低" << 0 << 0.0 << 2.0
        << "ff -y -i /m/a.mp4 -to 00:00:03.000 -vf trim=end=2.000 -fps_mode vfr -af atrim=end=2.000 -c:v libx264 -crf 28 -preset fast -c:a aac -b:a 128k -pix_fmt yuv420p -movflags +faststart /o/x";
    // The limit for manual cuts differs from the accurate one: a start of exactly 1 ms does not
    // seek here, though it does there. The next row shows that 2 ms does.
    QTest::addRow("manual from exactly 1 ms: no seek") << "/m/a.mp4" << M << false << false << "低" << 0 << 0.001 << 2.0
        << "ff -y -i /m/a.mp4 -to 00:00:03.000 -vf trim=end=2.000 -fps_mode vfr -af atrim=end=2.000 -c:v libx264 -crf 28 -preset fast -c:a aac -b:a 128k -pix_fmt yuv420p -movflags +faststart /o/x";
    QTest::addRow("manual from 2 ms: seek after the input") << "/m/a.mp4" << M << false << false << "低" << 0 << 0.002 << 2.0
        << "ff -y -i /m/a.mp4 -ss 00:00:00.002 -to 00:00:03.000 -vf trim=end=2.000 -fps_mode vfr -af atrim=end=2.000 -c:v libx264 -crf 28 -preset fast -c:a aac -b:a 128k -pix_fmt yuv420p -movflags +faststart /o/x";
    // A start other than 0 tells the two options apart: for 1.5 to 2 s, -to is 2 + 1 = 3, while -t
    // would be 0.5 + 1 = 1.5. The fast flag is set and has no effect on a manual cut.
    QTest::addRow("manual audio") << "/m/a.aac" << M << true << true << "中" << 0 << 1.5 << 2.0
        << "ff -y -i /m/a.aac -ss 00:00:01.500 -to 00:00:03.000 -af atrim=end=2.000 -vn -c:a aac -b:a 192k /o/x";
    // 1 MB counts as 1024 x 1024 bytes, or 8388.608 kbit. Spread over 10 s that is 838.86 kbit/s,
    // cut down to 838k. With no video to share it, the sound gets the whole rate.
    QTest::addRow("size audio from 0, rate from the piece's duration") << "/m/a.m4a" << S << false << true << "中" << 1 << 0.0 << 10.0
        << "ff -y -i /m/a.m4a -t 00:00:11.000 -af atrim=end=10.000 -vn -c:a aac -b:a 838k /o/x";
    // 50 MB over 60 s is 6990.5 kbit/s, and less the 192k of sound that leaves 6798k for the
    // video. Dividing by the end time, 120, instead of the length would halve the rate. The input
    // seek jumps to 55 s, 5 s ahead of the piece, and -copyts keeps the source's timestamps, which
    // is why the second -ss and the trim filters use the source times 60 and 120.
    QTest::addRow("size video") << "/m/a.mp4" << S << true << false << "中" << 50 << 60.0 << 120.0
        << "ff -y -copyts -ss 00:00:55.000 -i /m/a.mp4 -ss 60.000000 -t 00:01:01.000 -vf trim=end=120.000000 -fps_mode vfr -af atrim=end=120.000000 -c:v libx264 -b:v 6798k -preset fast -c:a aac -b:a 192k /o/x";
    // Joined with spaces, a path containing a space would look the same as two arguments. This row
    // therefore uses bars, and the test picks its separator from the expected text.
    QTest::addRow("paths with spaces stay one argument") << "/m/my clip.mp4" << D << false << false << "中" << 0 << 0.0 << 1.0
        << "ff|-y|-i|/m/my clip.mp4|-t|00:00:02.000|-vf|trim=end=1.000|-fps_mode|vfr|-af|atrim=end=1.000"
           "|-c:v|libx264|-crf|23|-preset|fast|-c:a|aac|-b:a|192k|-pix_fmt|yuv420p|-movflags|+faststart|/o/x";
}

void TestSplitRunner::command_shapes()
{
    QFETCH(QString, source);
    QFETCH(SplitMode, mode);
    QFETCH(bool, fast);
    QFETCH(bool, is_audio);
    QFETCH(QString, quality);
    QFETCH(int, target_mb);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, command);

    SplitTask task = make_task("/o", {seg(start, end)});
    task.filepath = source;
    task.split_mode = mode;
    task.fast_mode = fast;
    task.is_audio = is_audio;
    task.quality = quality;
    task.target_mb = target_mb;
    // The command is built without running anything, in the two steps the settings allow: first
    // the shape for a body piece, then the arguments for that shape.
    const CutSettings s = cut_settings(task, "ff");
    const QStringList got = build_segment_command(s, choose_cut_shape(s, SegmentLabel::body), seg(start, end), "/o/x");
    // A bar in the expected text selects the bar as separator; other rows are compared with
    // spaces.
    QCOMPARE(got.join(command.contains('|') ? '|' : ' '), command);
}

// Body pieces are numbered with at least three digits and more where needed, so 12 gives 012 and
// 1234 stays whole. The head and the tail carry no number: the tail row passes 7 and gets a plain
// "_tail".
void TestSplitRunner::piece_names_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<SegmentLabel>("label");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    QTest::addRow("part") << "/m/a.mkv" << SegmentLabel::body << 1 << "a_part001.mkv";
    QTest::addRow("stem keeps inner dots") << "/m/a.b.mkv" << SegmentLabel::body << 12 << "a.b_part012.mkv";
    QTest::addRow("extension keeps its case") << "/m/CLIP.MOV" << SegmentLabel::body_re << 2 << "CLIP_part002.MOV";
    QTest::addRow("more than three digits") << "/m/a.mp4" << SegmentLabel::body << 1234 << "a_part1234.mp4";
    QTest::addRow("head") << "/m/片头 测试.flac" << SegmentLabel::head << 1 << "片头 测试_head.flac";
    QTest::addRow("tail") << "/m/a.b.WAV" << SegmentLabel::tail << 7 << "a.b_tail.WAV";
    // The dot belongs to the folder, so the file has no extension and neither does its piece.
    // Splitting the whole path at its last dot would get this wrong.
    QTest::addRow("folder with a dot") << "/m/x.y/a" << SegmentLabel::body << 3 << "a_part003";
    // Text after the bar is the stem handed over with the task; the extension still comes from the
    // source path.
    QTest::addRow("stem given by the window") << "/m/a.mp4|a (2)" << SegmentLabel::body << 3 << "a (2)_part003.mp4";
}

void TestSplitRunner::piece_names()
{
    QFETCH(QString, source);
    QFETCH(SegmentLabel, label);
    QFETCH(int, n);
    QFETCH(QString, name);
    SplitTask task = make_task("/o", {});
    // The part before the bar is the path and the part after it the stem. Rows without a bar leave
    // output_stem empty, and the stem is then taken from the source's name. The plan can be empty
    // because the name depends on the label and the number alone.
    task.filepath = source.section('|', 0, 0);
    task.output_stem = source.section('|', 1);
    QCOMPARE(piece_file_name(cut_settings(task, "ff"), label, n), name);
}

// The rows list what stands between the task's own extra line and the first piece's line. A
// warning belongs to the fast mode, where pieces may not be cut the way the user chose, so the
// accurate rows have none.
void TestSplitRunner::header_lines_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("lines");  // after the first line and the extra line

    const auto D = SplitMode::duration;
    QTest::addRow("duration, accurate") << D << false << false << "高"
        << QStringList{"模式: 高级（重编码） | 格式: MKV | 质量: 高"};
    QTest::addRow("duration, accurate with trim: no warning") << D << false << true << "高"
        << QStringList{"模式: 高级（重编码） | 格式: MKV | 质量: 高"};
    QTest::addRow("equal, fast, trim") << SplitMode::equal << true << true << "低"
        << QStringList{"模式: 快速（流复制） | 格式: MKV | 质量: 低",
                       "⚠ 掐头去尾已启用，全部片段使用重编码（精确切割）"};
    QTest::addRow("quality text shown as given") << D << true << false << "超清"
        << QStringList{"模式: 快速（流复制） | 格式: MKV | 质量: 超清"};
    QTest::addRow("manual, fast") << SplitMode::manual << true << false << "中"
        << QStringList{"模式: 手动分割（输出寻址-帧级精确） | 格式: MKV | 质量: 中",
                       "⚠ 手动分割使用输出寻址，每段从0开始解码以保证帧级精确"};
    QTest::addRow("manual, accurate") << SplitMode::manual << false << true << "中"
        << QStringList{"模式: 手动分割（输出寻址-帧级精确） | 格式: MKV | 质量: 中"};
    // This plan is trimmed as well, yet the warning about the size is the one shown, in place of
    // the one about trimming.
    QTest::addRow("size, fast, trim") << SplitMode::size << true << true << "中"
        << QStringList{"模式: 快速（流复制） | 格式: MKV | 质量: 中",
                       "⚠ 按大小分割需精确控制文件大小，使用重编码 + 目标码率"};
    QTest::addRow("size, accurate") << SplitMode::size << false << false << "中"
        << QStringList{"模式: 高级（重编码） | 格式: MKV | 质量: 中"};
    // The scene mode replaces the fast or accurate wording with its own, adds the number of pieces
    // and explains the detection in a second line. The trim warning still follows.
    QTest::addRow("scene, fast, trim") << SplitMode::scene << true << true << "中"
        << QStringList{"模式: 关键帧分段（智能场景检测） | 共 3 个片段 | 格式: MKV | 质量: 中",
                       "检测逻辑: 画面差异超过灵敏度阈值即切断，切点多为视频关键帧(I帧)",
                       "⚠ 掐头去尾已启用，全部片段使用重编码（精确切割）"};
}

void TestSplitRunner::header_lines()
{
    SKIP_WITHOUT_SH();
    QFETCH(SplitMode, mode);
    QFETCH(bool, fast);
    QFETCH(bool, trim);
    QFETCH(QString, quality);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    SplitTask task = make_task(dir.filePath("out"), {seg(0, 1), seg(1, 2), seg(2, 3)});
    // Relabelling the outer two of the three pieces is all it takes to make the plan a trimmed
    // one; the times stay the same.
    if (trim) {
        task.segments.first().label = SegmentLabel::head;
        task.segments.last().label = SegmentLabel::tail;
    }
    // The header takes its format from this extension and prints it in capitals, as MKV.
    task.filepath = "/m/movie.mkv";
    task.split_mode = mode;
    task.fast_mode = fast;
    task.quality = quality;
    task.target_mb = mode == SplitMode::size ? 5 : 0;
    ProgressStore store;
    run_split_task(task, engine, store);
    const QStringList log = store.record("w000")->log;
    // The second line is the extra_log entry from make_task, which the runner passes on unchanged
    // and ahead of its own mode line.
    QCOMPARE(log.mid(0, 2), QStringList({"开始分割：共 3 个片段", "输出目录：" + task.outdir}));
    QCOMPARE(log.mid(2, lines.size()), lines);
    // The first piece's line has to follow at once. Without this check, a surplus header line
    // after the expected ones would go unnoticed.
    QVERIFY(log.at(2 + lines.size()).startsWith("片段 1/3: "));
    // In the size mode the target line sits between the piece's line and its command, so the
    // command moves one place down.
    if (mode == SplitMode::size) {
        QCOMPARE(log.at(3 + lines.size()), QString("  目标大小: 5MB | 视频码率: 由总码率推算"));
        QVERIFY(log.at(4 + lines.size()).startsWith("  CMD: "));
    }
}

void TestSplitRunner::size_target_line_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("line");
    // The size text names the video rate for a video and the audio rate for sound alone. FLAC and
    // WAV get an explanation instead, as their size cannot be steered by a bitrate. The last row's
    // "Wav" shows that the extension is recognised in mixed case and printed in capitals.
    QTest::addRow("video") << "/m/a.webm" << false << "  目标大小: 5MB | 视频码率: 由总码率推算";
    QTest::addRow("audio") << "/m/a.ogg" << true << "  目标大小: 5MB | 音频码率: 由总码率推算";
    QTest::addRow("flac has no bitrate") << "/m/a.flac" << true << "  目标大小: 5MB | 音频码率: FLAC 为无损/PCM 格式，无法按码率控制大小";
    QTest::addRow("wav has no bitrate") << "/m/a.Wav" << true << "  目标大小: 5MB | 音频码率: WAV 为无损/PCM 格式，无法按码率控制大小";
}

void TestSplitRunner::size_target_line()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, source);
    QFETCH(bool, is_audio);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    SplitTask task = make_task(dir.filePath("out"), {seg(0, 1), seg(1, 2)});
    task.filepath = source;
    task.is_audio = is_audio;
    task.split_mode = SplitMode::size;
    task.target_mb = 5;
    ProgressStore store;
    run_split_task(task, engine, store);
    const QStringList log = store.record("w000")->log;
    // On a string list, indexOf wants the expression to match a whole entry, hence the trailing
    // ".*". It gives -1 when nothing matches, which the next check catches before the index is
    // used.
    const qsizetype first = log.indexOf(QRegularExpression("^片段 1/2: .*"));
    QVERIFY(first > 0);
    QCOMPARE(log.at(first + 1), line);
    // The line is repeated for each piece, so two pieces give two of them.
    QCOMPARE(log.filter("目标大小").size(), 2);
}

void TestSplitRunner::progress_percent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("pct");  // -1: no progress in the line

    // 1.5 s of a 3 s piece is 50 percent. The time is found in the middle of the line, whatever
    // fields stand around it.
    QTest::addRow("ffmpeg line") << "frame=   75 fps=0.0 q=28.0 size=     256kB time=00:00:01.50 bitrate=1398.1kbits/s speed=2.9x" << 3.0 << 50;
    QTest::addRow("minutes") << "time=00:01:00.00" << 120.0 << 50;
    QTest::addRow("hours") << "size=1kB time=01:00:00.00 bitrate=N/A" << 7200.0 << 50;
    // In floating point 0.29 x 100 comes to just under 29, so dropping the fraction gives 28.
    // Rounding would give 29.
    QTest::addRow("truncated, not rounded") << "time=00:00:00.29" << 1.0 << 28;
    // 100 is kept for a piece that has ended. Here 99.9 is cut to 99, and in the next row 500
    // percent is held at 99.
    QTest::addRow("never 100 while running") << "time=00:00:00.999" << 1.0 << 99;
    QTest::addRow("past the end") << "time=00:00:05.00" << 1.0 << 99;
    QTest::addRow("first match counts") << "time=00:00:01.00 time=00:00:02.00" << 4.0 << 25;
    // A piece with no length, or a negative one, reports 0 whatever the time says, so there is no
    // division by zero. This differs from -1, which stands for a line that carries no usable time.
    QTest::addRow("zero duration") << "time=00:00:01.00" << 0.0 << 0;
    QTest::addRow("negative duration") << "time=00:00:01.00" << -1.0 << 0;
    QTest::addRow("N/A") << "size=N/A time=N/A bitrate=N/A" << 3.0 << -1;
    // The fraction is part of the pattern, so a time without one counts as no progress. So do N/A
    // and a negative time, which would otherwise set the percentage back.
    QTest::addRow("no fraction") << "time=00:00:01" << 3.0 << -1;
    QTest::addRow("negative time") << "time=-00:00:00.05" << 3.0 << -1;
    QTest::addRow("no time at all") << "Press [q] to stop, [?] for help" << 3.0 << -1;
}

void TestSplitRunner::progress_percent()
{
    QFETCH(QString, line);
    QFETCH(double, duration);
    QFETCH(int, pct);
    // The leading :: is needed: inside this class the plain name means the test slot, which takes
    // no arguments and hides the function under test.
    const std::optional<int> got = ::progress_percent(line, duration);
    // An empty result becomes -1, so the rows can tell "no progress in this line" from a real 0.
    QCOMPARE(got.value_or(-1), pct);
}

// The percent that FFmpeg's CR-terminated lines report shows in the record while the piece runs,
// and a piece of no duration stays at 0.
void TestSplitRunner::progress_reaches_the_record()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // Each run prints its progress, leaves a printed_ file as a signal and then waits for its go_
    // file. That holds the piece in the running state for as long as the test needs to look at the
    // record.
    const QString engine = fake_engine(dir,
        "printf 'frame=1 time=00:00:00.50 bitrate=1\\rframe=2 time=00:00:01.00 bitrate=1\\r' >&2\n"
        "touch \"$d/printed_$n\"; wait_for go_$n\n"
        "head -c 100 /dev/zero > \"$out\"\n");
    // The first piece is 2 s long, so the last printed time, 1.00 s, must show as 50. The second
    // starts and ends at 2 s and has no length to measure against.
    SplitTask task = make_task(dir.filePath("out"), {seg(0, 2), seg(2, 2)});
    task.fast_mode = false;  // one run per piece
    ProgressStore store;
    auto thread = start_task(task, engine, store);

    // The runner works on another thread, so the value is polled until it arrives instead of being
    // read once.
    QTRY_COMPARE_WITH_TIMEOUT(store.snapshot("w000")->current_pct, 50, 5000);
    QCOMPARE(store.snapshot("w000")->current, 1);
    touch(dir.filePath("go_1"));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("printed_2")), 5000);
    // The expected value is 0, which the record may also hold before the output has been read.
    // There is no change to poll for, so a fixed wait has to do.
    QTest::qWait(300);  // time for the runner to read what the fake printed
    QCOMPARE(store.snapshot("w000")->current, 2);
    // Two rules meet here: the 50 left by the first piece is gone, and the times printed for the
    // second have not moved its percentage.
    QCOMPARE(store.snapshot("w000")->current_pct, 0);
    touch(dir.filePath("go_2"));
    QVERIFY(thread->wait(5000));
    QCOMPARE(store.snapshot("w000")->current_pct, 100);
}

void TestSplitRunner::piece_outcomes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");  // after the CMD line
    QTest::addColumn<int>("success");

    QTest::addRow("exit 0 with a piece") << "head -c 2048 /dev/zero > \"$out\"" << QStringList{"  -> 成功 (2.0KB)"} << 1;
    // An exit code of 0 is not enough. The piece must exist and, as the next row shows, must not
    // be empty.
    QTest::addRow("exit 0 without a piece") << "exit 0" << QStringList{"  -> 失败!"} << 0;
    QTest::addRow("exit 0 with an empty piece") << ": > \"$out\"" << QStringList{"  -> 失败!"} << 0;

    const QString long_line = QString(200, QChar(0x957F));  // "长" x 200
    // Both CR and LF end a line, blank lines do not count, and spaces at the end are trimmed. The
    // four last lines are kept, so the seven early ones drop out. The long line is cut to 160
    // characters, not bytes, as its character takes three bytes in UTF-8. The run also writes 10
    // bytes before it exits with 3, which shows that a file on disk does not outweigh the exit
    // code.
    QTest::addRow("non-zero exit: return code and the last non-blank lines")
        << "printf 'early 1\\nearly 2\\nearly 3\\nearly 4\\nearly 5\\nearly 6\\nearly 7\\n' >&2\n"
           "printf 'context A\\r\\n\\r%s\\n   \\nError opening output file\\rConversion failed!  \\n' '" + long_line + "' >&2\n"
           "head -c 10 /dev/zero > \"$out\"; exit 3"
        << QStringList{"  ffmpeg 返回码 3；最后输出：", "    context A", "    " + long_line.left(160),
                       "    Error opening output file", "    Conversion failed!", "  -> 失败!"}
        << 0;
    // The line with the return code is logged even when there is no output to list after it.
    QTest::addRow("non-zero exit, nothing printed") << "exit 1" << QStringList{"  ffmpeg 返回码 1；最后输出：", "  -> 失败!"} << 0;
}

void TestSplitRunner::piece_outcomes()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    QFETCH(int, success);

    QTemporaryDir dir;
    const QString engine = fake_engine(dir, body);
    ProgressStore store;
    run_split_task(make_task(dir.filePath("out"), {seg(0, 1)}), engine, store);
    const ProgressRecord r = *store.record("w000");
    // The row's lines are compared from just after the command, so the header and its length play
    // no part.
    const qsizetype cmd = r.log.indexOf(QRegularExpression("^  CMD: .*"));
    QVERIFY(cmd > 0);
    QCOMPARE(r.log.mid(cmd + 1, lines.size()), lines);
    // The separator must come straight after the expected lines, which rules out extra ones in
    // between.
    QCOMPARE(r.log.at(cmd + 1 + lines.size()), QString("========================================"));
    QCOMPARE(r.success, success);
    QCOMPARE(r.fail, 1 - success);
    // A task that ran through its plan is "completed" even when its piece failed; the failure
    // shows in the counts.
    QCOMPARE(r.status, QString("completed"));
}

void TestSplitRunner::source_streams_from_the_task_or_one_look_data()
{
    QTest::addColumn<bool>("given");  // the task carries the source's streams
    QTest::addRow("listed by the window") << true;
    QTest::addRow("looked up by the runner") << false;
}

// The streams the window's duration probe listed decide what a copy leaves out, with no run of
// FFmpeg for it; without them the runner looks at the source once (the fake answers that look
// with a plain video).
void TestSplitRunner::source_streams_from_the_task_or_one_look()
{
    SKIP_WITHOUT_SH();
    QFETCH(bool, given);
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    SplitTask task = make_task(dir.filePath("out"), {seg(0, 1), seg(1, 2)});
    if (given) {
        // A video stream and a data stream with the tag tmcd, which the log line checked below
        // reports as one the output format cannot hold.
        task.source_info = MediaInfo{};
        task.source_info->streams = {MediaStream{0, StreamKind::video, "h264", "avc1", 320, 240, 0, 0, false, {}, {}},
                                     MediaStream{1, StreamKind::data, "none", "tmcd", 0, 0, 0, 0, false, {}, {}}};
    }
    ProgressStore store;
    run_split_task(task, engine, store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.success, 2);
    QCOMPARE(recorded_runs(dir).size(), 1);  // both pieces from one copy run
    // The fake notes its looks at a source in the "probes" file, apart from the recorded runs.
    // Counting the lines equal to the source's path shows that a given list saves the look, and
    // that otherwise one look serves both pieces.
    QCOMPARE(QString::fromUtf8(read_all(dir.filePath("probes"))).split('\n').count("/media/clip.v1.mp4"),
             given ? 0 : 1);
    // Unlike indexOf, filter accepts a match on part of an entry, so this pattern needs no ".*".
    const QStringList cmds = r.log.filter(QRegularExpression("^  CMD: "));
    QCOMPARE(cmds.size(), 1);
    // -map 0 takes every stream and -map -0:1 takes stream 1 back out. When the fake reports a
    // plain video there is nothing to leave out, so neither the option nor the log line below may
    // appear.
    for (const QString& cmd : cmds)
        QCOMPARE(cmd.contains(" -map 0 -map -0:1 -c copy "), given);
    QCOMPARE(r.log.contains("  流拷贝时略去输出格式装不下的流：#0:1 数据（tmcd）"), given);
}

void TestSplitRunner::engine_that_cannot_start_fails_every_piece()
{
    QTemporaryDir dir;
    ProgressStore store;
    // No shell is needed, since the engine path names a file that does not exist and no script is
    // run.
    SplitTask task = make_task(dir.filePath("out"), {seg(0, 1), seg(1, 2), seg(2, 3)});
    task.fast_mode = false;  // one run per piece
    run_split_task(task, dir.filePath("no-such-engine"), store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.status, QString("completed"));
    QCOMPARE(r.success, 0);
    QCOMPARE(r.fail, 3);
    QCOMPARE(r.current, 3);
    int errors = 0;
    for (qsizetype i = 0; i < r.log.size(); ++i) {
        if (r.log[i].startsWith("  CMD: ")) {
            // The prefix "  错误: " is six characters long, so a size above 6 proves that some error
            // text follows it. The wording itself is left open, as it comes from the system.
            QVERIFY2(r.log[i + 1].startsWith("  错误: ") && r.log[i + 1].size() > 6, qPrintable(r.log[i + 1]));
            QCOMPARE(r.log[i + 2], QString("  -> 失败!"));
            ++errors;
        }
    }
    // Without this count the loop would also pass on a log with no CMD line at all.
    QCOMPARE(errors, 3);
    // The summary is the last line but one; the output folder comes after it.
    QCOMPARE(r.log.last(2).first(), QString("分割完成：成功 0 个，失败 3 个"));
}

void TestSplitRunner::folder_that_cannot_be_made()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    // A plain file stands where a parent folder would have to be, so making "file/sub" must fail,
    // whatever rights the user running the test has.
    touch(dir.filePath("file"));
    const QString out = dir.filePath("file/sub");
    ProgressStore store;
    run_split_task(make_task(out, {seg(0, 1), seg(1, 2)}), engine, store);

    const ProgressRecord r = *store.record("w000");
    // Unlike a piece that fails, this ends the task as "failed": no piece is started, so current
    // stays 0, but both count as failures.
    QCOMPARE(r.status, QString("failed"));
    QCOMPARE(r.total, 2);
    QCOMPARE(r.fail, 2);
    QCOMPARE(r.success, 0);
    QCOMPARE(r.current, 0);
    QCOMPARE(r.current_pct, 0);
    // These two lines are the whole log. The check on the folder comes before the start line and
    // before the task's own extra line.
    QCOMPARE(r.log, QStringList({"无法创建输出目录：Not a directory: " + out,
                                 "请换一个位置（例如桌面或源文件所在文件夹），或先用「选择…」挑一个已存在的文件夹。"}));
    QCOMPARE(run_count(dir), 0);
}

void TestSplitRunner::empty_plan()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    const QString out = dir.filePath("out");
    ProgressStore store;
    run_split_task(make_task(out, {}), engine, store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.log, QStringList({"开始分割：共 0 个片段", "输出目录：" + out,
                                 "模式: 快速（流复制） | 格式: MP4 | 质量: 中",
                                 "========================================",
                                 "分割完成：成功 0 个，失败 0 个", "输出目录: " + out}));
    // A plan without pieces is a success, not an error: the percentage goes straight to 100, the
    // engine stays idle and the output folder is still made.
    QCOMPARE(r.status, QString("completed"));
    QCOMPARE(r.current, 0);
    QCOMPARE(r.current_pct, 100);
    QCOMPARE(run_count(dir), 0);
    QVERIFY(QFileInfo(out).isDir());
}

// The running piece finishes and counts; the task stops before the next one.
void TestSplitRunner::cancel_during_second_of_five()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // The first run writes its piece at once; the second waits for the test, which fixes the
    // moment of the cancel inside piece 2.
    const QString engine = fake_engine(dir,
        "if [ $n -eq 2 ]; then touch \"$d/printed_2\"; wait_for go_2; fi\n"
        "head -c 1536 /dev/zero > \"$out\"\n");
    const QString out = dir.filePath("out");
    SplitTask task = make_task(out, {seg(0, 1), seg(1, 2), seg(2, 3), seg(3, 4), seg(4, 5)});
    task.fast_mode = false;  // one run per piece
    ProgressStore store;
    auto thread = start_task(task, engine, store);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("printed_2")), 5000);
    // The mark is set before go_2 exists, so the second piece cannot end, and the third cannot
    // begin, until the store knows of the cancel.
    store.mark_all_cancelled();
    touch(dir.filePath("go_2"));
    QVERIFY(thread->wait(5000));

    const ProgressRecord r = *store.record("w000");
    QCOMPARE(run_count(dir), 2);
    QCOMPARE(r.status, QString("cancelled"));
    // The number stays at the last piece that was started, and its 100 percent is that of a piece
    // which ran to its end, not of the whole plan.
    QCOMPARE(r.current, 2);
    QCOMPARE(r.current_pct, 100);
    QCOMPARE(r.success, 2);
    QCOMPARE(r.fail, 0);
    // The line about the cancel follows the result of the finished piece, and the usual summary
    // still closes the log.
    QCOMPARE(r.log.last(5), QStringList({"  -> 成功 (1.5KB)", "已取消。", "========================================",
                                         "分割完成：成功 2 个，失败 0 个", "输出目录: " + out}));
    QVERIFY(QFile::exists(out + "/clip.v1_part002.mp4"));
    QVERIFY(!QFile::exists(out + "/clip.v1_part003.mp4"));
}

// A cancel that reaches the store before the task's record exists still stops the task.
void TestSplitRunner::cancel_before_the_record_exists()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, writes_piece);
    const QString out = dir.filePath("out");
    ProgressStore store;
    // The store remembers the cancel for a task it has not met yet; otherwise a task starting just
    // after the user's click would run in full.
    store.mark_all_cancelled();
    run_split_task(make_task(out, {seg(0, 1), seg(1, 2)}), engine, store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(run_count(dir), 0);
    QCOMPARE(r.status, QString("cancelled"));
    // The three lines skipped are the start, the extra line and the mode. The cancel comes right
    // after them, with no piece line, so it is looked at before the first piece as well as between
    // pieces.
    QCOMPARE(r.log.mid(3), QStringList({"已取消。", "========================================",
                                        "分割完成：成功 0 个，失败 0 个", "输出目录: " + out}));
}

// Closing the window: the running FFmpeg is killed at once and its unfinished piece removed.
void TestSplitRunner::abort_kills_and_removes_the_partial_piece()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // Each run writes its bytes first, so there is a partial file to remove when the second is
    // stopped. With exec the sleep takes the place of the shell, and killing the engine's process
    // ends the sleep too instead of leaving it behind as a child.
    const QString engine = fake_engine(dir,
        "head -c 1000 /dev/zero > \"$out\"\n"
        "if [ $n -eq 2 ]; then touch \"$d/printed_2\"; exec sleep 30; fi\n");
    const QString out = dir.filePath("out");
    SplitTask task = make_task(out, {seg(0, 1), seg(1, 2), seg(2, 3)});
    task.fast_mode = false;  // one run per piece
    // A piece of the same name from an earlier run is not harmed by the aborted one.
    QVERIFY(QDir().mkpath(out));
    QFile earlier(out + "/clip.v1_part002.mp4");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier piece");
    earlier.close();
    ProgressStore store;
    // start_task passes no abort flag, so the thread is made here. The lambda refers to the task,
    // the engine path, the store and the flag, which are declared before the thread and so outlive
    // it. The flag is atomic because this thread sets it while the runner reads it.
    std::atomic_bool abort{false};
    std::unique_ptr<QThread> thread(QThread::create([&] { run_split_task(task, engine, store, &abort); }));
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("printed_2")), 5000);
    // The unfinished piece grows in the work folder under a name of its own. That is why the
    // earlier file with the final name can survive the abort.
    QVERIFY(QFile::exists(out + "/clip.v1.cjtmp/p2.mp4"));
    QElapsedTimer timer;
    timer.start();
    abort = true;
    QVERIFY(thread->wait(5000));
    // The fake would sleep for 30 s, so ending within 3 s shows that it was killed and not waited
    // for.
    QVERIFY(timer.elapsed() < 3000);

    const ProgressRecord r = *store.record("w000");
    // The work folder is gone together with its partial piece; what remains is the first piece and
    // the earlier file.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             QStringList({"clip.v1_part001.mp4", "clip.v1_part002.mp4"}));
    QCOMPARE(read_all(out + "/clip.v1_part002.mp4"), QByteArray("an earlier piece"));
    QCOMPARE(run_count(dir), 2);
    QCOMPARE(r.status, QString("cancelled"));
    // The aborted piece is neither a success nor a failure, so the two counts add up to 1 although
    // two runs were started.
    QCOMPARE(r.success, 1);
    QCOMPARE(r.fail, 0);
    // The command is the sixth line from the end and the abort line the fifth, so no return code
    // or FFmpeg output is logged for the killed run.
    QVERIFY(r.log.at(r.log.size() - 6).startsWith("  CMD: "));
    QCOMPARE(r.log.last(5), QStringList({"  -> 已中止，未完成的文件已删除", "已取消。", "========================================",
                                         "分割完成：成功 1 个，失败 0 个", "输出目录: " + out}));
}

void TestSplitRunner::real_cuts_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("source_name");  // the fixture copied under this name
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<int>("target_mb");
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("tolerance");  // seconds

    // Re-encoded pieces are exact to a frame (25 fps); stream-copied ones start on keyframes,
    // which lie every 2 s in the video fixtures.
    const double frame = 0.04;
    // The cuts at 2 and 4 s fall on keyframes, which lets a copy still be checked to within one
    // frame. The mixed-case name shows that the stem's dot and the extension's capitals survive in
    // the pieces.
    QTest::addRow("stream copy, mp4, upper-case extension, dotted stem")
        << "v6.mp4" << "Clip.v6.MP4" << SplitMode::duration << true << false << 0
        << SegmentPlan{seg(0, 2), seg(2, 4), seg(4, 6)}
        << QStringList{"Clip.v6_part001.MP4", "Clip.v6_part002.MP4", "Clip.v6_part003.MP4"} << frame;
    // Copied sound can be split between packets but not inside one, so the copied audio rows carry
    // tolerances of their own, and MP3 has the widest.
    QTest::addRow("stream copy, mp3") << "a5.mp3" << "a5.mp3" << SplitMode::equal << true << true << 0
        << SegmentPlan{seg(0, 2.5), seg(2.5, 5)} << QStringList{"a5_part001.mp3", "a5_part002.mp3"} << 0.06;
    QTest::addRow("stream copy, wav") << "a5.wav" << "a5.wav" << SplitMode::duration << true << true << 0
        << SegmentPlan{seg(0, 1.7), seg(1.7, 5)} << QStringList{"a5_part001.wav", "a5_part002.wav"} << 0.03;
    // The body_re piece runs from 1 s up to the keyframe at 2 s, so the copied body piece after it
    // can start exactly there.
    QTest::addRow("trimmed copy plan, mp4") << "v6.mp4" << "v6.mp4" << SplitMode::duration << true << false << 0
        << SegmentPlan{seg(0, 1, SegmentLabel::head), seg(1, 2, SegmentLabel::body_re), seg(2, 4),
                       seg(4, 6, SegmentLabel::tail)}
        << QStringList{"v6_head.mp4", "v6_part002.mp4", "v6_part003.mp4", "v6_tail.mp4"} << frame;
    QTest::addRow("accurate, wav") << "a5.wav" << "a5.wav" << SplitMode::duration << false << true << 0
        << SegmentPlan{seg(0, 1.3), seg(1.3, 5)} << QStringList{"a5_part001.wav", "a5_part002.wav"} << frame;
    // The cuts at 1.5 and 4.2 s lie between keyframes. They can be exact because a manual split
    // re-encodes, even with the fast flag set as it is here.
    QTest::addRow("manual, mkv") << "v6.mkv" << "v6.mkv" << SplitMode::manual << true << false << 0
        << SegmentPlan{seg(0, 1.5), seg(1.5, 4.2), seg(4.2, 6)}
        << QStringList{"v6_part001.mkv", "v6_part002.mkv", "v6_part003.mkv"} << frame;
    QTest::addRow("manual, wav") << "a5.wav" << "a5.wav" << SplitMode::manual << false << true << 0
        << SegmentPlan{seg(0, 0.75), seg(0.75, 5)} << QStringList{"a5_part001.wav", "a5_part002.wav"} << frame;
    // The fast flag is set, but the task has no packet sizes, so the pieces are re-encoded and the
    // cut at 3.5 s need not fall on a keyframe.
    QTest::addRow("size, mp4") << "v6.mp4" << "v6.mp4" << SplitMode::size << true << false << 1
        << SegmentPlan{seg(0, 3.5), seg(3.5, 6)} << QStringList{"v6_part001.mp4", "v6_part002.mp4"} << frame;
    // A WAV piece cannot be steered towards a size, so this row checks that it is still cut at the
    // right times.
    QTest::addRow("size, wav") << "a5.wav" << "a5.wav" << SplitMode::size << false << true << 1
        << SegmentPlan{seg(0, 2), seg(2, 5)} << QStringList{"a5_part001.wav", "a5_part002.wav"} << frame;
}

void TestSplitRunner::real_cuts()
{
    QFETCH(QString, fixture);
    QFETCH(QString, source_name);
    QFETCH(SplitMode, mode);
    QFETCH(bool, fast);
    QFETCH(bool, is_audio);
    QFETCH(int, target_mb);
    QFETCH(SegmentPlan, plan);
    QFETCH(QStringList, names);
    QFETCH(double, tolerance);

    QTemporaryDir dir;
    const QString source = dir.filePath(source_name);
    // The fixture is copied under the row's name, so the names of the pieces can be tested without
    // a fixture for each spelling.
    QVERIFY(QFile::copy(test_support::media(fixture), source));
    const QString out = dir.filePath("pieces");
    SplitTask task = make_task(out, plan);
    task.filepath = source;
    task.split_mode = mode;
    task.fast_mode = fast;
    task.is_audio = is_audio;
    task.target_mb = target_mb;
    // Set for all rows, but it makes a difference just for the fast plan with a head and a tail;
    // the others are decided without it.
    task.body_copy = true;
    ProgressStore store;
    // This is the real FFmpeg, found through the PATH, so these rows need it and ffprobe
    // installed.
    run_split_task(task, "ffmpeg", store);

    const ProgressRecord r = *store.record("w000");
    // On a failure the whole log is printed, with the commands that were run and what FFmpeg said.
    QVERIFY2(r.fail == 0, qPrintable(r.log.join('\n')));
    QCOMPARE(r.success, plan.size());
    // The folder is listed by name while the row has its names in plan order. A sorted copy is
    // compared, because the loop below needs the plan's order to match piece i with segment i.
    QStringList sorted_names = names;
    sorted_names.sort();
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), sorted_names);
    for (int i = 0; i < plan.size(); ++i) {
        // A video piece's length is its frame count (its container may start it a little late)
        // and it keeps its sound; an audio piece's length is the duration ffprobe reads.
        const QString piece = out + "/" + names[i];
        double got = 0;
        if (is_audio) {
            got = test_support::ffprobe_duration(piece);
        } else {
            const QMap<QString, int> frames = stream_frames(piece);
            QVERIFY2(frames.value("audio") > 0, qPrintable(names[i]));
            // The video fixtures run at 25 frames a second, so 50 decoded frames are 2.0 s. A kind
            // that is not in the map counts as 0 frames and fails the check on the length.
            got = frames.value("video") / 25.0;
        }
        QVERIFY2(qAbs(got - plan[i].duration()) <= tolerance,
                 qPrintable(QString("%1: %2 s, planned %3 s").arg(names[i]).arg(got).arg(plan[i].duration())));
    }
}

// The tests use no windows, so the program starts without the GUI part of Qt and needs no display.
// The .moc file is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSplitRunner)
#include "test_split_runner.moc"
