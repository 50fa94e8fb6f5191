/*
 * Lists a plan's pieces as outcome records before cutting, with number, name, path and method
 * filled in and the result left at its default, not_run.
 */
#include "split/planned_outcomes.h"

#include <QDir>

QList<PieceOutcome> planned_outcomes(const CutSettings& s, const SegmentPlan& plan)
{
    const QDir dir(s.output_dir);
    QList<PieceOutcome> out;
    out.reserve(plan.size());
    for (qsizetype i = 0; i < plan.size(); ++i) {
        PieceOutcome p;
        p.n = static_cast<int>(i + 1);
        p.segment = plan.at(i);
        // The name is built from the label and the 1-based number, so both are set first.
        p.name = piece_file_name(s, p.segment.label, p.n);
        p.path = QDir::toNativeSeparators(dir.filePath(p.name));
        p.method = s.piece_method(p.segment.label).method;
        out << p;
    }
    return out;
}

QList<PieceOutcome> planned_outcomes(const SplitTask& task)
{
    return planned_outcomes(cut_settings(task, QString()), task.segments);
}
