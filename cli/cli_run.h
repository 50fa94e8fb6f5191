#pragma once
// One run of the command line: the files and folders given, checked, planned and cut through
// the batch core as 开始分割 does, with the window's log lines.

#include "cli/cli_options.h"

class Console;
class InterruptWatch;

// Exit codes.
enum CliExit {
    EXIT_OK = 0,           // every piece was written
    EXIT_INCOMPLETE = 1,   // a piece failed or a file was skipped
    EXIT_BAD_INPUT = 2,    // bad arguments or input, before anything was touched
    EXIT_NO_ENGINE = 3,    // FFmpeg is missing or fails its check
    EXIT_INTERRUPTED = 130,
};

int run_cli(const CliOptions& options, Console& console, InterruptWatch& watch);
