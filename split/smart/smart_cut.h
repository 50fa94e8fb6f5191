#pragma once
// Smart cut: a piece that is re-encoded only to place its cuts exactly gets new pictures only
// between each cut and its nearest keyframe inside the piece; the source's packets between those
// keyframes are copied untouched. The piece takes its name only when it proves to be what its
// plan promised; otherwise the caller re-encodes it whole, as it would without smart cut.

#include "split/cut_settings.h"
#include "split/progress_store.h"
#include "split/smart/smart_cut_commands.h"
#include "split/smart/smart_cut_source.h"
#include "split/smart/smart_piece_work.h"
#include "split/work_folder.h"

#include <QList>
#include <QString>
#include <atomic>
#include <future>
#include <map>
#include <optional>
#include <utility>

enum class SmartEnd {
    done,            // the piece is handled: written and proven, or failed for good (its lines say)
    aborted,         // *abort: FFmpeg was killed, nothing of the piece is left
    fallback,        // smart cut failed; the reason is logged and the piece must be re-encoded whole
    not_applicable,  // the piece holds no whole keyframe interval (or the source cannot be listed)
};

// Smart cut for the pieces of one task; the source is listed at the first piece that needs it.
// While one piece is cut, the FFmpeg work of the next ones the task expects runs beside it, so that
// the short runs of each piece overlap on a machine of several cores; each piece is still recorded
// in its turn, its lines in the order they would have without that.
class SmartCutter {
public:
    SmartCutter(const CutSettings& s, const std::optional<MediaInfo>& source_info);
    // Stops the work begun ahead and removes what it wrote.
    ~SmartCutter();
    SmartCutter(const SmartCutter&) = delete;
    SmartCutter& operator=(const SmartCutter&) = delete;

    // The source's codec and container allow smart cut.
    bool supported() const { return support_.codec.has_value(); }
    // "  智能剪切不适用：{reason}，需要精确切割的片段整段重编码"
    QString unsupported_line() const;

    // The pieces (number, segment) of the task's `total` that it will hand to cut(), in order.
    void expect(const QList<std::pair<int, Segment>>& pieces, int total)
    {
        expected_ = pieces;
        total_ = total;
    }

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
    struct Prepared {
        SmartCutJob job;
        PieceFiles files;
        QList<QStringList> commands;  // the parts, the join
        QString note;
    };
    struct Ahead {
        Prepared prepared;
        std::future<SmartWork> work;
    };

    // Piece n of `total` on the source's timeline, as the listing's windows are reckoned.
    WindowedPiece windowed(const Segment& seg, int n, int total) const;
    // The source's packets around the expected pieces, listed at the first piece that needs them;
    // the whole file's when the pieces hold most of it, or when `piece` lies outside what was listed.
    const SmartCutSource* source(const WorkFolder& work, const WindowedPiece& piece,
                                 const std::atomic_bool* abort);
    // The piece's plan, files and commands; none (with `choice` saying why) when it has no whole
    // keyframe interval to copy.
    std::optional<Prepared> prepare(const SmartCutSource& src, const Segment& seg, int n, int total,
                                    const WorkFolder& work, SmartCutChoice& choice) const;
    // Begins the work of the expected pieces after n, as many as run beside one another.
    void start_ahead(int n, int total, const WorkFolder& work);
    // The work of piece n: taken from ahead when it was begun there, else done here.
    SmartWork work_of(const Prepared& p, int n, const QString& id, ProgressStore& store,
                      const std::atomic_bool* abort);
    // Records what the work came to, and gives the proven piece its name.
    SmartEnd finish(const QString& id, int n, const Prepared& p, const SmartWork& w,
                    ProgressStore& store);

    const CutSettings& s_;
    SmartCutSupport support_;
    std::optional<SmartCutSource> source_;
    bool listed_ = false;
    bool whole_listed_ = false;
    int total_ = 0;
    bool open_gop_told_ = false;
    QList<std::pair<int, Segment>> expected_;
    qsizetype next_ahead_ = 0;  // the first expected piece not yet considered for work ahead
    std::map<int, Ahead> ahead_;
    std::atomic_bool ahead_stop_{false};
};

// How many smart-cut pieces are worked on at once: a third of the cores, two to five. Each holds
// an edge's decoder and encoder, eight threads each at most (about 0.75 GB at 1080p, measured;
// 1.2 GB with FFmpeg's own thread counts, when a quarter of the cores' worth ran at once).
int smart_pieces_at_once();

// " (智能剪切：重编码 0.8s + 无损 9.6s + 重编码 1.2s)": the parts of a piece that has any.
QString smart_cut_note(double head_seconds, double middle_seconds, double tail_seconds);
