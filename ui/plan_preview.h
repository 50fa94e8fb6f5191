#pragma once
// What the preview of a batch shows, as texts: each file's pieces with their cut points as asked
// and as they will be cut, the method of each piece, and the totals of the batch. Built from
// what planning gave for each file, so that the preview is the plan 开始分割 will cut.

#include "batch/batch_file_plan.h"
#include "batch/piece_results.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct PreviewFile {
    QString name;       // base name of the source
    QStringList lines;  // its log lines, notes and skip lines, as the log gives them
    bool skipped = false;
    QString skip_reason;
    SegmentPlan asked;  // the plan before snapping, when it has as many pieces as the final one
    QList<PieceOutcome> pieces;
};

PreviewFile preview_file(const PlannedFile& planned);

struct PreviewTotals {
    int files = 0;
    int skipped = 0;
    int pieces = 0;
    int copied = 0;
    int smart = 0;
    int reencoded = 0;
};

PreviewTotals preview_totals(const QList<PreviewFile>& files);

// "共 3 个文件（跳过 1 个），5 个片段：流拷贝 3，智能剪切 0，重编码 2"
QString preview_totals_text(const PreviewTotals& t);

// The file's line in the list: "name　3 段（流拷贝 3）" or "name　已跳过".
QString preview_file_text(const PreviewFile& f);

// A cut point: "00:00:30" where it stays, "00:00:30 → 00:00:29.963" where it moves; whole
// milliseconds, the ".000" of a whole second left out.
QString preview_time_text(std::optional<double> asked, double cut);

// A piece's length: "30 秒", "29.963 秒".
QString preview_length_text(double seconds);

// "流拷贝", "智能剪切", "重编码".
QString piece_method_text(PieceMethod method);

// The log's lines when a preview starts planning, and when it is cancelled.
QString preview_start_line(qsizetype files);  // "正在预览切割方案（3 个文件）…"
inline const QString PREVIEW_CANCELLED_LINE = QStringLiteral("预览已取消");
