// Smart cut lists only the stretches around its pieces when they hold a small part of the file:
// each piece is planned from those packets exactly as from a listing of the whole file.
#include "engine/probe.h"
#include "planning/smart_cut_plan.h"
#include "split/smart/smart_cut_commands.h"
#include "split/smart/smart_cut_source.h"
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Made {
    QString path;
    MediaInfo info;
};

// Small pictures at 30000/1001 fps, keyframes every 37 pictures (times that are not round).
Made make_source(const QTemporaryDir& dir, const QString& name, const QStringList& codec, int seconds = 40)
{
    Made m{dir.filePath(name), {}};
    const QString d = QString::number(seconds);
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=" + d,
                                  "-f", "lavfi", "-i", "sine=duration=" + d}
                          + codec + QStringList{m.path});
    p.waitForFinished(120000);
    m.info = probe_media_info(m.path, "ffmpeg").value_or(MediaInfo{});
    return m;
}

// The decoded pictures' checksums of the first video stream.
QStringList picture_sums(const QString& path)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    p.waitForFinished(120000);
    QStringList out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out << QString::fromUtf8(line.mid(line.lastIndexOf(',') + 1)).trimmed();
    return out;
}

}  // namespace

class TestSmartSourceWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windows_of_pieces_data();
    void windows_of_pieces();
    void tiles_of_pieces();
    void pieces_plan_alike_data();
    void pieces_plan_alike();
    void trimmed_file_lists_its_ends_alone();
};

void TestSmartSourceWindows::windows_of_pieces_data()
{
    QTest::addColumn<QList<WindowedPiece>>("pieces");
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<double>>("bounds");  // from, to (-1: to the end) per window; empty: the whole file
    QTest::addRow("head and tail of a trimmed file") << QList<WindowedPiece>{{0, 10, false}, {90, 100, true}} << 0.0
                                                     << QList<double>{0, 12, 88, -1};
    QTest::addRow("a late start") << QList<WindowedPiece>{{1.5, 11.5, false}} << 1.5 << QList<double>{1.5, 13.5};
    QTest::addRow("neighbours joined") << QList<WindowedPiece>{{20, 30, false}, {33, 40, false}} << 0.0
                                       << QList<double>{18, 42};
    QTest::addRow("half the file or more") << QList<WindowedPiece>{{0, 30, false}, {60, 100, true}} << 0.0
                                           << QList<double>{};
}

void TestSmartSourceWindows::windows_of_pieces()
{
    QFETCH(QList<WindowedPiece>, pieces);
    QFETCH(double, start);
    QFETCH(QList<double>, bounds);
    const QList<SourceWindow> windows = smart_source_windows(pieces, start, 100);
    QList<double> got;
    for (const SourceWindow& w : windows)
        got << w.from << w.to.value_or(-1);
    QCOMPARE(got, bounds);
    QVERIFY(smart_source_windows(pieces, start, std::nullopt).isEmpty());
    for (const WindowedPiece& p : pieces)
        QVERIFY(windows.isEmpty() || windows_hold(windows, p));
    QVERIFY(!windows_hold(windows, WindowedPiece{50, 55, false}));
}

// The file in stretches of consecutive pieces, as even as the pieces allow, each holding its own.
void TestSmartSourceWindows::tiles_of_pieces()
{
    const QList<WindowedPiece> pieces{{0, 20, false}, {20, 40, false}, {40, 60, false}, {60, 80, false},
                                      {80, 100, true}};
    QList<double> got;
    const QList<SourceWindow> tiles = smart_source_tiles(pieces, 0, 100, 3);
    for (const SourceWindow& w : tiles)
        got << w.from << w.to.value_or(-1);
    QCOMPARE(got, (QList<double>{0, 22, 18, 62, 58, -1}));
    QVERIFY(tiles.first().file_start && !tiles.at(1).file_start);
    for (const WindowedPiece& p : pieces)
        QVERIFY(windows_hold(tiles, p));
    QVERIFY(smart_source_tiles(pieces, 0, 100, 1).isEmpty());
    QVERIFY(smart_source_tiles(pieces.mid(0, 1), 0, 100, 4).isEmpty());
    QVERIFY(smart_source_tiles(pieces, 0, std::nullopt, 3).isEmpty());
}

