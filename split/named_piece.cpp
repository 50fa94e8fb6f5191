/*
 * Remuxes a finished piece into a scratch file without re-encoding, then swaps it in for the
 * original. What the piece needs is worked out first, and when that is nothing no process starts.
 * The original is touched only after FFmpeg exited with 0 and left a non-empty scratch file, so a
 * failed run leaves the piece as it was.
 */
#include "split/named_piece.h"

#include "engine/ffmpeg_run.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A piece is read at disk speed; a minute is far more than any sound piece needs.
constexpr int FINISH_TIMEOUT_MS = 60000;

// The source's cover picture, when it has one and the piece's container holds one.
std::optional<int> cover_stream(const CutSettings& s)
{
    const QString ext = s.ext.toLower();
    if (!s.is_audio || !s.source_info
        || !(ext == QLatin1String("flac") || ext == QLatin1String("mp3") || ext == QLatin1String("m4a")))
        return std::nullopt;
    for (const MediaStream& st : s.source_info->streams) {
        if (st.kind == StreamKind::video && st.attached_picture)
            return st.index;
    }
    return std::nullopt;
}

}  // namespace

NamedPieceNeeds named_piece_needs(const CutSettings& s, int n, bool copied)
{
    NamedPieceNeeds out;
    if (s.mode != SplitMode::list)
        return out;
    // Tags concern copied sound pieces only, while the cover is needed however the piece was cut.
    out.tags = copied && s.is_audio && !piece_metadata_args(s, n).isEmpty();
    out.cover = cover_stream(s).has_value();
    return out;
}

std::optional<QString> finish_named_piece(const CutSettings& s, int n, bool copied,
                                          const QString& file, const QString& scratch)
{
    const NamedPieceNeeds needs = named_piece_needs(s, n, copied);
    if (!needs.any() || scratch.isEmpty())
        return std::nullopt;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"), file};
    if (needs.cover)
        args << QStringLiteral("-i") << s.source;
    // An explicit -map turns off FFmpeg's own choice of streams. Input 0 is the piece, input 1 the
    // source, opened only for its cover: stream index 2 becomes "1:2".
    args << QStringLiteral("-map") << QStringLiteral("0:a");
    if (needs.cover) {
        args << QStringLiteral("-map") << QStringLiteral("1:") + QString::number(*cover_stream(s))
             << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic");
    }
    args << QStringLiteral("-c") << QStringLiteral("copy");
    if (needs.tags)
        args << piece_metadata_args(s, n);
    args << scratch;
    const RunResult r = run_whole(s.ffmpeg_path, args, Capture::stderr_only, FINISH_TIMEOUT_MS);
    if (!r.exited() || r.exit_code != 0 || QFileInfo(scratch).size() <= 0) {
        QFile::remove(scratch);
        return r.err.trimmed().isEmpty() ? r.error : r.err.trimmed();
    }
    // The old file has to go first, because QFile::rename does not overwrite an existing one.
    QFile::remove(file);
    if (!QFile::rename(scratch, file)) {
        QFile::remove(scratch);
        return QStringLiteral("无法改名：") + scratch;
    }
    return std::nullopt;
}
