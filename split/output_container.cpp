#include "split/output_container.h"

#include "engine/ffmpeg_run.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Extensions FFmpeg writes in every build the program runs with.
const QSet<QString> KNOWN_WRITABLE{
    QStringLiteral("3gp"), QStringLiteral("avi"),  QStringLiteral("flv"),  QStringLiteral("m4v"),
    QStringLiteral("mkv"), QStringLiteral("mov"),  QStringLiteral("mp4"),  QStringLiteral("mpeg"),
    QStringLiteral("mpg"), QStringLiteral("ts"),   QStringLiteral("webm"), QStringLiteral("wmv"),
    QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("m4a"),  QStringLiteral("mp3"),
    QStringLiteral("ogg"), QStringLiteral("wav"),  QStringLiteral("wma"),  QStringLiteral("ogv"),
    QStringLiteral("opus"),
};

QMutex answers_lock;
QHash<QString, bool> answers;  // by engine path and extension

// FFmpeg chooses the output's container before it opens the file: an output in a folder that does
// not exist fails either for want of a container or for want of the folder, and writes nothing.
std::optional<bool> ask_ffmpeg(const QString& ext, const QString& ffmpeg_path, int timeout_ms)
{
    const QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString name = ext.isEmpty() ? QStringLiteral("piece") : QStringLiteral("piece.") + ext;
    const QString output = QDir(dir.filePath(QStringLiteral("missing"))).filePath(name);
    const RunResult r = run_whole(ffmpeg_path,
                                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("anullsrc"), QStringLiteral("-t"), QStringLiteral("0"),
                                   output},
                                  Capture::stderr_only, timeout_ms);
    if (!r.exited())
        return std::nullopt;
    return !r.err.contains(QLatin1String("Unable to find a suitable output format"));
}

}  // namespace

NameParts split_file_name(const QString& file_name)
{
    qsizetype first = 0;
    while (first < file_name.size() && file_name.at(first) == QLatin1Char('.'))
        ++first;
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot > first)
        return {file_name.left(dot), file_name.mid(dot + 1)};
    return {file_name, QString()};
}

bool ffmpeg_writes_extension(const QString& ext, const QString& ffmpeg_path, int timeout_ms)
{
    const QString e = ext.toLower();
    if (KNOWN_WRITABLE.contains(e))
        return true;
    const QString key = ffmpeg_path + QLatin1Char('\n') + e;
    {
        const QMutexLocker locker(&answers_lock);
        if (const auto it = answers.constFind(key); it != answers.constEnd())
            return *it;
    }
    // An engine that cannot answer is not taken for a "no": the cut itself will tell.
    const std::optional<bool> answer = ask_ffmpeg(e, ffmpeg_path, timeout_ms);
    if (!answer)
        return true;
    const QMutexLocker locker(&answers_lock);
    answers.insert(key, *answer);
    return *answer;
}

std::optional<QString> unwritable_container_reason(const QString& filepath, const QString& ffmpeg_path)
{
    const QString ext = split_file_name(QFileInfo(filepath).fileName()).ext;
    if (ffmpeg_writes_extension(ext, ffmpeg_path))
        return std::nullopt;
    const QString what = ext.isEmpty() ? QStringLiteral("没有扩展名的") : QStringLiteral("「.") + ext + QStringLiteral("」格式的");
    return QStringLiteral("FFmpeg 无法写出") + what
           + QStringLiteral("文件，切出的片段没法保持原格式（可先转成 MP4 等常见格式再切）");
}
