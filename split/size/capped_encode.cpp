/*
 * Encodes one piece up to four times until its size on disk fits the cap, and only then moves it
 * to its final name. Each run leaves a proven file at the checked path; that file is measured,
 * then kept, or deleted as too big, or deleted to make way for a run with a corrected aim. From
 * run to run the loop carries the aim, the seek method and whether a short piece was already
 * retried. Every outcome is recorded through PieceEvents before the matching PieceEnd is returned.
 */
#include "split/size/capped_encode.h"

#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/encode/encode_args.h"
#include "split/piece_events.h"
#include "split/encode/encode_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Every run for the piece counts, the rerun after an empty seek included, so that fallback and the
// size corrections share one budget.
constexpr int MAX_ENCODES = 4;
// Where a corrected encode aims: a little lower than the first, since the content already
// showed it takes more than the bitrate says.
constexpr double RETRY_AIM = 0.92;
constexpr double MB = 1024.0 * 1024.0;

QString retry_line(qint64 size, double cap_mb, bool over, double next_mb)
{
    return QStringLiteral("  这一段压出 ") + format_size(static_cast<double>(size))
           + (over ? QStringLiteral("，超过每段上限 ") + fixed_decimal(cap_mb, 0) + QStringLiteral("MB")
                   : QStringLiteral("，不到上限的 85%"))
           + QStringLiteral("，按目标 ") + fixed_decimal(next_mb, 2) + QStringLiteral("MB 重新压缩");
}

QString over_cap_line(qint64 size, double cap_mb)
{
    return QStringLiteral("  这一段有 ") + format_size(static_cast<double>(size))
           + QStringLiteral("，超过每段上限 ") + fixed_decimal(cap_mb, 0)
           + QStringLiteral("MB，没有保留");
}

}  // namespace

PieceEnd cut_capped_piece(const QString& id, const CutSettings& s, const Segment& seg, int n,
                          int total, const WorkFolder& work, ProgressStore& store,
                          const std::atomic_bool* abort, bool& reencode_drops_told)
{
    const QString name = piece_file_name(s, seg.label, n);
    const QString output_path = QDir::toNativeSeparators(QDir(s.output_dir).filePath(name));
    const QString temp_path = work.encoded_piece(n);
    // The proven piece waits here while its size is judged.
    const QString checked_path = work.checked_piece(n);
    const bool to_end = piece_runs_to_end(s, n, total);
    const double cap_mb = s.target_mb;
    // A cap of 100 MB is 104857600 bytes; a piece of exactly that size passes, since only a larger
    // one counts as over.
    const qint64 cap = static_cast<qint64>(cap_mb * MB);
    // Lossless and PCM sound take no bitrate: their size is what the plan's length gives.
    const bool steerable = !s.is_audio || audio_takes_bitrate(s.profile);

    const PieceEvents events(store, id);
    const auto log = [&](const QStringList& lines) { events.lines(lines); };
    const auto stopped = [&](const QStringList& lines) {
        events.aborted(n, lines);
        events.lines({QStringLiteral("已取消。")});
        return PieceEnd::aborted;
    };
    const auto failed = [&](const QStringList& lines, const QString& reason = {}) {
        events.failed(n, lines, reason);
        return PieceEnd::failed;
    };

    events.begun(n, PieceMethod::reencode, {}, {size_target_line(s)});
    double aim_mb = steerable ? cap_mb * CAPPED_FIRST_AIM : cap_mb;
    SeekMethod method = SeekMethod::early_input;
    bool raised = false;
    for (int attempt = 1;; ++attempt) {
        // Only this copy's target moves. The cap itself stays in s, and the size checks and log
        // lines go by it.
        CutSettings a = s;
        a.target_mb = aim_mb;
        const QStringList command =
            build_segment_command(a, CutShape::target_size, seg, temp_path, to_end, method);
        log({QStringLiteral("  CMD: ") + command.join(QLatin1Char(' '))});
        store.update(id, [&](ProgressRecord& r) { r.current_pct = 0; });
        EncodeRun r = run_piece(id, a, command, temp_path, checked_path, seg, to_end, store, abort);
        QStringList lines;
        if (const auto line = reencode_drops_line(s, r.report, reencode_drops_told))
            lines << *line;
        if (r.end == PieceEnd::aborted)
            return stopped(lines + r.log);
        if (r.end == PieceEnd::failed) {
            // An early input seek that found nothing: once more, decoding from the start.
            if (r.empty && method != SeekMethod::output_only && attempt < MAX_ENCODES) {
                // Later runs keep this method, so a size correction does not repeat the seek that
                // found nothing.
                method = SeekMethod::output_only;
                const Fallback f = input_seek_fallback();
                log(lines + r.log + QStringList{QStringLiteral("  ") + f.text});
                // Not logged here, because the fallback's text went out with the lines just above.
                events.fallback(n, f, false);
                continue;
            }
            return failed(lines + r.log, reason_text(r.why));
        }
        const qint64 size = QFileInfo(checked_path).size();
        const bool over = size > cap;
        // A short piece is encoded again at most once, as raised then blocks this test. The last
        // piece is exempt: it holds whatever is left of the source.
        const bool short_of_cap = !to_end && !raised && size < cap * CAPPED_LEAST_SHARE;
        // On the fourth run a short piece is kept as it is, while one over the cap is deleted and
        // fails. An unsteerable piece is decided on its first measured run, since a new aim would
        // not change its size.
        if (!steerable || attempt == MAX_ENCODES || (!over && !short_of_cap)) {
            if (over) {
                QFile::remove(checked_path);
                return failed(lines << over_cap_line(size, cap_mb));
            }
            if (const std::optional<QString> error = move_into_place(checked_path, output_path)) {
                QFile::remove(checked_path);
                return failed(lines << QStringLiteral("  无法把临时文件改成最终文件名：") + *error);
            }
            events.ok(n, output_path, lines);
            return PieceEnd::done;
        }
        // Aim again, scaled by how far this encode landed from where it should.
        QFile::remove(checked_path);
        raised = raised || short_of_cap;
        // An empty file counts as one byte, which keeps the divisor below above zero.
        const double landed_mb = std::max(1.0, static_cast<double>(size)) / MB;
        // With a cap of 100 MB, an aim of 94 that landed at 110 becomes 94 * 92 / 110 = 78.62. One
        // that landed at 60 becomes 144.13, which may exceed the cap because the content took less
        // than it was given. One step stays between a quarter and twice the previous aim.
        aim_mb = std::clamp(aim_mb * (cap_mb * RETRY_AIM) / landed_mb, aim_mb * 0.25, aim_mb * 2.0);
        log(lines << retry_line(size, cap_mb, over, aim_mb));
    }
}
