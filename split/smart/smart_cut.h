#pragma once
// Smart cut: a piece that is re-encoded only to place its cuts exactly gets new pictures only
// between each cut and its nearest keyframe inside the piece; the source's packets between those
// keyframes are copied untouched. The piece takes its name only when it proves to be what its
// plan promised; otherwise the caller re-encodes it whole, as it would without smart cut.

#include "split/cut_settings.h"
#include "split/progress_store.h"
#include "split/smart/smart_cut_commands.h"
#include "split/smart/smart_cut_source.h"
#include "split/work_folder.h"

#include <QString>
#include <atomic>
#include <optional>

enum class SmartEnd {
    done,            // the piece is handled: written and proven, or failed for good (its lines say)
    aborted,         // *abort: FFmpeg was killed, nothing of the piece is left
    fallback,        // smart cut failed; the reason is logged and the piece must be re-encoded whole
    not_applicable,  // the piece holds no whole keyframe interval (or the source cannot be listed)
};

// The files a smart-cut piece writes in the work folder besides the piece itself.
struct SmartParts {
    QString head, tail, middle_pattern, list;
    QString listing;  // the written piece's packets, listed by its proof
    QString middle(int index) const
    {
        return QString(middle_pattern).replace(QStringLiteral("%d"), QString::number(index));
    }
    void remove() const;
};

// Smart cut for the pieces of one task; the source is listed at the first piece that needs it.
class SmartCutter {
public:
    SmartCutter(const CutSettings& s, const std::optional<MediaInfo>& source_info);

    // The source's codec and container allow smart cut.
    bool supported() const { return support_.codec.has_value(); }
    // "  智能剪切不适用：{reason}，需要精确切割的片段整段重编码"
    QString unsupported_line() const;

    // Cuts piece n of the task by smart cut, recording it in the task's record. A piece it cannot
    // cut keeps the fallback that says why (logged where the log tells it).
    SmartEnd cut(const QString& id, const Segment& seg, int n, int total, const WorkFolder& work,
                 ProgressStore& store, const std::atomic_bool* abort);

private:
    struct PieceFiles {
        SmartParts parts;
        QString temp;    // the piece, in the work folder
        QString output;  // its final name
        Segment range;   // where it lies in the source, for what it is written again with
        QString finish_scratch;
    };

    const SmartCutSource* source(const WorkFolder& work, const std::atomic_bool* abort);
    // Runs the commands, proves the piece and gives it its name, or gives up on it.
    SmartEnd make_piece(const QString& id, int n, const SmartCutJob& job, const PieceFiles& files,
                        const QList<QStringList>& commands, ProgressStore& store,
                        const std::atomic_bool* abort);

    const CutSettings& s_;
    SmartCutSupport support_;
    std::optional<SmartCutSource> source_;
    bool listed_ = false;
    bool open_gop_told_ = false;
};

// " (智能剪切：重编码 0.8s + 无损 9.6s + 重编码 1.2s)": the parts of a piece that has any.
QString smart_cut_note(double head_seconds, double middle_seconds, double tail_seconds);
