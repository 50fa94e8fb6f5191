// Scene-change detection and keyframe listing, and the caches that keep their answers for the
// whole run of the program. The caches are never cleared, so every test uses files of its own.
#include "engine/keyframe_windows.h"
#include "engine/keyframes.h"
#include "engine/media_streams.h"
#include "engine/scene_detection.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

QStringList read_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int run_count(const QTemporaryDir& dir)
{
    return int(read_lines(dir.filePath("runs")).size());
}

// The real ffmpeg behind a script that leaves one line per run in dir/runs.
QString counting_engine(const QTemporaryDir& dir)
{
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    return test_support::write_fake_engine(
        dir, "counting-ffmpeg",
        QString("echo run >> '%1/runs'\nexec '%2' \"$@\"").arg(dir.path(), real));
}

// A fake that records its arguments (one a line) in dir/args, counts its runs and prints the
// given text on standard error.
QString recording_engine(const QTemporaryDir& dir, const QString& name, const QByteArray& err)
{
    QFile f(dir.filePath(name + ".err"));
    f.open(QIODevice::WriteOnly);
    f.write(err);
    f.close();
    return test_support::write_fake_engine(
        dir, name,
        QString("echo run >> '%1/runs'\n"
                "for a in \"$@\"; do echo \"$a\"; done > '%1/args'\n"
                "cat '%2' >&2\nexit 1")
            .arg(dir.path(), f.fileName()));
}

// A fake that records its arguments like recording_engine and prints the given packet listing on
// standard output.
QString listing_engine(const QTemporaryDir& dir, const QString& name, const QByteArray& out)
{
    QFile f(dir.filePath(name + ".out"));
    f.open(QIODevice::WriteOnly);
    f.write(out);
    f.close();
    return test_support::write_fake_engine(
        dir, name,
        QString("echo run >> '%1/runs'\n"
                "for a in \"$@\"; do echo \"$a\"; done > '%1/args'\n"
                "cat '%2'\nexit 1")
            .arg(dir.path(), f.fileName()));
}

QString copy_media(const QTemporaryDir& dir, const QString& name, const QString& as)
{
    const QString to = dir.filePath(as);
    QFile::copy(test_support::media(name), to);
    return to;
}

// Collects what the program writes to its standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }

    // The diagnostic lines written so far (other noise on the stream is left out).
    QStringList lines()
    {
        restore();
        std::rewind(file_);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            all.append(buf, qsizetype(n));
        QStringList out;
        for (const QString& l : QString::fromUtf8(all).split('\n'))
            if (l.startsWith(QStringLiteral("[关键帧检测]")))
                out << l;
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace

class TestSceneKeyframes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }

    void scene_filter_data();
    void scene_filter();
    void scene_run_and_diagnostics_data();
    void scene_run_and_diagnostics();
    void scene_key_normalisation();
    void scene_failures_are_not_cached();
    void scene_time_out_is_an_error_and_not_cached();
    void scenes_in_real_video();
    void still_video_empty_and_cached();

    void keyframe_packets_data();
    void keyframe_packets();
    void keyframe_listing_unreadable_data();
    void keyframe_listing_unreadable();
    void keyframes_of_real_files_data();
    void keyframes_of_real_files();
    void keyframes_cached_per_absolute_file();
    void keyframe_failures_are_not_cached();
    void older_engine_lists_every_packet();
    void windows_reach_far_keyframes();
};

// ---- scene-change detection ------------------------------------------------------------------

void TestSceneKeyframes::scene_filter_data()
{
    QTest::addColumn<QList<double>>("raw");
    QTest::addColumn<QList<double>>("cuts");
    QTest::addRow("early and close times dropped")
        << QList<double>{0.2, 0.5, 0.9, 1.5, 1.52, 3.0} << QList<double>{0.5, 1.5, 3.0};
    QTest::addRow("rounded to hundredths, repeats dropped")
        << QList<double>{10.004, 10.004, 12.006} << QList<double>{10.0, 12.01};
    QTest::addRow("sorted before the gap rule")
        << QList<double>{2.0, 1.2, 0.6} << QList<double>{0.6, 2.0};
    QTest::addRow("gap measured on the unrounded time")
        << QList<double>{1.004, 2.0} << QList<double>{1.0};
    QTest::addRow("none") << QList<double>{} << QList<double>{};
}

void TestSceneKeyframes::scene_filter()
{
    QFETCH(QList<double>, raw);
    QFETCH(QList<double>, cuts);
    QCOMPARE(filter_scene_times(raw), cuts);
}

