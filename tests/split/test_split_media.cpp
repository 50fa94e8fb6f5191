// The split runner on the kinds of files people have: every accepted container re-encoded, streams
// a copy cannot carry, a header that underestimates the duration, odd frame sizes, pieces that
// are not media, and existing files that a failed run must not harm. Sources are made here by the
// real ffmpeg; pieces are checked with the real ffprobe and decoded by the real ffmpeg.
#include "engine/probe.h"
#include "split/output_container.h"
#include "split/split_runner.h"
#include "tests/split/fake_engine.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace split_fakes;

namespace {

using test_support::run_ffmpeg;

Segment seg(double start, double end, SegmentLabel label = SegmentLabel::body)
{
    return Segment{start, end, label};
}

// What ffprobe sees in a file.
struct Probed {
    QStringList codecs;  // "h264", "aac", ... in stream order
    int streams = 0;
    double duration = -1;
    int width = 0, height = 0;  // of the first video stream
};

Probed ffprobe(const QString& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "format=duration,nb_streams:stream=codec_name,codec_type,width,height",
                        "-of", "json", path});
    Probed r;
    if (!p.waitForFinished(60000))
        return r;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.streams = o["format"].toObject()["nb_streams"].toInt();
    r.duration = o["format"].toObject()["duration"].toString("-1").toDouble();
    for (const QJsonValue v : o["streams"].toArray()) {
        const QJsonObject st = v.toObject();
        r.codecs.append(st["codec_name"].toString());
        if (st["codec_type"].toString() == "video" && r.width == 0) {
            r.width = st["width"].toInt();
            r.height = st["height"].toInt();
        }
    }
    return r;
}

// What the real ffmpeg says while decoding the pictures and sound of the files: nothing for clean files.
QString decode_errors(const QStringList& paths)
{
    QStringList args{"-nostdin", "-v", "error"};
    for (const QString& path : paths)
        args << "-i" << path;
    for (int i = 0; i < paths.size(); ++i)
        args << "-map" << QString("%1:v?").arg(i) << "-map" << QString("%1:a?").arg(i);
    args << "-f" << "null" << "-";
    QProcess p;
    p.start("ffmpeg", args);
    if (!p.waitForFinished(60000))
        return "decoding did not finish";
    return QString::fromUtf8(p.readAllStandardError()).trimmed();
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

SplitTask make_task(const QString& source, const QString& outdir, const SegmentPlan& plan, bool fast,
                    bool is_audio, SplitMode mode = SplitMode::duration)
{
    SplitTask t;
    t.task_id = "w000";
    t.filepath = source;
    t.outdir = outdir;
    t.segments = plan;
    t.fast_mode = fast;
    t.quality = "中";
    t.is_audio = is_audio;
    t.split_mode = mode;
    t.target_mb = mode == SplitMode::size ? 1 : 0;
    return t;
}

// The lines that follow the CMD line of the task's only piece.
QStringList after_cmd(const ProgressRecord& r, int count)
{
    const qsizetype cmd = r.log.indexOf(QRegularExpression("^  CMD: .*"));
    return cmd < 0 ? QStringList{} : r.log.mid(cmd + 1, count);
}

const QStringList av_input{"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=2",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
const QStringList a_input{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};

}  // namespace

class TestSplitMedia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_container_reencodes_data();
    void every_container_reencodes();
    void copy_leaves_out_what_the_container_cannot_hold_data();
    void copy_leaves_out_what_the_container_cannot_hold();
    void last_piece_reaches_the_real_end_data();
    void last_piece_reaches_the_real_end();
    void odd_frame_size_data();
    void odd_frame_size();
    void failed_piece_leaves_an_existing_file_alone_data();
    void failed_piece_leaves_an_existing_file_alone();
    void pieces_proven_by_their_own_run_data();
    void pieces_proven_by_their_own_run();
    void piece_replaces_an_existing_file();
    void late_pieces_are_exact_on_a_program_stream();
    void piece_without_picture_data();
    void piece_without_picture();
    void empty_piece_retried_with_output_seeking();
    void damaged_source_cut_as_a_player_plays_it();
    void unwritable_containers_are_named();
};

