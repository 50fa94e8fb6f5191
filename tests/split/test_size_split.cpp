// Size mode on real files whose bitrate changes halfway (a still picture, then noise): no piece is
// ever over the cap on disk. Copied losslessly from the packets' sizes in fast mode, the pieces
// reach close to the cap and join packet for packet; re-encoded, each is aimed and measured
// (a still picture stays small whatever the bitrate: only the noisy pieces can fill the cap).
#include "engine/media_streams.h"
#include "planning/segment_plans.h"
#include "split/size/size_copy_plan.h"
#include "split/size/size_units_from_index.h"
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using test_support::decode_errors;
using test_support::packet_sums;
using test_support::picture_count;

constexpr qint64 MB = 1024 * 1024;

struct Source {
    QString path;
    MediaInfo info;
    double duration = 0;
};

Source copy_source(const QTemporaryDir& dir, const QString& fixture)
{
    Source s;
    s.path = dir.filePath(fixture);
    QFile::copy(test_support::media(fixture), s.path);
    s.info = probe_media_info(s.path, "ffmpeg").value_or(MediaInfo{});
    s.duration = test_support::ffprobe_duration(s.path);
    return s;
}

SplitTask size_task(const Source& src, const QString& outdir, const SegmentPlan& plan, bool fast,
                    bool is_audio)
{
    SplitTask t;
    t.task_id = "w000";
    t.filepath = src.path;
    t.outdir = outdir;
    t.segments = plan;
    t.fast_mode = fast;
    t.quality = "中";
    t.is_audio = is_audio;
    t.split_mode = SplitMode::size;
    t.target_mb = 1;
    t.source_info = src.info;
    return t;
}

// The pieces in the output folder, in name order.
QStringList pieces_in(const QString& outdir)
{
    QStringList out;
    for (const QString& name : QDir(outdir).entryList(QDir::Files, QDir::Name))
        out << QDir(outdir).filePath(name);
    return out;
}

// The source's lossless pieces of 1 MB, planned from its packets and cut: the plan and the record.
struct CutBySize {
    SegmentPlan plan;
    ProgressRecord record;
    QString outdir;
};

std::optional<CutBySize> cut_lossless_by_size(const Source& src, const QString& outdir, bool is_audio)
{
    const SizeCopyPlanning planned = plan_size_copy(src.path, "ffmpeg", src.info, is_audio, src.duration, 1);
    if (!planned.plan)
        return std::nullopt;
    SplitTask task = size_task(src, outdir, planned.plan->plan, true, is_audio);
    task.size_units = planned.units;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    return CutBySize{planned.plan->plan, *store.record("w000"), outdir};
}

}  // namespace

class TestSizeSplit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lossless_pieces_within_cap_data();
    void lossless_pieces_within_cap();
    void piece_over_cap_is_cut_again();
    void keyframe_interval_over_cap();
    void interval_over_cap_reencoded_alone();
    void reencoded_pieces_within_cap();
    void unclean_copies_reencoded_within_cap();
    void sample_tables_give_the_listings_stretches_data();
    void sample_tables_give_the_listings_stretches();
};

void TestSizeSplit::lossless_pieces_within_cap_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("is_audio");
    QTest::addRow("mp4, H.264 and AAC") << "vbr.mp4" << false;
    QTest::addRow("mkv") << "vbr.mkv" << false;
    QTest::addRow("mp3") << "vbr.mp3" << true;
}

