// Smart cut against a whole re-encode of the same plan.
//
//   smart_cut_bench [work-folder] [runs] [grain|grain72|clean|ntsc|all] [trace]
//
// Makes (once, kept in the work folder) its sources and cuts each accurately, in turns with smart
// cut and without (every piece re-encoded whole). Prints the medians and the ratio smart/whole per
// source; the target is 0.1 at most.
// - "grain": a 1080p H.264/AAC file of 3 minutes with a keyframe every 2 s, a test picture with
//   moving film grain (about 40 Mbit/s, which costs an encoder what camera footage does), cut into
//   10 pieces (cuts at 18.5 s, 36.5 s, …, between keyframes).
// - "grain72": the grain file's first 72 s alone, cut the same way into 4 pieces (18.5 s, 18 s,
//   18 s, 17.5 s): the same comparison in a fraction of the time the whole re-encode of "grain"
//   takes on a busy machine.
// - "clean": the same without grain, which encodes several times faster than real footage, so
//   that the fixed costs of every FFmpeg run weigh more.
// - "ntsc": a 1080p file of a minute at 30000/1001 fps with 2 s closed GOPs, three B-frames and
//   light grain, cut into pieces of 20 s (the last runs to the end). Its keyframes lie at 20.02 s
//   and 40.04 s: the first piece ends on the picture before one, the second two pictures before
//   one, so that only the second has a tail, and the third a head of one picture.
// "all" (the default) is grain and ntsc. With "trace", one more smart cut of each source runs
// through a wrapper that notes each FFmpeg run, and those runs are printed.

#include "bench/ffmpeg_trace.h"
#include "engine/probe.h"
#include "split/split_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

enum class Source { grain, grain72, clean, ntsc };

int seconds_of(Source which)
{
    switch (which) {
    case Source::grain72:
        return 72;
    case Source::ntsc:
        return 60;
    default:
        return 180;
    }
}

QString source_name(Source which)
{
    switch (which) {
    case Source::grain:
        return QStringLiteral("grain_1080p_180s.mp4");
    case Source::grain72:
        return QStringLiteral("grain_1080p_72s.mp4");
    case Source::clean:
        return QStringLiteral("h264_1080p_180s.mp4");
    case Source::ntsc:
        return QStringLiteral("ntsc_1080p_60s.mp4");
    }
    return QString();
}

