#include "engine/chapters.h"

#include "engine/ffmpeg_run.h"
#include "engine/packet_listing.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

constexpr QChar ESCAPE = QLatin1Char('\\');

// The text's lines with their escapes still in place. A backslash keeps the character after it
// in the line, so an escaped line break continues the line instead of ending it. "\r\n" counts
// as one line break, escaped or not.
QStringList escaped_lines(const QString& text)
{
    QStringList lines;
    QString line;
    bool last_escaped = false;  // an escaped "\r" at the end is the value's, not the line break's
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == ESCAPE && i + 1 < text.size()) {
            line += c;
            line += text.at(++i);
            if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                line += text.at(++i);
            last_escaped = true;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            if (!last_escaped && line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            lines << line;
            line.clear();
        } else {
            line += c;
        }
        last_escaped = false;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString unescaped(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == ESCAPE && i + 1 < s.size())
            ++i;
        out += s.at(i);
    }
    return out;
}

struct Entry {
    QString key;
    QString value;
};

// "key=value" split at the first "=" that is not escaped; none for a line without one.
std::optional<Entry> split_entry(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == ESCAPE)
            ++i;
        else if (line.at(i) == QLatin1Char('='))
            return Entry{unescaped(line.left(i)), unescaped(line.mid(i + 1))};
    }
    return std::nullopt;
}

std::optional<qint64> parse_integer(QStringView text)
{
    const QByteArray digits = text.toLatin1();
    qint64 value = 0;
    const auto res = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (digits.isEmpty() || res.ec != std::errc() || res.ptr != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

// "num/den", both positive.
std::optional<TimeBase> parse_time_base(QStringView text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const auto num = parse_integer(text.left(slash));
    const auto den = parse_integer(text.mid(slash + 1));
    if (!num || !den || *num <= 0 || *den <= 0)
        return std::nullopt;
    return TimeBase{*num, *den};
}

// One [CHAPTER] section as written. FFmpeg writes TIMEBASE, START and END before the chapter's
// own tags, so the first of each counts: a tag that happens to be called "END" comes later.
struct RawChapter {
    std::optional<TimeBase> time_base;
    std::optional<qint64> start;
    std::optional<qint64> end;
    std::optional<QString> title;
    bool time_base_seen = false;
    bool start_seen = false;
    bool end_seen = false;

    void take(const Entry& e)
    {
        if (e.key == QLatin1String("TIMEBASE") && !std::exchange(time_base_seen, true))
            time_base = parse_time_base(e.value);
        else if (e.key == QLatin1String("START") && !std::exchange(start_seen, true))
            start = parse_integer(e.value);
        else if (e.key == QLatin1String("END") && !std::exchange(end_seen, true))
            end = parse_integer(e.value);
        else if (!title && e.key.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
            title = e.value;  // FFmpeg looks its tags up ignoring case
    }
};

QList<RawChapter> chapter_sections(const QString& text)
{
    QList<RawChapter> sections;
    bool in_chapter = false;
    for (const QString& line : escaped_lines(text)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other sections ([STREAM]) carry tags of their own, titles included.
            in_chapter = line.trimmed() == QLatin1String("[CHAPTER]");
            if (in_chapter)
                sections.append(RawChapter{});
            continue;
        }
        if (!in_chapter)
            continue;
        if (const std::optional<Entry> e = split_entry(line))
            sections.last().take(*e);
    }
    return sections;
}

}  // namespace

QList<Chapter> parse_ffmetadata_chapters(const QString& text)
{
    // The time base FFmpeg assumes for a chapter that names none.
    const TimeBase nanoseconds{1, 1000000000};
    struct Read {
        Chapter chapter;
        bool has_end = false;
    };
    QList<Read> read;
    for (const RawChapter& raw : chapter_sections(text)) {
        if (!raw.start || (raw.time_base_seen && !raw.time_base))
            continue;
        const TimeBase tb = raw.time_base.value_or(nanoseconds);
        const bool has_end = raw.end && *raw.end >= *raw.start;
        read.append({Chapter{tb.seconds(*raw.start), has_end ? tb.seconds(*raw.end) : 0.0,
                             raw.title.value_or(QString())},
                     has_end});
    }
    std::stable_sort(read.begin(), read.end(),
                     [](const Read& a, const Read& b) { return a.chapter.start < b.chapter.start; });
    QList<Chapter> chapters;
    for (qsizetype k = 0; k < read.size(); ++k) {
        Chapter c = read[k].chapter;
        if (!read[k].has_end)
            c.end = k + 1 < read.size() ? read[k + 1].chapter.start : c.start;
        chapters.append(c);
    }
    return chapters;
}

std::optional<QList<Chapter>> read_chapters(const QString& path, const QString& ffmpeg_path, int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return std::nullopt;
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                           QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-")};
    const RunResult run = run_whole(ffmpeg_path, args, Capture::stdout_only, timeout_ms);
    // Whatever FFmpeg could open, it describes with this header first.
    if (!run.exited() || run.exit_code != 0 || !run.out.startsWith(QLatin1String(";FFMETADATA")))
        return std::nullopt;
    return parse_ffmetadata_chapters(run.out);
}

QList<Chapter> chapters_within(const QList<Chapter>& chapters, double start, double end)
{
    constexpr double least_overlap = 0.001;
    QList<Chapter> out;
    for (const Chapter& c : chapters) {
        const double from = std::max(c.start, start);
        const double to = std::min(c.end, end);
        if (to - from > least_overlap)
            out.append(Chapter{from - start, to - start, c.title});
    }
    return out;
}

namespace {

QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') || c == ESCAPE
            || c == QLatin1Char('\n'))
            out += ESCAPE;
        out += c;
    }
    return out;
}

QString milliseconds(double seconds)
{
    return QString::number(static_cast<qint64>(std::llround(seconds * 1000)));
}

}  // namespace

QString ffmetadata_chapters_text(const QList<Chapter>& chapters)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const Chapter& c : chapters) {
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=") + milliseconds(c.start)
                + QStringLiteral("\nEND=") + milliseconds(c.end) + QLatin1Char('\n');
        if (!c.title.isEmpty())
            text += QStringLiteral("title=") + escaped(c.title) + QLatin1Char('\n');
    }
    return text;
}