void TestSizeSplit::lossless_pieces_within_cap()
{
    QFETCH(QString, fixture);
    QFETCH(bool, is_audio);
    QTemporaryDir dir;
    const Source src = copy_source(dir, fixture);
    const std::optional<CutBySize> cut = cut_lossless_by_size(src, dir.filePath("out"), is_audio);
    QVERIFY(cut);
    const SegmentPlan& plan = cut->plan;
    // Duration is a bad guide here: the still first half would fit many times over.
    QVERIFY2(plan.size() == 3, qPrintable(QString::number(plan.size())));
    const ProgressRecord& r = cut->record;
    const QString log = r.log.join('\n');
    QVERIFY2(r.fail == 0 && r.success == plan.size(), qPrintable(log));
    QVERIFY2(r.log.contains(is_audio ? "按大小无损切割：按数据包的真实大小切开，每段不超过 1.0MB"
                                     : "按大小无损切割：按数据包的真实大小在关键帧处切开，每段不超过 1.0MB"),
             qPrintable(log));
    QVERIFY(r.log.contains(is_audio ? QString("模式: 快速（流复制） | 格式: MP3 | 质量: 中")
                                    : "模式: 快速（流复制） | 格式: " + QFileInfo(fixture).suffix().toUpper() + " | 质量: 中"));
    QVERIFY(!log.contains("重编码"));
    QCOMPARE(log.count("-f segment"), 1);  // one run for the whole file

    const QStringList pieces = pieces_in(cut->outdir);
    QCOMPARE(pieces.size(), plan.size());
    QMap<int, QStringList> joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qint64 size = QFileInfo(pieces[i]).size();
        QVERIFY2(size <= MB, qPrintable(pieces[i] + ": " + QString::number(size)));
        if (i + 1 < pieces.size())
            QVERIFY2(size >= MB * 8 / 10, qPrintable(pieces[i] + ": " + QString::number(size)));
        QVERIFY2(decode_errors(pieces[i]).isEmpty(), qPrintable(decode_errors(pieces[i]).join(' ')));
        const QMap<int, QStringList> sums = packet_sums(pieces[i]);
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            joined[it.key()] += it.value();
    }
    // Every packet of the source in exactly one piece, in order.
    QCOMPARE(joined, packet_sums(src.path));
}

void TestSizeSplit::piece_over_cap_is_cut_again()
{
    // A plan that guessed wrong (the whole file as one piece): the piece on disk is over the cap,
    // so its stretch is planned again from what the run showed, and nothing over the cap is kept.
    QTemporaryDir dir;
    const Source src = copy_source(dir, "vbr.mp4");
    const SizeCopyPlanning planned = plan_size_copy(src.path, "ffmpeg", src.info, false, src.duration, 1);
    QVERIFY(planned.plan);
    SplitTask task = size_task(src, dir.filePath("out"), {Segment{0, src.duration, SegmentLabel::body}},
                               true, false);
    task.size_units = planned.units;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QVERIFY2(r.log.contains("  第 1 段实际 2.4MB，超过每段上限 1.0MB：这一段按实际开销重新切成 3 段"), qPrintable(log));
    QVERIFY2(r.fail == 0 && r.success == 3 && r.total == 3, qPrintable(log));
    QCOMPARE(log.count("成功"), 4);  // three pieces and the closing line
    const QStringList pieces = pieces_in(task.outdir);
    QCOMPARE(pieces.size(), 3);
    for (const QString& piece : pieces)
        QVERIFY2(QFileInfo(piece).size() <= MB, qPrintable(piece));
    QVERIFY(QFileInfo(pieces[2]).fileName() == "vbr_part003.mp4");
    // The record's pieces are the new plan's: what the report, the exit code and 状态 read.
    QCOMPARE(r.pieces.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r.pieces[i].n, i + 1);
        QCOMPARE(r.pieces[i].result, PieceResult::ok);
        QCOMPARE(r.pieces[i].method, PieceMethod::copy);
        QCOMPARE(QDir::fromNativeSeparators(r.pieces[i].path), pieces[i]);
        QCOMPARE(r.pieces[i].size, QFileInfo(pieces[i]).size());
    }
    QCOMPARE(r.pieces[2].segment.end, src.duration);
    QCOMPARE(r.file_status, FileStatus::completed);
}

void TestSizeSplit::keyframe_interval_over_cap()
{
    QTemporaryDir dir;
    const Source src = copy_source(dir, "onegop.mp4");
    const SizeCopyPlanning planned = plan_size_copy(src.path, "ffmpeg", src.info, false, src.duration, 2);
    QVERIFY(planned.plan);
    QVERIFY(planned.plan->plan.isEmpty());
    // The one interval is the whole file; with what its container adds, the next whole MB.
    const qint64 smallest = (QFileInfo(src.path).size() + MB - 1) / MB;
    QCOMPARE(smallest, 4);
    QCOMPARE(size_copy_impossible_text(*planned.plan, false, 2),
             QString("快速模式按大小无损切割做不到：从 00:00:00 起的一个关键帧间隔单独就超过每段 2MB；"
                     "每段大小至少要设为 4MB，或取消「快速模式」改为重新压缩"));
}

