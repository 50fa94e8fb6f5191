/*
 * Brings both stop signals, the abort flag and the record's cancelled status, together before a
 * piece starts.
 */
#include "split/piece_cancel.h"

bool aborting(const std::atomic_bool* abort)
{
    return abort && abort->load();
}

bool cancel_before_piece(const QString& id, int n, ProgressStore& store,
                         const std::atomic_bool* abort)
{
    bool cancelled = aborting(abort);
    // Check and piece number share one update, so no cancel slips between them.
    store.update(id, [&](ProgressRecord& r) {
        cancelled = cancelled || r.status == STATUS_CANCELLED;
        if (cancelled) {
            r.log.append(QStringLiteral("已取消。"));
        } else {
            r.current = n;
            r.current_pct = 0;
        }
    });
    return cancelled;
}