void TestSmartSourceWindows::pieces_plan_alike_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codec");
    QTest::addRow("h264 mp4") << "s.mp4" << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "37",
                                                        "-keyint_min", "37", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                                                        "-c:a", "aac"};
    QTest::addRow("h264 mkv") << "s.mkv" << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "37",
                                                        "-keyint_min", "37", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                                                        "-c:a", "aac"};
    QTest::addRow("hevc mp4") << "s.mp4" << QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                        "keyint=37:min-keyint=37:scenecut=0:bframes=3:open-gop=0:log-level=error",
                                                        "-c:a", "aac"};
    QTest::addRow("vp9 webm") << "s.webm" << QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "37", "-b:v", "200k",
                                                          "-c:a", "libopus"};
}

void TestSmartSourceWindows::pieces_plan_alike()
{
    QFETCH(QString, name);
    QFETCH(QStringList, codec);
    QTemporaryDir dir;
    const Made m = make_source(dir, name, codec);
    const SmartCutSupport support = smart_cut_support(m.info, QFileInfo(name).suffix());
    QVERIFY2(support.codec, qPrintable(support.reason));
    const double start = m.info.start;
    const double length = m.info.duration.value_or(0);
    QVERIFY(length > 39);
    // A head, a piece between keyframes and a tail to the end.
    const QList<WindowedPiece> pieces{{start, start + 3.1, false}, {start + 20.3, start + 24.9, false},
                                      {start + length - 3.3, start + length, true}};
    const QList<SourceWindow> windows = smart_source_windows(pieces, start, length);
    QCOMPARE(windows.size(), 3);
    const auto whole = list_smart_cut_source(m.path, "ffmpeg", support, dir.filePath("k1"), nullptr);
    const auto windowed = list_smart_cut_source(m.path, "ffmpeg", support, dir.filePath("k2"), nullptr, windows, start);
    QVERIFY(whole && windowed);
    QVERIFY(windowed->packets.size() < whole->packets.size() * 2 / 3);
    QCOMPARE(windowed->reorder_depth, whole->reorder_depth);
    for (const WindowedPiece& p : pieces) {
        const SmartCutChoice a = plan_smart_cut(whole->packets, whole->tb, whole->clean_keys, p.start, p.end, p.to_end);
        const SmartCutChoice b =
            plan_smart_cut(windowed->packets, windowed->tb, windowed->clean_keys, p.start, p.end, p.to_end);
        QVERIFY(a.plan && b.plan);
        QCOMPARE(b.plan->first_frame, a.plan->first_frame);
        QCOMPARE(b.plan->k1, a.plan->k1);
        QCOMPARE(b.plan->k2, a.plan->k2);
        QCOMPARE(b.plan->head_frames, a.plan->head_frames);
        QCOMPARE(b.plan->tail_frames, a.plan->tail_frames);
        QCOMPARE(b.plan->head_from, a.plan->head_from);
        QCOMPARE(b.plan->head_to, a.plan->head_to);
        QCOMPARE(b.plan->tail_from, a.plan->tail_from);
        QCOMPARE(b.plan->tail_to, a.plan->tail_to);
        QCOMPARE(b.plan->middle.size(), a.plan->middle.size());
        for (qsizetype i = 0; i < a.plan->middle.size(); ++i) {
            QCOMPARE(b.plan->middle.at(i).dts, a.plan->middle.at(i).dts);
            QCOMPARE(b.plan->middle.at(i).hash, a.plan->middle.at(i).hash);
        }
        SmartCutJob ja, jb;
        ja.src = *whole;
        ja.plan = *a.plan;
        jb.src = *windowed;
        jb.plan = *b.plan;
        QCOMPARE(smart_middle_index(jb), smart_middle_index(ja));
    }

    // Pieces that hold the whole file: three stretches listed side by side give the whole
    // listing's packets, each once, and its IDR pictures.
    const QList<WindowedPiece> all{{start, start + 14.3, false}, {start + 14.3, start + 27.7, false},
                                   {start + 27.7, start + length, true}};
    const QList<SourceWindow> tiles = smart_source_tiles(all, start, length, 3);
    QCOMPARE(tiles.size(), 3);
    const auto tiled = list_smart_cut_source(m.path, "ffmpeg", support, dir.filePath("k3"), nullptr, tiles, start);
    QVERIFY(tiled);
    QCOMPARE(tiled->packets.size(), whole->packets.size());
    for (qsizetype i = 0; i < whole->packets.size(); ++i) {
        const ListedPacket& a = whole->packets.at(i);
        const ListedPacket& b = tiled->packets.at(i);
        QVERIFY2(a.dts == b.dts && a.pts == b.pts && a.size == b.size && a.hash == b.hash && a.key() == b.key(),
                 qPrintable(QString::number(i)));
    }
    QCOMPARE(tiled->clean_keys, whole->clean_keys);
    QVERIFY(tiled->holds_file_start);
}

