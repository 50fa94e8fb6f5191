/*
 * Gives the tests their media paths, their fake engines and their independent view of result
 * files. Fake engines come in two kinds, a sh script written on the spot or a copy of a compiled
 * program steered by a text file beside it. The checks on media start ffmpeg or ffprobe by bare
 * name, so the search path decides which one runs, then block until it ends and parse its text
 * output. No state is kept between calls, and failures are mostly reported through the return
 * value, such as an empty string or -1.
 */
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace test_support {

QString media(const QString& name)
{
    return QDir(built_program(QStringLiteral(TEST_MEDIA_DIR))).filePath(name);
}

QString write_fake_engine(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.write("\n");
    f.close();
    // A new file is not executable, so without the Exe flags the engine could not be started. The
    // file is closed first because Linux refuses to execute a file still open for writing.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                     | QFile::ExeGroup);
    return path;
}

QString built_program(const QString& path)
{
#ifdef Q_OS_WIN
    // "/src/media" becomes "Z:/src/media", while a path that already has a drive letter passes
    // through unchanged.
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("Z:") + path;
#endif
    return path;
}

bool process_alive(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return false;
    // A process handle becomes signalled when the process ends, so a wait of zero milliseconds
    // times out only while it is still running.
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
#else
    // Gone, or a zombie nobody has reaped yet: either way it runs no more.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    const QString stat = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    // The stat line looks like "42 (name) S 1 ...", and the name may itself hold spaces or
    // brackets. Taking the text after the last ')' leaves " S 1 ...", whose first letter after
    // trimming is the state.
    return !stat.isEmpty() && stat.section(QLatin1Char(')'), -1).trimmed().front() != QLatin1Char('Z');
#endif
}

QString compiled_fake_engine(const QTemporaryDir& dir, const QString& name, const QStringList& script)
{
#ifdef Q_OS_WIN
    const QString path = dir.filePath(name + QStringLiteral(".exe"));
#else
    const QString path = dir.filePath(name);
#endif
    // QFile::copy does not overwrite, so using the same name twice in one folder returns an empty
    // path.
    if (!QFile::copy(built_program(QStringLiteral(FAKE_ENGINE_PROGRAM)), path))
        return {};
    // The program looks for its own full file name plus ".txt", so on Windows the script for
    // "ffmpeg" must be "ffmpeg.exe.txt".
    QFile f(path + QStringLiteral(".txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (const QString& line : script)
        f.write(line.toUtf8() + '\n');
    return path;
}

QString ffprobe_value(const QString& path, const QString& entry, const QString& stream_selector)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (!stream_selector.isEmpty())
        args << QStringLiteral("-select_streams") << stream_selector;
    // These options strip section headers and key names, leaving bare values one per line, of
    // which the first is returned.
    args << QStringLiteral("-show_entries") << entry << QStringLiteral("-of")
         << QStringLiteral("default=noprint_wrappers=1:nokey=1") << path;
    QProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
}

double ffprobe_duration(const QString& path)
{
    bool ok = false;
    const double d = ffprobe_value(path, QStringLiteral("format=duration")).toDouble(&ok);
    // Empty output or "N/A" does not parse as a number and gives -1, which keeps an unknown
    // duration apart from a real 0.
    return ok ? d : -1.0;
}

QString run_ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                  QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                          + args);
    // Also false when ffmpeg could not be started at all, so a missing program gives this message
    // too.
    if (!p.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish");
    return p.exitCode() == 0 ? QString()
                             : QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(p.readAllStandardError());
}

QMap<int, QStringList> packet_sums(const QString& path)
{
    QProcess p;
    // "-map 0" takes every stream; by default ffmpeg would pick at most one of each type. Copying
    // keeps the packets as stored, so the sums compare data without decoding.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0"),
                                       QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                       QStringLiteral("framemd5"), QStringLiteral("-")});
    QMap<int, QStringList> sums;
    if (!p.waitForFinished(60000))
        return sums;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Header lines begin with '#', so only packet lines pass.
        if (line.isEmpty() || !line.at(0).isDigit())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        // A line "1, 0, 0, 1024, 365, <sum>" adds its sixth field to the list of stream 1. Lines
        // are read in output order, which keeps each stream's packets in sequence.
        sums[f.at(0).trimmed().toInt()].append(f.at(5).trimmed());
    }
    return sums;
}

QStringList decode_errors(const QString& path)
{
    QProcess p;
    // The null output makes ffmpeg decode everything and write no file; "-v error" leaves only the
    // complaints on standard error.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                       QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int picture_count(const QString& path)
{
    QProcess p;
    // Without "-c copy" the video is decoded, so framecrc prints one line per decoded picture,
    // plus '#' headers that the loop leaves out.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                       QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-f"),
                                       QStringLiteral("framecrc"), QStringLiteral("-")});
    p.waitForFinished(60000);
    int count = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        count += !line.isEmpty() && !line.startsWith('#');
    return count;
}

}  // namespace test_support
