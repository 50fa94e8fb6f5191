#pragma once
// Helpers shared by the test executables: the fixture media folder and fake engines.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The fake engines written as sh scripts run on the build machine only: Windows has no sh, and
// Wine starts a script as a process of the build machine's whose exit code it does not pass on.
// The real ffmpeg is there on both: the Windows test run puts the packed ffmpeg.exe on the path.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_SH() QSKIP("needs a fake engine written as a sh script, which Windows cannot run")
#else
#define SKIP_WITHOUT_SH()
#endif

namespace test_support {

// Path of a file made by tests/support/make_media.sh.
QString media(const QString& name);

// Writes an executable shell script into dir and returns its path. The script plays a fake
// engine: the body is plain sh.
QString write_fake_engine(const QTemporaryDir& dir, const QString& name, const QString& body);

// A program built with the tests, from the path the build gave it. Cross-built tests run under
// Wine, which shows the build machine's root folder as drive Z:.
QString built_program(const QString& path);

// Copies the compiled fake engine (tests/support/fake_engine_program.cpp) to dir/name, with
// ".exe" added on Windows, writes its script beside it and returns its path.
QString compiled_fake_engine(const QTemporaryDir& dir, const QString& name, const QStringList& script);

// Whether the process with this id still runs (a zombie nobody has reaped counts as gone).
bool process_alive(qint64 pid);

// Runs the real ffprobe and returns one value of the first stream or format entry asked for,
// e.g. ffprobe_value(path, "format=duration").
QString ffprobe_value(const QString& path, const QString& entry, const QString& stream_selector = {});

// Duration in seconds of a media file as the real ffprobe reports it; -1 when unknown.
double ffprobe_duration(const QString& path);

// Runs the real ffmpeg quietly (-v error, -y): empty when it succeeded, else what went wrong.
QString run_ffmpeg(const QStringList& args);

// Per stream, the checksums of a file's packets in order, as "-c copy -f framemd5" lists them.
QMap<int, QStringList> packet_sums(const QString& path);

// What FFmpeg's decoders complain of while decoding the whole file, one line each.
QStringList decode_errors(const QString& path);

// How many pictures the file's first video stream decodes to.
int picture_count(const QString& path);

}  // namespace test_support
