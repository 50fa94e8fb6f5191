/*
 * Finds the ffmpeg executable and checks that it runs. The places under the program's folder are
 * tried before the system's search path, so a bundled engine wins over an installed one.
 * ffmpeg_health then takes a path and returns a flag with a text to show: the version line when
 * the engine answers, the reason in Chinese when it does not.
 */
#include "engine/ffmpeg_location.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

#ifdef Q_OS_WIN
const QString kExe = QStringLiteral("ffmpeg.exe");
#else
const QString kExe = QStringLiteral("ffmpeg");
#endif

bool is_candidate(const QString& path)
{
    const QFileInfo fi(path);
#ifdef Q_OS_WIN
    return fi.exists();
#else
    // Beside the program "ffmpeg" may also be the folder that holds the engine.
    return fi.exists() && !fi.isDir();
#endif
}

QString search_path_lookup()
{
#ifdef Q_OS_WIN
    QProcess p;
    p.setProgram(QStringLiteral("where"));
    p.setArguments({QStringLiteral("ffmpeg")});
    // With the null device as input, the child cannot wait for input or take what is meant for the
    // program.
    p.setStandardInputFile(QProcess::nullDevice());
    // One bound for starting and finishing together.
    const QDeadlineTimer deadline(WHERE_LOOKUP_TIMEOUT_MS);
    p.start();
    if (!p.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return {};
    // Gets only what starting left over: if that took one second, finishing has one second less.
    if (!p.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        p.kill();
        // Waits without a limit so that the killed process is gone before p is destroyed.
        p.waitForFinished(-1);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (out.isEmpty())
        return {};
    // "where" prints one match per line, so the first line is taken; trimmed() also drops the "\r"
    // of a Windows line end.
    return out.section(QLatin1Char('\n'), 0, 0).trimmed();
#else
    // The platform's own lookup: the first hit on PATH wins; it returns at once.
    return QDir::toNativeSeparators(QStandardPaths::findExecutable(kExe));
#endif
}

}  // namespace

QString get_app_dir()
{
    return QCoreApplication::applicationDirPath();
}

QString get_ffmpeg_path()
{
    return get_ffmpeg_path_in(get_app_dir());
}

QString get_ffmpeg_path_in(const QString& app_dir)
{
    const QDir d(app_dir);
    const QStringList candidates{
        d.filePath(QStringLiteral("ffmpeg/bin/") + kExe),
        d.filePath(QStringLiteral("ffmpeg/") + kExe),
        d.filePath(kExe),
    };
    for (const QString& c : candidates) {
        if (is_candidate(c))
            return QDir::toNativeSeparators(c);
    }
    // May come back empty, which ffmpeg_health reports as "not found".
    return search_path_lookup();
}

EngineHealth ffmpeg_health(const QString& ffmpeg_path, int timeout_ms)
{
    // Comes before the exists() test, which would also fail for an empty path but give a message
    // with no path in it.
    if (ffmpeg_path.isEmpty())
        return {false, QStringLiteral("没有找到 ffmpeg.exe —— 请确认压缩包已**完整解压**（不要只拖出软件图标）")};
    if (!QFileInfo::exists(ffmpeg_path))
        return {false, QStringLiteral("ffmpeg 路径不存在：%1").arg(ffmpeg_path)};

    const RunResult r = run_whole(ffmpeg_path, {QStringLiteral("-version")}, Capture::stdout_only,
                                  timeout_ms);
    if (r.exited()) {
        // Exit code 0 alone is not enough: a run that prints nothing is reported as a failure too,
        // with code 0 in the text.
        if (r.exit_code == 0 && !r.out.isEmpty()) {
            const QString first = r.out.section(QLatin1Char('\n'), 0, 0);
            QString line = first;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            return {true, left_chars(line, 70)};
        }
        return {false, QStringLiteral("ffmpeg 无法正常运行（返回码 %1）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试")
                           .arg(r.exit_code)};
    }
    return {false, QStringLiteral("ffmpeg 无法启动：%1 —— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试")
                       .arg(left_chars(r.error, 60))};
}
