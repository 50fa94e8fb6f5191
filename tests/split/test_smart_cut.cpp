// Smart cut on real media: pieces cut exactly between keyframes hold every picture of their range
// once, their middles are the source's own pictures, bit for bit, and their edges look like the
// source's. Sources the program cannot cut this way are re-encoded whole with a reason. The oracle
// is FFmpeg itself: the pictures' times listed by ffprobe and a per-picture PSNR of each piece
// against the source's same range (identical pictures have an infinite PSNR).
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using test_support::run_ffmpeg;

// The presentation times of a file's video pictures, ascending.
QList<double> frame_times(const QString& path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                        "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    QList<double> t;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            t.append(line.trimmed().toDouble());
    std::sort(t.begin(), t.end());
    return t;
}

struct Comparison {
    QList<double> psnr;  // per picture of the piece, against the source's picture at the same place
    QString errors;      // what decoding printed
};

// The piece's pictures beside the source's pictures from `from` to `to` (times on the source's
// timeline, half a picture outside the first and last).
Comparison compare(const QString& source, double from, double to, const QString& piece)
{
    QProcess p;
    p.start("ffmpeg",
            {"-hide_banner", "-nostdin", "-v", "error", "-copyts", "-i", source, "-i", piece,
             "-filter_complex",
             QString("[0:v:0]trim=start=%1:end=%2,setpts=PTS-STARTPTS[s];[1:v:0]setpts=PTS-STARTPTS[p];"
                     "[p][s]psnr=stats_file=-")
                 .arg(from, 0, 'f', 6)
                 .arg(to, 0, 'f', 6),
             "-f", "null", "-"});
    p.waitForFinished(120000);
    Comparison c;
    c.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    static const QRegularExpression re("psnr_avg:(inf|[0-9.]+)");
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
        if (m.hasMatch())
            c.psnr.append(m.captured(1) == "inf" ? std::numeric_limits<double>::infinity()
                                                 : m.captured(1).toDouble());
    }
    return c;
}

Segment seg(double start, double end, SegmentLabel label = SegmentLabel::body)
{
    return Segment{start, end, label};
}

SplitTask smart_task(const QString& source, const QString& outdir, const SegmentPlan& plan,
                     SplitMode mode = SplitMode::duration)
{
    SplitTask t;
    t.task_id = "w000";
    t.filepath = source;
    t.outdir = outdir;
    t.segments = plan;
    t.fast_mode = false;
    t.quality = "中";
    t.split_mode = mode;
    t.smart_cut = true;
    return t;
}

QString piece_path(const QString& outdir, const QString& stem, int n, const QString& ext)
{
    return QDir(outdir).filePath(QString("%1_part%2.%3").arg(stem).arg(n, 3, 10, QChar('0')).arg(ext));
}

}  // namespace

class TestSmartCut : public QObject {
    Q_OBJECT

