#pragma once
// The command line's options, named after the window's controls, with the window's defaults and
// ranges.

#include "batch/batch_settings.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CliOptions {
    BatchSettings settings;                        // the window's defaults, then the options
    QString sensitivity_text = DEFAULT_SENSITIVITY;  // 低, 中 or 高
    QString sensitivity_key = QStringLiteral("medium");
    QString ffmpeg;  // --ffmpeg; empty: the program's own lookup
    bool dry_run = false;
    QString json_path;  // --json; empty: no report
    QStringList inputs;  // files and folders, in the order given
    bool help = false;
    bool version = false;
};

struct CliParse {
    std::optional<CliOptions> options;
    QString error;  // one line, when options is absent
};

// Reads the arguments after the program's name. Checks every value (ranges, the manual lengths)
// but touches no file.
CliParse parse_cli(const QStringList& args);

// The text of --help.
QString cli_usage();
