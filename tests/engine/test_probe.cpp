// Duration and bitrate of a file: the header probe, the packet-count measurement and the robust
// combination of both with a duration already known.
#include "engine/probe.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <clocale>

namespace {

// Compared with the result character for character, so a change to the program's wording must be
// made here too.
const QString unreadable_note = QStringLiteral("读不出时长（文件可能损坏、格式特殊或没下载完）");
const QString packet_note = QStringLiteral("容器头读不出时长，已改用「拆包实测」");

void write_text(const QString& path, const QString& text)
{
    QFile f(path);
    // Opened without the Text flag, so the carriage returns in the sample output reach the file
    // unchanged. A failing QVERIFY leaves just this helper: the test is marked as failed, but its
    // caller goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A file that cannot be opened reads as no lines, so a fake engine that was not started shows up
// as a failed comparison. Empty lines are dropped, among them the one after the last line break.
QStringList read_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

// Fixed text tests the parsers, shell scripts posing as FFmpeg test how runs are started and
// combined, and the real FFmpeg on fixtures tests the whole. The fakes keep their files in a
// temporary directory per test, so no state passes between rows. initTestCase runs before the
// other slots and its locale holds for them all.
class TestProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program runs under the user's locale; a decimal comma must change nothing.
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }

    void probe_text_data();
    void probe_text();
    void packet_text_data();
    void packet_text();
    void probe_reads_stderr_else_stdout_data();
    void probe_reads_stderr_else_stdout();
    void failed_runs_read_nothing();
    void robust_stages_data();
    void robust_stages();
    void real_files_data();
    void real_files();
    void implausible_header_duration();
};

void TestProbe::probe_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("duration");  // -1: none
    QTest::addColumn<qint64>("bitrate");   // -1: none

    // 3600 + 120 + 3.45 = 3723.45 s, and kb/s counts in thousands: 1205 becomes 1205000. Under the
    // German locale a parser that follows the locale would trip over the point in "03.45".
    QTest::addRow("full header") << "  Duration: 01:02:03.45, start: 0.000000, bitrate: 1205 kb/s"
                                 << 3723.45 << qint64(1205000);
    QTest::addRow("no fraction") << "  Duration: 00:00:05, start: 0.000000" << 5.0 << qint64(-1);
    QTest::addRow("N/A") << "  Duration: N/A, start: 0.000000, bitrate: N/A" << -1.0 << qint64(-1);
    // Duration and bitrate are read independently, so an N/A in one does not lose the other.
    QTest::addRow("bitrate without duration")
        << "  Duration: N/A, start: 0.000000, bitrate: 1205 kb/s" << -1.0 << qint64(1205000);
    // With several inputs the first header counts. The packet count below does the opposite and
    // takes the last time printed.
    QTest::addRow("first of each wins")
        << "Input #0\n  Duration: 00:00:07.50, start: 0.0, bitrate: 300 kb/s\n"
           "Input #1\n  Duration: 00:00:09.00, start: 0.0, bitrate: 200 kb/s\n"
        << 7.5 << qint64(300000);
    // 100 × 3600 + 1.5 = 360001.5 s. The hours may have more than two digits and the fraction just
    // one.
    QTest::addRow("hours beyond two digits") << "Duration: 100:00:01.5," << 360001.5 << qint64(-1);
    // A bitrate in a unit other than kb/s is left unset rather than converted.
    QTest::addRow("bitrate in other units") << "bitrate: 12 Mb/s" << -1.0 << qint64(-1);
    QTest::addRow("nothing") << "x.mp4: Invalid data found when processing input" << -1.0
                             << qint64(-1);
}

void TestProbe::probe_text()
{
    QFETCH(QString, text);
    QFETCH(double, duration);
    QFETCH(qint64, bitrate);
    const ProbeData d = parse_probe_text(text);
    // Whether a duration was found is checked apart from its value, so a missing one cannot pass
    // for zero.
    QCOMPARE(d.duration.has_value(), duration >= 0);
    if (d.duration)
        QCOMPARE(*d.duration, duration);
    QCOMPARE(d.bitrate.value_or(-1), bitrate);
    // parse_duration turns a missing duration into 0.0, which callers then treat as unknown.
    QCOMPARE(parse_duration(d), duration >= 0 ? duration : 0.0);
}

void TestProbe::packet_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    // FFmpeg redraws its progress with carriage returns, so the times arrive in one long line, and
    // the last is how far the packets reached: 21 × 60 + 3.45 = 1263.45 s.
    QTest::addRow("last wins")
        << "frame=  1 size=N/A time=00:00:01.00 bitrate=N/A\rframe= 99 size=N/A time=00:21:03.45 "
           "bitrate=N/A\r\n"
        << 1263.45;
    QTest::addRow("only N/A") << "frame=0 time=N/A bitrate=N/A\r" << 0.0;
    // Unlike the header's duration, a progress time without a fraction is not accepted and gives
    // 0.
    QTest::addRow("no fraction") << "time=00:00:05 bitrate=N/A" << 0.0;
    // An N/A after a valid time does not erase it: 2.5 stays.
    QTest::addRow("trailing N/A does not count") << "time=00:00:02.50\rtime=N/A\r" << 2.5;
    QTest::addRow("empty") << "" << 0.0;
}

