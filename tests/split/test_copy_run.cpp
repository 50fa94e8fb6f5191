// Stream-copied pieces of real files of many kinds, cut at their keyframes as the window plans
// them: every packet of the source lands in exactly one piece (checked packet by packet with
// FFmpeg's own checksums), headers tell each piece's true length, and the log tells what happened.
#include "engine/keyframe_windows.h"
#include "engine/keyframes.h"
#include "engine/media_streams.h"
#include "split/copy/clean_entries_ahead.h"
#include "split/copy/copy_run.h"
#include "split/copy/start_proof.h"
#include "split/copy/flac_length.h"
#include "split/split_runner.h"
#include "split/work_folder.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

using test_support::decode_errors;
using test_support::packet_sums;

// A plan whose inner cuts lie on the given keyframes, as snapping makes it.
SegmentPlan plan_on(const QList<double>& cuts, double duration)
{
    SegmentPlan plan;
    double start = 0;
    for (const double c : cuts) {
        plan.append(Segment{start, c, SegmentLabel::body});
        start = c;
    }
    plan.append(Segment{start, duration, SegmentLabel::body});
    return plan;
}

}  // namespace

class TestCopyRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void command_and_split_times();
    void copy_list();
    void pieces_join_exactly_data();
    void pieces_join_exactly();
    void cancel_keeps_the_piece_under_way();
    void closed_piece_looked_at_during_the_cut();
    void opening_look_by_entry_point_data();
    void opening_look_by_entry_point();
    void clean_entries_listed_beside_the_cut();
    void flac_length_rewritten();
    void failed_copy_is_cut_again_exactly_data();
    void failed_copy_is_cut_again_exactly();
};

void TestCopyRun::command_and_split_times()
{
    CutSettings s;
    s.ffmpeg_path = "ffmpeg";
    s.source = "/m/a.mp4";
    s.copy_left_out = {3};
    CopyRunPlan plan;
    plan.pieces = {Segment{47.71438, 60, SegmentLabel::body}, Segment{60, 95.5, SegmentLabel::body}};
    plan.positions = {2, 3};
    // Each split time a hair before its keyframe, never after it; what lies before the first
    // piece is cut off as a piece of its own; the end of a piece before the tail is a split too,
    // read a little past.
    QCOMPARE(copy_split_times(plan), QStringList({"47.714279", "59.999900", "95.499900"}));
    QCOMPARE(build_copy_run_command(s, plan, "/o/a.cjtmp/c%03d.mp4", "/o/a.cjtmp/c.csv", "x"),
             QStringList({"ffmpeg", "-y", "-fflags", "+genpts", "-i", "/m/a.mp4", "-to", "00:01:45.500",
                          "-map", "0", "-map", "-0:3", "-c", "copy", "-f", "segment", "-segment_times",
                          "47.714279,59.999900,95.499900", "-reset_timestamps", "1", "-avoid_negative_ts",
                          "disabled", "-segment_list", "/o/a.cjtmp/c.csv", "-segment_list_type", "csv",
                          "/o/a.cjtmp/c%03d.mp4"}));

    // One piece from the start to the end: a plain copy into one file. Sound files drop pictures.
    CopyRunPlan whole;
    whole.pieces = {Segment{0, 5, SegmentLabel::body}};
    whole.positions = {1};
    whole.to_end = true;
    s.is_audio = true;
    s.copy_left_out.clear();
    QCOMPARE(copy_split_times(whole), QStringList());
    QCOMPARE(build_copy_run_command(s, whole, "p", "l", "/o/a.cjtmp/c000.mp3"),
             QStringList({"ffmpeg", "-y", "-fflags", "+genpts", "-i", "/m/a.mp4", "-map", "0", "-vn",
                          "-c:a", "copy", "-avoid_negative_ts", "make_zero", "/o/a.cjtmp/c000.mp3"}));

    // A "%" in a folder or an extension is no pattern of the muxer's.
    QTemporaryDir dir;
    const WorkFolder work(dir.path(), "50%.cjtmp", "m%4v");
    QVERIFY(work.ok());
    QCOMPARE(QDir::fromNativeSeparators(work.copy_pattern()), dir.path().replace('%', "%%") + "/50%%.cjtmp/c%03d.m%%4v");
    QCOMPARE(QDir::fromNativeSeparators(work.copy_piece(1)), dir.path() + "/50%.cjtmp/c001.m%4v");
}