void TestSplitMedia::every_container_reencodes_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QStringList>("source_codecs");  // how the source is made
    QTest::addColumn<QStringList>("piece_codecs");   // what the pieces must hold

    const QStringList h264_aac{"h264", "aac"};
    const auto video = [&](const char* ext, const QStringList& make, const QStringList& codecs) {
        QTest::addRow("%s", ext) << QString(ext) << false << make << codecs;
    };
    const auto audio = [&](const char* ext, const QStringList& make, const QStringList& codecs) {
        QTest::addRow("%s", ext) << QString(ext) << true << make << codecs;
    };
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    video("3gp", x264, h264_aac);
    video("avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, h264_aac);
    video("flv", {"-c:v", "flv1", "-c:a", "libmp3lame"}, h264_aac);
    video("m4v", x264, h264_aac);
    video("mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}, h264_aac);
    video("mov", x264, h264_aac);
    video("mp4", x264, h264_aac);
    video("mpeg", {"-c:v", "mpeg2video", "-c:a", "mp2"}, {"mpeg2video", "mp2"});
    video("mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}, {"mpeg2video", "mp2"});
    video("ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}, h264_aac);
    video("webm", {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libvorbis"}, {"vp9", "opus"});
    video("wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, {"wmv2", "wmav2"});
    // Ogg with a moving picture: Theora and Vorbis, whichever extension it has.
    video("ogv", {"-c:v", "libtheora", "-c:a", "libvorbis"}, {"theora", "vorbis"});
    QTest::addRow("ogg with Theora") << "ogg" << false << QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"}
                                     << QStringList{"theora", "vorbis"};
    audio("aac", {"-c:a", "aac"}, {"aac"});
    audio("flac", {"-c:a", "flac"}, {"flac"});
    audio("m4a", {"-c:a", "aac"}, {"aac"});
    audio("mp3", {"-c:a", "libmp3lame"}, {"mp3"});
    audio("ogg", {"-c:a", "libopus"}, {"vorbis"});
    audio("opus", {"-c:a", "libopus"}, {"opus"});
    audio("wav", {"-c:a", "pcm_s16le"}, {"pcm_s16le"});
    audio("wma", {"-c:a", "wmav2"}, {"wmav2"});
}

// A short file of each accepted kind, cut accurately, gives pieces that hold the container's
// codecs, last about as long as planned and decode without a single error.
void TestSplitMedia::every_container_reencodes()
{
    QFETCH(QString, ext);
    QFETCH(bool, is_audio);
    QFETCH(QStringList, source_codecs);
    QFETCH(QStringList, piece_codecs);

    QTemporaryDir dir;
    const QString source = dir.filePath("src." + ext);
    const QString made = run_ffmpeg((is_audio ? a_input : av_input) + source_codecs + QStringList{source});
    QVERIFY2(made.isEmpty(), qPrintable(made));

    const QString out = dir.filePath("out");
    const SegmentPlan plan{seg(0, 1), seg(1, 2)};
    ProgressStore store;
    run_split_task(make_task(source, out, plan, false, is_audio), "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));

    for (int i = 0; i < plan.size(); ++i) {
        const QString piece = out + QString("/src_part00%1.").arg(i + 1) + ext;
        const Probed p = ffprobe(piece);
        QCOMPARE(p.codecs, piece_codecs);
        QCOMPARE(p.streams, piece_codecs.size());
        // Containers guess some durations (AAC in AVI, ASF's preroll): a frame or a few off.
        QVERIFY2(qAbs(p.duration - 1.0) <= 0.2, qPrintable(QString("%1: %2 s").arg(piece).arg(p.duration)));
    }
    const QString errors = decode_errors({out + "/src_part001." + ext, out + "/src_part002." + ext});
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
}

void TestSplitMedia::copy_leaves_out_what_the_container_cannot_hold_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("make");         // extra arguments of the source, after av_input
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("line");         // the log line naming what is left out; empty: none
    QTest::addColumn<QStringList>("codecs");   // what each piece holds

    // A camera-style file: a timecode track that MP4 cannot carry in a copy. (The MP4 muxer writes
    // a timecode track of its own from the video's timecode tag: the fourth, nameless stream.)
    QTest::addRow("mp4 with a timecode and subtitles")
        << "mp4" << "-i {srt} -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -g 25 -c:a aac -c:s mov_text -timecode 01:00:00:00"
        << false << "  流拷贝时略去输出格式装不下的流：#0:3 数据（tmcd）" << QStringList{"h264", "aac", "mov_text", ""};
    // QuickTime carries its timecode track itself.
    QTest::addRow("mov keeps its timecode")
        << "mov" << "-c:v libx264 -preset ultrafast -g 25 -c:a aac -timecode 01:00:00:00"
        << false << "" << QStringList{"h264", "aac", ""};
    QTest::addRow("mkv keeps subtitles and attachments")
        << "mkv" << "-i {srt} -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -g 25 -c:a aac -c:s srt "
                    "-attach {ttf} -metadata:s:t mimetype=application/x-truetype-font"
        << false << "" << QStringList{"h264", "aac", "subrip", "ttf"};
    // An Ogg file with a Skeleton stream, as oggz-chop writes it.
    QTest::addRow("ogg with a skeleton")
        << "ogg" << "skeleton" << true << "  流拷贝时略去输出格式装不下的流：#0:0 数据" << QStringList{"vorbis"};
}

void TestSplitMedia::copy_leaves_out_what_the_container_cannot_hold()
{
    QFETCH(QString, ext);
    QFETCH(QString, make);
    QFETCH(bool, is_audio);
    QFETCH(QString, line);
    QFETCH(QStringList, codecs);

    QTemporaryDir dir;
    const QString source = dir.filePath("cam." + ext);
    if (make == "skeleton") {
        const QString oggz_chop = QStandardPaths::findExecutable("oggz-chop");
        if (oggz_chop.isEmpty())
            QSKIP("oggz-chop (Debian package oggz-tools, installed by scripts/install-deps.sh) is missing");
        const QString plain = dir.filePath("plain.ogg");
        const QString made = run_ffmpeg(a_input + QStringList{"-c:a", "libvorbis", plain});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QCOMPARE(QProcess::execute(oggz_chop, {"-o", source, plain}), 0);
    } else {
        QFile srt(dir.filePath("s.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:01,500\nhello\n\n");
        srt.close();
        QFile ttf(dir.filePath("f.ttf"));
        QVERIFY(ttf.open(QIODevice::WriteOnly));
        ttf.write("not really a font");
        ttf.close();
        QString args = make;
        args.replace("{srt}", srt.fileName()).replace("{ttf}", ttf.fileName());
        const QString made = run_ffmpeg(av_input + args.split(' ') + QStringList{source});
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }

    const QString out = dir.filePath("out");
    ProgressStore store;
    run_split_task(make_task(source, out, {seg(0, 1), seg(1, 2)}, true, is_audio), "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));

    // One line for the task, right before its first piece, and the streams left out of every copy.
    const qsizetype first = r.log.indexOf(QRegularExpression("^片段 1/2: .*"));
    const QStringList cmds = r.log.filter(QRegularExpression("^  CMD: "));
    if (line.isEmpty()) {
        QVERIFY(!r.log.join('\n').contains("流拷贝时略去"));
        for (const QString& cmd : cmds)
            QVERIFY2(cmd.contains(" -map 0 -c") && !cmd.contains("-map -"), qPrintable(cmd));
    } else {
        QCOMPARE(r.log.at(first - 1), line);
        QCOMPARE(r.log.filter("流拷贝时略去").size(), 1);
        const QString index = line.section("#0:", 1).section(' ', 0, 0);
        for (const QString& cmd : cmds)
            QVERIFY2(cmd.contains(" -map 0 -map -0:" + index + " "), qPrintable(cmd));
    }
    const QStringList pieces{out + "/cam_part001." + ext, out + "/cam_part002." + ext};
    QCOMPARE(ffprobe(pieces[0]).codecs, codecs);
    // A timecode track is one packet at the source's start, which only the first piece holds.
    QCOMPARE(ffprobe(pieces[1]).codecs, ext == "mov" ? codecs.mid(0, 2) : codecs);
    const QString errors = decode_errors(pieces);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestSplitMedia::last_piece_reaches_the_real_end_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addRow("stream copy") << true;
    QTest::addRow("accurate") << false;
}

// A VBR MP3 without a Xing header: FFmpeg guesses its duration from the first frame, and a loud
// first second makes that guess far too short. The plan ends at the guess; the last piece must
// still reach the real end.
void TestSplitMedia::last_piece_reaches_the_real_end()
{
    QFETCH(bool, fast);
    QTemporaryDir dir;
    const QString source = dir.filePath("vbr.mp3");
    const QString made = run_ffmpeg(
        {"-f", "lavfi", "-i", "aevalsrc='if(lt(t,1),0.8*(random(0)*2-1),0.2*sin(2*PI*440*t))':s=44100:d=6",
         "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const double real = 6.0;
    const double header = probe_duration_robust(source, "ffmpeg").duration;
    QVERIFY2(header > 0 && header < real - 1, qPrintable(QString::number(header)));

    const QString out = dir.filePath("out");
    const double half = header / 2;
    ProgressStore store;
    run_split_task(make_task(source, out, {seg(0, half), seg(half, header)}, fast, true), "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2, qPrintable(r.log.join('\n')));
    const QStringList cmds = r.log.filter(QRegularExpression("^  CMD: "));
    if (fast) {
        // Both pieces from one copy run, split at the plan's cut and read to the real end.
        QCOMPARE(cmds.size(), 1);
        QVERIFY2(cmds[0].contains(" -segment_times ") && !cmds[0].contains(" -to "), qPrintable(cmds[0]));
    } else {
        QVERIFY(cmds[0].contains(" -t "));
        QVERIFY2(!cmds[1].contains(" -t ") && !cmds[1].contains(" -to "), qPrintable(cmds[1]));
    }

    const double first = ffprobe(out + "/vbr_part001.mp3").duration;
    const double last = ffprobe(out + "/vbr_part002.mp3").duration;
    QVERIFY2(qAbs(first - half) <= 0.1, qPrintable(QString::number(first)));
    QVERIFY2(qAbs(last - (real - half)) <= 0.15, qPrintable(QString("%1, planned %2").arg(last).arg(header - half)));
}

void TestSplitMedia::odd_frame_size_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addRow("accurate") << SplitMode::duration;
    QTest::addRow("manual") << SplitMode::manual;
    QTest::addRow("size") << SplitMode::size;
}

// libx264 refuses a height of 465 in 4:2:0; the pieces are scaled to 640x464.
void TestSplitMedia::odd_frame_size()
{
    QFETCH(SplitMode, mode);
    QTemporaryDir dir;
    const QString source = dir.filePath("odd.mp4");
    const QString made = run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x465:rate=25:duration=1",
                                     "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-pix_fmt", "yuv444p", "-c:a", "aac", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));

    const QString out = dir.filePath("out");
    ProgressStore store;
    run_split_task(make_task(source, out, {seg(0, 0.5), seg(0.5, 1)}, false, false, mode), "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    for (const QString& cmd : r.log.filter(QRegularExpression("^  CMD: ")))
        QVERIFY2(cmd.contains(QRegularExpression(" -vf (trim=end=[0-9.]+,)?scale=trunc\\(iw/2\\)\\*2:trunc\\(ih/2\\)\\*2 -fps_mode vfr ")), qPrintable(cmd));
    for (const QString name : {"odd_part001.mp4", "odd_part002.mp4"}) {
        const Probed p = ffprobe(out + "/" + name);
        QCOMPARE(p.width, 640);
        QCOMPARE(p.height, 464);
        QCOMPARE(p.codecs, QStringList({"h264", "aac"}));
    }
}

void TestSplitMedia::failed_piece_leaves_an_existing_file_alone_data()
{
    QTest::addColumn<QString>("source");   // a fixture
    QTest::addColumn<QString>("engine");   // "ffmpeg", or the body of a fake engine
    QTest::addColumn<bool>("fast");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QStringList>("lines");  // after the CMD line
    QTest::addColumn<bool>("probed");        // the piece was opened after its run

    // A damaged file whose header promises more than it holds: a piece past the real end comes
    // out as a header without packets, and FFmpeg exits with 0 all the same. A re-encoded piece's
    // run says "frame=    0": no picture, though the source has one; the input seek is blamed
    // first, and the piece is cut once more seeking on the output alone.
    const QStringList no_picture{"  输出文件里没有视频画面（源文件有视频）",
                                 "  输入寻址没有切出内容，改用输出寻址（从头解码）重试"};
    QTest::addRow("mp4 past the end, re-encoded: a 262-byte header")
        << "v6.mp4" << "ffmpeg" << false << 8.0 << 10.0 << no_picture << false;
    QTest::addRow("mkv past the end, re-encoded: a header without streams")
        << "v6.mkv" << "ffmpeg" << false << 8.0 << 10.0 << no_picture << false;
    // A copy run finds nothing to start a piece with after the source's real end.
    const QStringList nothing{"  这一段没有写出来：源文件在它的起点之前就结束了", "  -> 失败!"};
    QTest::addRow("wav past the end, copied")
        << "a5.wav" << "ffmpeg" << true << 7.0 << 9.0 << nothing << false;
    QTest::addRow("mp3 past the end, copied")
        << "a5.mp3" << "ffmpeg" << true << 7.0 << 9.0 << nothing << false;
    QTest::addRow("engine that writes and fails")
        << "v6.mp4" << "printf 'junk' > \"$out\"; echo 'Conversion failed!' >&2; exit 1" << true << 0.0 << 2.0
        << QStringList{"  ffmpeg 返回码 1；最后输出：", "    Conversion failed!", "  -> 失败!"} << false;
    QTest::addRow("engine that leaves an empty file")
        << "v6.mp4" << ": > \"$out\"" << true << 0.0 << 2.0 << QStringList{"  -> 失败!"} << false;
}

// A piece that fails, for whatever reason, leaves behind neither its temporary file nor any harm
// to a file that already had its name.
void TestSplitMedia::failed_piece_leaves_an_existing_file_alone()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, source);
    QFETCH(QString, engine);
    QFETCH(bool, fast);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QStringList, lines);
    QFETCH(bool, probed);

    QTemporaryDir dir;
    const QString program = engine == "ffmpeg" ? recording_ffmpeg(dir) : fake_engine(dir, engine);
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const QString ext = source.section('.', -1);
    const QString stem = source.section('.', 0, 0);
    const QString existing = out + "/" + stem + "_part001." + ext;
    QVERIFY(QFile::copy(test_support::media(source), existing));
    const QByteArray before = file_bytes(existing);

    ProgressStore store;
    const bool is_audio = ext == "wav" || ext == "mp3";
    run_split_task(make_task(test_support::media(source), out, {seg(start, end)}, fast, is_audio), program, store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(after_cmd(r, lines.size()), lines);
    QCOMPARE(r.log.at(r.log.size() - 4), QString("  -> 失败!"));
    QCOMPARE(r.fail, 1);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{existing.section('/', -1)});
    QVERIFY(file_bytes(existing) == before);
    const QString temp = out + "/" + stem + ".cjtmp/p1." + ext;
    QCOMPARE(recorded_lines(dir, "probes").contains(temp), probed);
    QVERIFY(!QFileInfo::exists(out + "/" + stem + ".cjtmp"));
}

void TestSplitMedia::pieces_proven_by_their_own_run_data()
{
    QTest::addColumn<QString>("source");  // a fixture
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<int>("cuts");        // FFmpeg runs that cut

    QTest::addRow("mp4 copied") << "v6.mp4" << true << false << SegmentPlan{seg(0, 2), seg(2, 6)} << 1;
    QTest::addRow("mkv re-encoded") << "v6.mkv" << false << false << SegmentPlan{seg(0, 1), seg(1, 2)} << 2;
    QTest::addRow("mp3 copied") << "a5.mp3" << true << true << SegmentPlan{seg(0, 2.5), seg(2.5, 5)} << 1;
    QTest::addRow("wav re-encoded") << "a5.wav" << false << true << SegmentPlan{seg(0, 1), seg(1, 5)} << 2;
    QTest::addRow("flac copied") << "a5.flac" << true << true << SegmentPlan{seg(0, 2), seg(2, 5)} << 1;
    // A piece of one video frame: its packet lies at 0 s, so its last line says
    // "time=00:00:00.00"; its frame counter says "frame=    1", and the source has no sound.
    QTest::addRow("one frame, re-encoded") << "still.mp4" << false << false << SegmentPlan{seg(0, 0.04), seg(0.04, 1)} << 2;
}

// Pieces of a task planned as the window plans it (its duration probe also lists the streams):
// the copied pieces come from one run, each re-encoded piece from a run of its own, and every
// piece is looked at once, in the work folder, to prove it whole before it takes its name.
void TestSplitMedia::pieces_proven_by_their_own_run()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, source);
    QFETCH(bool, fast);
    QFETCH(bool, is_audio);
    QFETCH(SegmentPlan, plan);
    QFETCH(int, cuts);

    QTemporaryDir dir;
    const QString engine = recording_ffmpeg(dir);
    const QString path = test_support::media(source);
    SplitTask task = make_task(path, dir.filePath("out"), plan, fast, is_audio);
    task.source_info = probe_duration_robust(path, "ffmpeg").media;
    QVERIFY(task.source_info);

    ProgressStore store;
    run_split_task(task, engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == plan.size() && r.fail == 0, qPrintable(r.log.join('\n')));
    const QStringList probes = recorded_lines(dir, "probes");
    QCOMPARE(probes.size(), plan.size());
    for (const QString& p : probes)
        QVERIFY2(p.contains(".cjtmp/"), qPrintable(p));
    // Copied pieces are looked at as FFmpeg closes them, those closed at its end together: one
    // header read for all at the fewest, one per piece at the most; copied video also has its later
    // pieces' first pictures decoded. Re-encoded ones are looked at each after its own run.
    const int fewest = fast ? (is_audio ? 1 : 2) : int(plan.size());
    const int most = fast ? int(plan.size()) + (is_audio ? 0 : 1) : int(plan.size());
    const int runs = recorded_lines(dir, "calls").size();
    QVERIFY2(runs >= cuts + fewest && runs <= cuts + most, qPrintable(QString::number(runs)));
}

void TestSplitMedia::piece_replaces_an_existing_file()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, "head -c 2048 /dev/zero > \"$out\"");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    QFile old(out + "/v_part001.mp4");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older piece");
    old.close();

    ProgressStore store;
    run_split_task(make_task("/media/v.mp4", out, {seg(0, 1)}, true, false), engine, store);
    QCOMPARE(store.record("w000")->success, 1);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"v_part001.mp4"});
    QVERIFY(file_bytes(out + "/v_part001.mp4") == QByteArray(2048, '\0'));
}

