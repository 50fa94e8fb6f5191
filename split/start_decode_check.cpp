/*
 * Finds the files whose first pictures make FFmpeg's decoder complain. unclean_starts decodes them
 * in groups, one run per group, and repeats a group file by file only when it drew a complaint.
 * For 40 files that decode quietly this takes three runs, of 16, 16 and 8 files.
 */
#include "split/start_decode_check.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/text_format.h"

namespace {

// Files per run: keeps the command line far below what Windows allows.
constexpr int FILES_PER_RUN = 16;

QStringList decode_args(const QStringList& files)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                     QStringLiteral("error")};
    for (const QString& f : files)
        args << QStringLiteral("-i") << f;
    // Each input gets a null output of its own; i is the input's number because the inputs were
    // added in the same order.
    for (qsizetype i = 0; i < files.size(); ++i)
        args << QStringLiteral("-map") << QString::number(i) + QStringLiteral(":V:0?")
             << QStringLiteral("-frames:v") << QString::number(START_CHECK_PICTURES)
             << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

// The first thing the decoder complained of, or none when it decoded quietly.
std::optional<QString> complaint_of(const QStringList& files, const QString& ffmpeg_path)
{
    const RunResult r = run_whole(ffmpeg_path, decode_args(files), Capture::stderr_only,
                                  PROBE_TIMEOUT_MS);
    if (!r.exited())
        return std::nullopt;  // a look that could not be taken proves nothing either way
    // The error log level keeps ordinary chatter out of stderr, so the first line that is not
    // blank is taken as the complaint.
    for (const QString& line : r.err.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return std::nullopt;
}

}  // namespace

QHash<int, QString> unclean_starts(const QStringList& files, const QString& ffmpeg_path)
{
    QHash<int, QString> out;
    for (qsizetype from = 0; from < files.size(); from += FILES_PER_RUN) {
        const QStringList chunk = files.mid(from, FILES_PER_RUN);
        if (!complaint_of(chunk, ffmpeg_path))
            continue;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            // The key is the position in files, not in the group: the fourth file of the second
            // group is 16 + 3 = 19.
            if (const std::optional<QString> c = complaint_of({chunk.at(i)}, ffmpeg_path))
                out.insert(static_cast<int>(from + i), *c);
        }
    }
    return out;
}

QString unclean_start_line(const QString& complaint)
{
    return QStringLiteral("  开头的画面无法正确解码（") + left_chars(complaint, 80)
           + QStringLiteral("）");
}
