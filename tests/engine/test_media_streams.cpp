// Reading a file's duration and streams from what FFmpeg prints about its input.
#include "engine/media_kind.h"
#include "engine/media_streams.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One stream as "index kind codec tag WxH [pic]" for compact comparisons.
QString describe(const MediaStream& s)
{
    // The tag is appended even when it is empty. A stream without one therefore ends in a space,
    // or has two spaces before its size or rate, and the expected strings below must keep those
    // spaces.
    QString d = QString::number(s.index) + ' ' + stream_kind_text(s.kind) + ' ' + s.codec + ' ' + s.tag;
    if (s.kind == StreamKind::video)
        d += ' ' + QString::number(s.width) + 'x' + QString::number(s.height);
    if (s.kind == StreamKind::audio)
        d += ' ' + QString::number(s.sample_rate) + "Hz";
    // Marks a cover picture, which FFmpeg lists as a video stream; without the mark it would look
    // like a real one in the comparison.
    if (s.attached_picture)
        d += " pic";
    return d;
}

// One string per stream in the order parsed, so a single comparison covers the number, the order
// and the details of the streams.
QStringList describe(const MediaInfo& info)
{
    QStringList out;
    for (const MediaStream& s : info.streams)
        out.append(describe(s));
    return out;
}

}  // namespace

// Most tests feed in fixed text and need no engine; real_files and audio_or_video run the ffmpeg
// command on the fixtures and need it to be installed.
class TestMediaStreams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void odd_frame_size();
    void output_stats_data();
    void output_stats();
    void real_files();
    void audio_or_video_data();
    void audio_or_video();
};