    QTemporaryDir media_;
    QString make(const QString& name, const QStringList& args)
    {
        const QString path = media_.filePath(name);
        const QString err = run_ffmpeg(args + QStringList{path});
        return err.isEmpty() ? path : QString();
    }

private slots:
    void initTestCase()
    {
        const QStringList ntsc{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=10",
                               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10"};
        const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "60",
                               "-keyint_min", "60", "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
        QVERIFY(!make("h264.mp4", ntsc + x264 + QStringList{"-c:a", "aac", "-b:a", "48k"}).isEmpty());
        // The Matroska copy carries subtitles too, which a smart piece keeps.
        QFile srt(media_.filePath("subs.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        for (int i = 0; i < 10; ++i)
            srt.write(QString("%1\n00:00:%2,000 --> 00:00:%2,900\nline %1\n\n").arg(i + 1).arg(i, 2, 10, QChar('0')).toUtf8());
        srt.close();
        QVERIFY(!make("h264.mkv", {"-i", media_.filePath("h264.mp4"), "-i", srt.fileName(), "-map", "0", "-map", "1",
                                   "-c", "copy", "-c:s", "srt"})
                     .isEmpty());
        QVERIFY(!make("open.mkv", ntsc + x264 + QStringList{"-x264-params", "open-gop=1", "-c:a", "aac"}).isEmpty());
        QVERIFY(!make("hevc.mp4", ntsc + QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                     "keyint=60:min-keyint=60:scenecut=0:open-gop=0:log-level=error",
                                                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-tag:v", "hvc1"})
                     .isEmpty());
        QVERIFY(!make("vp9.webm", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libvpx-vp9",
                                   "-deadline", "realtime", "-g", "50", "-keyint_min", "50", "-b:v", "300k",
                                   "-c:a", "libopus"})
                     .isEmpty());
        QVERIFY(!make("hevc.mkv", {"-i", media_.filePath("hevc.mp4"), "-c", "copy"}).isEmpty());
        QVERIFY(!make("vp8.webm", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libvpx",
                                   "-deadline", "realtime", "-g", "50", "-keyint_min", "50", "-b:v", "300k",
                                   "-c:a", "libvorbis"})
                     .isEmpty());
        // A variable frame rate, a timeline that starts at 7.3 s, 10-bit pictures with AC-3 sound.
        QVERIFY(!make("vfr.mp4", {"-f", "lavfi", "-i",
                                  "testsrc2=size=160x120:rate=30:duration=10,"
                                  "select='not(eq(mod(n\\,7)\\,3))*not(eq(mod(n\\,11)\\,5))'",
                                  "-f", "lavfi", "-i", "sine=duration=10", "-c:v", "libx264", "-preset", "ultrafast",
                                  "-bf", "2", "-g", "40", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-fps_mode",
                                  "vfr", "-c:a", "aac"})
                     .isEmpty());
        QVERIFY(!make("offset.mkv", {"-i", media_.filePath("h264.mp4"), "-c", "copy", "-output_ts_offset", "7.3"})
                     .isEmpty());
        QStringList hi10 = x264;
        hi10.last() = "yuv420p10le";
        QVERIFY(!make("hi10.mkv", ntsc + hi10 + QStringList{"-c:a", "ac3"}).isEmpty());
        // One B-frame deep, in a container that stores no decoding times.
        QVERIFY(!make("bf1.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-bf", "1", "-g", "50", "-keyint_min", "50",
                                  "-sc_threshold", "0", "-pix_fmt", "yuv420p"})
                     .isEmpty());
        QVERIFY(!make("mpeg4.avi", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6", "-c:v",
                                    "mpeg4", "-g", "25"})
                     .isEmpty());
    }

