/*
 * Builds the log text for a piece and keeps a short rolling tail of FFmpeg's output to quote when
 * a run fails. The line builders depend on their arguments alone. OutputTail is the one part with
 * state: add() feeds it line by line, and report() and exit_report() read it without clearing it.
 */
#include "split/piece_log.h"

#include "engine/text_format.h"
#include "engine/time_size_text.h"

namespace {

constexpr int TAIL_LINES = 12;       // lines of FFmpeg output kept for a failure report
constexpr int REPORTED_TAIL = 6;     // of which the last ones are logged
constexpr int REPORTED_CHARS = 160;  // each cut to this many characters

QString rstripped(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

}  // namespace

QString method_note(PieceMethod method)
{
    return method == PieceMethod::copy ? QStringLiteral(" (流拷贝-秒级)") : QStringLiteral(" (重编码-精确切割)");
}

QString segment_line(const Segment& seg, int n, int total, const QString& name, const QString& note)
{
    QString prefix;
    if (seg.label == SegmentLabel::head)
        prefix = QStringLiteral("[片头] ");
    else if (seg.label == SegmentLabel::tail)
        prefix = QStringLiteral("[片尾] ");
    return QStringLiteral("片段 ") + QString::number(n) + QLatin1Char('/') + QString::number(total)
           + QStringLiteral(": ") + prefix + format_time(seg.start) + QStringLiteral(" - ")
           + format_time(seg.end) + QStringLiteral(" (时长") + fixed_decimal(seg.duration(), 1)
           + QStringLiteral("s) -> ") + name + note;
}

QString success_line(qint64 size_bytes)
{
    return QStringLiteral("  -> 成功 (") + format_size(double(size_bytes)) + QLatin1Char(')');
}

QString failure_line()
{
    return QStringLiteral("  -> 失败!");
}

void OutputTail::add(const QString& line)
{
    // Trimming only the right side keeps a line's indentation. A line of pure white space becomes
    // empty but still takes a slot.
    lines_.append(rstripped(line));
    // Each call adds one line, so dropping one is enough to hold the list at TAIL_LINES.
    if (lines_.size() > TAIL_LINES)
        lines_.removeFirst();
}

QStringList OutputTail::report() const
{
    QStringList out;
    // With 12 lines stored the loop starts at index 6; with 4 stored, 4 - 6 is negative and qMax
    // starts it at 0. Blank lines inside this window are passed over, not replaced by older ones.
    for (qsizetype i = qMax<qsizetype>(0, lines_.size() - REPORTED_TAIL); i < lines_.size(); ++i) {
        if (!lines_.at(i).trimmed().isEmpty())
            out.append(QStringLiteral("    ") + left_chars(lines_.at(i), REPORTED_CHARS));
    }
    return out;
}

QStringList OutputTail::exit_report(qint64 exit_code) const
{
    return QStringList{QStringLiteral("  ffmpeg 返回码 ") + QString::number(exit_code)
                       + QStringLiteral("；最后输出：")}
           + report();
}
