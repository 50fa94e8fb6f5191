#pragma once
// The progress bar and counter of a running batch, computed from the records' four fields.

#include "split/progress_store.h"

#include <QList>
#include <optional>

struct BatchProgress {
    int percent = 0;  // 0..100, for the bar
    int done = 0;     // finished tasks, for the counter
    int total = 0;    // tasks in the batch
};

// One entry per task of the batch, in order; none for a task that has no record yet.
BatchProgress compute_batch_progress(const QList<std::optional<ProgressSnapshot>>& records);