void TestCopyRun::copy_list()
{
    // Only whole lines: the last one may still be being written.
    QCOMPARE(parse_copy_list("c000.mp4,0.000000,2.469133\nc001.mp4,2.469133,4.9382").size(), 1);
    const QList<CopyListEntry> e = parse_copy_list("c000.mp4,0.000000,2.5\nc001.mp4,2.5,6.25\n");
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[1].file, QString("c001.mp4"));
    QCOMPARE(e[1].start, 2.5);
    QCOMPARE(e[1].end, 6.25);
    QCOMPARE(parse_copy_list("garbage\n").size(), 0);
}

void TestCopyRun::pieces_join_exactly_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<int>("every");  // a cut at every n-th keyframe
    QTest::addColumn<bool>("trimmed");

    QTest::addColumn<bool>("windowed");  // keyframes listed in windows around the cuts

    QTest::addRow("mp4, 30000/1001 fps, B-frames") << "ntsc.mp4" << false << 1 << false << true;
    QTest::addRow("mp4, variable frame rate") << "vfr.mp4" << false << 1 << false << true;
    QTest::addRow("mkv, B-frames") << "bframes.mkv" << false << 1 << false << true;
    QTest::addRow("mp4, starting at 1.5 s") << "late_start.mp4" << false << 1 << false << true;
    QTest::addRow("mkv, starting at 1.5 s") << "late_start.mkv" << false << 1 << false << true;
    QTest::addRow("avi, H.264 with B-frames") << "bframes.avi" << false << 1 << false << false;
    QTest::addRow("avi, MPEG-4 Visual") << "mpeg4.avi" << false << 1 << false << false;
    QTest::addRow("webm, VP8") << "vp8.webm" << false << 1 << false << true;
    QTest::addRow("webm, VP9") << "vp9.webm" << false << 1 << false << true;
    QTest::addRow("ogv, Theora") << "theora.ogv" << false << 1 << false << false;
    QTest::addRow("mpeg-ps, MPEG-2 and MP2") << "ps.mpg" << false << 2 << false << false;
    QTest::addRow("flac") << "a5.flac" << true << 0 << false << false;
    QTest::addRow("mp3") << "a5.mp3" << true << 0 << false << false;
    QTest::addRow("mp4, trimmed body between re-encoded head and tail") << "ntsc.mp4" << false << 1 << true << true;
}

