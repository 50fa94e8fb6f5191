// How a re-encoded piece seeks, and how its run's own report proves what it holds. Both are pure;
// the real cuts are judged in test_split_media.
#include "split/encode/encode_proof.h"
#include "split/encode/seek_strategy.h"

#include <QTest>

// Pure checks of two halves of re-encoding a piece: the seek arguments built from a SeekRequest
// before the run, and the verdict drawn afterwards from what FFmpeg printed. No process is started
// and no file opened, so the expected strings are the contract. The two table-driven tests pair a
// _data slot with the slot of the same name; the last two slots parse canned FFmpeg text inline.
class TestSeekAndProof : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seek_args_data();
    void seek_args();
    void run_report_proves_data();
    void run_report_proves();
    void piece_streams_prove();
    void unmapped_streams_are_named();
};

// Each row states a request and the exact argument string it must give. Values are streamed in the
// order of the addColumn calls, so a new column has to be added to every row at the same position.
void TestSeekAndProof::seek_args_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("source_start");
    QTest::addColumn<bool>("stop_time");  // "-to" instead of "-t"
    QTest::addColumn<bool>("to_end");
    QTest::addColumn<bool>("output_only");
    QTest::addColumn<QString>("args");
    // Empty when the piece runs to the source's end. It has six decimals where the input is sought
    // with -copyts and three where timestamps start at zero.
    QTest::addColumn<QString>("end_time");  // where the filters end the piece

    // FFmpeg's own limit lies a second past the piece's end; the filters end it exactly, on the
    // time line its start is given on.
    QTest::addRow("from 0: no seek") << 0.0 << 2.0 << 0.0 << false << false << false << "-i S -t 00:00:03.000"
                                     << "2.000";
    // The input seek lands on the whole second at or below start minus 5: here 0.999 falls to 0,
    // so nothing is gained and the seek stays on the output. The limit is 8 - 5.999 + 1 = 3.001 s.
    QTest::addRow("within the lead: output seek") << 5.999 << 8.0 << 0.0 << false << false << false
                                                  << "-i S -ss 00:00:05.999 -t 00:00:03.001" << "8.000";
    // The first start that earns an input seek: 6 - 5 = 1 s. FFmpeg decodes from there and the
    // second -ss drops the pictures up to 6 s.
    QTest::addRow("at 6 s: one second early on the input") << 6.0 << 8.0 << 0.0 << false << false << false
                                                           << "-copyts -ss 00:00:01.000 -i S -ss 6.000000 -t 00:00:03.000"
                                                           << "8.000000";
    // An MPEG program stream's timeline starts at 0.529089 s; -copyts keeps it.
    QTest::addRow("late, on the source's timeline") << 30.25 << 32.5 << 0.529089 << false << false << false
                                                    << "-copyts -ss 00:00:25.000 -i S -ss 30.779089 -t 00:00:03.250"
                                                    << "33.029089";
    // An absolute stop has to carry the source's start too: 32.5 + 1 + 0.529089 = 34.029089. The
    // input -ss does not, since FFmpeg adds the file's start time to it by itself.
    QTest::addRow("late, manual's stop time") << 30.25 << 32.5 << 0.529089 << true << false << false
                                              << "-copyts -ss 00:00:25.000 -i S -ss 30.779089 -to 34.029089"
                                              << "33.029089";
    // The end of 3730 leaves no trace: neither a limit nor a filter end is given. The input seek
    // is 3725.5 - 5 = 3720.5, cut down to 3720 s, or 01:02:00.
    QTest::addRow("late, to the end") << 3725.5 << 3730.0 << 0.0 << false << true << false
                                      << "-copyts -ss 01:02:00.000 -i S -ss 3725.500000" << "";
    // Without -copyts FFmpeg's timestamps start at the input's start.
    QTest::addRow("late, retried on the output alone") << 30.25 << 32.5 << 0.529089 << true << false << true
                                                       << "-i S -ss 00:00:30.250 -to 00:00:33.500" << "32.500";
}

void TestSeekAndProof::seek_args()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, source_start);
    QFETCH(bool, stop_time);
    QFETCH(bool, to_end);
    QFETCH(bool, output_only);
    QFETCH(QString, args);
    QFETCH(QString, end_time);

    SeekRequest r;
    r.source = "S";
    r.seg = Segment{start, end, SegmentLabel::body};
    r.source_start = source_start;
    r.end = stop_time ? PieceLimit::stop_time : PieceLimit::length;
    r.to_end = to_end;
    // early_input only permits an input seek: the rows starting at 0 and 5.999 ask for it and
    // still get none.
    r.method = output_only ? SeekMethod::output_only : SeekMethod::early_input;
    QCOMPARE(reencode_seek_args(r).join(' '), args);
    // seeks_input has to agree with the arguments really built, as -copyts appears exactly in the
    // rows that seek on the input.
    QCOMPARE(seeks_input(r), args.startsWith("-copyts"));
    QCOMPARE(piece_end_time(r), end_time);
}

