/*
 * Turns pasted text into cut points and checks those points against a file's length. read_cut_list
 * settles the form, through detect_list_form when it is automatic, passes the text to the reader
 * of that form and empties the list if errors came back. check_cut_points is a separate step for
 * when the duration is known. Problems are gathered as texts, so one pass can report several of
 * them.
 */
#include "planning/cut_list.h"

#include "engine/time_size_text.h"
#include "planning/cut_list_reading.h"

#include <QRegularExpression>
#include <charconv>
#include <string>
#include <vector>

namespace {

// The ASCII form of a clock-time character: full-width digits, colon and point count as theirs.
char ascii_clock_char(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return static_cast<char>(u);
    if (u >= u'０' && u <= u'９')
        return static_cast<char>('0' + (u - u'０'));
    if (u == u':' || u == u'：')
        return ':';
    if (u == u'.' || u == u'．')
        return '.';
    return '\0';
}

bool all_digits(std::string_view s)
{
    // Refusing an empty string is what makes parse_clock_time reject "5.", "1::2" and an empty
    // token.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

QString line_place(int line) { return QStringLiteral("第 %1 行").arg(line); }

// A point made without a list (from a file's chapters) has no line and is named by its place.
QString where(const CutPoint& point, qsizetype index)
{
    if (point.line > 0)
        return line_place(point.line);
    return QStringLiteral("第 %1 个切点").arg(index + 1);
}

QString end_not_after_start(double start, double end)
{
    return QStringLiteral("结束 %1 不在开始 %2 之后").arg(cut_time_text(end), cut_time_text(start));
}

ListReading read_cue_list(const QString& text)
{
    const CueSheet sheet = read_cue_sheet(text);
    ListReading reading;
    reading.errors = sheet.errors;
    // Tracks under different FILE lines count from different beginnings, so they can't form one
    // rising list. The error names the second FILE line.
    if (sheet.files.size() > 1)
        reading.errors.append(list_line_error(sheet.files.at(1).line,
                                              QStringLiteral("CUE 有多个 FILE，要按媒体文件名选用其中一个")));
    if (reading.ok() && !sheet.files.isEmpty())
        reading.list = CutList{sheet.files.first().tracks, sheet.tags};
    return reading;
}

}  // namespace

QStringList list_lines(const QString& text)
{
    // "\r\n" has to come before the lone "\r", or a Windows line end would count as two breaks and
    // shift the line numbers. split keeps empty parts, so a line's index plus one is its number in
    // the text.
    static const QRegularExpression line_end(QStringLiteral("\r\n|\n|\r"));
    return text.split(line_end);
}

bool is_clock_char(QChar c) { return ascii_clock_char(c) != '\0'; }

std::optional<double> parse_clock_time(QStringView token)
{
    std::string s;
    for (const QChar c : token) {
        const char a = ascii_clock_char(c);
        if (a == '\0')
            return std::nullopt;
        s.push_back(a);
    }
    // Both views point into s, so s must stay unchanged from here on.
    std::string_view rest = s;
    std::string_view fraction;
    // Cutting at the first point leaves any later point or colon in the fraction, where the digit
    // test refuses it: "1.2.3" and "1.5:30" both fail.
    if (const size_t point = rest.find('.'); point != std::string_view::npos) {
        fraction = rest.substr(point + 1);
        rest = rest.substr(0, point);
        if (!all_digits(fraction))
            return std::nullopt;
    }
    std::vector<std::string_view> parts;
    for (size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
        parts.push_back(rest.substr(0, colon));
    parts.push_back(rest);
    if (parts.size() > 3)
        return std::nullopt;
    long long total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // Only the leading part may be long: hours, or minutes and seconds without an hour.
        if (!all_digits(part) || part.size() > (i == 0 ? 9 : 2))
            return std::nullopt;
        // The result needs no check: the part is one to nine digits, and even 999999999 hours come
        // to about 3.6e12 seconds, far inside long long.
        long long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (i > 0 && value >= 60)
            return std::nullopt;
        // "1:02:03" runs 1, then 1 * 60 + 2 = 62, then 62 * 60 + 3 = 3723.
        total = total * 60 + value;
    }
    // Read back as one decimal, so that "1:02:03.1" is the double nearest to 3723.1.
    std::string decimal = std::to_string(total);
    if (!fraction.empty())
        decimal.append(".").append(fraction);
    double seconds = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), seconds);
    return seconds;
}

QString list_line_error(int line, const QString& what)
{
    return line_place(line) + QStringLiteral("：") + what;
}

QString unreadable_time_error(int line, QStringView text)
{
    return list_line_error(line, QStringLiteral("认不出时间：") + text.toString());
}

QString end_not_after_start_error(int line, double start, double end)
{
    return list_line_error(line, end_not_after_start(start, end));
}

