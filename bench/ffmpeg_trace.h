#pragma once
// For the benchmarks: an engine that is a small shell wrapper around the real ffmpeg, noting when
// each run starts and ends, and a printout of those runs. Linux only, like the benchmarks' use.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

struct FfmpegTrace {
    QString wrapper;  // the engine path to hand to the program
    QString trace;    // where the wrapper writes its lines
};

// Writes the wrapper into `work`; the trace starts empty.
inline FfmpegTrace make_ffmpeg_trace(const QString& work)
{
    const FfmpegTrace t{work + QStringLiteral("/traced-ffmpeg"), work + QStringLiteral("/trace.txt")};
    QFile::remove(t.trace);
    QFile w(t.wrapper);
    if (!w.open(QIODevice::WriteOnly))
        return t;
    w.write(QStringLiteral("#!/bin/sh\ns=$(date +%s.%N)\nffmpeg \"$@\"\nrc=$?\n"
                           "echo \"$s $(date +%s.%N) $*\" >> '%1'\nexit $rc\n").arg(t.trace).toUtf8());
    w.close();
    w.setPermissions(w.permissions() | QFileDevice::ExeOwner);
    return t;
}

// Prints each run the wrapper saw: its start after the earliest run's start, with its length and
// what `kind` makes of its arguments; in the order the runs ended.
inline void print_ffmpeg_trace(const FfmpegTrace& t, const std::function<QString(const QString&)>& kind)
{
    QFile f(t.trace);
    if (!f.open(QIODevice::ReadOnly))
        return;
    double first = -1;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const double start = line.section(QLatin1Char(' '), 0, 0).toDouble();
        if (first < 0 || start < first)
            first = start;
    }
    f.seek(0);
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const double start = line.section(QLatin1Char(' '), 0, 0).toDouble();
        const double end = line.section(QLatin1Char(' '), 1, 1).toDouble();
        std::printf("      +%.3f s  %.3f s  %s\n", start - first, end - start,
                    qPrintable(kind(line.section(QLatin1Char(' '), 2))));
    }
}
