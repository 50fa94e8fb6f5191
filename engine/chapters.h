#pragma once
// A file's own chapters (Matroska editions, MP4 chapter tracks, Ogg CHAPTERnn comments), read
// from FFmpeg's metadata text ("-f ffmetadata"), which presents every container's chapters alike.

#include <QList>
#include <QString>
#include <optional>

struct Chapter {
    // Seconds, as the container gives them. When a file's timeline starts after 0 they may be on
    // that timeline or counted from its start: FFmpeg leaves chapters where they were when it
    // moves a file's timeline (-output_ts_offset 1.5 keeps a chapter at 0).
    double start = 0;
    double end = 0;
    QString title;  // empty when the chapter has none
};

// The chapters of an ffmetadata text, ordered by start (chapters that start together keep their
// order). The text's escapes are undone: a backslash before "=", ";", "#", "\" or a line break
// stands for that character. A chapter whose start cannot be read is left out; one without a
// readable end runs to the next chapter's start, the last one to its own start (zero length).
QList<Chapter> parse_ffmetadata_chapters(const QString& text);

// The file's own chapters, in order; an empty list when it has none; none when FFmpeg could not
// read the file.
std::optional<QList<Chapter>> read_chapters(const QString& path, const QString& ffmpeg_path,
                                            int timeout_ms = 60000);

// The chapters a piece cut from [start, end) of the file holds: those that overlap it by more than
// a millisecond, moved so that the piece's start is 0 and cut off at its two ends.
QList<Chapter> chapters_within(const QList<Chapter>& chapters, double start, double end);

// The ffmetadata text that gives a file these chapters and nothing else, times in milliseconds,
// titles escaped as FFmpeg reads them back.
QString ffmetadata_chapters_text(const QList<Chapter>& chapters);