void TestProbe::packet_text()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(parse_packet_count_text(text), seconds);
}

void TestProbe::probe_reads_stderr_else_stdout_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Whether probe_media returns a result at all, which is not the same as having found a
    // duration.
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("duration");
    QTest::addRow("stderr") << "" << "  Duration: 00:00:04.20, start: 0.0, bitrate: 8 kb/s" << true
                            << 4.2;
    QTest::addRow("stdout when stderr empty") << "  Duration: 00:00:03.00, bitrate: 8 kb/s" << ""
                                              << true << 3.0;
    // Any text on stderr wins, even an error message. The 3 s on stdout are not looked at, so
    // there is a result but no duration.
    QTest::addRow("stderr even without duration")
        << "  Duration: 00:00:03.00" << "x.mp4: No such file or directory" << true << 0.0;
    // Without any output there is no result, and parse_duration gives 0.0 for that as well.
    QTest::addRow("both empty") << "" << "" << false << 0.0;
}

void TestProbe::probe_reads_stderr_else_stdout()
{
    // The fake engine is a shell script and needs sh to run.
    SKIP_WITHOUT_SH();
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, present);
    QFETCH(double, duration);

    QTemporaryDir dir;
    write_text(dir.filePath("out.txt"), out);
    write_text(dir.filePath("err.txt"), err);
    // Writes its arguments one per line, so an argument split at a space would show as two lines.
    // Then it prints both prepared texts and exits with 1, as FFmpeg does when given no output
    // file; the probe must read the text despite that code.
    const QString engine = test_support::write_fake_engine(
        dir, "ffmpeg",
        QString("for a in \"$@\"; do echo \"$a\"; done > '%1/args'\n"
                "cat '%1/out.txt'; cat '%1/err.txt' >&2\nexit 1")
            .arg(dir.path()));

    // The space and the Chinese characters check that the path arrives as one unaltered argument.
    const QString media = dir.filePath("片段 1.mp4");
    const std::optional<ProbeData> d = probe_media(media, engine);
    QCOMPARE(read_lines(dir.filePath("args")), QStringList({"-i", media}));
    QCOMPARE(d.has_value(), present);
    QCOMPARE(parse_duration(d), duration);
}

void TestProbe::failed_runs_read_nothing()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString media = dir.filePath("a.mp4");

    QVERIFY(!probe_media(media, QString()));
    // The packet count has no empty result: a run that cannot start gives 0.0, where probe_media
    // gives an empty optional.
    QCOMPARE(measure_duration_by_packets(media, QString()), 0.0);
    QVERIFY(!probe_media(media, dir.filePath("no-such-engine")));
    QCOMPARE(measure_duration_by_packets(media, dir.filePath("no-such-engine")), 0.0);

    // What was printed before the time-out is not used: the run counts as failed.
    const QString slow = test_support::write_fake_engine(
        dir, "slow",
        "printf '  Duration: 00:00:05.00, bitrate: 8 kb/s\\ntime=00:00:05.00\\r' >&2\n"
        "exec sleep 5");
    // 300 ms against a sleep of 5 s. The fake prints both a "Duration:" and a "time=", so it
    // serves this check and the next. Its exec replaces the shell with sleep, so stopping the
    // engine leaves no child behind.
    QVERIFY(!probe_media(media, slow, 300));
    QCOMPARE(measure_duration_by_packets(media, slow, 300), 0.0);

    // A fake that dies by a signal still printed its header: the exit is not looked at.
    const QString crash = test_support::write_fake_engine(
        dir, "crash", "echo '  Duration: 00:00:02.00, bitrate: 8 kb/s' >&2\nkill -9 $$");
    // The shell kills itself right after the echo. The text is complete by then, and 2.0 must be
    // read from it.
    QCOMPARE(parse_duration(probe_media(media, crash)), 2.0);

    // An empty engine name and one that does not exist must end alike: zeros and the note, with no
    // error thrown.
    for (const QString& engine : {QString(), dir.filePath("no-such-engine")}) {
        const RobustDuration r = probe_duration_robust(media, engine);
        QCOMPARE(r.duration, 0.0);
        QCOMPARE(r.bitrate, qint64(0));
        QCOMPARE(r.note, unreadable_note);
    }
}

