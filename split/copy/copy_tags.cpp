/*
 * Gives a finished sound piece its own metadata through a second FFmpeg stream copy into a scratch
 * file, which then takes the piece's place. The piece stays untouched until that run has exited
 * with code 0 and left a file that is not empty.
 */
#include "split/copy/copy_tags.h"

#include "engine/ffmpeg_run.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A copy of a piece is read at disk speed; a minute is far more than any sound piece needs.
constexpr int TAG_TIMEOUT_MS = 60000;

}  // namespace

std::optional<QString> tag_copied_piece(const CutSettings& s, int n, const QString& file,
                                        const QString& tagged)
{
    const QStringList tags = piece_metadata_args(s, n);
    if (!s.is_audio || tags.isEmpty())
        return std::nullopt;
    const QStringList args = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                         QStringLiteral("-i"), file, QStringLiteral("-map"), QStringLiteral("0"),
                                         QStringLiteral("-c"), QStringLiteral("copy")}
                             + tags + QStringList{tagged};
    const RunResult r = run_whole(s.ffmpeg_path, args, Capture::stderr_only, TAG_TIMEOUT_MS);
    // The size of a missing file reads as 0, so this also catches a run that wrote nothing.
    if (!r.exited() || r.exit_code != 0 || QFileInfo(tagged).size() <= 0) {
        QFile::remove(tagged);
        return r.err.trimmed().isEmpty() ? r.error : r.err.trimmed();
    }
    // QFile::rename does not replace an existing file, so the old piece has to go first.
    QFile::remove(file);
    if (!QFile::rename(tagged, file)) {
        QFile::remove(tagged);
        return QStringLiteral("无法改名：") + tagged;
    }
    return std::nullopt;
}
