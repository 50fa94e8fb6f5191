// How much the split runner adds to the FFmpeg runs it makes, and whether its memory stays flat
// however much FFmpeg prints.
//
//   split_bench [work-folder] [runs]
//
// Makes a 1080p H.264/AAC file of 150 s in the work folder (kept there for the next time), then
// times (a) run_split_task cutting it into 10 stream-copied pieces, the task planned as the window
// plans it (its duration probe at the start of the batch also lists the source's streams, so the
// task carries them), and (b) the runner's copy-run command, one FFmpeg run of the segment muxer
// for the ten pieces, started by a shell script; a and b take turns going first. It prints the
// medians and the ratio a/b, and for comparison (c) the runner given a task without the streams,
// as a direct caller would, which looks at the source once more. First a fake engine prints two million progress lines through the runner and
// the peak resident memory before and after is printed.

#include "engine/probe.h"
#include "split/copy/copy_run.h"
#include "split/work_folder.h"
#include "split/split_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const double SOURCE_SECONDS = 150;
const int PIECES = 10;

QString shell_quoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool run_and_wait(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Peak resident memory of this process so far, in kB (VmHWM).
long peak_rss_kb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// CPU time (user + system) this process has used so far, in ms: the runner's own work, without
// the FFmpeg processes it starts.
double own_cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

SplitTask bench_task(const QString& source, const QString& outdir)
{
    SplitTask t;
    t.task_id = QStringLiteral("w000");
    t.filepath = source;
    t.outdir = outdir;
    t.fast_mode = true;
    t.quality = QStringLiteral("中");
    t.split_mode = SplitMode::equal;
    const double piece = SOURCE_SECONDS / PIECES;
    for (int i = 0; i < PIECES; ++i)
        t.segments.append(Segment{i * piece, (i + 1) * piece, SegmentLabel::body});
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temp;
    const QString work = args.size() > 1 ? args[1] : temp.path();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    QDir().mkpath(work);
    const QString ffmpeg = QStringLiteral("ffmpeg");

    // A fake engine that floods its error output with progress lines, as a long FFmpeg run does.
    const QString flood = QDir(work).filePath(QStringLiteral("flood.sh"));
    {
        QFile f(flood);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("#!/bin/sh\n"
                // The runner's look at the source and at each finished piece.
                "if [ \"$1\" = -hide_banner ]; then\n"
                "  printf '  Duration: 00:02:05.00, start: 0.000000, bitrate: 1 kb/s\\n"
                "  Stream #0:0: Video: h264, yuv420p, 320x240, 25 fps\\n' >&2; exit 1\n"
                "fi\n"
                "for a; do out=$a; done\n"
                "yes 'frame= 1234 fps= 25 q=28.0 size=   10240kB time=00:01:02.50 bitrate=1342.2kbits/s speed=1.0x' "
                "| head -n 2000000 | tr '\\n' '\\r' >&2\n"
                "head -c 100 /dev/zero > \"$out\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        const long before = peak_rss_kb();
        QElapsedTimer t;
        t.start();
        ProgressStore store;
        SplitTask task = bench_task(QStringLiteral("/dev/null"), QDir(work).filePath(QStringLiteral("flood")));
        task.segments = {Segment{0, 125, SegmentLabel::body}};
        run_split_task(task, flood, store);
        const ProgressRecord r = *store.record(task.task_id);
        std::printf("flood: 2000000 progress lines (%.0f MB) read in %.1f s, %d piece done, %lld log lines; "
                    "peak RSS %ld kB before, %ld kB after\n",
                    2000000.0 * 93 / 1e6, t.elapsed() / 1000.0, r.success,
                    static_cast<long long>(r.log.size()), before, peak_rss_kb());
    }

    const QString source = QDir(work).filePath(QStringLiteral("source_1080p.mp4"));
    if (!QFileInfo::exists(source)) {
        std::printf("making %s (1080p, %.0f s, ultrafast)...\n", qPrintable(source), SOURCE_SECONDS);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        const QString secs = QString::number(SOURCE_SECONDS);
        if (!run_and_wait(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=") + secs,
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + secs,
                                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                   QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("50"),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                                   QStringLiteral("aac"), QStringLiteral("-shortest"), source})) {
            std::fprintf(stderr, "could not make the source file\n");
            return 1;
        }
        std::printf("made in %.1f s\n", t.elapsed() / 1000.0);
    }
    std::printf("source: %s, %.1f MB\n", qPrintable(source), QFileInfo(source).size() / 1048576.0);

    // The shell script runs the copy run's command for the ten pieces into a folder of its own:
    // the same FFmpeg work, without the runner's logging, proofs and renaming.
    const QString out_a = QDir(work).filePath(QStringLiteral("out_runner"));
    const QString out_b = QDir(work).filePath(QStringLiteral("out_script"));
    QDir().mkpath(out_b);
    const QString script = QDir(work).filePath(QStringLiteral("ten_cuts.sh"));
    {
        const SplitTask task = bench_task(source, out_b);
        const CutSettings s = cut_settings(task, ffmpeg);
        CopyRunPlan plan;
        for (int i = 0; i < task.segments.size(); ++i) {
            plan.positions.append(i + 1);
            plan.pieces.append(task.segments[i]);
        }
        plan.to_end = true;
        plan.on_keyframes = true;
        const QDir into(out_b);
        QStringList quoted;
        for (const QString& a :
             build_copy_run_command(s, plan, into.filePath(QStringLiteral("piece%03d.") + s.ext),
                                    into.filePath(QStringLiteral("pieces.csv")),
                                    into.filePath(QStringLiteral("piece000.") + s.ext)))
            quoted << shell_quoted(a);
        const QByteArray text = "#!/bin/sh\nset -e\n" + quoted.join(QLatin1Char(' ')).toUtf8()
                                + " </dev/null >/dev/null 2>&1\n";
        QFile f(script);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }

    // The window's probe at the start of the batch, which it makes for the duration anyway.
    SplitTask planned = bench_task(source, out_a);
    planned.source_info = probe_duration_robust(source, ffmpeg).media;
    if (!planned.source_info) {
        std::fprintf(stderr, "the probe listed no stream\n");
        return 1;
    }
    const SplitTask unplanned = bench_task(source, out_a);

    QList<double> own_ms;  // the runner's own CPU time per task
    const auto time_runner = [&](const SplitTask& task) -> double {
        QElapsedTimer t;
        ProgressStore store;
        const double cpu = own_cpu_ms();
        t.start();
        run_split_task(task, ffmpeg, store);
        const double ms = t.nsecsElapsed() / 1e6;
        own_ms << own_cpu_ms() - cpu;
        const ProgressRecord rec = *store.record(QStringLiteral("w000"));
        if (rec.success != PIECES) {
            std::fprintf(stderr, "runner: %d of %d pieces\n%s\n", rec.success, PIECES,
                         qPrintable(rec.log.join(QLatin1Char('\n'))));
            std::exit(1);
        }
        return ms;
    };
    const auto time_script = [&]() -> double {
        QElapsedTimer t;
        t.start();
        if (!run_and_wait(QStringLiteral("sh"), {script})) {
            std::fprintf(stderr, "the script failed\n");
            std::exit(1);
        }
        return t.nsecsElapsed() / 1e6;
    };

    QList<double> a_ms, b_ms, c_ms, ratios;
    for (int r = 0; r < runs; ++r) {
        if (r % 2 == 0) {
            a_ms << time_runner(planned);
            b_ms << time_script();
        } else {
            b_ms << time_script();
            a_ms << time_runner(planned);
        }
        c_ms << time_runner(unplanned);
        ratios << a_ms.last() / b_ms.last();
        std::printf("run %d: (a) runner %.0f ms, (b) script %.0f ms, a/b %.3f, (c) runner without the "
                    "stream list %.0f ms\n",
                    r + 1, a_ms.last(), b_ms.last(), ratios.last(), c_ms.last());
        std::fflush(stdout);
    }
    const double a = median(a_ms), b = median(b_ms), c = median(c_ms);
    std::printf("median of %d runs: (a) runner %.0f ms, (b) script %.0f ms, ratio a/b %.3f "
                "(median of the runs' own ratios %.3f); (c) without the stream list %.0f ms, c/b %.3f\n",
                runs, a, b, a / b, median(ratios), c, c / b);
    std::printf("the runner's own CPU time per task of %d pieces: median %.1f ms\n", PIECES, median(own_ms));
    std::printf("peak RSS of the whole benchmark: %ld kB\n", peak_rss_kb());
    return 0;
}
