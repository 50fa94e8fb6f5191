// The whole path of a stream-copy batch as the window runs it, against one plain FFmpeg
// segment-muxer run that cuts the same file at the same times.
//
//   copy_batch_bench [work-folder] [runs] [big]   (big: the big file only)
//
// Makes (once, kept in the work folder) (a) a 1080p H.264/AAC file of 150 s, cut into 10 pieces,
// (b) a 640x360 file of 20 minutes, cut into 20 pieces, and (c) a file of more than 2 GB, a short
// 1080p clip at 65 Mbit/s looped by stream copy, cut into 11 pieces. For each, in turns:
//   program: with the file list's probe made beforehand (the window makes it when the file is
//            added), the batch's planning of the file (the fresh probe, the keyframes near the
//            cuts, the snapping; the per-file cache is missed on purpose: each run looks at a
//            fresh hard link) and run_split_task;
//   plain:   ffmpeg -i S -map 0 -c copy -f segment -segment_times <the same times> …
// It prints the medians, the ratio program/plain and the program's own steps. It also times the
// keyframe listing against a plain pass over the same stream's packets ("-map 0:V:0 -c copy -f
// null -"), and runs the program once more through a wrapper that prints when each of its FFmpeg
// runs starts and how long it takes. Run as root, it times the big file once more with the page
// cache dropped before every run.

#include "bench/ffmpeg_trace.h"
#include "bench/listed_planning.h"
#include "engine/ffmpeg_run.h"
#include "engine/keyframes.h"
#include "engine/probe.h"
#include "split/split_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

bool run_and_wait(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool make_source(const QString& path, const QString& size, int seconds)
{
    if (QFileInfo::exists(path))
        return true;
    const QString secs = QString::number(seconds);
    return run_and_wait({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=") + size + QStringLiteral(":rate=25:duration=") + secs,
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:duration=") + secs, QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-c:a"),
                         QStringLiteral("aac"), QStringLiteral("-shortest"), path});
}

// A file of at least `bytes`: a 20 s clip of fine noise at 65 Mbit/s (a 1080p screen or camera
// recording's rate; the noise keeps the encoder from going below it), keyframes every 2 s,
// repeated by stream copy.
bool make_big_source(const QString& path, const QString& clip, qint64 bytes)
{
    if (QFileInfo::exists(path))
        return true;
    if (!QFileInfo::exists(clip)
        && !run_and_wait({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=20,noise=alls=12:allf=t"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:duration=20"), QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                          QStringLiteral("-b:v"), QStringLiteral("65M"), QStringLiteral("-maxrate"),
                          QStringLiteral("65M"), QStringLiteral("-bufsize"), QStringLiteral("65M"),
                          QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-c:a"),
                          QStringLiteral("aac"), QStringLiteral("-shortest"), clip}))
        return false;
    const qint64 clip_bytes = std::max<qint64>(1, QFileInfo(clip).size());
    const qint64 loops = (bytes + clip_bytes - 1) / clip_bytes - 1;
    const QString partial = path + QStringLiteral(".part.mp4");
    if (!run_and_wait({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-stream_loop"), QString::number(loops), QStringLiteral("-i"), clip,
                       QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                       QStringLiteral("copy"), partial}))
        return false;
    return QFile::rename(partial, path);
}