void TestProbe::robust_stages_data()
{
    QTest::addColumn<QString>("probe_err");
    QTest::addColumn<QString>("packet_err");
    // A duration known beforehand; 0.0 stands for none.
    QTest::addColumn<double>("cached");
    QTest::addColumn<double>("duration");
    QTest::addColumn<qint64>("bitrate");
    QTest::addColumn<QString>("note");
    // How often the engine may be started: 1 when the header or the cached value settles it, 2
    // when the packets had to be counted.
    QTest::addColumn<int>("runs");
    QTest::addColumn<QStringList>("codecs");  // the streams the header probe listed

    // However the duration is found in the end, the streams come from the header probe.
    const QString streams = "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 321x240, 25 fps\n"
                            "  Stream #0:1: Data: bin_data ([0][0][0][0] / 0x0000)\n";
    // Data streams are kept too, in the order they were listed.
    const QStringList codecs{"h264", "bin_data"};
    // A header that gives a bitrate but no duration, so the duration has to come from the cache or
    // the packets.
    const QString na = "  Duration: N/A, start: 0.000000, bitrate: 1205 kb/s\n" + streams;
    const QString packets = "frame=1 time=00:00:01.00 bitrate=N/A\rframe=2 time=00:21:03.45\r";
    // The three sources hold different values, 8.0 in the header, 12.5 cached and 1263.45 from the
    // packets, so the result shows which one was used.
    QTest::addRow("header wins, cache ignored")
        << "  Duration: 00:00:08.00, start: 0.0, bitrate: 64 kb/s\n" + streams << packets << 12.5 << 8.0
        << qint64(64000) << "" << 1 << codecs;
    // A cached value spares the slow second run and leaves the note empty.
    QTest::addRow("cached duration, no packet count")
        << na << packets << 12.5 << 12.5 << qint64(1205000) << "" << 1 << codecs;
    // The duration comes from the packets, but the bitrate stays the header's 1205000.
    QTest::addRow("packet count") << na << packets << 0.0 << 1263.45 << qint64(1205000)
                                  << packet_note << 2 << codecs;
    QTest::addRow("nothing readable keeps the bitrate")
        << na << "time=N/A\r" << 0.0 << 0.0 << qint64(1205000) << unreadable_note << 2 << codecs;
    // A duration of zero counts as unreadable, so the packets are counted. No stream lines means
    // no media in the result, hence the empty list.
    QTest::addRow("header duration of zero, no streams listed")
        << "Duration: 00:00:00.00, bitrate: 5 kb/s" << packets << 0.0 << 1263.45 << qint64(5000)
        << packet_note << 2 << QStringList{};
}

void TestProbe::robust_stages()
{
    SKIP_WITHOUT_SH();
    QFETCH(QString, probe_err);
    QFETCH(QString, packet_err);
    QFETCH(double, cached);
    QFETCH(double, duration);
    QFETCH(qint64, bitrate);
    QFETCH(QString, note);
    QFETCH(int, runs);
    QFETCH(QStringList, codecs);

    QTemporaryDir dir;
    write_text(dir.filePath("probe.txt"), probe_err);
    write_text(dir.filePath("packets.txt"), packet_err);
    // The header probe starts with "-i", the packet count with "-v"; every run leaves a line.
    const QString engine = test_support::write_fake_engine(
        dir, "ffmpeg",
        QString("echo \"$*\" >> '%1/runs'\n"
                "case \"$1\" in\n"
                "  -i) cat '%1/probe.txt' >&2 ;;\n"
                "  -v) cat '%1/packets.txt' >&2 ;;\n"
                "esac\nexit 1")
            .arg(dir.path()));

    // The file is not created: both runs answer from the prepared texts, whatever path they are
    // given.
    const QString media = dir.filePath("a.mkv");
    const RobustDuration r = probe_duration_robust(media, engine, cached);
    QCOMPARE(r.duration, duration);
    QCOMPARE(r.bitrate, bitrate);
    QCOMPARE(r.note, note);
    QCOMPARE(r.media.has_value(), !codecs.isEmpty());
    QStringList got;
    // value_or returns a temporary. The range-for keeps it alive because .streams is a direct
    // member of it; going through a function that returns a reference would not.
    for (const MediaStream& st : r.media.value_or(MediaInfo{}).streams)
        got.append(st.codec);
    QCOMPARE(got, codecs);

    const QStringList lines = read_lines(dir.filePath("runs"));
    // Checked before lines.first() and lines.at(1), which must not be called on a list that is too
    // short.
    QCOMPARE(lines.size(), runs);
    QCOMPARE(lines.first(), "-i " + media);
    // Copying every stream to the null output reads the packets without decoding them or writing a
    // file. The "info" level keeps the progress lines that carry the time.
    if (runs == 2)
        QCOMPARE(lines.at(1), "-v info -i " + media + " -map 0 -c copy -f null -");
}

