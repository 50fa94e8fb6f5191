#pragma once
// What the readers of the three list forms share: lines, clock times and the texts of their
// errors. Internal to the planning layer.

#include "planning/cut_list.h"

#include <QStringView>
#include <optional>

// The lines of a text; "\r\n", "\n" and a lone "\r" each end one.
QStringList list_lines(const QString& text);

// A clock time as people write it in lists: "h:mm:ss", "mm:ss" or plain seconds, each with an
// optional fraction (".5"), in ASCII or full-width digits, colons and point. Minutes may run past
// 59 only when they lead ("75:30"). The value is the double nearest to the time as written.
// None for anything else.
std::optional<double> parse_clock_time(QStringView token);

// True for the characters a clock time is written with.
bool is_clock_char(QChar c);

// The error texts of the lists, each naming its line.
QString unreadable_time_error(int line, QStringView text);
QString end_not_after_start_error(int line, double start, double end);
QString list_line_error(int line, const QString& what);

// Whether a CSV header row could be this one: words only, no digit anywhere.
bool looks_like_csv_header(const QStringList& fields);

// The fields of one CSV line: commas separate, double quotes enclose a field that holds commas,
// and a doubled quote inside stands for one. `closed` is false when a quote is left open.
struct CsvFields {
    QStringList fields;
    bool closed = true;
};
CsvFields split_csv_line(QStringView line);

// Appends an error for every point whose start does not come after the one before it, and for
// every end that reaches past the next point's start.
void check_rising_starts(const QList<CutPoint>& points, QStringList* errors);

ListReading read_timestamp_lines(const QString& text);
ListReading read_csv_list(const QString& text);