void TestCopyRun::pieces_join_exactly()
{
    QFETCH(QString, fixture);
    QFETCH(bool, is_audio);
    QFETCH(int, every);
    QFETCH(bool, trimmed);
    QFETCH(bool, windowed);

    QTemporaryDir dir;
    const QString source = dir.filePath(fixture);
    QVERIFY(QFile::copy(test_support::media(fixture), source));
    double duration = test_support::ffprobe_duration(source);
    // These two count the time before their start in their length, as FFmpeg reports it.
    if (fixture.startsWith("late_start"))
        duration -= test_support::ffprobe_value(source, "format=start_time").toDouble();
    QList<double> cuts;
    if (is_audio) {
        cuts = {1.5, 3.0};
    } else {
        // Cuts planned a little after keyframes of the whole listing, snapped by a listing near
        // them (the file counts as long, so that windows pay), land on the same times.
        const QList<double> keys = probe_keyframes(test_support::media(fixture), "ffmpeg");
        QVERIFY2(keys.size() >= 3, qPrintable(QString::number(keys.size())));
        QList<double> planned;
        for (qsizetype i = every; i < keys.size(); i += every)
            planned.append(keys[i] + 0.2);
        const KeyframeListing near =
            probe_keyframes_near(source, "ffmpeg", *probe_media_info(source, "ffmpeg"), planned, 1e6);
        QCOMPARE(near.whole(), !windowed);
        for (const double t : planned)
            cuts.append(near.settled_nearest(t).value_or(-1));
        for (qsizetype i = 0; i < cuts.size(); ++i)
            QCOMPARE(cuts[i], keys[every * (i + 1)]);
    }
    SegmentPlan plan = plan_on(cuts, duration);
    if (trimmed) {
        // Head up to 1 s re-encoded, a "body_re" piece up to the first copied keyframe, copied
        // body pieces, and the last second re-encoded as the tail.
        const double tail_at = duration - 1.0;
        SegmentPlan t{Segment{0, 1, SegmentLabel::head}, Segment{1, cuts[0], SegmentLabel::body_re}};
        for (qsizetype i = 0; i + 1 < cuts.size() && cuts[i + 1] < tail_at; ++i)
            t.append(Segment{cuts[i], cuts[i + 1], SegmentLabel::body});
        t.append(Segment{t.last().end, tail_at, SegmentLabel::body});
        t.append(Segment{tail_at, duration, SegmentLabel::tail});
        plan = t;
    }

    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan;
    task.fast_mode = true;
    task.quality = "中";
    task.is_audio = is_audio;
    task.split_mode = SplitMode::duration;
    task.body_copy = trimmed;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QVERIFY2(r.fail == 0 && r.success == plan.size(), qPrintable(log));
    QCOMPARE(r.current, int(plan.size()));
    // One run for all copied pieces: its command line is logged once.
    QCOMPARE(log.count("-f segment"), plan.size() > 1 || trimmed ? 1 : 0);
    QCOMPARE(QDir(task.outdir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             plan.size());  // the work folder is gone

    QStringList copied;
    int pictures = 0;
    for (int i = 0; i < plan.size(); ++i) {
        const QString name = QFileInfo(source).completeBaseName()
                             + (plan[i].label == SegmentLabel::head   ? QString("_head")
                                : plan[i].label == SegmentLabel::tail ? QString("_tail")
                                                                      : QString("_part%1").arg(i + 1, 3, 10, QChar('0')))
                             + "." + QFileInfo(source).suffix();
        const QString piece = task.outdir + "/" + name;
        QVERIFY2(QFile::exists(piece), qPrintable(name));
        QVERIFY2(decode_errors(piece).isEmpty(), qPrintable(name + ": " + decode_errors(piece).join(' ')));
        pictures += is_audio ? 0 : test_support::picture_count(piece);
        if (plan[i].label != SegmentLabel::body || r.pieces.at(i).method != PieceMethod::copy)
            continue;
        copied << piece;
        // The header tells the piece's own length (a FLAC copy used to claim the source's).
        const double got = test_support::ffprobe_duration(piece);
        QVERIFY2(got < plan[i].duration() + 0.3 && got > plan[i].duration() - 0.3,
                 qPrintable(QString("%1: %2 s, planned %3 s").arg(name).arg(got).arg(plan[i].duration())));
    }

    // Every picture once where the re-encoded pieces meet the copied ones. The last body piece
    // ends at the tail, between keyframes of a stream with B-frames: copied, it would keep
    // pictures shown after its end, so it is cut again exactly. (A piece copied from AVI, which
    // stores no showing times, may drop the leading pictures of an open GOP when decoded on its
    // own, so only this row counts them.)
    if (trimmed)
        QCOMPARE(pictures, test_support::picture_count(source));
    if (trimmed) {
        QCOMPARE(r.pieces.at(plan.size() - 2).method, PieceMethod::reencode);
        QCOMPARE(r.log.filter("流拷贝的片段校验未通过").size(), 1);
        // No keyframe follows the tail's start: the copy read on to the source's end.
        QVERIFY(r.log.contains("  片段实际到 6.006 秒结束，计划是 5.006 秒"));
        QVERIFY(r.log.contains("  流拷贝的片段校验未通过（片段实际到 6.006 秒结束，计划是 5.006 秒），改为精确切割"));
    }

    // The oracle: per stream, the copied pieces' packets are the source's, each exactly once and
    // in order; untrimmed, from the first packet to the last.
    const QMap<int, QStringList> whole = packet_sums(source);
    QMap<int, QStringList> joined;
    for (const QString& piece : copied) {
        const QMap<int, QStringList> sums = packet_sums(piece);
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            joined[it.key()] += it.value();
    }
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        const QStringList& want = it.value();
        const QStringList& got = joined.value(it.key());
        if (!trimmed) {
            QVERIFY2(got == want, qPrintable(QString("stream %1: %2 packets in the pieces, %3 in the source")
                                                 .arg(it.key()).arg(got.size()).arg(want.size())));
        } else {
            // The copied stretch is one unbroken run of the source's packets.
            const qsizetype at = want.indexOf(got.value(0));
            QVERIFY2(at >= 0 && want.mid(at, got.size()) == got, qPrintable(QString::number(it.key())));
        }
    }
}