// The decoded pictures of a file's first video stream, one checksum each.
QStringList picture_checksums(const QString& path)
{
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    if (!p.waitForFinished(60000))
        return {};
    QStringList sums;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith('#') && line.contains(','))
            sums.append(line.section(',', -1).trimmed());
    }
    return sums;
}

// FFmpeg's input seek lands late on an MPEG program stream, and a piece loses its first pictures.
// A late piece cut the program's way holds exactly the pictures of the same piece cut by output
// seeking (which decodes from the start) with the same encoder; one cut by input seeking alone does
// not. The source, written as a DVD writes it, also carries navigation packets, which the
// re-encode leaves out and says so once.
void TestSplitMedia::late_pieces_are_exact_on_a_program_stream()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("dvd.mpg");
    const QString made = run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=12", "-f", "lavfi",
                                     "-i", "sine=duration=12", "-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2",
                                     "-f", "dvd", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));

    const QString out = dir.filePath("out");
    SplitTask task = make_task(source, out, {seg(0, 6.4), seg(6.4, 8.2), seg(8.2, 9.96), seg(9.96, 12)}, false, false);
    task.source_info = probe_duration_robust(source, "ffmpeg").media;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 4 && r.fail == 0, qPrintable(r.log.join('\n')));
    QCOMPARE(r.log.filter("重编码时略去的流").size(), 1);
    QCOMPARE(r.log.at(r.log.indexOf(QRegularExpression("^  CMD: .*")) + 1),
             QString("  重编码时略去的流：#0:0 数据（dvd_nav_packet）"));

    const QStringList cmds = r.log.filter(QRegularExpression("^  CMD: "));
    for (const int i : {1, 2}) {
        QVERIFY2(cmds[i].contains(" -copyts -ss "), qPrintable(cmds[i]));
        const Segment piece = task.segments[i];
        // The piece's encoder arguments, as it ran, after the filters that end it.
        const QStringList encoder = cmds[i].section(" -af atrim=end=", 1).section(' ', 1, -2).split(' ');
        const QString from = QString::number(piece.start), length = QString::number(piece.duration() + 1);
        const QString end = QString::number(piece.end);
        const QStringList ends{"-vf", "trim=end=" + end, "-fps_mode", "vfr", "-af", "atrim=end=" + end};
        const QString by_output = dir.filePath(QString("output_seek%1.mpg").arg(i));
        const QString by_input = dir.filePath(QString("input_seek%1.mpg").arg(i));
        QVERIFY(run_ffmpeg(QStringList{"-i", source, "-ss", from, "-t", length} + ends + encoder + QStringList{by_output}).isEmpty());
        QVERIFY(run_ffmpeg(QStringList{"-ss", from, "-i", source, "-t", length} + ends + encoder + QStringList{by_input}).isEmpty());
        const QStringList got = picture_checksums(out + QString("/dvd_part00%1.mpg").arg(i + 1));
        QVERIFY(!got.isEmpty());
        QCOMPARE(got, picture_checksums(by_output));
        QVERIFY(got != picture_checksums(by_input));  // the fault this guards against
    }
}

