#pragma once
// Where a task looks whether it should go on: before each piece (or run of copied pieces) begins.

#include "split/progress_store.h"

#include <QString>
#include <atomic>

// *abort is set: 立即停止, or the window closing.
bool aborting(const std::atomic_bool* abort);

// Checked before piece n: a cancelled record (or *abort) ends the task with "已取消。";
// otherwise piece n becomes the one under way.
bool cancel_before_piece(const QString& id, int n, ProgressStore& store,
                         const std::atomic_bool* abort);
