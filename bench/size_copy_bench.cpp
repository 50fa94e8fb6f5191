// Size mode in fast mode, the whole path as the batch runs it, against one plain FFmpeg
// segment-muxer run that cuts the same file at the same times.
//
//   size_copy_bench [source] [MB per piece] [runs]
//
// Default source: /work/bench_work/h264_1080p_180s.mp4 (a 1080p H.264/AAC file of 3 minutes), 50 MB
// pieces, 5 runs. In turns:
//   program: with the file list's probe made beforehand (the window makes it when the file is
//            added), the batch's planning of the file (the fresh probe with the packets' sizes
//            read beside it, the size plan) and run_split_task (the one segment-muxer run, the
//            proofs, the size check on disk);
//   plain:   ffmpeg -i S -map 0 -c copy -f segment -segment_times <the same times> …
// Prints the medians, the ratio program/plain and the pieces' sizes, then runs the program once more
// through a wrapper that prints when each of its FFmpeg runs starts and how long it takes. For an
// MP4-family source it also times the two ways of sizing the stretches: the sample tables (what the
// program uses) and the listing of every packet (what it falls back to).

#include "bench/ffmpeg_trace.h"
#include "bench/listed_planning.h"
#include "engine/probe.h"
#include "split/size/size_copy_plan.h"
#include "split/size/size_units_from_index.h"
#include "split/split_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The batch's planning of the file (the fresh probe with the sizing beside it, from the file
// list's probe made before, as the window makes it when the file is added) and run_split_task.
double time_program(const QString& source, int mb, const QString& out, QStringList& cuts,
                    const QString& engine = QStringLiteral("ffmpeg"))
{
    QDir(out).removeRecursively();
    BatchPlanning w = listed_planning(source, engine);
    BatchSettings b;
    b.mode = SplitMode::size;
    b.segment_mb = mb;
    b.fast = true;
    b.out_dir = out;
    OutputNameGuard names({source});

    QElapsedTimer t;
    t.start();
    const std::optional<SplitTask> task = plan_file(w, 0, b, names);
    if (!task || task->size_units.isEmpty()) {
        std::fprintf(stderr, "no size plan\n");
        return 0;
    }
    ProgressStore store;
    run_split_task(*task, engine, store);
    const double secs = t.elapsed() / 1000.0;
    const ProgressRecord r = *store.record(task->task_id);
    if (r.fail > 0)
        std::fprintf(stderr, "%s\n", qPrintable(r.log.join(QLatin1Char('\n'))));
    cuts.clear();
    for (qsizetype i = 1; i < task->segments.size(); ++i)
        cuts << QString::number(task->segments.at(i).start - 0.0001, 'f', 6);
    return secs;
}

double time_plain(const QString& source, const QString& out, const QStringList& cuts)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
             QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-f"), QStringLiteral("segment"), QStringLiteral("-segment_times"),
             cuts.join(QLatin1Char(',')), QStringLiteral("-reset_timestamps"), QStringLiteral("1"),
             out + QStringLiteral("/%03d.mp4")});
    p.waitForFinished(-1);
    return t.elapsed() / 1000.0;
}

// What an FFmpeg run of the program's path does, by its arguments.
QString run_kind(const QString& args)
{
    if (args.contains(QLatin1String("-f segment")))
        return QStringLiteral("cut (segment muxer)");
    if (args.contains(QLatin1String("framecrc")))
        return QStringLiteral("packet listing");
    if (args.contains(QLatin1String("-frames:v")))
        return QStringLiteral("look: opening pictures decoded");
    const qsizetype files = args.count(QLatin1String("-i "));
    return QStringLiteral("header read (%1 file%2)").arg(files).arg(files > 1 ? QStringLiteral("s") : QString());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString source = a.size() > 1 ? a.at(1) : QStringLiteral("/work/bench_work/h264_1080p_180s.mp4");
    const int mb = a.size() > 2 ? a.at(2).toInt() : 50;
    const int runs = a.size() > 3 ? a.at(3).toInt() : 5;
    const QString work = QDir::tempPath() + QStringLiteral("/size_copy_bench");
    const QString out_program = work + QStringLiteral("/program");
    const QString out_plain = work + QStringLiteral("/plain");

    QStringList cuts;
    time_program(source, mb, out_program, cuts);  // warms the disk cache and gives the cut times
    QList<double> program, plain;
    for (int i = 0; i < runs; ++i) {
        QStringList unused;
        if (i % 2 == 0) {
            program << time_program(source, mb, out_program, unused);
            plain << time_plain(source, out_plain, cuts);
        } else {
            plain << time_plain(source, out_plain, cuts);
            program << time_program(source, mb, out_program, unused);
        }
    }
    std::printf("%s at %d MB: %lld pieces; program %.3f s, plain segment run %.3f s, ratio %.2f "
                "(medians of %d)\n",
                qPrintable(QFileInfo(source).fileName()), mb, static_cast<long long>(cuts.size() + 1),
                median(program), median(plain), median(program) / median(plain), runs);
    for (const QFileInfo& f : QDir(out_program).entryInfoList(QDir::Files, QDir::Name))
        std::printf("  %s %lld bytes (%.1f%% of the cap)\n", qPrintable(f.fileName()),
                    static_cast<long long>(f.size()), 100.0 * f.size() / (mb * 1048576.0));
    if (has_mp4_sample_tables(QFileInfo(source).suffix())) {
        const MediaInfo info = probe_media_info(source, QStringLiteral("ffmpeg")).value_or(MediaInfo{});
        const std::optional<SizeListingStreams> streams = size_listing_streams(info, QFileInfo(source).suffix(), false);
        QList<double> tables, listing;
        for (int i = 0; streams && i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const bool tabled = size_units_from_mp4_index(source, QStringLiteral("ffmpeg"), *streams, 0, nullptr).has_value();
            tables << t.elapsed() / 1000.0;
            t.restart();
            size_units_from_listing(source, QStringLiteral("ffmpeg"), *streams, nullptr);
            listing << t.elapsed() / 1000.0;
            if (!tabled)
                std::printf("  the sample tables could not be used\n");
        }
        std::printf("  sizing the stretches: sample tables %.3f s, every packet listed %.3f s (medians of %d)\n",
                    median(tables), median(listing), runs);
    }
    QDir().mkpath(work);
    const FfmpegTrace trace = make_ffmpeg_trace(work);
    QStringList unused;
    const double whole = time_program(source, mb, out_program, unused, trace.wrapper);
    std::printf("  traced run (%.3f s in all): each FFmpeg run, from its start after the first one's\n", whole);
    print_ffmpeg_trace(trace, run_kind);
    QDir(work).removeRecursively();
    return 0;
}
