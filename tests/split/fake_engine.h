#pragma once
// Fake engines for the split tests: sh scripts that record their arguments, count their runs
// and wait for the test's go-ahead, for what the real ffmpeg cannot be made to do on cue.

#include "tests/support/test_support.h"

#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace split_fakes {

inline QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A fake engine in `dir`. A probe ("-hide_banner -i FILE [-i FILE …]") is answered as FFmpeg
// would for 1 s videos of 320x240, each file appended to dir/probes, and not counted; so is a
// look at pieces' first pictures, which finds them clean, and one that also reads their headers
// ("… -loglevel level+info …"), answered with each line marked "[info]". Every other run appends
// "--- <n>" and its arguments, one per line, to dir/args and leaves to `body`: $d (the folder),
// $n (the 1-based run number), $out (the last argument) and `wait_for NAME`, which waits up to
// 10 s for the file $d/NAME.
inline QString fake_engine(const QTemporaryDir& dir, const QString& body)
{
    const QString prelude = QStringLiteral(
        "d='%1'\n"
        "describe() {\n"
        "  k=0; prev=\n"
        "  for a; do\n"
        "    if [ \"$prev\" = -i ]; then\n"
        "      printf '%s\\n' \"$a\" >> \"$d/probes\"\n"
        "      printf \"${mark}Input #%s, mov,mp4,m4a,3gp,3g2,mj2, from x:\\n${mark}  Duration: 00:00:01.00, start: 0.000000, bitrate: 90 kb/s\\n"
        "${mark}  Stream #%s:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 320x240, 25 fps\\n\" $k $k >&2\n"
        "      k=$((k+1))\n"
        "    fi\n"
        "    prev=$a\n"
        "  done\n"
        "}\n"
        "if [ \"$1\" = -hide_banner ] && [ \"$2\" = -i ]; then\n"
        "  mark=; describe \"$@\"\n"
        "  echo 'At least one output file must be specified' >&2\n"
        "  exit 1\n"
        "fi\n"
        "case \"$*\" in -hide_banner*level+info*) mark='[info] '; describe \"$@\"; exit 0;; esac\n"
        // A look at the first pictures of written pieces: they decode cleanly. Not counted.
        "for a; do last=$a; done\n"
        "[ \"$1 $2 $3 $4 $5\" = '-hide_banner -nostdin -v error -i' ] && [ \"$last\" = - ] && exit 0\n"
        "n=$(( $(cat \"$d/count\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$d/count\"\n"
        "for a; do out=$a; done\n"
        // A stream-copy run through the segment muxer: the body writes the first piece to $out;
        // when it exits with 0, the other pieces are copies of it and the list names them all,
        // each starting a hair after its split time as a keyframe would.
        "seg_list=; seg_times=; prev=\n"
        "for a; do case \"$prev\" in -segment_list) seg_list=$a;; -segment_times) seg_times=$a;; esac; prev=$a; done\n"
        "if [ -n \"$seg_list\" ]; then\n"
        "  pattern=$out; out=$(dirname \"$pattern\")/$(printf \"$(basename \"$pattern\")\" 0)\n"
        "  finish_segments() {\n"
        "    [ \"$1\" = 0 ] && [ -e \"$out\" ] || return\n"
        "    i=0; for t in $(echo \"$seg_times\" | tr , ' '); do i=$((i+1)); cp \"$out\" \"$(dirname \"$pattern\")/$(printf \"$(basename \"$pattern\")\" $i)\"; done\n"
        "    i=0; start=0.000000\n"
        "    for t in $(echo \"$seg_times\" | tr ',' ' ') 999999; do\n"
        "      f=$(dirname \"$pattern\")/$(printf \"$(basename \"$pattern\")\" $i)\n"
        "      end=$(LC_ALL=C awk -v t=\"$t\" 'BEGIN { printf \"%.6f\", t + 0.0001 }'); echo \"$(basename \"$f\"),$start,$end\" >> \"$seg_list\"\n"
        "      start=$end; i=$((i+1))\n"
        "    done\n"
        "  }\n"
        "  trap 'finish_segments $?' EXIT\n"
        "fi\n"
        "{ echo \"--- $n\"; for a; do printf '%s\\n' \"$a\"; done; } >> \"$d/args\"\n"
        "wait_for() { i=0; while [ ! -e \"$d/$1\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; }\n")
                                .arg(dir.path());
    return test_support::write_fake_engine(dir, "ffmpeg", prelude + body);
}

// The real ffmpeg behind a script that counts its runs: each run appends its arguments, joined by
// spaces, as one line to dir/calls, and the files whose headers it reads to dir/probes: those of a
// probe ("-hide_banner -i FILE [-i FILE …]") or of a look that also decodes ("… level+info …").
inline QString recording_ffmpeg(const QTemporaryDir& dir)
{
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    return test_support::write_fake_engine(dir, "ffmpeg-recorded",
                                           QStringLiteral("d='%1'\n"
                                                          "printf '%s\\n' \"$*\" >> \"$d/calls\"\n"
                                                          "case \"$*\" in '-hide_banner -i '*|*level+info*)\n"
                                                          "  prev=; for a; do [ \"$prev\" = -i ] && printf '%s\\n' \"$a\" >> \"$d/probes\"; prev=$a; done;;\n"
                                                          "esac\n"
                                                          "exec '%2' \"$@\"")
                                               .arg(dir.path(), real));
}

// The lines of a file in dir, e.g. "calls" or "probes".
inline QStringList recorded_lines(const QTemporaryDir& dir, const QString& name)
{
    return QString::fromUtf8(read_all(dir.filePath(name))).split('\n', Qt::SkipEmptyParts);
}

// The arguments of each run of a fake engine, in order.
inline QList<QStringList> recorded_runs(const QTemporaryDir& dir)
{
    QList<QStringList> runs;
    for (const QString& line : QString::fromUtf8(read_all(dir.filePath("args"))).split('\n')) {
        if (line.startsWith("--- "))
            runs.append(QStringList());
        else if (!runs.isEmpty() && !line.isEmpty())
            runs.last().append(line);
    }
    return runs;
}

inline int run_count(const QTemporaryDir& dir)
{
    return read_all(dir.filePath("count")).trimmed().toInt();
}

}  // namespace split_fakes