void TestCopyRun::cancel_keeps_the_piece_under_way()
{
    SKIP_WITHOUT_SH();
    // Cancelled while the first piece is written: it is finished and kept; no later piece is
    // started or left behind. The engine reads its input at playing speed, so the cancel comes
    // while the first of four 1.5 s pieces is under way.
    QTemporaryDir dir;
    const QString source = dir.filePath("n.mp4");
    QVERIFY(QFile::copy(test_support::media("ntsc.mp4"), source));
    const QString engine = test_support::write_fake_engine(dir, "slow-ffmpeg", "exec ffmpeg -re \"$@\"");
    const QList<double> keys = probe_keyframes(source, "ffmpeg");
    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan_on({keys[1], keys[2], keys[3]}, 6.0);
    task.fast_mode = true;
    task.quality = "中";
    task.split_mode = SplitMode::duration;
    ProgressStore store;
    std::thread canceller([&] {
        for (int i = 0; i < 200; ++i) {
            const auto r = store.snapshot("w000");
            if (r && r->current == 1) {
                QThread::msleep(500);
                store.mark_all_cancelled();
                return;
            }
            QThread::msleep(20);
        }
    });
    run_split_task(task, engine, store);
    canceller.join();
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QCOMPARE(r.status, QString("cancelled"));
    QVERIFY2(r.success == 1 && r.fail == 0, qPrintable(log));
    QCOMPARE(r.current, 1);
    QVERIFY(log.contains("  -> 成功 (") && log.contains("\n已取消。\n"));
    QVERIFY(!log.contains("片段 2/4"));
    QCOMPARE(QDir(task.outdir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"n_part001.mp4"}));
    QVERIFY(decode_errors(task.outdir + "/n_part001.mp4").isEmpty());
}

// The first of two pieces is proven while FFmpeg still writes the second: the engine reads its
// input at playing speed and notes which pieces had been looked at when the cut ended.
void TestCopyRun::closed_piece_looked_at_during_the_cut()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString source = dir.filePath("n.mp4");
    QVERIFY(QFile::copy(test_support::media("ntsc.mp4"), source));
    const QString engine = test_support::write_fake_engine(
        dir, "slow-ffmpeg",
        QStringLiteral("d='%1'\n"
                       "case \"$*\" in *-segment_list*)\n"
                       "  ffmpeg -re \"$@\"; rc=$?\n"
                       "  cp \"$d/probes\" \"$d/probes-during-cut\" 2>/dev/null; exit $rc;;\n"
                       "esac\n"
                       "if [ \"$1\" = -hide_banner ] && [ \"$2\" = -i ]; then\n"
                       "  prev=; for a; do [ \"$prev\" = -i ] && printf '%s\\n' \"$a\" >> \"$d/probes\"; prev=$a; done\n"
                       "fi\n"
                       "exec ffmpeg \"$@\"")
            .arg(dir.path()));
    const QList<double> keys = probe_keyframes(source, "ffmpeg");
    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan_on({keys[1]}, 6.0);
    task.fast_mode = true;
    task.quality = "中";
    task.split_mode = SplitMode::duration;
    ProgressStore store;
    run_split_task(task, engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    QFile noted(dir.filePath("probes-during-cut"));
    QVERIFY(noted.open(QIODevice::ReadOnly));
    QStringList pieces;  // the source's own header read is no look at a piece
    for (const QString& line : QString::fromUtf8(noted.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line != source)
            pieces << QFileInfo(line).fileName();
    }
    QCOMPARE(pieces, QStringList{"c000.mp4"});
}