bool make_source(const QString& path, Source which)
{
    if (QFileInfo::exists(path))
        return true;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    if (which == Source::ntsc) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=1920x1080:rate=30000/1001,noise=alls=2:allf=t")
             << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000") << QStringLiteral("-t")
             << QStringLiteral("60") << QStringLiteral("-c:v") << QStringLiteral("libx264")
             << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-bf")
             << QStringLiteral("3") << QStringLiteral("-g") << QStringLiteral("60")
             << QStringLiteral("-keyint_min") << QStringLiteral("60") << QStringLiteral("-sc_threshold")
             << QStringLiteral("0") << QStringLiteral("-crf") << QStringLiteral("23") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k") << path;
    } else {
        const QString seconds = QString::number(seconds_of(which));
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=") + seconds
                    + (which == Source::clean ? QString() : QStringLiteral(",noise=alls=10:allf=t"))
             << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=") + seconds << QStringLiteral("-c:v")
             << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
             << QStringLiteral("-g") << QStringLiteral("50") << QStringLiteral("-keyint_min")
             << QStringLiteral("50") << QStringLiteral("-sc_threshold") << QStringLiteral("0")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-shortest") << path;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

SegmentPlan plan_for(Source which)
{
    SegmentPlan plan;
    if (which == Source::ntsc) {
        for (int i = 0; i < 3; ++i)
            plan.append(Segment{i * 20.0, (i + 1) * 20.0, SegmentLabel::body});
        return plan;
    }
    // Pieces of 18 s, the cuts half a second past every 18 s, between keyframes.
    const int pieces = seconds_of(which) / 18;
    double start = 0;
    for (int i = 1; i < pieces; ++i) {
        plan.append(Segment{start, i * 18.0 + 0.5, SegmentLabel::body});
        start = plan.last().end;
    }
    plan.append(Segment{start, static_cast<double>(seconds_of(which)), SegmentLabel::body});
    return plan;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// `info`: the source's streams, as the batch hands them to every task from its planning probe,
// so that neither cut pays that probe again.
double cut(const QString& source, const std::optional<MediaInfo>& info, const SegmentPlan& plan,
           const QString& outdir, bool smart, const QString& ffmpeg = QStringLiteral("ffmpeg"))
{
    QDir(outdir).removeRecursively();
    SplitTask t;
    t.task_id = QStringLiteral("w000");
    t.filepath = source;
    t.source_info = info;
    t.outdir = outdir;
    t.segments = plan;
    t.quality = QStringLiteral("中");
    t.split_mode = SplitMode::equal;
    t.smart_cut = smart;
    ProgressStore store;
    QElapsedTimer timer;
    timer.start();
    run_split_task(t, ffmpeg, store);
    const double s = timer.elapsed() / 1000.0;
    const ProgressRecord r = *store.record(QStringLiteral("w000"));
    int fell_back = 0;
    for (const PieceOutcome& piece : r.pieces)
        fell_back += smart && piece.method != PieceMethod::smart_cut;
    std::printf("  %s: %.2f s, %d ok, %d failed, %d not smart-cut\n", smart ? "smart" : "whole", s, r.success,
                r.fail, fell_back);
    std::fflush(stdout);
    return s;
}

// What a smart-cut FFmpeg run does, by its arguments.
QString run_kind(const QString& args)
{
    if (args.contains(QLatin1String("-f concat")))
        return QStringLiteral("join");
    if (args.contains(QLatin1String("-f nut")))
        return QStringLiteral("proof's source pictures decoded");
    if (args.contains(QLatin1String("psnr")))
        return QStringLiteral("proof: pictures compared");
    if (args.contains(QLatin1String("-f segment")))
        return QStringLiteral("parts: edges re-encoded, middle copied");
    if (args.contains(QLatin1String("framecrc")))
        return QStringLiteral("packet listing");
    if (args.contains(QLatin1String("-version")))
        return QStringLiteral("engine check");
    return QStringLiteral("other: ") + args.left(100);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/smart_cut_bench");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    QDir().mkpath(work);
    const QString which = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("all");
    const bool traced = argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("trace");
    QList<Source> sources;
    if (which == QLatin1String("grain") || which == QLatin1String("all"))
        sources << Source::grain;
    if (which == QLatin1String("grain72"))
        sources << Source::grain72;
    if (which == QLatin1String("clean"))
        sources << Source::clean;
    if (which == QLatin1String("ntsc") || which == QLatin1String("all"))
        sources << Source::ntsc;
    for (const Source s : sources) {
        const QString source = QDir(work).filePath(source_name(s));
        if (!make_source(source, s)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(source));
            return 1;
        }
        std::printf("%s\n", qPrintable(source_name(s)));
        const std::optional<MediaInfo> info = probe_duration_robust(source, QStringLiteral("ffmpeg")).media;
        QList<double> smart, whole;
        for (int i = 0; i < runs; ++i) {
            smart.append(cut(source, info, plan_for(s), QDir(work).filePath(QStringLiteral("smart")), true));
            whole.append(cut(source, info, plan_for(s), QDir(work).filePath(QStringLiteral("whole")), false));
        }
        std::printf("smart cut %.2f s, whole re-encode %.2f s, ratio %.3f (target <= 0.1)\n", median(smart),
                    median(whole), median(smart) / median(whole));
        if (traced) {
            const FfmpegTrace trace = make_ffmpeg_trace(work);
            cut(source, info, plan_for(s), QDir(work).filePath(QStringLiteral("smart")), true, trace.wrapper);
            std::printf("    traced smart cut: each FFmpeg run, from its start after the first one's\n");
            print_ffmpeg_trace(trace, run_kind);
        }
        std::fflush(stdout);
    }
    return 0;
}