void TestSizeSplit::interval_over_cap_reencoded_alone()
{
    // Only the noisy interval from 3 s to 5 s is over 1 MB: with smart cut it gets pieces of its
    // own, re-encoded within the cap, while the still pictures around it are copied losslessly.
    QTemporaryDir dir;
    const Source src = copy_source(dir, "biggop.mp4");
    const SizeCopyPlanning planned =
        plan_size_copy(src.path, "ffmpeg", src.info, false, src.duration, 1, nullptr, true);
    QVERIFY(planned.plan);
    const SegmentPlan plan = planned.plan->plan;
    QCOMPARE(plan.size(), 6);
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(plan[i].label, SegmentLabel::body_re);
        QCOMPARE(plan[i].start, 3 + 0.5 * (i - 1));
    }
    QCOMPARE(plan[0], (Segment{0, 3, SegmentLabel::body}));
    QCOMPARE(plan[5].start, 5.0);
    QCOMPARE(size_big_interval_notes(plan, 1),
             QStringList{"从 00:00:03 起的一个关键帧间隔单独就超过每段 1MB：智能剪切只把这一段（3.000 - 5.000 秒）"
                         "按目标大小重编码成 4 段，其余无损切开"});

    SplitTask task = size_task(src, dir.filePath("out"), plan, true, false);
    task.size_units = planned.units;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QVERIFY2(r.fail == 0 && r.success == 6, qPrintable(log));
    const QStringList pieces = pieces_in(task.outdir);
    QCOMPARE(pieces.size(), 6);
    int pictures = 0;
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(r.pieces[i].method, i == 0 || i == 5 ? PieceMethod::copy : PieceMethod::reencode);
        QVERIFY2(QFileInfo(pieces[i]).size() <= MB, qPrintable(pieces[i] + "\n" + log));
        QVERIFY2(decode_errors(pieces[i]).isEmpty(), qPrintable(decode_errors(pieces[i]).join(' ')));
        pictures += picture_count(pieces[i]);
    }
    // Every picture once: 3 s copied, 2 s re-encoded in four, 1 s copied.
    QCOMPARE(pictures, 150);
    // The copied pieces are the source's own packets.
    const QStringList source_video = packet_sums(src.path).value(0);
    QCOMPARE(packet_sums(pieces[0]).value(0), source_video.mid(0, 75));
    QCOMPARE(packet_sums(pieces[5]).value(0), source_video.mid(125));
}

void TestSizeSplit::reencoded_pieces_within_cap()
{
    QTemporaryDir dir;
    const Source src = copy_source(dir, "vbr.mp4");
    SplitParams params;
    params.segment_size = 1;
    params.file_size = QFileInfo(src.path).size();
    const SegmentPlan plan = calculate_segments(SplitMode::size, src.duration, 0, params);
    QCOMPARE(plan.size(), 3);
    SplitTask task = size_task(src, dir.filePath("out"), plan, false, false);
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    // The end of the log, where a failure is told: a test's message holds about 1,000 bytes.
    QVERIFY2(r.fail == 0 && r.success == 3, qPrintable(log.right(300)));
    const QStringList pieces = pieces_in(task.outdir);
    QCOMPARE(pieces.size(), 3);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qint64 size = QFileInfo(pieces[i]).size();
        QVERIFY2(size <= MB, qPrintable(pieces[i] + ": " + QString::number(size) + "\n" + log));
    }
    // The noisy middle piece is aimed below the cap and lands close to it.
    QVERIFY2(QFileInfo(pieces[1]).size() >= MB * 85 / 100, qPrintable(log));
}

QTEST_MAIN(TestSizeSplit)
#include "test_size_split.moc"

// Copies of an open GOP's MPEG-2 lose the B-frames that open each piece after the first, and the
// piece before each shares the fault: they are cut again exactly under the cap, and every picture
// lands in one piece.
void TestSizeSplit::unclean_copies_reencoded_within_cap()
{
    QTemporaryDir dir;
    const Source src = copy_source(dir, "opengop.mpg");
    const std::optional<CutBySize> cut = cut_lossless_by_size(src, dir.filePath("out"), false);
    QVERIFY(cut);
    const SegmentPlan& plan = cut->plan;
    QVERIFY2(plan.size() >= 3, qPrintable(QString::number(plan.size())));
    const ProgressRecord& r = cut->record;
    const QString log = r.log.join('\n');
    QVERIFY2(r.fail == 0 && r.success == plan.size(), qPrintable(log));
    QVERIFY2(r.log.contains("  开头的画面无法正确解码（开头少了 2 帧画面，它们依赖切点之前的画面）"), qPrintable(log));
    QCOMPARE(r.log.filter("流拷贝的片段校验未通过").size(), plan.size());
    const QStringList pieces = pieces_in(cut->outdir);
    QCOMPARE(pieces.size(), plan.size());
    int pictures = 0;
    for (const QString& piece : pieces) {
        QVERIFY2(QFileInfo(piece).size() <= MB, qPrintable(piece));
        QVERIFY2(decode_errors(piece).isEmpty(), qPrintable(decode_errors(piece).join(' ')));
        pictures += picture_count(piece);
    }
    QCOMPARE(pictures, picture_count(src.path));
}

