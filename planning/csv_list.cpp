// CSV lists: "start,label" or "start,end,label" per row, with or without a header row.
#include "planning/cut_list_reading.h"

CsvFields split_csv_line(QStringView line)
{
    CsvFields out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c != u'"')
                field.append(c);
            else if (i + 1 < line.size() && line.at(i + 1) == u'"')
                field.append(line.at(++i));
            else
                quoted = false;
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            // Blanks before an opening quote are the writer's padding, not the field's.
            field.clear();
            quoted = true;
        } else if (c == u',') {
            out.fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    out.fields.append(field);
    out.closed = !quoted;
    return out;
}

namespace {

// One data row. The second field is an end when it reads as a time (or is empty) and a label
// follows; otherwise it starts the label, and a label's unquoted commas stay in it.
std::optional<CutPoint> read_row(const QStringList& fields, int line, QStringList* errors)
{
    const QString start_text = fields.first().trimmed();
    const std::optional<double> start = parse_clock_time(start_text);
    if (!start) {
        errors->append(unreadable_time_error(line, start_text));
        return std::nullopt;
    }
    CutPoint point;
    point.start = *start;
    point.line = line;
    qsizetype label_from = 1;
    if (fields.size() >= 3) {
        const QString end_text = fields.at(1).trimmed();
        const std::optional<double> end = parse_clock_time(end_text);
        if (end || end_text.isEmpty()) {
            point.end = end;
            label_from = 2;
        }
    }
    point.label = fields.mid(label_from).join(u',').trimmed();
    if (point.end && !(*point.end > point.start)) {
        errors->append(end_not_after_start_error(line, point.start, *point.end));
        return std::nullopt;
    }
    return point;
}

}  // namespace

ListReading read_csv_list(const QString& text)
{
    ListReading reading;
    const QStringList lines = list_lines(text);
    bool first_row = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const CsvFields row = split_csv_line(lines.at(i));
        const bool header = first_row && !parse_clock_time(row.fields.first().trimmed())
                            && looks_like_csv_header(row.fields);
        first_row = false;
        if (!row.closed) {
            reading.errors.append(list_line_error(number, QStringLiteral("引号没有闭合")));
            continue;
        }
        if (header)
            continue;
        if (const std::optional<CutPoint> point = read_row(row.fields, number, &reading.errors))
            reading.list.points.append(*point);
    }
    check_rising_starts(reading.list.points, &reading.errors);
    return reading;
}