// 去片头/去片尾 in 快速模式 on a file of two minutes cut every 16 keyframes: the head and tail, and
// the pieces next to them that start or end between keyframes, are smart-cut from listings of
// their own stretches; the pieces between are copied, and every picture is in one piece.
void TestSmartSourceWindows::trimmed_file_lists_its_ends_alone()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const Made m = make_source(dir, "trim.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "37",
                                                 "-keyint_min", "37", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                                                 "-c:a", "aac"}, 120);
    const QString runs = dir.filePath("runs.txt");
    const QString engine =
        test_support::write_fake_engine(dir, "ffmpeg-noted", QString("echo \"$*\" >> '%1'\nexec ffmpeg \"$@\"\n").arg(runs));
    const double length = m.info.duration.value_or(0);
    SplitTask t;
    t.task_id = "w000";
    t.filepath = m.path;
    t.outdir = dir.filePath("out");
    // As the trimmed copy plan has it: the stretch from the head to the first keyframe is a piece
    // of its own, cut exactly; the body pieces from there are copied, the last up to the tail.
    const auto keyframe = [](int k) { return k * 37 * 1001 / 30000.0; };
    t.segments = {Segment{0, 3.1, SegmentLabel::head}, Segment{3.1, keyframe(16), SegmentLabel::body_re}};
    for (int k = 16; k < 80; k += 16)
        t.segments << Segment{keyframe(k), keyframe(k + 16), SegmentLabel::body};
    t.segments << Segment{keyframe(80), length - 3.3, SegmentLabel::body}
               << Segment{length - 3.3, length, SegmentLabel::tail};
    t.fast_mode = true;
    t.body_copy = true;
    t.quality = "中";
    t.split_mode = SplitMode::duration;
    t.smart_cut = true;
    t.source_info = m.info;
    ProgressStore store;
    run_split_task(t, engine, store);
    const ProgressRecord r = *store.record("w000");
    const QString log = r.log.join('\n');
    QVERIFY2(r.success == 8 && r.fail == 0, qPrintable(log));
    for (const int i : {0, 1, 6, 7})
        QCOMPARE(r.pieces.at(i).method, PieceMethod::smart_cut);
    for (const int i : {2, 3, 4, 5})
        QCOMPARE(r.pieces.at(i).method, PieceMethod::copy);
    // The last body piece ends between keyframes: its copy fails its proof and it is cut again
    // by smart cut, from a stretch listed for it alone.
    QCOMPARE(r.log.filter("流拷贝的片段校验未通过").size(), 1);
    // The copy split at the first keyframe after the tail's start, 95 × 37 pictures in.
    QVERIFY(r.log.contains("  流拷贝的片段校验未通过（片段实际到 117.284 秒结束，计划是 116.720 秒），改为精确切割"));

    const QStringList source = picture_sums(m.path);
    QStringList joined;
    for (const PieceOutcome& piece : r.pieces) {
        joined += picture_sums(piece.path);
        QVERIFY2(test_support::decode_errors(piece.path).isEmpty(), qPrintable(piece.path));
    }
    QCOMPARE(joined.size(), source.size());
    // The head starts, and the tail ends, with copied pictures: the source's own.
    QCOMPARE(joined.first(), source.first());
    QCOMPARE(joined.last(), source.last());

    // The listings for smart cut: the stretches of the pieces it was planned to cut (side by side,
    // one run each), then the healed piece's; never the whole file.
    QFile f(runs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList listings = QString::fromUtf8(f.readAll()).split('\n').filter("filter_units=pass_types=5 -f framecrc");
    QVERIFY2(listings.size() == 3, qPrintable(listings.join("\n")));
    for (const QString& listing : listings)
        QVERIFY2(listing.count(" -ss ") == 1, qPrintable(listing));
}

QTEST_GUILESS_MAIN(TestSmartSourceWindows)
#include "test_smart_source_windows.moc"
