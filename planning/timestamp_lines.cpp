// Timestamp lines as pasted from a video description: one time and an optional label per line,
// the label before or after the time ("00:00 开场", "03:15 - 第二部分", "第二部分 03:15",
// "[1:02:03.5] 尾声", "03：15：第二部分").
#include "planning/cut_list_reading.h"

namespace {

bool is_one_of(QChar c, QStringView set) { return set.contains(c); }

// What may stand between a time and its label.
bool is_separator(QChar c) { return c.isSpace() || is_one_of(c, u"-–—:：|｜,，"); }
bool is_opening_bracket(QChar c) { return is_one_of(c, u"([【（"); }
bool is_closing_bracket(QChar c) { return is_one_of(c, u")]】）"); }
bool is_colon_or_point(QChar c) { return is_one_of(c, u":：.．"); }

// A time may touch its label only across a separator or when the label is in a script without
// spaces ("00:00开场"); "10s", "1.", "1、" and "2x" are not times followed by a label.
bool may_touch_time(QChar c) { return is_separator(c) || (c.unicode() >= 0x80 && c.isLetter()); }

struct FoundTime {
    double seconds = 0;
    bool clock = false;  // written with a colon, not as plain seconds
    qsizetype label_begin = 0;
    qsizetype label_end = 0;
};

std::optional<FoundTime> found(QStringView token, qsizetype label_begin, qsizetype label_end)
{
    const std::optional<double> seconds = parse_clock_time(token);
    if (!seconds)
        return std::nullopt;
    const bool clock = token.contains(u':') || token.contains(u'：');
    return FoundTime{*seconds, clock, label_begin, label_end};
}

std::optional<FoundTime> time_at_start(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype begin = 0;
    const bool bracket = n > 0 && is_opening_bracket(line.at(0));
    if (bracket)
        ++begin;
    qsizetype end = begin;
    while (end < n && is_clock_char(line.at(end)))
        ++end;
    // A colon or point after the digits belongs to the separator: "03：15：第二部分".
    while (end > begin && is_colon_or_point(line.at(end - 1)))
        --end;
    qsizetype after = end;
    if (bracket) {
        if (after == n || !is_closing_bracket(line.at(after)))
            return std::nullopt;
        ++after;
    }
    if (end == begin || (after < n && !may_touch_time(line.at(after))))
        return std::nullopt;
    return found(line.sliced(begin, end - begin), after, n);
}

std::optional<FoundTime> time_at_end(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype end = n;
    const bool bracket = n > 0 && is_closing_bracket(line.at(n - 1));
    if (bracket)
        --end;
    qsizetype begin = end;
    while (begin > 0 && is_clock_char(line.at(begin - 1)))
        --begin;
    // "第二部分：03:15": the colon before the digits separates.
    while (begin < end && is_colon_or_point(line.at(begin)))
        ++begin;
    qsizetype before = begin;
    if (bracket) {
        if (before == 0 || !is_opening_bracket(line.at(before - 1)))
            return std::nullopt;
        --before;
    }
    if (end == begin || (before > 0 && !may_touch_time(line.at(before - 1))))
        return std::nullopt;
    return found(line.sliced(begin, end - begin), 0, before);
}

// The time of a line: a clock time wins over plain seconds ("1 开场 00:30" starts at 0:30), and
// at the start over at the end.
std::optional<FoundTime> time_of_line(QStringView line)
{
    const std::optional<FoundTime> start = time_at_start(line);
    const std::optional<FoundTime> end = time_at_end(line);
    if (start && start->clock)
        return start;
    if (end && end->clock)
        return end;
    return start ? start : end;
}

QString label_between(QStringView line, qsizetype begin, qsizetype end)
{
    while (begin < end && is_separator(line.at(begin)))
        ++begin;
    while (end > begin && is_separator(line.at(end - 1)))
        --end;
    return line.sliced(begin, end - begin).toString();
}

}  // namespace

ListReading read_timestamp_lines(const QString& text)
{
    ListReading reading;
    const QStringList lines = list_lines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<FoundTime> time = time_of_line(line);
        if (!time) {
            reading.errors.append(unreadable_time_error(number, line));
            continue;
        }
        CutPoint point;
        point.start = time->seconds;
        point.label = label_between(line, time->label_begin, time->label_end);
        point.line = number;
        reading.list.points.append(point);
    }
    check_rising_starts(reading.list.points, &reading.errors);
    return reading;
}
