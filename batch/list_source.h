#pragma once
// Where a file's named cut points come from, in this order: the list pasted into the window (the
// same for every file), a list beside the file with its name (.cue, .txt or .csv), the file's own
// chapters. The list is read in its own encoding and checked against the file's length.

#include "planning/cut_list.h"

#include <QString>
#include <QStringList>
#include <optional>

struct ListSource {
    std::optional<CutList> list;  // none: no list was found, or it has errors
    QString origin;               // where the points came from, for the log and the preview
    QStringList errors;           // one line per fault of the list found
    bool from_chapters = false;
};

// The list for the file at media_path, `duration` seconds long. `pasted` is the list given for
// every file (blank means none), told as `pasted_origin`.
ListSource find_cut_list(const QString& media_path, double duration, const QString& pasted,
                         const QString& pasted_origin, const QString& ffmpeg_path);

// The lines of a file skipped for want of a usable list.
QStringList list_skip_lines(const QString& name, const ListSource& source);