void TestCopyRun::opening_look_by_entry_point_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("pictures");  // what the look decodes of each piece inside the source
    QTest::addRow("mp4, H.264 at 30000/1001 fps with B-frames") << "ntsc.mp4" << "1";
    QTest::addRow("mkv, H.264 with B-frames") << "bframes.mkv" << "1";
    QTest::addRow("webm, VP8: no clean entry points listed") << "vp8.webm" << "8";
}

// A piece that starts on a listed clean entry point (an H.264 IDR picture) is proven by its first
// picture; a codec whose listing knows no such points keeps the long look. The engine notes how
// many pictures each look decodes.
void TestCopyRun::opening_look_by_entry_point()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, fixture);
    QFETCH(QString, pictures);
    QTemporaryDir dir;
    const QString source = dir.filePath(fixture);
    QVERIFY(QFile::copy(test_support::media(fixture), source));
    const QString engine = test_support::write_fake_engine(
        dir, "noting-ffmpeg",
        QStringLiteral("prev=; for a; do [ \"$prev\" = -frames:v:1 ] && echo \"$a\" >> '%1/pictures'; prev=$a; done\n"
                       "exec ffmpeg \"$@\"")
            .arg(dir.path()));
    const QList<double> keys = probe_keyframes(source, "ffmpeg");
    QVERIFY(keys.size() >= 4);
    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan_on({keys[1], keys[2], keys[3]}, test_support::ffprobe_duration(source));
    task.fast_mode = true;
    task.quality = "中";
    task.split_mode = SplitMode::duration;
    ProgressStore store;
    run_split_task(task, engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 4 && r.fail == 0, qPrintable(r.log.join('\n')));
    QFile noted(dir.filePath("pictures"));
    QVERIFY(noted.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(noted.readAll()).split('\n', Qt::SkipEmptyParts), QStringList(3, pictures));
}

// The starts a size plan took from the sample tables, whose keyframe flags cannot tell an IDR
// picture from an open GOP's I-frame, are listed while the cut runs: only a true clean entry
// point shortens the look.
void TestCopyRun::clean_entries_listed_beside_the_cut()
{
    const QString source = test_support::media("mixed_gops.mp4");
    const std::optional<MediaInfo> header = probe_media_info(source, "ffmpeg");
    QVERIFY(header);
    const CleanEntriesAhead ahead(source, "ffmpeg", *header, {4.0, 10.0}, test_support::ffprobe_duration(source));
    const QList<double> clean = ahead.wait();
    QCOMPARE(ahead.known(), clean);
    QCOMPARE(start_check_pictures(4.0, clean), START_CHECK_PICTURES);
    QCOMPARE(start_check_pictures(10.0, clean), CLEAN_START_CHECK_PICTURES);
}

void TestCopyRun::flac_length_rewritten()
{
    QTemporaryDir dir;
    const QString f = dir.filePath("a.flac");
    QVERIFY(QFile::copy(test_support::media("a5.flac"), f));
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!set_flac_length(f, 1.25));
    QCOMPARE(test_support::ffprobe_value(f, "stream=duration_ts", "a:0"), QString("55125"));
    QVERIFY(set_flac_length(dir.filePath("missing.flac"), 1.0));
    const QString mp3 = dir.filePath("a.mp3");
    QVERIFY(QFile::copy(test_support::media("a5.mp3"), mp3));
    QFile::setPermissions(mp3, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(set_flac_length(mp3, 1.0));  // not a FLAC file: left alone
}

