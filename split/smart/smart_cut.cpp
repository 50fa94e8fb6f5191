/*
 * Cuts one piece at a time by re-encoding its edges and copying the middle, and hands back to the
 * caller what it cannot cut or prove. A cut lists the source's packets, starts later pieces on
 * background threads, plans its own piece, runs or collects its FFmpeg work, and records the
 * outcome. The listing is kept between cuts and widened when a piece lies outside it. Background
 * work writes nothing to the progress store, so records appear in turn. The expected pieces must
 * be given before the first cut, since that is when the windows are chosen.
 */
#include "split/smart/smart_cut.h"

#include "engine/text_format.h"
#include "planning/smart_cut_plan.h"
#include "split/named_piece.h"
#include "split/piece_proof.h"
#include "split/piece_events.h"
#include "split/piece_log.h"
#include "split/smart/smart_cut_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

SmartParts parts_in(const WorkFolder& work, int n, const QString& part_ext)
{
    return {work.smart_part(n, QLatin1Char('h'), part_ext), work.smart_part(n, QLatin1Char('t'), part_ext),
            work.smart_middle_pattern(n, part_ext), work.smart_list(n), work.smart_reference(n)};
}

// Takes the segment on the source's timeline, as k1 and k2 are. With first_frame 11.2, k1 12.0, k2
// 21.6 and an end of 22.8, the note tells 0.8 s, 9.6 s and 1.2 s. An edge without frames counts as
// 0, which leaves it out of the note.
QString piece_note(const SmartCutPlan& plan, const Segment& seg, bool to_end)
{
    const double head = plan.head_frames > 0 ? plan.k1 - plan.first_frame : 0;
    const double tail = plan.tail_frames > 0 ? seg.end - plan.k2 : 0;
    return smart_cut_note(head, (to_end ? seg.end : std::min(plan.k2, seg.end)) - plan.k1, tail);
}

}  // namespace

int smart_pieces_at_once()
{
    // With 12 threads this gives 4; with 4 threads, 4 / 3 is 1 and is raised to 2; from 15 on it
    // stays at 5.
    return std::clamp(QThread::idealThreadCount() / 3, 2, 5);
}