// Empties the page cache, so that the next run reads from the disk; false when not allowed.
bool drop_page_cache()
{
    QProcess::execute(QStringLiteral("sync"), {});
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    return f.open(QIODevice::WriteOnly) && f.write("3\n") == 2;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Case {
    QString name;
    QString source;
    int pieces = 0;
};

// The program's steps in one run, in seconds.
struct Steps {
    double planning = 0;  // the fresh probe and the keyframes beside it, and the snapping
    double cut = 0;       // the cut and the proof of its pieces
};

// The window's path for one file as 开始分割 takes it, with the file list's probe made before (the
// window makes it when the file is added): the batch's planning of the file (the fresh probe, the
// keyframes near the cuts, the snapping) and run_split_task. Returns the plan's inner cut times
// (for the plain run) through `cuts`.
double time_program(const Case& c, const QString& work, int run, QStringList& cuts, Steps* steps = nullptr,
                    bool cold = false, const QString& engine = QStringLiteral("ffmpeg"))
{
    // A fresh name each run, so that the keyframe cache of this process is missed.
    const QString link = work + QStringLiteral("/link%1_").arg(run) + QFileInfo(c.source).fileName();
    std::error_code ec;
    std::filesystem::remove(link.toStdString(), ec);
    std::filesystem::create_hard_link(c.source.toStdString(), link.toStdString(), ec);
    const QString out = work + QStringLiteral("/program");
    QDir(out).removeRecursively();

    BatchPlanning w = listed_planning(link, engine);
    BatchSettings b;
    b.mode = SplitMode::equal;
    b.parts = c.pieces;
    b.fast = true;
    b.out_dir = out;
    OutputNameGuard names({link});
    if (cold)
        drop_page_cache();

    QElapsedTimer t;
    t.start();
    const std::optional<SplitTask> task = plan_file(w, 0, b, names);
    const double planned = t.elapsed() / 1000.0;
    ProgressStore store;
    if (task)
        run_split_task(*task, engine, store);
    const double secs = t.elapsed() / 1000.0;
    if (steps)
        *steps = Steps{planned, secs - planned};

    const std::optional<ProgressRecord> r = task ? store.record(task->task_id) : std::nullopt;
    if (!r || r->success != task->segments.size())
        std::fprintf(stderr, "%s: %d of %lld pieces\n", qPrintable(c.name), r ? r->success : 0,
                     static_cast<long long>(task ? task->segments.size() : 0));
    cuts.clear();
    for (qsizetype i = 1; task && i < task->segments.size(); ++i)
        cuts << QString::number(task->segments.at(i).start, 'f', 6);
    std::filesystem::remove(link.toStdString(), ec);
    return secs;
}

double time_plain(const Case& c, const QString& work, const QStringList& cuts)
{
    const QString out = work + QStringLiteral("/plain");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    run_and_wait({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), c.source,
                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                  QStringLiteral("-f"), QStringLiteral("segment"), QStringLiteral("-segment_times"),
                  cuts.join(QLatin1Char(',')), QStringLiteral("-reset_timestamps"), QStringLiteral("1"),
                  out + QStringLiteral("/%03d.mp4")});
    return t.elapsed() / 1000.0;
}

double time_args(const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    run_whole(QStringLiteral("ffmpeg"), args, Capture::stdout_only, 900000);
    return t.elapsed() / 1000.0;
}

void print_steps(const QList<Steps>& steps)
{
    QList<double> planning, cut;
    for (const Steps& s : steps) {
        planning << s.planning;
        cut << s.cut;
    }
    std::printf("    program steps: planning (fresh probe, keyframes near the cuts) %.3f s, cut with proof %.3f s\n",
                median(planning), median(cut));
}

// What an FFmpeg run of the program's path does, by its arguments.
QString run_kind(const QString& args)
{
    if (args.contains(QLatin1String("-f segment")))
        return QStringLiteral("cut (segment muxer)");
    if (args.contains(QLatin1String("wrapped_avframe")))
        return QStringLiteral("look: opening pictures decoded and their packets listed");
    if (args.contains(QLatin1String("-copyts")))
        return QStringLiteral("keyframe listing in windows");
    if (args.contains(QLatin1String("framecrc")))
        return QStringLiteral("whole keyframe listing");
    if (args.contains(QLatin1String("-frames:v")))
        return QStringLiteral("look: opening pictures decoded");
    const qsizetype files = args.count(QLatin1String("-i "));
    return QStringLiteral("header read (%1 file%2)").arg(files).arg(files > 1 ? QStringLiteral("s") : QString());
}