// A copied piece that fails its proof is cut again exactly under its own name, and the other
// pieces stay copies: every picture of the source lands in exactly one piece, and every piece
// decodes cleanly. Two ways a copy goes wrong:
// - a cut forced onto an I-frame of an open GOP, which the container flags as a keyframe: the
//   piece that starts there has the right length and start, but its first pictures do not decode,
//   and the pictures shown before that I-frame but stored after it are in neither piece;
// - a cut between keyframes (as a damaged file's pages put one): the copy starts at the next
//   keyframe, so that piece starts late and the one before it runs long.
void TestCopyRun::failed_copy_is_cut_again_exactly_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QList<double>>("cuts");
    QTest::addColumn<QList<int>>("healed");  // positions of the pieces cut again
    QTest::addColumn<QString>("why");        // the first fallback line
    QTest::addColumn<bool>("smart_cut");
    QTest::addRow("open GOP's false keyframe") << "opengop.mp4" << QList<double>{4.0} << QList<int>{1, 2}
                                               << "  流拷贝的片段校验未通过（下一段开头的画面无法单独解码，这一段结尾的画面可能不全），改为精确切割"
                                               << false;
    // HEVC's decoder skips the leading pictures of a CRA picture it starts from without a word.
    QTest::addRow("HEVC open GOP") << "cra.mp4" << QList<double>{4.0} << QList<int>{1, 2}
        << "  流拷贝的片段校验未通过（下一段开头的画面无法单独解码，这一段结尾的画面可能不全），改为精确切割"
        << false;
    // MPEG-2's decoder drops the B-frames that open such a piece without a word.
    QTest::addRow("MPEG-2 open GOP") << "opengop.mpg" << QList<double>{2.4} << QList<int>{1, 2}
        << "  流拷贝的片段校验未通过（下一段开头的画面无法单独解码，这一段结尾的画面可能不全），改为精确切割"
        << false;
    QTest::addRow("cut between keyframes") << "v6.mp4" << QList<double>{2.0, 3.0} << QList<int>{2, 3}
                                           << "  流拷贝的片段校验未通过（片段实际到 4.000 秒结束，计划是 3.000 秒（下一段的关键帧）），改为精确切割"
                                           << false;
    // With 智能剪切, the piece holding a whole keyframe interval (3 s to 6 s) is cut by smart cut.
    QTest::addRow("cut between keyframes, smart cut") << "v6.mp4" << QList<double>{2.0, 3.0} << QList<int>{2, 3}
        << "  流拷贝的片段校验未通过（片段实际从 4.000 秒开始，计划是 3.000 秒（关键帧）），改为精确切割" << true;
}

void TestCopyRun::failed_copy_is_cut_again_exactly()
{
    QFETCH(QString, fixture);
    QFETCH(QList<double>, cuts);
    QFETCH(QList<int>, healed);
    QFETCH(QString, why);
    QFETCH(bool, smart_cut);

    QTemporaryDir dir;
    const QString source = dir.filePath("g." + QFileInfo(fixture).suffix());
    QVERIFY(QFile::copy(test_support::media(fixture), source));
    // Listed as planning lists them: a flagged picture that is no clean entry point (the open
    // GOP's I-frame) is not among them, so the piece starting there keeps the long look.
    probe_keyframes(source, "ffmpeg");
    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan_on(cuts, test_support::ffprobe_duration(source));
    task.fast_mode = true;
    task.quality = "中";
    task.split_mode = SplitMode::duration;
    task.smart_cut = smart_cut;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QVERIFY2(r.success == task.segments.size() && r.fail == 0, qPrintable(log));
    if (smart_cut)
        QCOMPARE(r.pieces.last().method, PieceMethod::smart_cut);
    QVERIFY2(std::any_of(r.log.cbegin(), r.log.cend(), [&](const QString& l) { return l.startsWith(why); }),
             qPrintable(log));

    int pictures = 0;
    for (const PieceOutcome& p : r.pieces) {
        QCOMPARE(p.result, PieceResult::ok);
        QCOMPARE(p.method == PieceMethod::copy, !healed.contains(p.n));
        QCOMPARE(p.fallback.has_value(), healed.contains(p.n));
        if (p.fallback)
            QCOMPARE(p.fallback->code, FallbackCode::copy_proof_failed);
        QVERIFY2(test_support::decode_errors(p.path).isEmpty(), qPrintable(p.name));
        pictures += test_support::picture_count(p.path);
    }
    QCOMPARE(pictures, test_support::picture_count(source));
}

QTEST_GUILESS_MAIN(TestCopyRun)
#include "test_copy_run.moc"