// The texts imitate FFmpeg's report on its input, with the lines around it that have to be passed
// over. "playable" is the verdict drawn from the parsed result, not something read from the text.
void TestMediaStreams::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("duration");  // -1: none
    QTest::addColumn<QStringList>("streams");
    QTest::addColumn<bool>("playable");

    // Several brackets follow a codec name, and the tag is the one with a slash and a hexadecimal
    // number: "(avc1 / 0x31637661)" gives avc1, while "(High)" is not taken. The timecode among
    // the metadata must not pass for a duration.
    QTest::addRow("camera mp4 with a timecode track")
        << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'cam.mp4':\n"
           "  Metadata:\n    major_brand     : isom\n    timecode        : 01:00:00:00\n"
           "  Duration: 00:00:02.00, start: 0.000000, bitrate: 102 kb/s\n"
           "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], 16 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
           "    Metadata:\n      handler_name    : VideoHandler\n"
           "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 69 kb/s (default)\n"
           "  Stream #0:2[0x3](eng): Data: none (tmcd / 0x64636D74), 0 kb/s\n"
           "At least one output file must be specified\n"
        << 2.0
        << QStringList{"0 视频 h264 avc1 1920x1080", "1 音频 aac mp4a 48000Hz", "2 数据 none tmcd"} << true;
    // With CRLF line ends no CR may stick to a value, such as the codec "none" at the end of its
    // line. The duration is 1 * 60 + 3.5 = 63.5 s.
    QTest::addRow("ogg with a skeleton")
        << "Input #0, ogg, from 'a.ogg':\r\n  Duration: 00:01:03.50, start: 0.000000, bitrate: 23 kb/s\r\n"
           "  Stream #0:0: Data: none\r\n  Stream #0:1: Audio: vorbis, 44100 Hz, mono, fltp, 80 kb/s\r\n"
        << 63.5 << QStringList{"0 数据 none ", "1 音频 vorbis  44100Hz"} << true;
    // The hours count as well: 1 * 3600 + 2 * 60 + 3.04 = 3723.04 s. The colour details in "(tv,
    // bt2020nc/bt2020/smpte2084)" contain slashes too but are no tag, so the expected tag is
    // empty.
    QTest::addRow("mkv with subtitles, an attachment and a cover")
        << "  Duration: 01:02:03.04, start: 0.000000, bitrate: 811 kb/s\n"
           "  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084), 3840x2160 [SAR 1:1 DAR 16:9], 23.98 fps, 23.98 tbr, 1k tbn (default)\n"
           "  Stream #0:1(jpn): Audio: opus, 48000 Hz, 5.1, fltp (default)\n"
           "  Stream #0:2(chi): Subtitle: ass (default)\n"
           "  Stream #0:3: Attachment: ttf\n"
           "  Stream #0:4: Video: mjpeg (Baseline), yuvj420p(pc, bt470bg/unknown/unknown), 301x301 [SAR 1:1 DAR 1:1], 90k tbr, 90k tbn (attached pic)\n"
        << 3723.04
        << QStringList{"0 视频 hevc  3840x2160", "1 音频 opus  48000Hz", "2 字幕 ass ", "3 附件 ttf ", "4 视频 mjpeg  301x301 pic"}
        << true;
    // Only the input counts: the lines about an output and its mapping are not its streams.
    QTest::addRow("output section ignored")
        << "  Duration: 00:00:05.00, start: 0.000000, bitrate: 64 kb/s\n"
           "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\n"
           "Stream mapping:\n  Stream #0:0 -> #0:0 (mp3 (mp3float) -> aac (native))\n"
           "Output #0, mp4, to 'x.mp4':\n  Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s\n"
        << 5.0 << QStringList{"0 音频 mp3  44100Hz"} << true;
    // A tag without printable letters appears as numbers in square brackets and is kept as
    // written. The "[0x100]" right after the stream's index is an identifier and not a tag. A
    // stream of unknown kind is still listed.
    QTest::addRow("transport stream with an unknown stream")
        << "  Duration: 00:00:10.00, start: 1.400000, bitrate: 500 kb/s\n"
           "  Program 1 \n    Metadata:\n      service_name    : Service01\n"
           "  Stream #0:0[0x100]: Video: mpeg2video (Main) ([2][0][0][0] / 0x0002), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], 25 fps, 25 tbr, 90k tbn\n"
           "  Stream #0:1[0x101](eng): Audio: mp2 ([3][0][0][0] / 0x0003), 48000 Hz, stereo, fltp, 192 kb/s\n"
           "  Stream #0:2[0x102]: Unknown: none ([6][0][0][0] / 0x0006)\n"
        << 10.0
        << QStringList{"0 视频 mpeg2video [2][0][0][0] 720x576", "1 音频 mp2 [3][0][0][0] 48000Hz", "2 未知 none [6][0][0][0]"}
        << true;
    // What FFmpeg writes when a cut found nothing left to copy.
    QTest::addRow("header only, zero duration")
        << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'p.mp4':\n  Duration: 00:00:00.00, bitrate: N/A\n"
        << 0.0 << QStringList{} << false;
    // A stream alone does not make a file playable: "N/A" gives no duration, and without one the
    // verdict is false.
    QTest::addRow("duration N/A with a stream")
        << "  Duration: N/A, bitrate: 705 kb/s\n  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, mono, s16, 705 kb/s\n"
        << -1.0 << QStringList{"0 音频 pcm_s16le [1][0][0][0] 44100Hz"} << false;
    QTest::addRow("not media") << "p.mp4: Invalid data found when processing input\n" << -1.0 << QStringList{} << false;
    QTest::addRow("nothing") << "" << -1.0 << QStringList{} << false;
}

// No duration is compared as -1, a value that none of the texts contains. A parsed zero thus stays
// different from none, as the header-only row requires.
void TestMediaStreams::parse()
{
    QFETCH(QString, text);
    QFETCH(double, duration);
    QFETCH(QStringList, streams);
    QFETCH(bool, playable);
    const MediaInfo info = parse_media_info(text);
    QCOMPARE(info.duration.value_or(-1.0), duration);
    QCOMPARE(describe(info), streams);
    QCOMPARE(is_playable_media(info), playable);
}

