#include "split/copy/copy_run.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/copy/clean_entries_ahead.h"
#include "split/copy/copy_proof.h"
#include "split/copy/start_proof.h"
#include "split/copy/flac_length.h"
#include "split/named_piece.h"
#include "split/piece_proof.h"
#include "split/piece_events.h"
#include "split/piece_log.h"
#include "split/progress_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

QString read_text(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Follows one run. While FFmpeg writes, the progress moves (which piece is under way) and each
// piece FFmpeg closes is handed to the look that proves it, which runs beside the cut. When the run
// has ended, the pieces not yet looked at are looked at, then all are given their names and logged
// in plan order.
class CopyRun {
public:
    CopyRun(const QString& task_id, const CutSettings& s, const CopyRunPlan& plan, int total,
            const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort,
            QList<qint64>* piece_sizes, QList<CopyHeal>* to_heal)
        : id_(task_id), s_(s), plan_(plan), total_(total), work_(work), store_(store), abort_(abort),
          piece_sizes_(piece_sizes), to_heal_(to_heal),
          lead_(plan.from_file_start() ? 0 : 1), list_path_(work.copy_list()),
          clean_entries_(listed_clean_entries(s.source, s.source_info))
    {
    }

    CopyRunEnd run()
    {
        single_ = copy_split_times(plan_).isEmpty();
        const QStringList command = build_copy_run_command(
            s_, plan_, work_.copy_pattern(), list_path_, file_of(0));
        show_under_way(0);

        const RunResult result = run_streamed(
            command.first(), command.mid(1), [this](const QString& line) { on_line(line); },
            [this] { return on_tick(); });

        read_list();
        const bool aborted = result.end == RunEnd::aborted && !stopped_after_piece_;
        const bool ran_out = !aborted && !stopped_after_piece_;
        if (ran_out && single_ && result.exited() && result.exit_code == 0 && QFile::exists(file_of(0)))
            entries_ = {CopyListEntry{file_of(0), 0.0, plan_.pieces.first().end}};
        // After a stop only the pieces FFmpeg had closed count; after its own end, every listed one.
        const int listed = std::max(0, static_cast<int>(entries_.size()) - lead_);
        const int closed = ran_out ? std::min(count(), listed) : closed_;
        if (ran_out && plan_.give_back_oversize && any_oversize(closed)) {
            looker_.drop();
            work_.clear();
            return CopyRunEnd::oversize;
        }
        QList<PieceToLook> rest;
        for (int k = std::min(closed_, closed); k < closed; ++k)
            rest << piece_to_look(k);
        looks_ = looker_.finish(rest);

        for (int k = 0; k < closed; ++k)
            finish_piece(k, entries_.at(k + lead_), looks_.value(k).probe,
                         k == 0 ? QStringLiteral("  CMD: ") + command.join(QLatin1Char(' ')) : QString());
        if (aborted) {
            log_piece_line(closed, closed == 0 ? command : QStringList());
            events_.aborted(plan_.positions.at(closed));
        } else if (ran_out) {
            fail_unwritten(closed, result, command);
        }
        work_.clear();
        if (aborted)
            return CopyRunEnd::aborted;
        return stopped_after_piece_ ? CopyRunEnd::cancelled : CopyRunEnd::finished;
    }

private:
    int count() const { return static_cast<int>(plan_.pieces.size()); }

    // The file the run writes for piece k (the thrown-away lead, when there is one, is file 0).
    QString file_of(int k) const { return work_.copy_piece(k + lead_); }


    void show_under_way(int k)
    {
        under_way_ = k;
        last_pct_.reset();
        store_.update(id_, [&](ProgressRecord& r) {
            r.current = plan_.positions.at(k);
            r.current_pct = 0;
        });
    }

    // "片段 n/N: … (流拷贝-秒级)", the first followed by the command line.
    void log_piece_line(int k, const QStringList& command)
    {
        const int n = plan_.positions.at(k);
        store_.update(id_, [&](ProgressRecord& r) { r.current = n; });
        QStringList more;
        if (!command.isEmpty())
            more << QStringLiteral("  CMD: ") + command.join(QLatin1Char(' '));
        events_.begun(n, PieceMethod::copy, {}, more);
    }

    void on_line(const QString& line)
    {
        tail_.add(line);
        if (reports_write_error(line) && !write_error_)
            write_error_ = line.trimmed();
        const std::optional<double> position = progress_position(line);
        if (!position || under_way_ >= count())
            return;
        const Segment& seg = plan_.pieces.at(under_way_);
        const int pct = percent_of(*position - seg.start, seg.duration());
        if (pct != last_pct_) {
            last_pct_ = pct;
            store_.update(id_, [&](ProgressRecord& r) { r.current_pct = pct; });
        }
    }

    // Called about every 100 ms while FFmpeg runs: notes the pieces FFmpeg has closed, and says
    // whether to stop the run (the user cancelled and the piece under way is done).
    bool on_tick()
    {
        if (abort_ && abort_->load())
            return true;
        if (single_)
            return false;
        read_list();
        // A file is closed (trailer written, listed) once FFmpeg has opened the next one.
        while (closed_ < count() - 1 && entries_.size() > closed_ + lead_
               && QFile::exists(file_of(closed_ + 1))) {
            looker_.add(piece_to_look(closed_));
            ++closed_;
            if (cancelled()) {
                stopped_after_piece_ = true;
                return true;
            }
            show_under_way(closed_);
        }
        return false;
    }

    bool cancelled()
    {
        bool c = false;
        store_.update(id_, [&](ProgressRecord& r) { c = r.status == STATUS_CANCELLED; });
        return c;
    }

    void read_list()
    {
        const qint64 size = QFileInfo(list_path_).size();
        if (size == list_size_)
            return;
        list_size_ = size;
        entries_ = parse_copy_list(read_text(list_path_));
    }

    // Whether a written piece is over the size limit; the sizes of all go to the caller.
    bool any_oversize(int closed)
    {
        QList<qint64> sizes;
        for (int k = 0; k < closed; ++k)
            sizes.append(QFileInfo(file_of(k)).size());
        if (piece_sizes_)
            *piece_sizes_ = sizes;
        return std::any_of(sizes.begin(), sizes.end(),
                           [&](qint64 size) { return size > plan_.max_piece_bytes; });
    }

    // Closed piece k as the look needs it. A piece that starts inside the source has its opening
    // pictures decoded: the keyframe flags of some files mark pictures a decoder cannot start from.
    PieceToLook piece_to_look(int k) const
    {
        const CopyListEntry& e = entries_.at(k + lead_);
        const bool inside = s_.needs.video && !(k == 0 && plan_.from_file_start());
        return PieceToLook{k, file_of(k), e.end - e.start,
                           inside ? start_check_pictures(e.start, clean_entries()) : 0};
    }

    QList<double> clean_entries() const
    {
        return plan_.clean_ahead ? plan_.clean_ahead->known() : clean_entries_;
    }

    // Pieces FFmpeg never wrote: the reason once, then each fails.
    void fail_unwritten(int from, const RunResult& result, const QStringList& command)
    {
        for (int k = from; k < count(); ++k) {
            log_piece_line(k, k == 0 ? command : QStringList());
            QStringList lines;
            if (k == from) {
                if (result.end == RunEnd::exited && result.exit_code != 0)
                    lines += tail_.exit_report(result.exit_code);
                else if (result.end != RunEnd::exited)
                    lines << QStringLiteral("  错误: ") + result.error;
                else if (!single_)
                    lines << QStringLiteral("  这一段没有写出来：源文件在它的起点之前就结束了");
            }
            events_.failed(plan_.positions.at(k), lines);
        }
    }

    // Why piece k is not what the plan asked for, or none. A piece that starts late, stops short
    // or cannot be decoded from its start may be cut again exactly (healable); a write error or
    // an oversize piece may not.
    struct Wrong {
        QString line;
        bool healable = false;
    };
    std::optional<Wrong> wrong(int k, const CopyListEntry& entry, const std::optional<MediaInfo>& probe)
    {
        if (auto why = not_kept(k))
            return Wrong{*why, false};
        const Segment& seg = plan_.pieces.at(k);
        if (!(k == 0 && plan_.from_file_start())) {
            if (auto late = check_copy_start(entry.start, seg.start, plan_.on_keyframes))
                return Wrong{*late, true};
        }
        // Every piece but one that runs to the source's end ends at a split: at the next piece's
        // start, or for the run's last, at the first keyframe (or packet) at or after its end. In
        // a video that split is a keyframe, which must lie on the piece's end.
        if (k < count() - 1 || !plan_.to_end) {
            const bool next_copied = k < count() - 1;
            if (auto long_piece = check_copy_end(entry.end, seg.end, plan_.on_keyframes || copies_split_at_pictures(s_),
                                                 plan_.on_keyframes && next_copied))
                return Wrong{*long_piece, true};
        }
        if (k < count() - 1) {
            // The next piece starts on a picture a decoder cannot start from: the pictures shown
            // before it but stored after it (an open GOP's) went into the next piece, not this one.
            if (!looks_.value(k + 1).start_error.isEmpty())
                return Wrong{QStringLiteral("  下一段开头的画面无法单独解码，这一段结尾的画面可能不全"), true};
        }
        if (auto short_piece = check_piece_length(probe, seg.duration(), k == count() - 1 && plan_.to_end))
            return Wrong{*short_piece, true};
        if (const QString complaint = looks_.value(k).start_error; !complaint.isEmpty())
            return Wrong{unclean_start_line(complaint), true};
        return std::nullopt;
    }

    // Why piece k cannot be kept, whatever it holds.
    std::optional<QString> not_kept(int k) const
    {
        if (write_error_)
            return QStringLiteral("  写入输出文件时出错：") + left_chars(*write_error_, 160);
        if (const qint64 size = QFileInfo(file_of(k)).size();
            plan_.max_piece_bytes > 0 && size > plan_.max_piece_bytes) {
            return QStringLiteral("  这一段有 ") + format_size(static_cast<double>(size))
                   + QStringLiteral("，超过每段上限 ") + format_size(static_cast<double>(plan_.max_piece_bytes))
                   + QStringLiteral("，没有保留");
        }
        if (const QString error = looks_.value(k).flac_error; !error.isEmpty())
            return QStringLiteral("  无法改写 FLAC 头里的时长：") + error;
        return std::nullopt;
    }

    void finish_piece(int k, const CopyListEntry& entry, const std::optional<MediaInfo>& probe,
                      const QString& cmd_line)
    {
        const int n = plan_.positions.at(k);
        log_piece_line(k, QStringList());
        if (!cmd_line.isEmpty())
            events_.lines({cmd_line});
        const QString file = file_of(k);
        if (QFileInfo(file).size() <= 0) {  // nothing written: no piece, nothing more to say
            QFile::remove(file);
            events_.failed(n, {}, QStringLiteral("没有写出内容"));
            return;
        }
        if (const std::optional<Wrong> why = wrong(k, entry, probe)) {
            QFile::remove(file);
            if (why->healable && to_heal_) {
                events_.lines({why->line});
                to_heal_->append(CopyHeal{n, plan_.pieces.at(k), why->line.trimmed()});
            } else {
                events_.failed(n, {why->line});
            }
            return;
        }
        // Where the piece lies in the source: the split lands on the packets' own times.
        const Segment& seg = plan_.pieces.at(k);
        const double start = k == 0 && plan_.from_file_start() ? seg.start : entry.start;
        const Segment landed{start, entry.end, seg.label};
        const NamedPieceFinish finished = finish_named_piece(s_, n, true, landed, file, work_.tagged_piece(n));
        if (!finished.kept) {
            events_.failed(n, {*finished.line});
            return;
        }
        if (finished.line)
            events_.lines({*finished.line});
        const QString final_path = QDir::toNativeSeparators(
            QDir(s_.output_dir).filePath(piece_file_name(s_, seg.label, n)));
        if (const std::optional<QString> error = move_into_place(file, final_path)) {
            QFile::remove(file);
            events_.failed(n, {QStringLiteral("  无法把临时文件改成最终文件名：") + *error});
            return;
        }
        events_.ok(n, final_path, {}, landed);
    }

    const QString id_;
    const CutSettings& s_;
    const CopyRunPlan& plan_;
    const int total_;
    const WorkFolder& work_;
    ProgressStore& store_;
    const PieceEvents events_{store_, id_};
    const std::atomic_bool* abort_;
    QList<qint64>* piece_sizes_;
    QList<CopyHeal>* to_heal_;
    const int lead_;
    const QString list_path_;
    const QList<double> clean_entries_;

    bool single_ = false;
    int under_way_ = 0;
    int closed_ = 0;  // pieces FFmpeg has closed while it ran, each handed to the look
    std::optional<int> last_pct_;
    OutputTail tail_;
    std::optional<QString> write_error_;
    qint64 list_size_ = -1;
    QList<CopyListEntry> entries_;
    QHash<int, PieceLook> looks_;
    bool stopped_after_piece_ = false;
    PieceLooker looker_{s_.ffmpeg_path, is_flac_extension(s_.ext)};
};

}  // namespace

void begin_copy_heal(ProgressStore& store, const QString& task_id, const CopyHeal& h)
{
    PieceEvents(store, task_id)
        .fallback(h.n, Fallback{FallbackCode::copy_proof_failed,
                                QStringLiteral("流拷贝的片段校验未通过（") + h.reason + QStringLiteral("），改为精确切割")});
    store.update(task_id, [&](ProgressRecord& r) {
        r.current = h.n;
        r.current_pct = 0;
    });
}

CopyRunEnd run_copy_pieces(const QString& task_id, const CutSettings& s, const CopyRunPlan& plan,
                           int total, const WorkFolder& work, ProgressStore& store,
                           const std::atomic_bool* abort, QList<qint64>* piece_sizes,
                           QList<CopyHeal>* to_heal)
{
    CopyRun run(task_id, s, plan, total, work, store, abort, piece_sizes, to_heal);
    return run.run();
}
