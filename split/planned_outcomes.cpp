#include "split/planned_outcomes.h"

#include <QDir>

PieceMethod planned_method(const CutSettings& s, SegmentLabel label)
{
    const CutShape shape = choose_cut_shape(s, label);
    if (shape == CutShape::stream_copy)
        return PieceMethod::copy;
    return smart_cut_may_cut(s, shape) ? PieceMethod::smart_cut : PieceMethod::reencode;
}

QList<PieceOutcome> planned_outcomes(const CutSettings& s, const SegmentPlan& plan)
{
    const QDir dir(s.output_dir);
    QList<PieceOutcome> out;
    out.reserve(plan.size());
    for (qsizetype i = 0; i < plan.size(); ++i) {
        PieceOutcome p;
        p.n = static_cast<int>(i + 1);
        p.segment = plan.at(i);
        p.name = piece_file_name(s, p.segment.label, p.n);
        p.path = QDir::toNativeSeparators(dir.filePath(p.name));
        p.method = planned_method(s, p.segment.label);
        out << p;
    }
    return out;
}

QList<PieceOutcome> planned_outcomes(const SplitTask& task)
{
    return planned_outcomes(cut_settings(task, QString()), task.segments);
}