void TestMediaStreams::odd_frame_size()
{
    // Puts a duration line in front, so that each check below has to supply only the stream lines.
    const auto info = [](const QString& video_line) {
        return parse_media_info("  Duration: 00:00:01.00, start: 0.000000, bitrate: 1 kb/s\n" + video_line);
    };
    // One odd side is enough: here the height of 465, in the next check the width of 321. 640x464
    // is even both ways and passes.
    QVERIFY(has_odd_frame_size(info("  Stream #0:0: Video: h264 (High 4:4:4 Predictive) (avc1 / 0x31637661), yuv444p(progressive), 640x465 [SAR 1:1 DAR 128:93], 25 fps\n")));
    QVERIFY(has_odd_frame_size(info("  Stream #0:0: Video: rawvideo (I420 / 0x30323449), yuv420p, 321x240, 25 fps\n")));
    QVERIFY(!has_odd_frame_size(info("  Stream #0:0: Video: h264 (avc1 / 0x31637661), yuv420p, 640x464, 25 fps\n")));
    // A cover picture is not cut, whatever its size; nor is audio.
    QVERIFY(!has_odd_frame_size(info("  Stream #0:0: Video: mjpeg (Baseline), yuvj420p(pc, bt470bg/unknown/unknown), 301x301 [SAR 1:1 DAR 1:1], 90k tbr, 90k tbn (attached pic)\n"
                                     "  Stream #0:1: Audio: mp3, 44100 Hz, stereo, fltp, 320 kb/s\n")));
}

// The column "media" is true only where both the time and the size are known and above zero; the
// rows below take away one or the other in turn. Two numbers below zero keep apart a line without
// a size (-1) and a line that is no statistics at all (-2).
void TestMediaStreams::output_stats_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("time");     // -1: none
    QTest::addColumn<double>("size_kb");  // -1: none; -2: no statistics line at all
    QTest::addColumn<bool>("media");

    // The last lines of real FFmpeg 5.1 runs.
    QTest::addRow("video copied")
        << "frame=   50 fps=0.0 q=-1.0 Lsize=     207kB time=00:00:02.01 bitrate= 841.1kbits/s speed= 819x    "
        << 2.01 << 207.0 << true;
    // With sound alone the size appears as "size=", while the video row above has "Lsize="; both
    // must be read.
    QTest::addRow("audio copied") << "size=     176kB time=00:00:02.04 bitrate= 705.9kbits/s speed=1.7e+03x    "
                                  << 2.04 << 176.0 << true;
    QTest::addRow("header only, nothing cut")
        << "frame=    0 fps=0.0 q=0.0 Lsize=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    "
        << 0.0 << 0.0 << false;
    // 2 kB were written, but the time is still 0, so this does not count as media. The size alone
    // would have said otherwise.
    QTest::addRow("one frame: written, but at 0 s")
        << "frame=    1 fps=0.0 q=28.0 Lsize=       2kB time=00:00:00.00 bitrate=163692.3kbits/s speed=0.00354x    "
        << 0.0 << 2.0 << false;
    // A copy that started past the end keeps the packets before it: a time below 0.
    QTest::addRow("negative time")
        << "frame=   50 fps=0.0 q=-1.0 Lsize=     201kB time=-00:00:01.98 bitrate=N/A speed=N/A    "
        << -1.0 << 201.0 << false;
    // The reverse case: a time of 0.04 s but a size rounded down to 0 kB. The verdict is false
    // although something may have been written, so false does not prove that the output is empty.
    QTest::addRow("tiny piece rounds to 0kB") << "size=       0kB time=00:00:00.04 bitrate= 719.0kbits/s"
                                              << 0.04 << 0.0 << false;
    QTest::addRow("size N/A") << "size=N/A time=00:00:05.00 bitrate=N/A speed= 500x" << 5.0 << -1.0 << false;
    QTest::addRow("time N/A") << "size=     176kB time=N/A bitrate=N/A speed=N/A" << -1.0 << 176.0 << false;
    // Later FFmpeg versions count in KiB.
    QTest::addRow("KiB") << "size=    1024KiB time=00:01:00.00 bitrate= 139.8kbits/s speed= 600x" << 60.0
                         << 1024.0 << true;
    // The time in this line is readable, yet the line is refused as a whole because it has no size
    // field. "size=N/A" above is different: the field is there, and the other values are kept.
    QTest::addRow("progress without a size") << "frame=2 time=00:00:01.00 bitrate=1" << -1.0 << -2.0 << false;
    QTest::addRow("not a statistics line") << "video:0kB audio:176kB subtitle:0kB other streams:0kB" << -1.0
                                           << -2.0 << false;
}