void TestSceneKeyframes::scene_run_and_diagnostics_data()
{
    QTest::addColumn<QString>("sensitivity");
    QTest::addColumn<QString>("threshold");
    QTest::addRow("low") << "low" << "0.45";
    QTest::addRow("medium") << "medium" << "0.35";
    QTest::addRow("high") << "high" << "0.25";
}

void TestSceneKeyframes::scene_run_and_diagnostics()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, sensitivity);
    QFETCH(QString, threshold);

    // showinfo lines as FFmpeg prints them, one ending in a lone CR; only the first time of a
    // line counts.
    const QByteArray err =
        "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.04 bitrate=N/A speed=N/A\r"
        "[Parsed_showinfo_2 @ 0x55] n:   0 pts:  76902 pts_time:3.004   duration:    512\n"
        "[Parsed_showinfo_2 @ 0x55] n:   1 pts:   5120 pts_time:0.2     duration:    512\r"
        "[Parsed_showinfo_2 @ 0x55] n:   2 pts: 166400 pts_time:6.5 x pts_time:8\n"
        "[Parsed_showinfo_2 @ 0x55] n:   3 pts: 184320 pts_time:7.2     duration:    512\n";
    QTemporaryDir dir;
    const QString engine = recording_engine(dir, "ffmpeg", err);
    const QString media = dir.filePath("场景 a.mp4");

    StderrCapture capture;
    QCOMPARE(detect_scene_changes(media, engine, sensitivity), QList<double>({3.0, 6.5}));
    QCOMPARE(read_lines(dir.filePath("args")),
             QStringList({"-hide_banner", "-i", media, "-an", "-sn", "-vf",
                          "select=gt(scene\\," + threshold + "),scale=640:-1,showinfo", "-f",
                          "null", "-"}));

    // The second call is answered from the cache, silently.
    QCOMPARE(detect_scene_changes(media, engine, sensitivity), QList<double>({3.0, 6.5}));
    QCOMPARE(run_count(dir), 1);
    QCOMPARE(capture.lines(),
             QStringList{"[关键帧检测] 文件: 场景 a.mp4 | 灵敏度: " + sensitivity + "(阈值"
                         + threshold + ") | 检测到 2 个场景切换点"});
}

void TestSceneKeyframes::scene_key_normalisation()
{
    SKIP_WITHOUT_SH();
    const auto win = [](const char* p) {
        return scene_cache_key_text(QString::fromUtf8(p), PathRules::windows);
    };
    QCOMPARE(win("C:/v/a.mp4"), win("C:\\v\\a.mp4"));
    QCOMPARE(win("C:\\v\\\\x\\..\\.\\a.mp4"), win("C:\\v\\a.mp4"));
    QVERIFY(win("C:\\V\\A.MP4") != win("C:\\v\\a.mp4"));
    QCOMPARE(win("v/a.mp4"), QStringLiteral("v\\a.mp4"));  // a relative path stays relative

    // On this platform: one file, spelled two ways, shares an entry and FFmpeg runs once.
    QTemporaryDir dir;
    const QString engine = recording_engine(
        dir, "ffmpeg", "[Parsed_showinfo_2 @ 0x1] n: 0 pts: 1 pts_time:4\n");
    QDir().mkdir(dir.filePath("v"));
    const QString plain = dir.filePath("v/a.mp4");
    const QString odd = dir.path() + "//v/./x/../a.mp4";
    QCOMPARE(scene_cache_key_text(odd), scene_cache_key_text(plain));
    QCOMPARE(detect_scene_changes(plain, engine), QList<double>{4.0});
    QCOMPARE(detect_scene_changes(odd, engine), QList<double>{4.0});
    QCOMPARE(run_count(dir), 1);
    // Letter case is kept in the key.
    QCOMPARE(detect_scene_changes(dir.filePath("v/A.mp4"), engine), QList<double>{4.0});
    QCOMPARE(run_count(dir), 2);
}

