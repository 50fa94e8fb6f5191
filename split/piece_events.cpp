/*
 * Applies each event of a piece to the task's record in a single store update, so that counters,
 * outcome and log lines change together. Piece numbers count from 1 and are turned into list
 * positions by one helper. The plan has to be recorded first, since later events look their piece
 * up in it.
 */
#include "split/piece_events.h"

#include "split/piece_log.h"

#include <QFileInfo>

namespace {

// The pointer leads into r.pieces, so it holds only inside the update that fetched it and while
// the list keeps its size.
PieceOutcome* piece_of(ProgressRecord& r, int n)
{
    return n >= 1 && n <= r.pieces.size() ? &r.pieces[n - 1] : nullptr;
}

}  // namespace

QString reason_text(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out << line.trimmed();
    return out.join(QLatin1Char('\n'));
}

void PieceEvents::plan(const QList<PieceOutcome>& pieces, int kept) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        QList<PieceOutcome> next = pieces;
        // With kept = 2, the first two outcomes keep their results and paths, and the new plan
        // applies from the third on. The success and fail counters are not reset.
        for (int k = 0; k < kept && k < r.pieces.size() && k < next.size(); ++k)
            next[k] = r.pieces.at(k);
        r.pieces = next;
        r.total = static_cast<int>(pieces.size());
    });
}

void PieceEvents::begun(int n, PieceMethod method, const QString& note, const QStringList& more) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        PieceOutcome* p = piece_of(r, n);
        if (!p)
            return;
        p->method = method;
        const QString own = note.isEmpty() ? method_note(method) : note;
        r.log << segment_line(p->segment, n, r.total, p->name, own) << more;
    });
}

void PieceEvents::lines(const QStringList& lines) const
{
    if (!lines.isEmpty())
        store_.update(id_, [&](ProgressRecord& r) { r.log += lines; });
}

void PieceEvents::fallback(int n, const Fallback& f, bool logged) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        // The first fallback says why the piece left its method; later ones follow from it.
        if (PieceOutcome* p = piece_of(r, n); p && !p->fallback)
            p->fallback = f;
        if (logged)
            r.log << QStringLiteral("  ") + f.text;
    });
}

void PieceEvents::ok(int n, const QString& path, const QStringList& before,
                     std::optional<Segment> actual) const
{
    // Read before the update, to keep disk access out of the store's lock.
    const qint64 size = QFileInfo(path).size();
    store_.update(id_, [&](ProgressRecord& r) {
        r.log << before << success_line(size);
        ++r.success;
        if (PieceOutcome* p = piece_of(r, n)) {
            p->result = PieceResult::ok;
            p->path = path;
            p->size = size;
            // Actual times are stored only when they differ from the planned ones, so a piece cut
            // as planned leaves these fields alone.
            if (actual && (actual->start != p->segment.start || actual->end != p->segment.end)) {
                p->actual_start = actual->start;
                p->actual_end = actual->end;
            }
        }
    });
}

void PieceEvents::failed(int n, const QStringList& lines, const QString& reason) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        r.log << lines << failure_line();
        ++r.fail;
        if (PieceOutcome* p = piece_of(r, n)) {
            p->result = PieceResult::failed;
            p->reason = reason.isEmpty() ? reason_text(lines) : reason;
        }
    });
}

void PieceEvents::earlier_reason(int n, const QString& reason) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        // Call this after failed(), which overwrites the reason: an earlier "A" and a last "B"
        // then read as "A" above "B".
        if (PieceOutcome* p = piece_of(r, n))
            p->reason = reason + QLatin1Char('\n') + p->reason;
    });
}

void PieceEvents::aborted(int n, const QStringList& before) const
{
    store_.update(id_, [&](ProgressRecord& r) {
        r.log << before << QStringLiteral("  -> 已中止，未完成的文件已删除");
        if (PieceOutcome* p = piece_of(r, n))
            p->result = PieceResult::aborted;
    });
}