void TestMediaStreams::output_stats()
{
    QFETCH(QString, line);
    QFETCH(double, time);
    QFETCH(double, size_kb);
    QFETCH(bool, media);
    const std::optional<OutputStats> stats = parse_output_stats(line);
    // The -2 in the table stands for "no result at all"; such rows end at the return below, before
    // the optional is read.
    QCOMPARE(stats.has_value(), size_kb != -2.0);
    if (!stats)
        return;
    QCOMPARE(stats->time.value_or(-1.0), time);
    QCOMPARE(stats->size_kb.value_or(-1.0), size_kb);
    QCOMPARE(stats_show_media(*stats), media);
}

// The real FFmpeg on the fixtures: one run each, read the same way.
void TestMediaStreams::real_files()
{
    const std::optional<MediaInfo> v = probe_media_info(test_support::media("v6.mp4"), "ffmpeg");
    QVERIFY(v);
    // The first half guards the second: an empty duration fails the check and is not dereferenced.
    // The margin of 0.1 s allows for sound and picture of slightly different length.
    QVERIFY(v->duration && qAbs(*v->duration - 6.0) < 0.1);
    QCOMPARE(describe(*v), QStringList({"0 视频 h264 avc1 320x240", "1 音频 aac mp4a 44100Hz"}));
    QVERIFY(is_playable_media(*v));

    // FFmpeg does run on this file, so there is a result, only not a playable one. The last two
    // checks expect no result, because there the engine itself cannot be run.
    const std::optional<MediaInfo> t = probe_media_info(test_support::media("text.mp4"), "ffmpeg");
    QVERIFY(t);
    QVERIFY(!is_playable_media(*t));

    QTemporaryDir dir;
    QVERIFY(!probe_media_info(test_support::media("v6.mp4"), dir.filePath("no-such-engine")));
    QVERIFY(!probe_media_info(test_support::media("v6.mp4"), QString()));
}

void TestMediaStreams::audio_or_video_data()
{
    QTest::addColumn<QString>("name");        // a fixture, or "" for a probe that listed nothing
    QTest::addColumn<bool>("by_extension");   // the extension's verdict
    QTest::addColumn<bool>("is_audio");
    QTest::addRow("Theora in .ogg is a video") << "theora.ogg" << true << false;
    // The cover is listed as a video stream, but an attached picture must not turn a song into a
    // video.
    QTest::addRow("mp3 with a cover stays audio") << "cover.mp3" << true << true;
    QTest::addRow("sound alone in a video extension") << "a5.flac" << false << true;
    QTest::addRow("mp4 video") << "v6.mp4" << false << false;
    // The text file yields no streams, so the true handed in comes back unchanged.
    QTest::addRow("nothing listed: the extension decides") << "text.mp4" << true << true;
}

void TestMediaStreams::audio_or_video()
{
    QFETCH(QString, name);
    QFETCH(bool, by_extension);
    QFETCH(bool, is_audio);
    // The optional is handed on without a check, since is_audio_media takes it as it is and has
    // the extension's verdict to fall back on.
    const std::optional<MediaInfo> info = probe_media_info(test_support::media(name), "ffmpeg");
    QCOMPARE(is_audio_media(info, by_extension), is_audio);
}

QTEST_GUILESS_MAIN(TestMediaStreams)
#include "test_media_streams.moc"