void TestSceneKeyframes::scene_failures_are_not_cached()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString media = dir.filePath("a.mp4");
    {
        StderrCapture capture;
        QCOMPARE(detect_scene_changes(media, QString()), QList<double>{});
        QCOMPARE(detect_scene_changes(media, dir.filePath("no-such-engine")), QList<double>{});
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 2);
        for (const QString& l : lines) {
            QVERIFY2(l.startsWith(QStringLiteral("[关键帧检测] 异常: ")), qPrintable(l));
            QVERIFY(l.size() > QStringLiteral("[关键帧检测] 异常: ").size());
        }
    }
    // Neither failure left an entry: the next call runs FFmpeg and keeps its answer.
    const QString engine =
        recording_engine(dir, "ffmpeg", "[Parsed_showinfo_2 @ 0x1] pts_time:2.5\n");
    QCOMPARE(detect_scene_changes(media, engine), QList<double>{2.5});
    QCOMPARE(run_count(dir), 1);
}

// An analysis that hangs is stopped at its time-out; that is no "no scene changes".
void TestSceneKeyframes::scene_time_out_is_an_error_and_not_cached()
{
    SKIP_WITHOUT_SH();
    QCOMPARE(SCENE_TIMEOUT_MS, 900000);
    QTemporaryDir dir;
    const QString media = dir.filePath("a.mp4");
    const QString hanging = test_support::write_fake_engine(
        dir, "hanging", "echo '[Parsed_showinfo_2 @ 0x1] pts_time:2.5' >&2; exec sleep 30");
    {
        StderrCapture capture;
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 detect_scene_changes(media, hanging, "medium", 300));
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(QStringLiteral("[关键帧检测] 异常: ")));
    }
    const QString engine =
        recording_engine(dir, "ffmpeg", "[Parsed_showinfo_2 @ 0x1] pts_time:4.5\n");
    QCOMPARE(detect_scene_changes(media, engine), QList<double>{4.5});
}

void TestSceneKeyframes::scenes_in_real_video()
{
    const QList<double> cuts =
        detect_scene_changes(test_support::media("scenes.mp4"), QStandardPaths::findExecutable("ffmpeg"));
    QCOMPARE(cuts.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(cuts.at(i) - 3.0 * (i + 1)) < 0.1, qPrintable(QString::number(cuts.at(i))));
}

void TestSceneKeyframes::still_video_empty_and_cached()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = counting_engine(dir);
    const QString still = copy_media(dir, "still.mp4", "still.mp4");

    StderrCapture capture;
    QCOMPARE(detect_scene_changes(still, engine), QList<double>{});
    QCOMPARE(detect_scene_changes(still, engine, "medium"), QList<double>{});
    QCOMPARE(run_count(dir), 1);
    QCOMPARE(detect_scene_changes(still, engine, "high"), QList<double>{});
    QCOMPARE(run_count(dir), 2);
    QCOMPARE(capture.lines(),
             QStringList({"[关键帧检测] 文件: still.mp4 | 灵敏度: medium(阈值0.35) | 检测到 0 个场景切换点",
                          "[关键帧检测] 文件: still.mp4 | 灵敏度: high(阈值0.25) | 检测到 0 个场景切换点"}));
}

// ---- keyframe listing ------------------------------------------------------------------------

namespace {

const char* const listing_head = "#software: Lavf59.27.100\n#tb 0: 1/30000\n#media_type 0: video\n"
                                 "#codec_id 0: h264\n#dimensions 0: 320x240\n#sar 0: 1/1\n";

}  // namespace

void TestSceneKeyframes::keyframe_packets_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<double>>("times");
    // A keyframe at frame 1430 of 30000/1001 fps lies at 47.714380...: kept exactly, not at the
    // 47.714 that a time rounded to the millisecond would give (just before the keyframe).
    QTest::addRow("b-frames, exact times")
        << QString(listing_head) + "0,      -2002,          0,     1001,     8733, 0x1d5407c9\n"
                                   "0,      -1001,       4004,     1001,     4300, 0x8017e37e, F=0x0\n"
                                   "0,    1429428,    1431430,     1001,     8000, 0x00000001\n"
                                   "0,    1430429,    1433432,     1001,     2000, 0x00000002, F=0x0\n"
        << QList<double>{0.0, 1431430.0 / 30000.0};
    QTest::addRow("flags beside the key flag, side data")
        << QString(listing_head) + "0, 0, 0, 1001, 10, 0x1, F=0x5\n"
                                   "0, 1001, 1001, 1001, 10, 0x1, F=0x4\n"
                                   "0, 2002, 2002, 1001, 10, 0x1, S=1, 8, 0x00020002\n"
        << QList<double>{0.0, 2002.0 / 30000.0};
    // AVI: no presentation times, the decoding time stands in.
    QTest::addRow("no presentation time")
        << "#tb 0: 1/25\n0, 0, -9223372036854775808, 1, 10, 0x1\n"
           "0, 50, -9223372036854775808, 1, 10, 0x1\n0, 51, -9223372036854775808, 1, 10, 0x1, F=0x0\n"
        << QList<double>{0.0, 2.0};
    QTest::addRow("out of order, repeated")
        << "#tb 0: 1/1000\n0, 4500, 4500, 40, 1, 0x1\n0, 40, 40, 40, 1, 0x1\n0, 4500, 4500, 40, 1, 0x1\n"
        << QList<double>{0.04, 4.5};
    QTest::addRow("no packets") << QString(listing_head) << QList<double>{};
    QTest::addRow("nothing") << QString() << QList<double>{};
}