// One more run of the program through a wrapper that notes when each FFmpeg run starts and ends.
void trace_program(const Case& c, const QString& work)
{
    const FfmpegTrace trace = make_ffmpeg_trace(work);
    QStringList unused;
    const double whole = time_program(c, work, 5000, unused, nullptr, false, trace.wrapper);
    std::printf("    traced run (%.3f s in all): each FFmpeg run, from its start after the first one's\n", whole);
    print_ffmpeg_trace(trace, run_kind);
}

// Program and plain run in turns, `runs` times each; `cold` drops the page cache before each.
void time_case(const Case& c, const QString& work, int runs, bool cold)
{
    QList<double> program, plain, listing, packets;
    QList<Steps> steps;
    QStringList cuts;
    time_program(c, work, cold ? 1999 : 999, cuts);  // warms the disk cache and gives the cut times
    for (int i = 0; i < runs; ++i) {
        QStringList unused;
        Steps st;
        const int run_id = cold ? 1000 + i : i;  // a name of its own: the keyframe cache is missed
        double p = 0, q = 0;
        if (i % 2 == 0) {
            p = time_program(c, work, run_id, unused, &st, cold);
            if (cold)
                drop_page_cache();
            q = time_plain(c, work, cuts);
        } else {
            if (cold)
                drop_page_cache();
            q = time_plain(c, work, cuts);
            p = time_program(c, work, run_id, unused, &st, cold);
        }
        program << p;
        plain << q;
        steps << st;
        std::printf("    run %d: program %.3f s, plain %.3f s\n", i + 1, p, q);
        if (cold)
            continue;
        listing << time_args(keyframe_listing_args(c.source));
        packets << time_args({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                              c.source, QStringLiteral("-map"), QStringLiteral("0:V:0"),
                              QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                              QStringLiteral("null"), QStringLiteral("-")});
    }
    std::printf("%s%s: program %.3f s, plain segment run %.3f s, ratio %.2f (medians of %d)\n",
                qPrintable(c.name), cold ? " [cold cache]" : "", median(program), median(plain),
                median(program) / median(plain), runs);
    print_steps(steps);
    if (!cold)
        trace_program(c, work);
    if (!cold)
        std::printf("    keyframe listing %.3f s, plain packet pass %.3f s, ratio %.2f\n",
                    median(listing), median(packets), median(listing) / median(packets));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString work = a.size() > 1 ? a.at(1) : QDir::tempPath() + QStringLiteral("/copy_batch_bench");
    const int runs = a.size() > 2 ? a.at(2).toInt() : 5;
    QDir().mkpath(work);
    const QList<Case> cases{{QStringLiteral("(a) 1080p, 150 s, 10 pieces"), work + QStringLiteral("/a.mp4"), 10},
                            {QStringLiteral("(b) 360p, 20 min, 20 pieces"), work + QStringLiteral("/b.mp4"), 20},
                            {QStringLiteral("(c) 1080p, over 2 GB, 11 pieces"), work + QStringLiteral("/big65.mp4"), 11}};
    if (!make_source(cases[0].source, QStringLiteral("1920x1080"), 150)
        || !make_source(cases[1].source, QStringLiteral("640x360"), 1200)
        || !make_big_source(cases[2].source, work + QStringLiteral("/clip65.mp4"), 2200LL * 1000 * 1000)) {
        std::fprintf(stderr, "could not make the sources\n");
        return 1;
    }
    const bool big_only = a.size() > 3 && a.at(3) == QStringLiteral("big");
    for (const Case& c : cases) {
        if (!big_only || &c == &cases[2])
            time_case(c, work, runs, false);
    }
    if (drop_page_cache())
        time_case(cases[2], work, runs, true);
    else
        std::printf("the page cache cannot be dropped here (not root): no cold-cache figures\n");
    return 0;
}
