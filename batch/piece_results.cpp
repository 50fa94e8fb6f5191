#include "batch/piece_results.h"

#include "batch/output_names.h"
#include "split/cut_settings.h"
#include "split/piece_log.h"

#include <QFileInfo>
#include <QRegularExpression>

QString piece_result_key(PieceResult result)
{
    switch (result) {
    case PieceResult::planned:
        return QStringLiteral("planned");
    case PieceResult::ok:
        return QStringLiteral("ok");
    case PieceResult::failed:
        return QStringLiteral("failed");
    case PieceResult::aborted:
        return QStringLiteral("aborted");
    case PieceResult::not_run:
        break;
    }
    return QStringLiteral("not_run");
}

QList<PieceReport> planned_pieces(const SplitTask& task)
{
    const CutSettings s = cut_settings(task, QString());
    const QStringList paths = planned_output_paths(task, task.output_stem);
    QList<PieceReport> out;
    for (qsizetype i = 0; i < task.segments.size(); ++i) {
        PieceReport p;
        p.n = static_cast<int>(i + 1);
        p.path = paths.at(i);
        p.name = QFileInfo(p.path).fileName();
        p.segment = task.segments.at(i);
        const CutShape shape = choose_cut_shape(s, p.segment.label);
        p.method = shape == CutShape::stream_copy     ? PieceMethod::copy
                   : smart_cut_may_cut(s, shape) ? PieceMethod::smart_cut
                                                      : PieceMethod::reencode;
        out << p;
    }
    return out;
}

// The runner's record names every attempt at a piece with a line "片段 n/total: … -> name (how)",
// followed by its own lines and one result line: "  -> 成功 (size)", "  -> 失败!" or
// "  -> 已中止，未完成的文件已删除".
QList<PieceReport> run_pieces(const SplitTask& task, const std::optional<ProgressRecord>& record)
{
    QList<PieceReport> pieces = planned_pieces(task);
    for (PieceReport& p : pieces)
        p.result = PieceResult::not_run;
    if (!record)
        return pieces;

    static const QRegularExpression piece_line(QStringLiteral("^片段 (\\d+)/\\d+: "));
    int current = -1;  // index into pieces
    QStringList notes;
    bool any_piece = false;
    for (const QString& line : record->log) {
        const QRegularExpressionMatch m = piece_line.match(line);
        if (m.hasMatch()) {
            any_piece = true;
            current = m.captured(1).toInt() - 1;
            notes.clear();
            if (current < 0 || current >= pieces.size()) {
                current = -1;
                continue;
            }
            PieceReport& p = pieces[current];
            p.method = line.contains(QStringLiteral("(流拷贝-秒级)"))  ? PieceMethod::copy
                       : line.contains(QStringLiteral("(智能剪切")) ? PieceMethod::smart_cut
                                                                       : PieceMethod::reencode;
            continue;
        }
        if (current < 0)
            continue;
        PieceReport& p = pieces[current];
        if (line.startsWith(QStringLiteral("  -> 成功"))) {
            p.result = PieceResult::ok;
            p.size = QFileInfo(p.path).size();
            current = -1;
        } else if (line.startsWith(QStringLiteral("  -> 失败"))) {
            p.result = PieceResult::failed;
            p.reason = notes.join(QLatin1Char('\n'));
            current = -1;
        } else if (line.startsWith(QStringLiteral("  -> 已中止"))) {
            p.result = PieceResult::aborted;
            current = -1;
        } else if (!line.startsWith(QStringLiteral("  CMD:"))) {
            notes << line.trimmed();
        }
    }
    // A task that failed before its first piece (its output folder): every piece failed, for
    // the reason its record gives.
    if (!any_piece && record->status == STATUS_FAILED) {
        for (PieceReport& p : pieces) {
            p.result = PieceResult::failed;
            p.reason = record->log.join(QLatin1Char('\n'));
        }
    }
    return pieces;
}

QString planned_piece_line(const PieceReport& piece, int total)
{
    QString note;
    switch (piece.method) {
    case PieceMethod::copy:
        note = QStringLiteral(" (流拷贝-秒级)");
        break;
    case PieceMethod::smart_cut:
        note = QStringLiteral(" (智能剪切)");
        break;
    case PieceMethod::reencode:
        note = QStringLiteral(" (重编码-精确切割)");
        break;
    }
    return segment_line(piece.segment, piece.n, total, piece.name, note);
}