void TestProbe::real_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("duration");  // expected to within 0.1 s
    QTest::addColumn<bool>("has_bitrate");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("streams");  // "video 320x240, audio": what the header probe listed
    QTest::addRow("mp4") << "v6.mp4" << 6.0 << true << "" << "video 320x240, audio";
    QTest::addRow("mp3") << "a5.mp3" << 5.0 << true << "" << "audio";
    // No duration in the header, but the streams are listed all the same.
    QTest::addRow("matroska without header duration") << "nodur.mkv" << 6.0 << false
                                                      << packet_note << "video 320x240, audio";
    // This and the next two rows fail for different reasons, yet give the same note, zero duration
    // and no streams.
    QTest::addRow("missing file") << "missing.mp4" << 0.0 << false << unreadable_note << "";
    QTest::addRow("text file") << "text.mp4" << 0.0 << false << unreadable_note << "";
    QTest::addRow("empty file") << "empty.mp4" << 0.0 << false << unreadable_note << "";
}

void TestProbe::real_files()
{
    QFETCH(QString, name);
    QFETCH(double, duration);
    QFETCH(bool, has_bitrate);
    QFETCH(QString, note);
    QFETCH(QString, streams);

    const QString path = test_support::media(name);
    const RobustDuration r = probe_duration_robust(path, "ffmpeg");
    QCOMPARE(r.note, note);
    QStringList listed;
    for (const MediaStream& st : r.media.value_or(MediaInfo{}).streams) {
        if (st.kind == StreamKind::video)
            listed.append(QString("video %1x%2").arg(st.width).arg(st.height));
        else
            listed.append(st.kind == StreamKind::audio ? "audio" : "other");
    }
    QCOMPARE(listed.join(", "), streams);
    QCOMPARE(r.media.has_value(), !streams.isEmpty());
    // An unreadable file must give exactly 0. A real duration gets 0.1 s of room, since containers
    // and packet times round differently.
    if (duration == 0)
        QCOMPARE(r.duration, 0.0);
    else
        QVERIFY2(qAbs(r.duration - duration) < 0.1, qPrintable(QString::number(r.duration)));
    if (has_bitrate) {
        // FFmpeg prints the overall bitrate in whole kb/s.
        const qint64 bps = test_support::ffprobe_value(path, "format=bit_rate").toLongLong();
        // The integer division cuts off the part below 1 kb/s: 69874 becomes 69000.
        QCOMPARE(r.bitrate, bps / 1000 * 1000);
    } else {
        QCOMPARE(r.bitrate, qint64(0));
    }
}

// An MPEG-1 elementary stream of 6 s whose header says 0.03 s: 380 kB in 0.03 s would be far more
// than its 160x120 pictures hold even uncompressed. The packets tell the real length, and the bitrate
// follows it. A cached duration stands in for the packet count, as for a header without one.
void TestProbe::implausible_header_duration()
{
    const QString path = test_support::media("mpeg1.mpv");
    // First makes sure FFmpeg still reads the wrong, tiny duration from this fixture. Otherwise
    // the checks below could pass without the correction being used.
    const double header = parse_duration(probe_media(path, "ffmpeg"));
    QVERIFY2(header > 0 && header < 0.1, qPrintable(QString::number(header)));
    const RobustDuration r = probe_duration_robust(path, "ffmpeg");
    QVERIFY2(qAbs(r.duration - 5.96) < 0.05, qPrintable(QString::number(r.duration)));
    // A different note from packet_note, because the header did give a duration here and it was
    // rejected.
    QCOMPARE(r.note, QString("容器头的时长与文件大小不符（不可信），已改用「拆包实测」"));
    const qint64 size = QFileInfo(path).size();
    // Calculated from the duration found, not from 5.96, so the small tolerance above does not
    // matter. With about 380 kB that is 380000 × 8 / 5.96, roughly 510 kb/s; the header's 0.03 s
    // would make it over 100 Mb/s.
    QCOMPARE(r.bitrate, qint64(size * 8 / r.duration));

    // The cached value is returned unchanged and without a note, although the header has a
    // duration of its own.
    const RobustDuration cached = probe_duration_robust(path, "ffmpeg", 5.96);
    QCOMPARE(cached.duration, 5.96);
    QCOMPARE(cached.note, QString());

    // Plausible headers are believed: a cover picture's bytes do not count against the sound.
    const RobustDuration cover = probe_duration_robust(test_support::media("cover.mp3"), "ffmpeg");
    // An empty note shows that the header's duration was accepted.
    QCOMPARE(cover.note, QString());
}

// The application object is created before initTestCase runs, so the locale set there replaces the
// one Qt took from the environment.
QTEST_GUILESS_MAIN(TestProbe)
#include "test_probe.moc"
