/*
 * Turns piece and file states into fixed text keys, and derives a file's final status from the
 * results of its pieces.
 */
#include "split/piece_outcome.h"

#include <algorithm>

QString piece_result_key(PieceResult result)
{
    switch (result) {
    case PieceResult::planned:
        return QStringLiteral("planned");
    case PieceResult::ok:
        return QStringLiteral("ok");
    case PieceResult::failed:
        return QStringLiteral("failed");
    case PieceResult::aborted:
        return QStringLiteral("aborted");
    // Leaves the switch for the shared return below. With no default label, a compiler can warn
    // when a new enumerator is left unhandled.
    case PieceResult::not_run:
        break;
    }
    return QStringLiteral("not_run");
}

QString file_status_key(FileStatus status)
{
    switch (status) {
    case FileStatus::waiting:
        return QStringLiteral("waiting");
    case FileStatus::running:
        return QStringLiteral("running");
    case FileStatus::completed:
        return QStringLiteral("completed");
    case FileStatus::failed:
        return QStringLiteral("failed");
    case FileStatus::cancelled:
        return QStringLiteral("cancelled");
    case FileStatus::skipped:
        break;
    }
    return QStringLiteral("skipped");
}

FileStatus ended_file_status(const QList<PieceOutcome>& pieces)
{
    const auto has = [&](PieceResult r) {
        return std::any_of(pieces.begin(), pieces.end(), [r](const PieceOutcome& p) { return p.result == r; });
    };
    // Failure is tested first because it outranks a stop: ok, failed, not_run gives failed, not
    // cancelled.
    if (has(PieceResult::failed))
        return FileStatus::failed;
    if (has(PieceResult::aborted) || has(PieceResult::not_run) || has(PieceResult::planned))
        return FileStatus::cancelled;
    // Reached when every piece is ok, and also for an empty list, since any_of finds nothing
    // there.
    return FileStatus::completed;
}