bool looks_like_csv_header(const QStringList& fields)
{
    if (fields.isEmpty() || fields.first().trimmed().isEmpty())
        return false;
    for (const QString& field : fields) {
        for (const QChar c : field) {
            // isDigit also accepts full-width digits, so a first row with a mistyped time such as
            // "0:0x" doesn't pass for a header in either width.
            if (c.isDigit())
                return false;
        }
    }
    return true;
}

void check_rising_starts(const QList<CutPoint>& points, QStringList* errors)
{
    for (qsizetype i = 1; i < points.size(); ++i) {
        const CutPoint& before = points.at(i - 1);
        const CutPoint& point = points.at(i);
        // The negated comparison makes equal starts an error as well. A pair yields at most one
        // error, since the end is looked at only once the starts are in order.
        if (!(point.start > before.start)) {
            errors->append(list_line_error(point.line, QStringLiteral("时间 %1 不在上一行的 %2 之后")
                                                           .arg(cut_time_text(point.start),
                                                                cut_time_text(before.start))));
        } else if (before.end && *before.end > point.start + 0.0005) {
            // A piece ends where the next begins: one that reached into the next would be cut
            // short without a word.
            errors->append(list_line_error(before.line, QStringLiteral("结束 %1 超过了下一行的开始 %2")
                                                            .arg(cut_time_text(*before.end),
                                                                 cut_time_text(point.start))));
        }
    }
}

ListForm detect_list_form(const QString& text)
{
    // Whole TRACK and INDEX lines only: "Track 1 - 00:00" is a timestamp line.
    static const QRegularExpression cue_line(
        QStringLiteral("^\\s*(TRACK\\s+\\d+\\s+(AUDIO|CDG|MODE[12]/\\d+|CDI/\\d+)"
                       "|INDEX\\s+\\d+\\s+\\d+:\\d+:\\d+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = list_lines(text);
    for (const QString& line : lines) {
        if (cue_line.match(line).hasMatch())
            return ListForm::cue;
    }
    // CSV: a time in the first field of every row (the first may be a header) and a comma in at
    // least one; a row may give a start alone.
    bool first = true;
    bool comma = false;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const CsvFields row = split_csv_line(line);
        if (!row.closed)
            return ListForm::timestamps;
        const bool time_first = parse_clock_time(row.fields.first().trimmed()).has_value();
        // Only the first non-blank row may lack a time, and only with two or more fields:
        // "Start,Title" passes there, while the same row further down turns the whole text into
        // timestamp lines.
        if (!time_first && !(first && row.fields.size() > 1 && looks_like_csv_header(row.fields)))
            return ListForm::timestamps;
        comma = comma || row.fields.size() > 1;
        first = false;
    }
    return comma ? ListForm::csv : ListForm::timestamps;
}

ListReading read_cut_list(const QString& text, ListForm form)
{
    if (form == ListForm::automatic)
        form = detect_list_form(text);
    ListReading reading;
    switch (form) {
    case ListForm::cue:
        reading = read_cue_list(text);
        break;
    case ListForm::csv:
        reading = read_csv_list(text);
        break;
    case ListForm::timestamps:
    case ListForm::automatic:
        reading = read_timestamp_lines(text);
        break;
    }
    // Added only when the reader found no fault, so a list of bad lines shows its own errors
    // without this one on top.
    if (reading.ok() && reading.list.points.isEmpty())
        reading.errors.append(QStringLiteral("列表里没有一个时间"));
    if (!reading.ok())
        reading.list = CutList();
    return reading;
}

QStringList check_cut_points(const CutList& list, double duration)
{
    // A little slack for an end: lengths are rounded, lists often write the end to the second.
    constexpr double end_slack = 0.05;
    const bool known = duration > 0;
    QStringList errors;
    for (qsizetype i = 0; i < list.points.size(); ++i) {
        const CutPoint& point = list.points.at(i);
        const QString at = where(point, i) + QStringLiteral("：");
        // A start gets no slack: one at the very end of the file would leave nothing to cut.
        if (known && !(point.start < duration))
            errors.append(at + QStringLiteral("时间 %1 超出了文件长度 %2")
                                   .arg(cut_time_text(point.start), cut_time_text(duration)));
        if (!point.end)
            continue;
        // A reversed end is reported once and not measured against the length as well. In a file
        // of 100 seconds an end of 100.04 passes and 100.1 is refused.
        if (!(*point.end > point.start))
            errors.append(at + end_not_after_start(point.start, *point.end));
        else if (known && *point.end > duration + end_slack)
            errors.append(at + QStringLiteral("结束 %1 超出了文件长度 %2")
                                   .arg(cut_time_text(*point.end), cut_time_text(duration)));
    }
    return errors;
}

QString cut_time_text(double seconds)
{
    // Zeros go first, then a bare point: "00:03:15.500" becomes "00:03:15.5" and "00:03:15.000"
    // becomes "00:03:15". This relies on the text carrying a fraction, since a plain "00:03:10"
    // would lose its last digit.
    QString text = format_time_ffmpeg(seconds);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}