// Rows pair what a piece must hold with the closing lines of a run. The verdict has three values,
// so a report that cannot settle the question gives unknown instead of a failure.
void TestSeekAndProof::run_report_proves_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<PieceProof>("proof");

    const QString mapping = "Stream mapping:";
    const QString stats = "frame=   50 fps=0.0 q=-1.0 Lsize=     207kB time=00:00:02.01 bitrate= 841.1kbits/s speed= 819x";
    const QString summary = "video:190kB audio:16kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 0.6%";
    QTest::addRow("pictures and sound") << true << true << QStringList{stats, summary} << PieceProof::proven;
    // The 0.048 s remainder past the last frame: sound, and not one picture.
    QTest::addRow("no picture") << true << true
        << QStringList{"frame=    0 fps=0.0 q=0.0 Lsize=       1kB time=00:00:00.04 bitrate=172890.0kbits/s speed=0.5x",
                       "video:0kB audio:1kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 80%"}
        << PieceProof::no_video;
    // A small picture rounds to "0kB"; the frame counter says it is there.
    QTest::addRow("one small picture") << true << false
        << QStringList{"frame=    1 fps=0.0 q=-1.0 Lsize=       1kB time=00:00:00.00 bitrate=N/A speed=0x",
                       "video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 90%"}
        << PieceProof::proven;
    // Sound has no counter like frame=, so a rounded "0kB" could mean a little sound or none.
    QTest::addRow("sound under half a kilobyte is an open question") << false << true
        << QStringList{"size=       1kB time=00:00:00.02 bitrate= 400.0kbits/s speed=1x",
                       "video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 90%"}
        << PieceProof::unknown;
    QTest::addRow("sound") << false << true
        << QStringList{"size=      40kB time=00:00:02.00 bitrate= 160.0kbits/s speed=90x",
                       "video:0kB audio:39kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 1%"}
        << PieceProof::proven;
    QTest::addRow("a run that ended without a report") << true << true << QStringList{mapping} << PieceProof::unknown;
    // With no stream required there is nothing to prove, so even a full report gives unknown.
    QTest::addRow("nothing asked") << false << false << QStringList{stats, summary} << PieceProof::unknown;
}

void TestSeekAndProof::run_report_proves()
{
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(QStringList, lines);
    QFETCH(PieceProof, proof);
    RunReport report;
    // The report is built up line by line, as the counters and the sizes arrive on separate lines.
    for (const QString& line : lines)
        report.read(line);
    QCOMPARE(prove_piece(PieceNeeds{video, audio}, report), proof);
}

// The other prove_piece overload judges the streams listed in a piece's header instead of the
// run's counters, with the same needs and verdicts.
void TestSeekAndProof::piece_streams_prove()
{
    const MediaInfo av = parse_media_info(
        "  Duration: 00:00:02.00, start: 0.000000, bitrate: 800 kb/s\n"
        "  Stream #0:0(und): Video: h264 (High), yuv420p, 96x64, 25 fps, 25 tbr, 12800 tbn\n"
        "  Stream #0:1(und): Audio: aac (LC), 44100 Hz, mono, fltp, 69 kb/s\n");
    // The only video here is an attached cover picture, which must not pass for the piece's
    // pictures: video and sound together give no_video, sound alone is proven.
    const MediaInfo cover = parse_media_info(
        "  Duration: 00:00:02.00, start: 0.025057, bitrate: 800 kb/s\n"
        "  Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s\n"
        "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 64x64, 90k tbr, 90k tbn (attached pic)\n");
    const MediaInfo header_only = parse_media_info("  Duration: N/A, bitrate: N/A\n");
    QCOMPARE(prove_piece(PieceNeeds{true, true}, av), PieceProof::proven);
    QCOMPARE(prove_piece(PieceNeeds{true, true}, cover), PieceProof::no_video);
    QCOMPARE(prove_piece(PieceNeeds{false, true}, cover), PieceProof::proven);
    // A header that lists no streams counts as missing video, not as unknown.
    QCOMPARE(prove_piece(PieceNeeds{true, false}, header_only), PieceProof::no_video);
    QCOMPARE(cover.start, 0.025057);
    QCOMPARE(av.streams.at(0).fps, 25.0);
    QCOMPARE(proof_failure_line(PieceProof::no_video), QString("  输出文件里没有视频画面（源文件有视频）"));
    QCOMPARE(proof_failure_line(PieceProof::no_audio), QString("  输出文件里没有声音（源文件有声音）"));
}

void TestSeekAndProof::unmapped_streams_are_named()
{
    // Stream 0 is navigation data that the run below leaves out, so input and output numbers
    // differ by one.
    const MediaInfo dvd = parse_media_info(
        "  Duration: 00:00:06.01, start: 0.529089, bitrate: 744 kb/s\n"
        "  Stream #0:0[0x1bf]: Data: dvd_nav_packet\n"
        "  Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 160x120, 25 fps, 25 tbr, 90k tbn\n"
        "  Stream #0:2[0x1c0]: Audio: mp2, 44100 Hz, mono, s16p, 384 kb/s\n");
    RunReport report;
    for (const QString line : {"Stream mapping:", "  Stream #0:1 -> #0:0 (mpeg2video (native) -> mpeg2video (native))",
                               "  Stream #0:2 -> #0:1 (mp2 (native) -> mp2 (native))", "Press [q] to stop, [?] for help"})
        report.read(line);
    // These are the numbers left of each arrow, the source's; the output side would give 0 and 1.
    QCOMPARE(report.mapped_inputs, QList<int>({1, 2}));
    const QList<MediaStream> dropped = unmapped_streams(dvd, report.mapped_inputs);
    QCOMPARE(dropped.size(), 1);
    // A dropped stream keeps its index in the source, not its place in the returned list.
    QCOMPARE(dropped.at(0).index, 0);
    // A run that printed no mapping names nothing.
    QVERIFY(unmapped_streams(dvd, {}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSeekAndProof)
#include "test_seek_and_proof.moc"