    // Consecutive pieces of one file: each holds exactly the pictures of its range, the copied
    // ones identical to the source's, the new ones close to them; together they hold every
    // picture once.
    void pieces_are_frame_exact_with_copied_middles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SegmentPlan>("plan");
        QTest::addColumn<QList<bool>>("smart");  // which pieces are cut by smart cut
        const SegmentPlan ntsc{seg(0, 2.5), seg(2.5, 6.1), seg(6.1, 7.1), seg(7.1, 10)};
        // 2.002 s GOPs: (0, 2.5) copies its first GOP; (6.1, 7.1) holds no whole GOP.
        QTest::addRow("H.264 MP4") << "h264.mp4" << ntsc << QList<bool>{true, true, false, true};
        QTest::addRow("H.264 MKV") << "h264.mkv" << ntsc << QList<bool>{true, true, false, true};
        QTest::addRow("HEVC MP4") << "hevc.mp4" << ntsc << QList<bool>{true, true, false, true};
        QTest::addRow("HEVC MKV") << "hevc.mkv" << ntsc << QList<bool>{true, true, false, true};
        QTest::addRow("VP9 WebM") << "vp9.webm" << SegmentPlan{seg(0, 4.3), seg(4.3, 10)}
                                  << QList<bool>{true, true};
        const SegmentPlan three{seg(0, 2.5), seg(2.5, 6.1), seg(6.1, 10)};
        QTest::addRow("VFR MP4") << "vfr.mp4" << three << QList<bool>{true, true, true};
        QTest::addRow("MKV starting at 7.3 s") << "offset.mkv" << three << QList<bool>{true, true, true};
        QTest::addRow("Hi10 MKV AC3") << "hi10.mkv" << ntsc << QList<bool>{true, true, false, true};
        // A cut a picture before a keyframe leaves a one-picture head, whose keyframe the join
        // puts a tick before the middle's in decoding order.
        const SegmentPlan before_keys{seg(0, 1.9686), seg(1.9686, 5.9726), seg(5.9726, 10)};
        QTest::addRow("H.264 MP4, cuts a picture before keyframes") << "h264.mp4" << before_keys
                                                                     << QList<bool>{false, true, true};
        QTest::addRow("H.264 MKV, cuts a picture before keyframes") << "h264.mkv" << before_keys
                                                                     << QList<bool>{false, true, true};
        // A cut between a keyframe and the picture before it: the piece before it ends on the
        // source's own GOP, with no tail, and the next starts on the keyframe. The Matroska copy
        // shows its pictures 21 ms later (2.023 s for the keyframe, 1.990 s before it).
        QTest::addRow("H.264 MP4, a cut just before a keyframe")
            << "h264.mp4" << SegmentPlan{seg(0, 1.99), seg(1.99, 10)} << QList<bool>{true, true};
        QTest::addRow("H.264 MKV, a cut just before a keyframe")
            << "h264.mkv" << SegmentPlan{seg(0, 2.01), seg(2.01, 10)} << QList<bool>{true, true};
        // A piece from a keyframe with a new tail, and one with a new head, of a source reordered
        // less deeply than the encoder would by itself.
        QTest::addRow("H.264 MKV, one B-frame deep") << "bf1.mkv" << SegmentPlan{seg(0, 3), seg(3, 10)}
                                                     << QList<bool>{true, true};
        QTest::addRow("VP8 WebM") << "vp8.webm" << SegmentPlan{seg(0, 4.3), seg(4.3, 10)}
                                  << QList<bool>{true, true};
    }
    void pieces_are_frame_exact_with_copied_middles()
    {
        QFETCH(QString, file);
        QFETCH(SegmentPlan, plan);
        QFETCH(QList<bool>, smart);
        QTemporaryDir out;
        const QString source = media_.filePath(file);
        ProgressStore store;
        run_split_task(smart_task(source, out.path(), plan), "ffmpeg", store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.fail, 0);
        QCOMPARE(r.success, int(plan.size()));
        QCOMPARE(r.pieces.size(), plan.size());

        const QString stem = QFileInfo(file).completeBaseName();
        const QString ext = QFileInfo(file).suffix();
        const QList<double> times = frame_times(source);
        const double start = test_support::ffprobe_value(source, "format=start_time").toDouble();
        const double frame = times.at(1) - times.at(0);
        for (int i = 0; i < plan.size(); ++i) {
            const bool smart_line = std::any_of(r.log.begin(), r.log.end(), [&](const QString& l) {
                return l.startsWith(QString("片段 %1/").arg(i + 1)) && l.contains("(智能剪切：");
            });
            QCOMPARE(smart_line, smart.at(i));
            // Smart cut to the end: no proof that failed and handed the piece to a whole re-encode.
            QVERIFY2((r.pieces.at(i).method == PieceMethod::smart_cut) == smart.at(i), qPrintable(r.log.join('\n')));
            const bool last = i + 1 == plan.size();
            QList<double> own;  // the source's pictures of this piece
            std::copy_if(times.begin(), times.end(), std::back_inserter(own), [&](double t) {
                return t >= start + plan.at(i).start - 1e-6 && (last || t < start + plan.at(i).end - 1e-6);
            });
            if (!smart.at(i))
                continue;  // re-encoded whole, the older way
            const QString piece = piece_path(out.path(), stem, i + 1, ext);
            const Comparison c = compare(source, own.first() - frame / 2, own.last() + frame / 2, piece);
            QVERIFY2(c.errors.isEmpty(), qPrintable(c.errors));
            QCOMPARE(c.psnr.size(), own.size());
            QCOMPARE(frame_times(piece).size(), own.size());
            const double worst = *std::min_element(c.psnr.begin(), c.psnr.end());
            QVERIFY2(worst >= 30, qPrintable(QString("piece %1: a picture at %2 dB").arg(i + 1).arg(worst)));
            // A copied middle is at least one whole GOP of the source's own pictures.
            const auto copied = std::count_if(c.psnr.begin(), c.psnr.end(), [](double v) { return std::isinf(v); });
            QVERIFY2(copied >= 40, qPrintable(QString("piece %1: %2 copied pictures").arg(i + 1).arg(copied)));
            if (file == "h264.mkv")
                QCOMPARE(test_support::ffprobe_value(piece, "stream=codec_name", "s:0"), QString("subrip"));
        }
        QVERIFY(!QDir(out.path()).exists(stem + ".cjtmp"));
    }

    // A piece that starts and ends on keyframes is the source's packets alone, and its line says so.
    void piece_between_keyframes_is_copied_whole()
    {
        QTemporaryDir out;
        ProgressStore store;
        const QString source = media_.filePath("h264.mp4");
        run_split_task(smart_task(source, out.path(), {seg(0, 2.002), seg(2.002, 6.006), seg(6.006, 10)}),
                       "ffmpeg", store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.success, 3);
        QVERIFY(r.log.contains("片段 2/3: 00:00:02 - 00:00:06 (时长4.0s) -> h264_part002.mp4 (智能剪切：无损 4.0s)"));
        const Comparison c = compare(source, 2.002 - 0.016, 6.006 - 0.016, piece_path(out.path(), "h264", 2, "mp4"));
        QCOMPARE(c.psnr.size(), 120);
        QVERIFY(std::all_of(c.psnr.begin(), c.psnr.end(), [](double v) { return std::isinf(v); }));
    }

    // Sources smart cut cannot join correctly are re-encoded whole, and the log says why.
    void unsupported_sources_fall_back_with_a_reason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::addRow("open GOP") << "open.mkv" << "  智能剪切不适用：关键帧不是干净的起点（开放式 GOP），整段重编码";
        QTest::addRow("MPEG-4 Visual")
            << "mpeg4.avi" << "  智能剪切不适用：视频编码 mpeg4 不支持，需要精确切割的片段整段重编码";
    }
    void unsupported_sources_fall_back_with_a_reason()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir out;
        ProgressStore store;
        run_split_task(smart_task(media_.filePath(file), out.path(), {seg(0, 2.5), seg(2.5, 6)}), "ffmpeg", store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.success, 2);
        QCOMPARE(r.log.count(reason), 1);
        QVERIFY(!r.log.join('\n').contains("智能剪切："));
        QCOMPARE(r.log.filter(" (重编码-精确切割)").size(), 2);
    }

    // A middle that lost a packet on its way is caught by the proof: the piece is re-encoded whole
    // and still right.
    void broken_middle_is_reencoded_whole()
    {
        SKIP_WITHOUT_SH();
        QTemporaryDir out;
        const QString engine = test_support::write_fake_engine(
            out, "ffmpeg-drops-a-packet",
            "case \"$*\" in *segment_format*)\n"
            "  exec bash -c 'a=(); p=; for x in \"$@\"; do\n"
            "    if [ \"$x\" = segment ] && [ \"$p\" = -f ]; then unset \"a[${#a[@]}-1]\";\n"
            "      a+=(-bsf:v \"noise=amount=0:drop=eq(n\\,80)\" -f segment); else a+=(\"$x\"); fi; p=$x; done\n"
            "    exec ffmpeg \"${a[@]}\"' x \"$@\";;\n"
            "esac\n"
            "exec ffmpeg \"$@\"\n");
        ProgressStore store;
        const QString source = media_.filePath("h264.mp4");
        run_split_task(smart_task(source, out.filePath("out"), {seg(1, 7), seg(7, 10)}), engine, store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.success, 2);
        const QStringList reasons = r.log.filter("  智能剪切校验未通过（");
        QCOMPARE(reasons.size(), 2);  // both pieces' middles lost a packet
        QVERIFY2(reasons.first().endsWith("），改为整段重编码"), qPrintable(reasons.first()));
        const int reason_at = int(r.log.indexOf(reasons.first()));
        QVERIFY(r.log.at(reason_at + 1).startsWith("片段 1/2: ") && r.log.at(reason_at + 1).endsWith(" (重编码-精确切割)"));
        const QList<double> piece_times = frame_times(piece_path(out.filePath("out"), "h264", 1, "mp4"));
        QCOMPARE(piece_times.size(), 180);
    }

    // A re-encoded edge one picture off its place decodes cleanly and has the right count of
    // pictures: only comparing its pictures with the source's catches it.
    void edge_a_picture_off_is_reencoded_whole_data()
    {
        QTest::addColumn<SegmentPlan>("plan");
        QTest::addColumn<int>("piece");     // the piece whose edge is moved, the only one with that edge
        QTest::addColumn<QString>("part");  // its scratch part
        QTest::addColumn<int>("picture");   // the piece's first picture that differs
        QTest::addRow("head") << SegmentPlan{seg(0, 1), seg(1, 10)} << 2 << "s2h.ts" << 1;
        // 7 s holds 210 pictures at 30000/1001.
        QTest::addRow("tail") << SegmentPlan{seg(0, 7), seg(7, 10)} << 1 << "s1t.ts" << 210;
    }
    void edge_a_picture_off_is_reencoded_whole()
    {
        SKIP_WITHOUT_SH();
        QFETCH(SegmentPlan, plan);
        QFETCH(int, piece);
        QFETCH(QString, part);
        QFETCH(int, picture);
        QTemporaryDir out;
        // Moves the trim of the run that writes `part` a picture later.
        const QString engine = test_support::write_fake_engine(
            out, "ffmpeg-off-by-a-picture",
            QString("case \"$*\" in *%1*)\n"
                    "  for x in \"$@\"; do\n"
                    "    shift\n"
                    "    case \"$x\" in trim=start=*) x=$(echo \"$x\" | LC_ALL=C awk -F'[=:]' "
                    "'{printf \"trim=start=%.6f:end=%.6f\", $3 + 0.0334, $5 + 0.0334}');; esac\n"
                    "    set -- \"$@\" \"$x\"\n"
                    "  done\n"
                    "  exec ffmpeg \"$@\";;\n"
                    "esac\n"
                    "exec ffmpeg \"$@\"\n")
                .arg(part));
        ProgressStore store;
        run_split_task(smart_task(media_.filePath("h264.mp4"), out.filePath("out"), plan), engine, store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.success, 2);
        QCOMPARE(r.pieces.at(piece - 1).method, PieceMethod::reencode);
        QCOMPARE(r.log.filter("智能剪切校验未通过"),
                 QStringList{QString("  智能剪切校验未通过（第 %1 帧画面与源文件不符），改为整段重编码").arg(picture)});
    }

    // Closing the window during a smart cut stops FFmpeg at once and leaves nothing behind.
    void abort_leaves_nothing_behind()
    {
        SKIP_WITHOUT_SH();
        QTemporaryDir dir;
        const QString engine = test_support::write_fake_engine(
            dir, "ffmpeg-hangs-in-the-parts",
            QString("case \"$*\" in *segment_format*) touch '%1/started'; exec sleep 30;; esac\n"
                    "exec ffmpeg \"$@\"\n")
                .arg(dir.path()));
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        QFile earlier(out + "/h264_part001.mp4");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier piece");
        earlier.close();
        ProgressStore store;
        std::atomic_bool abort{false};
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { run_split_task(smart_task(media_.filePath("h264.mp4"), out, {seg(1, 7), seg(7, 10)}), engine, store, &abort); }));
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("started")), 20000);
        abort = true;
        QVERIFY(thread->wait(5000));
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.status, QString("cancelled"));
        QCOMPARE(r.log.last(5), QStringList({"  -> 已中止，未完成的文件已删除", "已取消。", "========================================",
                                             "分割完成：成功 0 个，失败 0 个", "输出目录: " + out}));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"h264_part001.mp4"});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier piece"));
    }

    // The next piece's work runs ahead beside the piece under way. 取消 lets the piece under way
    // finish and ends the work ahead, leaving nothing of it; 立即停止 while the task waits for
    // the work ahead ends that work at once.
    void work_ahead_ends_with_the_task_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addRow("取消 while piece 1 is cut") << false;
        QTest::addRow("立即停止 while piece 2 is awaited") << true;
    }

    void work_ahead_ends_with_the_task()
    {
        SKIP_WITHOUT_SH();
        QFETCH(bool, abort);
        QTemporaryDir dir;
        // Piece 2's first run hangs; piece 1's takes a second longer than it would.
        const QString engine = test_support::write_fake_engine(
            dir, "ffmpeg-piece-2-hangs",
            QString("case \"$*\" in *.cjtmp/s2*) touch '%1/started'; exec sleep 30;;\n"
                    "  *.cjtmp/s1h*|*.cjtmp/s1m*) sleep 1;; esac\n"
                    "exec ffmpeg \"$@\"\n")
                .arg(dir.path()));
        const QString out = dir.filePath("out");
        ProgressStore store;
        std::atomic_bool stop{false};
        std::unique_ptr<QThread> thread(QThread::create([&] {
            run_split_task(smart_task(media_.filePath("h264.mp4"), out, {seg(1, 7), seg(7, 10)}), engine, store, &stop);
        }));
        QElapsedTimer timer;
        timer.start();
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("started")), 20000);
        if (abort) {
            QTRY_VERIFY_WITH_TIMEOUT(store.record("w000")->pieces.at(0).result == PieceResult::ok, 20000);
            stop = true;
        } else {
            store.mark_all_cancelled();
        }
        QVERIFY(thread->wait(20000));
        QVERIFY2(timer.elapsed() < 25000, "the hanging run was not ended");
        const ProgressRecord r = *store.record("w000");
        const QString log = r.log.join('\n');
        QCOMPARE(r.status, QString("cancelled"));
        QCOMPARE(r.success, 1);
        QCOMPARE(r.pieces.at(0).result, PieceResult::ok);
        QCOMPARE(r.pieces.at(1).result, abort ? PieceResult::aborted : PieceResult::not_run);
        QVERIFY2(log.contains("片段 2/2") == abort, qPrintable(log));
        QCOMPARE(r.log.mid(r.log.size() - 4, 1), QStringList{"已取消。"});
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"h264_part001.mp4"});
    }
};

QTEST_GUILESS_MAIN(TestSmartCut)
#include "test_smart_cut.moc"
