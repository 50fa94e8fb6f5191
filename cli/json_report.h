#pragma once
// The --json report: the settings, and per file its plan and per piece its name, times, method,
// result, size on disk and the reason for a failure.

#include "batch/batch_file_plan.h"
#include "batch/piece_results.h"
#include "cli/cli_options.h"

#include <QList>
#include <QString>
#include <optional>

struct FileReport {
    FileEntry entry;
    bool planned = false;           // planning reached the file
    QStringList plan_lines;         // its planning log lines
    std::optional<SplitTask> task;  // none when skipped (or not planned)
    QString skip_reason;
    std::optional<ProgressRecord> record;  // after a run, when its task started
    QList<PieceOutcome> pieces;
};

struct RunSummary {
    QString ffmpeg;
    bool interrupted = false;
    int exit_code = 0;
};

// Writes the report to path as a whole (never half-written). The error text when it could not.
std::optional<QString> write_json_report(const QString& path, const CliOptions& options,
                                         const RunSummary& summary, const QList<FileReport>& files);
