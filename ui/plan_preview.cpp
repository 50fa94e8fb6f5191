/*
 * Reduces planning results to plain data and wording for the preview. preview_file condenses one
 * planned file into a PreviewFile, and the totals and the branch text are computed from that
 * alone, so nothing is planned twice. The time, length and method helpers word the single cells of
 * a piece.
 */
#include "ui/plan_preview.h"

#include "batch/file_entry.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"

PreviewFile preview_file(const PlannedFile& planned)
{
    PreviewFile f;
    f.name = base_name(planned.entry.path);
    f.lines = planned.lines;
    f.skipped = !planned.task.has_value();
    f.skip_reason = planned.skip_reason;
    // A file without a task keeps empty pieces and asked lists, which the counts and the row
    // filling rely on.
    if (planned.task) {
        f.pieces = planned_pieces(*planned.task);
        // A trimmed copy plan may regroup the pieces; then there is no asked cut to set beside
        // each piece.
        if (planned.asked.size() == f.pieces.size())
            f.asked = planned.asked;
    }
    return f;
}

PreviewTotals preview_totals(const QList<PreviewFile>& files)
{
    PreviewTotals t;
    // One skipped file and one file of three copied pieces give files 2, skipped 1, pieces 3 and
    // copied 3.
    for (const PreviewFile& f : files) {
        ++t.files;
        if (f.skipped)
            ++t.skipped;
        for (const PieceOutcome& p : f.pieces) {
            ++t.pieces;
            switch (p.method) {
            case PieceMethod::copy:
                ++t.copied;
                break;
            case PieceMethod::smart_cut:
                ++t.smart;
                break;
            case PieceMethod::reencode:
                ++t.reencoded;
                break;
            }
        }
    }
    return t;
}

QString preview_totals_text(const PreviewTotals& t)
{
    return QStringLiteral("共 %1 个文件（跳过 %2 个），%3 个片段：流拷贝 %4，智能剪切 %5，重编码 %6")
        .arg(t.files)
        .arg(t.skipped)
        .arg(t.pieces)
        .arg(t.copied)
        .arg(t.smart)
        .arg(t.reencoded);
}

QString preview_file_text(const PreviewFile& f)
{
    if (f.skipped)
        return f.name + QStringLiteral("　已跳过");
    // Indexed by the enum's numeric value, so each PieceMethod must lie in 0 to 2; a further
    // method needs a larger array and an entry in the loop below.
    int counts[3] = {0, 0, 0};
    for (const PieceOutcome& p : f.pieces)
        ++counts[static_cast<int>(p.method)];
    QStringList parts;
    for (const PieceMethod m : {PieceMethod::copy, PieceMethod::smart_cut, PieceMethod::reencode}) {
        if (counts[static_cast<int>(m)] > 0)
            parts << piece_method_text(m) + QLatin1Char(' ')
                         + QString::number(counts[static_cast<int>(m)]);
    }
    return f.name + QStringLiteral("　") + QString::number(f.pieces.size()) + QStringLiteral(" 段（")
           + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}

namespace {

QString cut_text(double t)
{
    QString s = format_time_ffmpeg(t);
    // Drops the dot and three zeros: "00:00:30.000" becomes "00:00:30", while "00:00:30.500" stays
    // whole.
    if (s.endsWith(QStringLiteral(".000")))
        s.chop(4);
    return s;
}

}  // namespace

QString preview_time_text(std::optional<double> asked, double cut)
{
    const QString now = cut_text(cut);
    if (!asked)
        return now;
    const QString before = cut_text(*asked);
    // Compares the texts, not the doubles, so a shift too small to show, such as 30.0001 to 30,
    // gives no arrow.
    return before == now ? now : before + QStringLiteral(" → ") + now;
}

QString preview_length_text(double seconds)
{
    // Rounding first keeps floating-point noise out of the shortest form.
    return shortest_decimal(round_decimals(seconds, 3)) + QStringLiteral(" 秒");
}

QString piece_method_text(PieceMethod method)
{
    switch (method) {
    case PieceMethod::copy:
        return QStringLiteral("流拷贝");
    case PieceMethod::smart_cut:
        return QStringLiteral("智能剪切");
    case PieceMethod::reencode:
        break;
    }
    return QStringLiteral("重编码");
}

QString preview_start_line(qsizetype files)
{
    return QStringLiteral("正在预览切割方案（") + QString::number(files) + QStringLiteral(" 个文件）…");
}
