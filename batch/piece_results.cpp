/*
 * Supplies the pieces a report lists: before the run each is marked planned, and afterwards the
 * task's record, if there is one, replaces the plan.
 */
#include "batch/piece_results.h"

#include "split/piece_log.h"
#include "split/planned_outcomes.h"

QList<PieceOutcome> planned_pieces(const SplitTask& task)
{
    QList<PieceOutcome> out = planned_outcomes(task);
    for (PieceOutcome& p : out)
        p.result = PieceResult::planned;
    return out;
}

QList<PieceOutcome> run_pieces(const SplitTask& task, const std::optional<ProgressRecord>& record)
{
    // Calls planned_outcomes directly, since planned_pieces would overwrite the results with the
    // planned mark.
    return record ? record->pieces : planned_outcomes(task);
}

QString planned_piece_line(const PieceOutcome& piece, int total)
{
    const QString note = piece.method == PieceMethod::smart_cut ? QStringLiteral(" (智能剪切)")
                                                                 : method_note(piece.method);
    return segment_line(piece.segment, piece.n, total, piece.name, note);
}
