// Consecutive exactly cut pieces hold every picture of the source once: none lost between two
// pieces, none in both. The source's pictures carry their own number as their brightness, so the
// pieces' decoded pictures can be named after a lossy encode too.
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

using test_support::run_ffmpeg;

// The numbers of a file's decoded pictures, in order, read back from their average brightness.
QList<int> picture_numbers(const QString& path)
{
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                       "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"});
    QList<int> out;
    if (!p.waitForFinished(60000))
        return out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (line.contains("YAVG="))
            out << qRound((line.section('=', 1).toDouble() - 16) / 2);
    }
    return out;
}

}  // namespace

class TestReencodedJoins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_picture_once_data();
    void every_picture_once();
};

void TestReencodedJoins::every_picture_once_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QStringList>("codecs");  // how the source is encoded
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("smart_cut");
    QTest::addColumn<SegmentPlan>("plan");

    const auto body = [](double a, double b) { return Segment{a, b, SegmentLabel::body}; };
    // Cuts between pictures, as 等分 and 手动时间点 place them.
    const SegmentPlan equal7{body(0, 12.0 / 7), body(12.0 / 7, 24.0 / 7), body(24.0 / 7, 36.0 / 7),
                             body(36.0 / 7, 48.0 / 7), body(48.0 / 7, 60.0 / 7), body(60.0 / 7, 72.0 / 7),
                             body(72.0 / 7, 12)};
    const SegmentPlan manual{body(0, 1.25), body(1.25, 2.58), body(2.58, 3.35), body(3.35, 7.5),
                             body(7.5, 12)};
    const QStringList theora{"-c:v", "libtheora", "-q:v", "8", "-g", "30", "-c:a", "libvorbis"};
    const QStringList vp8{"-c:v", "libvpx", "-g", "30", "-b:v", "300k", "-c:a", "libvorbis"};
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "50", "-c:a", "aac"};
    // Ogg keeps Theora's times in whole pictures: a cut rounded to them lost pictures.
    QTest::addRow("theora 10 fps, equal") << "ogv" << 10 << theora << SplitMode::equal << false << equal7;
    QTest::addRow("theora 10 fps, manual") << "ogv" << 10 << theora << SplitMode::manual << false << manual;
    QTest::addRow("vp8 15 fps, equal, smart cut") << "webm" << 15 << vp8 << SplitMode::equal << true << equal7;
    // A piece whose first picture lies after its start took the next piece's first pictures too,
    // and MP4 filled the gap at its start with a repeated picture.
    QTest::addRow("h264 mp4 25 fps, manual") << "mp4" << 25 << h264 << SplitMode::manual << false << manual;
    // Both streams start at 0: "-avoid_negative_ts make_zero" put every piece's picture at 0.100 s
    // (the encoder's reordering delay) and its sound at 0.076 s.
    QStringList h264_mp3 = h264;
    h264_mp3.replace(h264_mp3.indexOf("aac"), "libmp3lame");
    QTest::addRow("h264+mp3 mp4 20 fps, equal") << "mp4" << 20 << h264_mp3 << SplitMode::equal << false << equal7;
    // An MPEG transport stream starts its timeline at 1.4 s.
    QTest::addRow("h264 ts from 1.4 s, equal") << "ts" << 25 << h264 << SplitMode::equal << false << equal7;
}

void TestReencodedJoins::every_picture_once()
{
    QFETCH(QString, ext);
    QFETCH(int, fps);
    QFETCH(QStringList, codecs);
    QFETCH(SplitMode, mode);
    QFETCH(bool, smart_cut);
    QFETCH(SegmentPlan, plan);

    QTemporaryDir dir;
    const QString source = dir.filePath("src." + ext);
    const QString pictures = QString("color=gray:size=64x48:rate=%1,geq=lum='16+mod(N\\,110)*2':cb=128:cr=128").arg(fps);
    QStringList make{"-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", "sine=frequency=300", "-t", "12"};
    if (ext == "ts")
        make << "-output_ts_offset" << "1.4";
    const QString made = run_ffmpeg(make + codecs + QStringList{source});
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const QList<int> whole = picture_numbers(source);
    QCOMPARE(whole.size(), 12 * fps);

    SplitTask task;
    task.task_id = "w000";
    task.filepath = source;
    task.outdir = dir.filePath("out");
    task.segments = plan;
    task.quality = "中";
    task.split_mode = mode;
    task.smart_cut = smart_cut;
    ProgressStore store;
    run_split_task(task, "ffmpeg", store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == plan.size() && r.fail == 0, qPrintable(r.log.join('\n')));
    // Every piece was cut by its fast seek: none came out empty and was decoded from the start.
    QVERIFY2(!r.log.join('\n').contains("输入寻址没有切出内容"), qPrintable(r.log.join('\n')));

    // Sound and picture start as far apart as in the source: the picture at the source's first
    // picture inside the piece, the sound at once, within one frame of the piece's sound codec.
    // MP4 starts at zero exactly,
    // so there the picture's own start is checked too, within half a picture (its rounding).
    const auto start_of = [](const QString& path, const QString& stream) {
        return test_support::ffprobe_value(path, "stream=start_time", stream).toDouble();
    };
    const double audio_frame = (ext == "webm" ? 960.0 / 48000 : 1024.0 / 44100) + 0.001;
    const double source_gap = start_of(source, "v:0") - start_of(source, "a:0");
    QList<int> joined;
    const QStringList pieces = QDir(task.outdir).entryList(QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString path = task.outdir + "/" + pieces[i];
        joined += picture_numbers(path);
        // Ogg's start times are not read reliably; MPEG-TS has no edit list, so the encoders' own
        // delays show in its start times whatever the command says; a smart-cut piece is proven
        // by its own look at its start.
        if (ext == "ogv" || ext == "ts" || smart_cut)
            continue;
        const double first_picture = std::ceil(plan[i].start * fps - 1e-6) / fps - plan[i].start;
        const double picture = start_of(path, "v:0"), sound = start_of(path, "a:0");
        const QString where = pieces[i] + QString(": picture at %1, sound at %2, the source's first picture %3 after the start")
                                              .arg(picture).arg(sound).arg(first_picture);
        QVERIFY2(std::abs(picture - sound - first_picture - source_gap) <= audio_frame, qPrintable(where));
        if (ext == "mp4")
            QVERIFY2(std::abs(picture - first_picture) <= 0.5 / fps + 0.001, qPrintable(where));
    }
    QCOMPARE(joined, whole);
}

QTEST_GUILESS_MAIN(TestReencodedJoins)
#include "test_reencoded_joins.moc"