void TestSceneKeyframes::keyframe_packets()
{
    QFETCH(QString, listing);
    QFETCH(QList<double>, times);
    QCOMPARE(parse_keyframe_packets(listing), times);
}

void TestSceneKeyframes::keyframe_listing_unreadable_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addRow("timestamp not a number") << "#tb 0: 1/25\n0, 0, 1.2.3, 1, 10, 0x1\n";
    QTest::addRow("too few fields") << "#tb 0: 1/25\n0, 0, 1\n";
    QTest::addRow("packet before the time base") << "0, 0, 0, 1, 10, 0x1\n";
    QTest::addRow("time base of zero") << "#tb 0: 0/25\n0, 0, 0, 1, 10, 0x1\n";
    QTest::addRow("flags not hexadecimal") << "#tb 0: 1/25\n0, 0, 0, 1, 10, 0x1, F=0xZZ\n";
}

void TestSceneKeyframes::keyframe_listing_unreadable()
{
    QFETCH(QString, listing);
    QVERIFY_THROWS_EXCEPTION(KeyframeListingError, parse_keyframe_packets(listing));
}

void TestSceneKeyframes::keyframes_of_real_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<double>>("times");
    QTest::addRow("mp4") << "v6.mp4" << QList<double>{0.0, 2.0, 4.0};
    // Matroska starts the video 23 ms in (after the audio encoder's priming), and the times are
    // passed through as the container has them.
    QTest::addRow("matroska") << "v6.mkv" << QList<double>{0.023, 2.023, 4.023};
    // Flagged at 0, 2 and 4 s; only the IDR picture is a clean start.
    QTest::addRow("open GOP") << "opengop.mp4" << QList<double>{0.0};
    // Decoders that ignore "decode keyframes only" listed every frame (VP9) or almost none
    // (Theora); the packets' own flags are right for both.
    QTest::addRow("vp9") << "vp9.webm" << QList<double>{0.0, 1.0, 2.0};
    QTest::addRow("theora") << "theora.ogv" << QList<double>{0.0, 1.0, 2.0};
    // AVI packets have no presentation time: they are generated as the cutting runs generate
    // them, one frame after the decoding time.
    QTest::addRow("avi") << "bframes.avi" << QList<double>{0.04, 1.24, 2.44};
    QTest::addRow("audio only") << "a5.mp3" << QList<double>{};
    QTest::addRow("not media") << "text.mp4" << QList<double>{};
}

void TestSceneKeyframes::keyframes_of_real_files()
{
    QFETCH(QString, name);
    QFETCH(QList<double>, times);
    QCOMPARE(probe_keyframes(test_support::media(name), QStandardPaths::findExecutable("ffmpeg")),
             times);
}

void TestSceneKeyframes::keyframes_cached_per_absolute_file()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = counting_engine(dir);
    const QString video = copy_media(dir, "v6.mp4", "v.mp4");
    const QString text = copy_media(dir, "text.mp4", "t.mp4");

    // A look at the header for the codec, then the listing.
    QCOMPARE(probe_keyframes(video, engine), QList<double>({0.0, 2.0, 4.0}));
    QCOMPARE(run_count(dir), 2);

    // The same file by a relative path, from the current folder.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QList<double> again = probe_keyframes("./x/../v.mp4", engine);
    QDir::setCurrent(saved);
    QCOMPARE(again, QList<double>({0.0, 2.0, 4.0}));
    QCOMPARE(run_count(dir), 2);

    // A caller that changes its copy leaves the cache alone.
    again.clear();
    QCOMPARE(probe_keyframes(video, engine), QList<double>({0.0, 2.0, 4.0}));

    // Not a video: nothing found, and that answer is kept as well.
    QCOMPARE(probe_keyframes(text, engine), QList<double>{});
    QCOMPARE(probe_keyframes(text, engine), QList<double>{});
    QCOMPARE(run_count(dir), 4);
}

