#pragma once
// The file names of pieces: "_partNNN" in every mode, and for pieces cut at named points
// (chapters, CUE tracks, timestamp lists) the point's label, made safe for Windows file names and
// kept short enough for any file system, its own script and punctuation left as written.

#include <QString>
#include <QStringList>

// A label as it can stand in a Windows file name: the characters Windows forbids (< > : " / \ | ?
// *) become their full-width forms (＜ ＞ ： ＂ ／ ＼ ｜ ？ ＊), control characters and halves of
// broken surrogate pairs are dropped, leading white space and trailing white space and dots (which
// Windows drops itself) are trimmed. Empty when nothing is left.
QString clean_piece_label(const QString& label);

// "{stem}_part{NNN}.{ext}", the name of body piece n (1-based) in every mode.
QString part_file_name(const QString& stem, const QString& ext, int n);

// The file names of a plan's pieces in the named-points mode, position by position: a piece with a
// label is "{stem}_{NN} {label}.{ext}" (NN its 1-based position, two digits, three when the plan
// has 100 pieces or more), one without keeps "{stem}_part{NNN}.{ext}". Labels are cleaned as
// above; one that repeats an earlier one (ignoring case) gets " (2)", " (3)", … after it. A long
// label is cut, never inside a character, so that the whole name stays under 255 bytes in UTF-8;
// a label cut to nothing counts as none. No dot is added when ext is empty.
QStringList list_piece_names(const QString& stem, const QString& ext, const QStringList& labels);
