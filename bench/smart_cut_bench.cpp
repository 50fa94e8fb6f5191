// Smart cut against a whole re-encode of the same plan.
//
//   smart_cut_bench [work-folder] [runs] [grain|clean]
//
// Makes (once, kept in the work folder) a 1080p H.264/AAC file of 3 minutes with a keyframe every
// 2 s, and cuts it accurately into 10 pieces (cuts at 18.5 s, 36.5 s, …, between keyframes), in
// turns with smart cut and without (every piece re-encoded whole). Prints the medians and the
// ratio smart/whole; the target is 0.2 at most, the aim 0.1.
// "grain" (the default) is a test picture with moving film grain, about 40 Mbit/s, which costs an
// encoder what camera footage does; "clean" is the bare test picture, which encodes several times
// faster than real footage, so that the fixed costs of every FFmpeg run weigh more.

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

bool make_source(const QString& path, bool grain)
{
    if (QFileInfo::exists(path))
        return true;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=180")
                 + (grain ? QStringLiteral(",noise=alls=10:allf=t") : QString()),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=180"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("50"),
             QStringLiteral("-keyint_min"), QStringLiteral("50"), QStringLiteral("-sc_threshold"),
             QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double cut(const QString& source, const QString& outdir, bool smart)
{
    QDir(outdir).removeRecursively();
    SplitTask t;
    t.task_id = QStringLiteral("w000");
    t.filepath = source;
    t.outdir = outdir;
    for (int i = 0; i < 10; ++i)
        t.segments.append(Segment{i * 18.0 + 0.5 * (i > 0), (i + 1) * 18.0 + 0.5 * (i < 9), SegmentLabel::body});
    for (int i = 1; i < 10; ++i)
        t.segments[i].start = t.segments[i - 1].end;
    t.segments.last().end = 180;
    t.quality = QStringLiteral("中");
    t.split_mode = SplitMode::equal;
    t.smart_cut = smart;
    ProgressStore store;
    QElapsedTimer timer;
    timer.start();
    run_split_task(t, QStringLiteral("ffmpeg"), store);
    const double s = timer.elapsed() / 1000.0;
    const ProgressRecord r = *store.record(QStringLiteral("w000"));
    std::printf("  %s: %.2f s, %d ok, %d failed\n", smart ? "smart" : "whole", s, r.success, r.fail);
    std::fflush(stdout);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/smart_cut_bench");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    QDir().mkpath(work);
    const bool grain = argc <= 3 || QString::fromLocal8Bit(argv[3]) != QLatin1String("clean");
    const QString source = QDir(work).filePath(grain ? QStringLiteral("grain_1080p_180s.mp4") : QStringLiteral("h264_1080p_180s.mp4"));
    if (!make_source(source, grain)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(source));
        return 1;
    }
    QList<double> smart, whole;
    for (int i = 0; i < runs; ++i) {
        smart.append(cut(source, QDir(work).filePath(QStringLiteral("smart")), true));
        whole.append(cut(source, QDir(work).filePath(QStringLiteral("whole")), false));
    }
    std::printf("smart cut %.2f s, whole re-encode %.2f s, ratio %.3f (target <= 0.2, aim 0.1)\n",
                median(smart), median(whole), median(smart) / median(whole));
    return 0;
}
