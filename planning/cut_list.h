#pragma once
// Lists of named cut points: timestamp lines pasted from a video description, CSV tables and CUE
// sheets. Reading is pure: text in, points or one error per problem out, each error naming its
// line in the program's Chinese ("第 3 行：认不出时间：abc"). A list with errors yields no points.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct CutPoint {
    double start = 0;           // seconds
    std::optional<double> end;  // where the list gives an end (CSV start,end,label)
    QString label;              // may be empty
    int line = 0;               // 1-based line of the list it came from (a CUE track's INDEX 01)
    QString performer;          // CUE TRACK PERFORMER
    int track = 0;              // CUE TRACK number, else 0
};

// A CUE sheet's own TITLE (album), PERFORMER and REM DATE / REM GENRE, given before its first
// TRACK.
struct ListTags {
    QString album, performer, date, genre;
};

struct CutList {
    QList<CutPoint> points;
    ListTags tags;
};

struct ListReading {
    CutList list;  // empty when there are errors
    QStringList errors;
    bool ok() const { return errors.isEmpty(); }
};

enum class ListForm { automatic, timestamps, csv, cue };

// The form of a list as read automatically: a CUE sheet when it has TRACK or INDEX lines, CSV when
// every line is comma-separated with a time first (a header row allowed), else timestamp lines.
ListForm detect_list_form(const QString& text);

// Reads the list. Starts must rise strictly from line to line. A CUE sheet read this way must
// have a single FILE line; one with several is read with read_cue_sheet. A list without a single
// point is an error too.
ListReading read_cut_list(const QString& text, ListForm form);

// A CUE sheet with several FILE lines (one per disc side or per track file). A track belongs to
// the FILE that is in force at its INDEX 01, and its start counts from that file's beginning.
struct CueFileTracks {
    QString file_name;  // as written in the sheet; empty for tracks before any FILE line
    QList<CutPoint> tracks;
    int line = 0;  // the FILE line
};
struct CueSheet {
    ListTags tags;
    QList<CueFileTracks> files;  // empty when there are errors
    QStringList errors;
};
CueSheet read_cue_sheet(const QString& text);

// The tracks of the FILE entry matching this media file name (a path is reduced to its name):
// the exact name, else the same base name ignoring extension and case (sheets made for "x.wav"
// often sit beside "x.flac"). A sheet with one FILE line matches any file. None when nothing
// matches or the sheet has errors.
std::optional<CutList> cue_tracks_for(const CueSheet& sheet, const QString& media_file_name);

// Checks against a file's length: each point must lie before `duration`, ends after starts and no
// end past the file's end (0.05 s of slack, as lengths are rounded). Only the order of start and
// end is checked when the length is unknown (0 or less).
QStringList check_cut_points(const CutList& list, double duration);

// A time as these errors show it: "00:03:15", with the fraction when there is one ("00:03:15.5",
// milliseconds at most).
QString cut_time_text(double seconds);