QString smart_cut_note(double head_seconds, double middle_seconds, double tail_seconds)
{
    QStringList parts;
    if (head_seconds > 0)
        parts << QStringLiteral("重编码 ") + fixed_decimal(head_seconds, 1) + QLatin1Char('s');
    // The copied part is named even at 0.0 s; the edges only when they have a length.
    parts << QStringLiteral("无损 ") + fixed_decimal(middle_seconds, 1) + QLatin1Char('s');
    if (tail_seconds > 0)
        parts << QStringLiteral("重编码 ") + fixed_decimal(tail_seconds, 1) + QLatin1Char('s');
    return QStringLiteral(" (智能剪切：") + parts.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

// Keeps a reference to the settings, so they must outlive this object. Without stream information
// support_ has no codec, and each cut then ends as not applicable.
SmartCutter::SmartCutter(const CutSettings& s, const std::optional<MediaInfo>& source_info) : s_(s)
{
    if (source_info)
        support_ = smart_cut_support(*source_info, s.ext);
    else
        support_.reason = QStringLiteral("读不出源文件的流信息");
}

QString SmartCutter::unsupported_line() const
{
    return QStringLiteral("  智能剪切不适用：") + support_.reason
           + QStringLiteral("，需要精确切割的片段整段重编码");
}

WindowedPiece SmartCutter::windowed(const Segment& seg, int n, int total) const
{
    // A segment of 10 to 20 s in a source that starts at 1.4 s becomes 11.4 to 21.4 s, the times
    // its packets carry.
    return {seg.start + s_.source_start, seg.end + s_.source_start, piece_runs_to_end(s_, n, total)};
}

// Tries the cheapest listing first: windows around the expected pieces, then one more window for
// this piece, then the whole file. The pointer leads into source_, so a later call may replace
// what it shows. Null means that no listing could be had, or that the task was stopped before one
// was.
const SmartCutSource* SmartCutter::source(const WorkFolder& work, const WindowedPiece& piece,
                                          const std::atomic_bool* abort)
{
    const std::optional<double> duration = s_.source_info ? s_.source_info->duration : std::nullopt;
    if (!listed_) {
        // Set before the listing runs, so a failed one is not tried again for each piece.
        listed_ = true;
        QList<WindowedPiece> pieces;
        for (const auto& [n, seg] : std::as_const(expected_))
            pieces << windowed(seg, n, total_);
        QList<SourceWindow> windows = smart_source_windows(pieces, s_.source_start, duration);
        // Pieces that hold much of the file: its stretches listed side by side.
        if (windows.isEmpty())
            windows = smart_source_tiles(pieces, s_.source_start, duration, smart_listing_runs());
        if (!windows.isEmpty())
            source_ = list_smart_cut_source(s_.source, s_.ffmpeg_path, support_, work.smart_keys(), abort,
                                            windows, s_.source_start);
    }
    // A piece the windows do not hold (one healed after its copy failed) gets a window of its own.
    if (source_ && !source_->windows.isEmpty() && !windows_hold(source_->windows, piece)) {
        const std::optional<SmartCutSource> more =
            list_smart_cut_source(s_.source, s_.ffmpeg_path, support_, work.smart_keys(), abort,
                                  {window_of(piece, s_.source_start, duration)},
                                  s_.source_start);
        if (more)
            source_ = with_windows_of(*source_, *more);
    }
    // Windows whose seeking missed pictures, or none at all: the whole file is listed once.
    if (!whole_listed_ && (!source_ || !windows_hold(source_->windows, piece)) && !(abort && abort->load())) {
        // The whole file is read at most once per task, even if that read fails; a stopped task
        // does not begin it.
        whole_listed_ = true;
        source_ = list_smart_cut_source(s_.source, s_.ffmpeg_path, support_, work.smart_keys(), abort);
    }
    return source_ ? &*source_ : nullptr;
}

SmartCutter::~SmartCutter()
{
    // Told to stop first, so that the runs end together while they are waited for one by one. The
    // wait must come before the files are removed and the members go: the threads use this object
    // and may still be writing.
    ahead_stop_ = true;
    for (auto& [n, ahead] : ahead_) {
        ahead.work.wait();
        ahead.prepared.files.parts.remove();
        QFile::remove(ahead.prepared.files.temp);
    }
}

// Changes no state of the cutter, so it serves both the piece in turn and those begun ahead.
std::optional<SmartCutter::Prepared> SmartCutter::prepare(const SmartCutSource& src, const Segment& seg,
                                                          int n, int total, const WorkFolder& work,
                                                          SmartCutChoice& choice) const
{
    const bool to_end = piece_runs_to_end(s_, n, total);
    // The plan's times count from the source's start; the packets' from its timeline's zero.
    const Segment on_timeline{seg.start + s_.source_start, seg.end + s_.source_start, seg.label};
    choice = plan_smart_cut(src.packets, src.tb, src.clean_keys, on_timeline.start, on_timeline.end, to_end);
    if (!choice.plan)
        return std::nullopt;

    Prepared p;
    SmartCutJob& job = p.job;
    job.ffmpeg_path = s_.ffmpeg_path;
    job.source = s_.source;
    job.source_start = s_.source_start;
    // A copy, so work on another thread does not depend on source_, which a later piece may
    // replace.
    job.src = src;
    job.plan = *choice.plan;
    job.quality = s_.quality;
    job.to_end = to_end;
    job.end = on_timeline.end;
    job.ext = s_.ext;
    job.output_tags = piece_tag_args(s_, n);

    const QString name = piece_file_name(s_, seg.label, n);
    // The range keeps the segment's own times, not shifted by the source's start, unlike job.end
    // above.
    p.files = PieceFiles{parts_in(work, n, smart_part_ext(job)), work.smart_piece(n),
                         QDir::toNativeSeparators(QDir(s_.output_dir).filePath(name)), seg,
                         work.tagged_piece(n)};
    p.commands = {smart_parts_command(job, p.files.parts.head, p.files.parts.middle_pattern, p.files.parts.tail),
                  smart_join_command(job, p.files.parts.list, p.files.temp)};
    p.note = piece_note(job.plan, on_timeline, to_end);
    return p;
}

// Needs a listing: source_ is read without a check, so the caller must have got one from source()
// first.
void SmartCutter::start_ahead(int n, int total, const WorkFolder& work)
{
    // Piece n is worked on here, or is already ahead; the others ahead count against the limit.
    const int beside = smart_pieces_at_once() - 1;
    const auto others_ahead = [&] {
        return static_cast<int>(std::count_if(ahead_.begin(), ahead_.end(), [&](const auto& a) { return a.first > n; }));
    };
    // Only the smart-cut pieces that follow n without another piece between: a copy run clears
    // the work folder, which holds the work ahead.
    int last = n;
    // With pieces 2, 3, 4 and 7 expected and n at 2, last becomes 4: piece 7 must wait, as
    // something else is done between.
    for (const auto& expected : std::as_const(expected_)) {
        if (expected.first == last + 1)
            last = expected.first;
        else if (expected.first > last + 1)
            break;
    }
    while (next_ahead_ < expected_.size() && others_ahead() < beside) {
        const auto [m, seg] = expected_.at(next_ahead_);
        if (m > last)
            break;
        // Moved on only after the check above, so a piece beyond the run is looked at again at a
        // later cut, while one passed here is not considered twice.
        ++next_ahead_;
        const WindowedPiece piece = windowed(seg, m, total);
        if (m <= n || (!source_->windows.isEmpty() && !windows_hold(source_->windows, piece)))
            continue;  // a piece the listing does not hold is planned in its turn
        SmartCutChoice choice;
        std::optional<Prepared> p = prepare(*source_, seg, m, total, work, choice);
        if (!p)
            continue;  // its turn names why
        Ahead& ahead = ahead_[m];
        ahead.prepared = *p;
        // The thread gets its own copy of the prepared piece, heeds ahead_stop_ instead of the
        // task's abort flag, and reports no progress, since the piece's turn has not come.
        ahead.work = std::async(std::launch::async, [this, job = *p] {
            return run_smart_piece(job.job, job.files.parts, job.files.temp, job.commands, s_.needs.audio,
                                   &ahead_stop_, [](int) {});
        });
    }
}

SmartWork SmartCutter::work_of(const Prepared& p, int n, const QString& id, ProgressStore& store,
                               const std::atomic_bool* abort)
{
    const auto found = ahead_.find(n);
    if (found == ahead_.end()) {
        return run_smart_piece(p.job, p.files.parts, p.files.temp, p.commands, s_.needs.audio, abort,
                               [&](int pct) { store.update(id, [&](ProgressRecord& r) { r.current_pct = pct; }); });
    }
    // Stopping the task stops the work begun ahead too.
    std::future<SmartWork>& work = found->second.work;
    // The thread cannot see the abort flag, so it is polled every 50 ms and passed on. ahead_stop_
    // is never cleared: it ends the other pieces begun ahead too.
    while (work.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (abort && abort->load())
            ahead_stop_ = true;
    }
    // The result is taken out before the erase, which destroys the future that work refers to.
    SmartWork w = work.get();
    ahead_.erase(found);
    // A stop wins even over work that was already proven, so finish() clears the files and records
    // the piece as aborted.
    if (abort && abort->load())
        w.end = SmartWork::End::aborted;
    return w;
}

SmartEnd SmartCutter::cut(const QString& id, const Segment& seg, int n, int total,
                          const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort)
{
    const PieceEvents events(store, id);
    if (!supported()) {  // named once for the task; each piece keeps why it was re-encoded
        events.fallback(n, Fallback{FallbackCode::smart_unsupported, unsupported_line().trimmed()}, false);
        return SmartEnd::not_applicable;
    }
    const SmartCutSource* src = source(work, windowed(seg, n, total), abort);
    if (!src)
        return SmartEnd::not_applicable;
    // Before this piece's own work, which blocks until it is done; begun later, the others would
    // not run beside it.
    start_ahead(n, total, work);
    SmartCutChoice choice;
    const std::optional<Prepared> p = prepare(*src, seg, n, total, work, choice);
    if (!p) {
        // Only the first piece with this reason passes true to the fallback event; the later ones
        // are still recorded with it.
        if (choice.miss == SmartCutMiss::open_gop) {
            const Fallback f{FallbackCode::smart_open_gop,
                             QStringLiteral("智能剪切不适用：") + choice.reason + QStringLiteral("，整段重编码")};
            events.fallback(n, f, !open_gop_told_);
            open_gop_told_ = true;
        } else {
            events.fallback(n, Fallback{FallbackCode::smart_no_whole_interval, choice.reason}, false);
        }
        return SmartEnd::not_applicable;
    }
    events.begun(n, PieceMethod::smart_cut, p->note,
                 {QStringLiteral("  CMD: ") + p->commands.at(0).join(QLatin1Char(' ')),
                  QStringLiteral("  CMD: ") + p->commands.at(1).join(QLatin1Char(' '))});
    return finish(id, n, *p, work_of(*p, n, id, store, abort), store);
}

SmartEnd SmartCutter::finish(const QString& id, int n, const Prepared& p, const SmartWork& w,
                             ProgressStore& store)
{
    const PieceEvents events(store, id);
    const PieceFiles& files = p.files;
    const auto clear = [&] {
        files.parts.remove();
        QFile::remove(files.temp);
    };
    // The files go before the caller starts the whole re-encoding, and the log lines come before
    // the reason.
    const auto fall_back = [&](const QStringList& lines, FallbackCode code, const QString& text) {
        clear();
        events.lines(lines);
        events.fallback(n, Fallback{code, text});
        return SmartEnd::fallback;
    };
    // Only proven work gets past this switch; the other ends have cleared the piece's files by
    // then.
    switch (w.end) {
    case SmartWork::End::aborted:
        clear();
        events.aborted(n);
        events.lines({QStringLiteral("已取消。")});
        return SmartEnd::aborted;
    case SmartWork::End::scratch_failed:
        return fall_back({}, FallbackCode::smart_scratch_failed,
                         QStringLiteral("智能剪切失败（无法写入临时文件），改为整段重编码"));
    case SmartWork::End::step_failed:
        return fall_back(w.log, FallbackCode::smart_step_failed, QStringLiteral("智能剪切失败，改为整段重编码"));
    case SmartWork::End::proof_failed:
        return fall_back({}, FallbackCode::smart_proof_failed,
                         QStringLiteral("智能剪切校验未通过（") + w.why + QStringLiteral("），改为整段重编码"));
    case SmartWork::End::proven:
        break;
    }
    files.parts.remove();
    const NamedPieceFinish finished = finish_named_piece(s_, n, false, files.range, files.temp, files.finish_scratch);
    // From here on a failure returns done, not fallback: the piece is recorded as failed and is
    // not re-encoded.
    if (!finished.kept) {
        clear();
        events.failed(n, {*finished.line});
        return SmartEnd::done;
    }
    if (finished.line)
        events.lines({*finished.line});
    // The final name appears only at this step, after the proof and the finishing, and success is
    // recorded only once the move has worked.
    if (const std::optional<QString> error = move_into_place(files.temp, files.output)) {
        clear();
        events.failed(n, {QStringLiteral("  无法把临时文件改成最终文件名：") + *error});
        return SmartEnd::done;
    }
    events.ok(n, files.output);
    return SmartEnd::done;
}