void TestSplitMedia::piece_without_picture_data()
{
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<QStringList>("written");
    // The sound runs 0.6 s past the last picture: the last stretch is sound, proven by its sound.
    QTest::addRow("last stretch, sound only") << SegmentPlan{seg(0, 2), seg(2.04, 2.6)}
                                              << QStringList{"longer_sound_part001.mp4", "longer_sound_part002.mp4"};
    // A piece that does not run to the end must hold pictures.
    QTest::addRow("inner piece, sound only") << SegmentPlan{seg(0, 2), seg(2.04, 2.3), seg(2.3, 2.6)}
                                             << QStringList{"longer_sound_part001.mp4", "longer_sound_part003.mp4"};
}

void TestSplitMedia::piece_without_picture()
{
    QFETCH(SegmentPlan, plan);
    QFETCH(QStringList, written);
    QTemporaryDir dir;
    const QString source = dir.filePath("longer_sound.mp4");
    const QString made = run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=2", "-f", "lavfi", "-i",
                                     "sine=duration=2.6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString out = dir.filePath("out");
    ProgressStore store;
    run_split_task(make_task(source, out, plan, false, false), "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.success, written.size());
    QCOMPARE(r.fail, plan.size() - written.size());
    if (r.fail == 1) {
        const qsizetype second = r.log.indexOf(QRegularExpression("^片段 2/3: .*"));
        QCOMPARE(r.log.mid(second + 2, 2),
                 QStringList({"  输出文件里没有视频画面（源文件有视频）", "  -> 失败!"}));
    }
    QCOMPARE(QDir(out).entryList(QDir::Files), written);
}

// Near the end of some WebM files FFmpeg's input seek finds nothing: "Output file is empty", exit
// code 69. The real FFmpeg stands behind a script that plays that for every early input seek; the
// piece is cut again by output seeking and counts.
void TestSplitMedia::empty_piece_retried_with_output_seeking()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString source = dir.filePath("v8.webm");
    const QString made = run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=8", "-f", "lavfi", "-i",
                                     "sine=duration=8", "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8",
                                     "-c:a", "libvorbis", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString engine = test_support::write_fake_engine(dir, "ffmpeg-seekless",
        "case \" $* \" in\n"
        "  *' -copyts '*) echo 'Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)' >&2; exit 69;;\n"
        "esac\n"
        "exec ffmpeg \"$@\"\n");
    const QString out = dir.filePath("out");
    SplitTask task = make_task(source, out, {seg(0, 6.93), seg(6.93, 8)}, false, false);
    task.source_info = probe_duration_robust(source, "ffmpeg").media;
    ProgressStore store;
    run_split_task(task, engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    const qsizetype second = r.log.indexOf(QRegularExpression("^片段 2/2: .*"));
    const QStringList lines = r.log.mid(second + 1, 7);
    QVERIFY2(lines[0].contains(" -copyts -ss 00:00:01.000 -i "), qPrintable(lines[0]));
    QCOMPARE(lines.mid(1, 3), QStringList({"  ffmpeg 返回码 69；最后输出：",
                                           "    Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)",
                                           "  输入寻址没有切出内容，改用输出寻址（从头解码）重试"}));
    QVERIFY2(lines[4].startsWith("  CMD: ") && lines[4].contains(" -i " + source + " -ss 00:00:06.930 -fps_mode vfr "), qPrintable(lines[4]));
    QVERIFY2(lines[5].startsWith("  -> 成功 ("), qPrintable(lines[5]));
    const Probed p = ffprobe(out + "/v8_part002.webm");
    QCOMPARE(p.codecs, QStringList({"vp9", "opus"}));
    QVERIFY2(qAbs(p.duration - 1.07) < 0.1, qPrintable(QString::number(p.duration)));
    QVERIFY(decode_errors({out + "/v8_part002.webm"}).isEmpty());
}

// FFmpeg has no container for ".mpv" (an MPEG video elementary stream) nor for a name without an
// extension; it is asked only about extensions the program does not know.
void TestSplitMedia::unwritable_containers_are_named()
{
    QCOMPARE(unwritable_container_reason("/m/clip.mpv", "ffmpeg"),
             std::optional<QString>("FFmpeg 无法写出「.mpv」格式的文件，切出的片段没法保持原格式（可先转成 MP4 等常见格式再切）"));
    QCOMPARE(unwritable_container_reason("/m/clip", "ffmpeg"),
             std::optional<QString>("FFmpeg 无法写出没有扩展名的文件，切出的片段没法保持原格式（可先转成 MP4 等常见格式再切）"));
    QCOMPARE(unwritable_container_reason("/m/clip.m2ts", "ffmpeg"), std::nullopt);
    QCOMPARE(unwritable_container_reason("/m/.hidden.MKV", "no-such-engine"), std::nullopt);
}

// FFmpeg gives up on a stretch where more than two of three frames do not decode (exit code 69),
// though a player plays through it. The real FFmpeg stands behind a script that plays that for
// every cutting run that does not allow any rate of errors; each piece is cut once more with that
// allowance.
void TestSplitMedia::damaged_source_cut_as_a_player_plays_it()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString source = dir.filePath("damaged.ogv");
    const QString made = run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=4", "-f", "lavfi", "-i",
                                     "sine=duration=4", "-c:v", "libtheora", "-c:a", "libvorbis", source});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QString engine = test_support::write_fake_engine(dir, "ffmpeg-strict",
        "case \" $* \" in\n"
        "  *' -max_error_rate 1 '*|*' -hide_banner '*) exec ffmpeg \"$@\";;\n"
        "esac\n"
        "echo 'Error while decoding stream #0:1: Invalid data found when processing input' >&2; exit 69\n");
    const QString out = dir.filePath("out");
    ProgressStore store;
    run_split_task(make_task(source, out, {seg(0, 2), seg(2, 4)}, false, false), engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    QCOMPARE(r.log.filter("  ⚠ 源文件这一段有解不开的损坏帧，像播放器一样跳过它们重试").size(), 2);
    QCOMPARE(r.log.filter(QRegularExpression("^  CMD: \\S+ -y -max_error_rate 1 ")).size(), 2);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"damaged_part001.ogv", "damaged_part002.ogv"}));
}

QTEST_GUILESS_MAIN(TestSplitMedia)
#include "test_split_media.moc"
