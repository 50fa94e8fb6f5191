/*
 * Turns the task records into one percentage, counting each finished task as a whole and the
 * running one as a fraction.
 */
#include "batch/batch_progress.h"

#include <algorithm>

BatchProgress compute_batch_progress(const QList<std::optional<ProgressSnapshot>>& records)
{
    BatchProgress p;
    p.total = static_cast<int>(records.size());
    int file = 0;
    for (const auto& r : records) {
        if (!r)
            continue;
        if (is_finished_status(r->status)) {
            ++p.done;
        } else if (r->status == STATUS_RUNNING) {
            const int n = std::max(1, r->total);
            const int finished = r->current > 0 ? r->current - 1 : 0;
            // Piece 3 of 4 at 0% gives 2 / 4, so 50; with one of four tasks done the bar shows 1.5
            // / 4, cut to 37.
            file = static_cast<int>((finished + r->current_pct / 100.0) / n * 100);
        }
    }
    const int overall = static_cast<int>((p.done + file / 100.0) / std::max(1, p.total) * 100);
    p.percent = std::min(100, overall);
    return p;
}