void TestSceneKeyframes::keyframe_failures_are_not_cached()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString video = dir.filePath("v.mp4");
    const QString engine = listing_engine(
        dir, "ffmpeg", "#tb 0: 1/12800\n0, 0, 0, 512, 9, 0x1\n0, 512, 512, 512, 9, 0x1, F=0x0\n"
                       "0, 25605, 25605, 512, 9, 0x1\n");
    const QString bad = listing_engine(dir, "bad", "#tb 0: 1/12800\n0, 0, 1.2.3, 512, 9, 0x1\n");
    const QString slow = test_support::write_fake_engine(
        dir, "slow", "printf '#tb 0: 1/1\\n0, 9, 9, 1, 1, 0x1\\n'\nexec sleep 5");

    QCOMPARE(probe_keyframes(video, QString()), QList<double>{});
    QCOMPARE(probe_keyframes(video, dir.filePath("no-such-engine")), QList<double>{});
    QCOMPARE(probe_keyframes(video, slow, 300), QList<double>{});
    QVERIFY_THROWS_EXCEPTION(KeyframeListingError, probe_keyframes(video, bad));
    QCOMPARE(run_count(dir), 2);  // the bad one: the header, then the listing

    QCOMPARE(probe_keyframes(video, engine), QList<double>({0.0, 25605.0 / 12800.0}));
    QCOMPARE(read_lines(dir.filePath("args")),
             QStringList({"-v", "error", "-fflags", "+genpts", "-i", video, "-map", "0:V:0", "-c",
                          "copy", "-bsf:v", "noise=drop=not(key)", "-f", "framecrc", "-"}));
    QCOMPARE(probe_keyframes(video, bad), QList<double>({0.0, 25605.0 / 12800.0}));
    QCOMPARE(run_count(dir), 4);
}

void TestSceneKeyframes::older_engine_lists_every_packet()
{
    SKIP_WITHOUT_SH();
    // An FFmpeg without the dropping expression refuses the run; the full listing follows.
    QTemporaryDir dir;
    const QString video = dir.filePath("v.mp4");
    const QString engine = test_support::write_fake_engine(
        dir, "ffmpeg",
        QString("echo run >> '%1/runs'\n"
                "for a in \"$@\"; do case $a in noise=*) echo \"Error parsing bitstream filter "
                "sequence '$a': Option not found\" >&2; exit 1;; esac; done\n"
                "printf '#tb 0: 1/10\\n0, 0, 0, 1, 9, 0x1\\n0, 1, 1, 1, 9, 0x1, F=0x0\\n"
                "0, 20, 20, 1, 9, 0x1\\n'")
            .arg(dir.path()));
    QCOMPARE(probe_keyframes(video, engine), QList<double>({0.0, 2.0}));
    QCOMPARE(run_count(dir), 3);
}

// Keyframes 10 s apart: the short window after a cut at 15.2 s sees neither 10 s nor 20 s as
// the nearest for sure; the wide one that follows finds 20 s, as the whole listing does. The cut
// at 34 s is settled by the short window (30 s lies 4 s before it).
void TestSceneKeyframes::windows_reach_far_keyframes()
{
    QTemporaryDir dir;
    const QString video = dir.filePath("far.mp4");
    QCOMPARE(test_support::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=40",
                                       "-c:v", "libx264", "-preset", "ultrafast", "-g", "250", "-keyint_min",
                                       "250", "-sc_threshold", "0", "-pix_fmt", "yuv420p", video}),
             QString());
    const QString engine = QStandardPaths::findExecutable("ffmpeg");
    const std::optional<MediaInfo> header = probe_media_info(video, engine);
    QVERIFY(header);
    const KeyframeListing near = probe_keyframes_near(video, engine, *header, {15.2, 34}, 40);
    QVERIFY(!near.whole());
    QCOMPARE(near.settled_nearest(15.2), std::optional<double>(20));
    QCOMPARE(near.settled_nearest(34), std::optional<double>(30));
    const QList<double> whole = probe_keyframes(video, engine);
    QCOMPARE(whole, (QList<double>{0, 10, 20, 30}));
    QVERIFY(!near.times.contains(0));  // the file's start was never read
}

QTEST_GUILESS_MAIN(TestSceneKeyframes)
#include "test_scene_keyframes.moc"