void TestSizeSplit::sample_tables_give_the_listings_stretches_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("remux");  // options that make the file from the fixture
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<bool>("from_tables");
    const QStringList copy{"-c", "copy"};
    QTest::addRow("B-frames at 30000/1001") << "ntsc.mp4" << copy << "mp4" << false << true;
    QTest::addRow("starts at 1.5 s") << "late_start.mp4" << copy << "mp4" << false << true;
    QTest::addRow("variable frame rate") << "vfr.mp4" << copy << "mp4" << false << true;
    QTest::addRow("open GOPs") << "opengop.mp4" << copy << "mp4" << false << true;
    QTest::addRow("chapters") << "chapters.mp4" << copy << "mp4" << false << true;
    QTest::addRow("subtitles") << "ntsc.mp4"
                               << QStringList{"-i", "{srt}", "-map", "0", "-map", "1", "-c", "copy", "-c:s", "mov_text"}
                               << "mp4" << false << true;
    QTest::addRow("edit ends inside the media") << "ntsc.mp4" << copy + QStringList{"-t", "2.5"} << "mp4" << false << true;
    QTest::addRow("cut from another file") << "vbr.mp4" << copy + QStringList{"-ss", "1", "-t", "2"} << "mp4"
                                           << false << true;
    QTest::addRow("hevc") << "ntsc.mp4"
                          << QStringList{"-c:a", "copy", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                         "bframes=3:keyint=20:log-level=error"}
                          << "mp4" << false << true;
    QTest::addRow("mov") << "ntsc.mp4" << copy << "mov" << false << true;
    QTest::addRow("m4a, sound only") << "ntsc.mp4" << copy + QStringList{"-vn"} << "m4a" << true << true;
    // Samples in movie fragments are not in the header's tables: the packets are listed.
    QTest::addRow("fragmented") << "ntsc.mp4" << copy + QStringList{"-movflags", "frag_keyframe+empty_moov"}
                                << "mp4" << false << false;
}

void TestSizeSplit::sample_tables_give_the_listings_stretches()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, remux);
    QFETCH(QString, ext);
    QFETCH(bool, is_audio);
    QFETCH(bool, from_tables);
    QTemporaryDir dir;
    const QString path = dir.filePath("source." + ext);
    // A subtitle of one line at 4 s, past the first seconds the program lists.
    QFile srt(dir.filePath("s.srt"));
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:04,000 --> 00:00:05,000\nhello\n");
    srt.close();
    remux.replaceInStrings("{srt}", srt.fileName());
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-i", test_support::media(fixture)} + remux + QStringList{path});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    const MediaInfo info = probe_media_info(path, "ffmpeg").value_or(MediaInfo{});
    const std::optional<SizeListingStreams> streams = size_listing_streams(info, ext, is_audio);
    QVERIFY(streams);

    const std::optional<QList<SizeUnit>> listed = size_units_from_listing(path, "ffmpeg", *streams, nullptr);
    const std::optional<QList<SizeUnit>> tabled =
        size_units_from_mp4_index(path, "ffmpeg", *streams, test_support::ffprobe_duration(path), nullptr);
    QVERIFY(listed && listed->size() > 1);
    QCOMPARE(tabled.has_value(), from_tables);
    if (!tabled)
        return;
    QCOMPARE(tabled->size(), listed->size());
    for (qsizetype i = 0; i < listed->size(); ++i) {
        const QString at = QString::number(i);
        QVERIFY2(tabled->at(i).start == listed->at(i).start, qPrintable(at));
        QVERIFY2(tabled->at(i).bytes == listed->at(i).bytes, qPrintable(at));
        QVERIFY2(tabled->at(i).packets == listed->at(i).packets, qPrintable(at));
    }
}
