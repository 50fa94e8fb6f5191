#include "split/smart/smart_cut.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"
#include "planning/smart_cut_plan.h"
#include "split/named_piece.h"
#include "split/piece_proof.h"
#include "split/piece_events.h"
#include "split/piece_log.h"
#include "split/smart/smart_cut_commands.h"
#include "split/smart/smart_cut_proof.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct StepResult {
    RunEnd end = RunEnd::exited;
    QStringList log;  // why the step failed
    bool ok() const { return end == RunEnd::exited && log.isEmpty(); }
};

StepResult run_step(const QStringList& command, const std::atomic_bool* abort)
{
    OutputTail tail;
    std::optional<QString> write_error;
    const auto on_line = [&](const QString& line) {
        tail.add(line);
        if (!write_error && reports_write_error(line))
            write_error = line.trimmed();
    };
    const RunResult run = run_streamed(command.first(), command.mid(1), on_line, abort);
    StepResult out;
    out.end = run.end;
    if (run.end == RunEnd::exited && run.exit_code != 0)
        out.log = tail.exit_report(run.exit_code);
    else if (run.end != RunEnd::exited && run.end != RunEnd::aborted)
        out.log.append(QStringLiteral("  错误: ") + run.error);
    else if (write_error)
        out.log.append(QStringLiteral("  写入输出文件时出错：") + left_chars(*write_error, 160));
    return out;
}

SmartParts parts_in(const WorkFolder& work, int n, const QString& part_ext)
{
    return {work.smart_part(n, QLatin1Char('h'), part_ext), work.smart_part(n, QLatin1Char('t'), part_ext),
            work.smart_middle_pattern(n, part_ext), work.smart_list(n), work.smart_listing(n)};
}

// The join's list of the parts the plan has, each but the last with its exact length.
bool write_concat_list(const SmartCutJob& job, const SmartParts& parts)
{
    const SmartCutPlan& plan = job.plan;
    QStringList names;
    QList<double> durations;
    if (plan.head_frames > 0) {
        names << QFileInfo(parts.head).fileName();
        durations << plan.k1 - plan.first_frame;
    }
    names << QFileInfo(parts.middle(smart_middle_index(job))).fileName();
    durations << plan.k2 - plan.k1;
    if (plan.tail_frames > 0)
        names << QFileInfo(parts.tail).fileName();
    QFile list(parts.list);
    return list.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && list.write(smart_concat_list(names, durations).toUtf8()) >= 0;
}

QString piece_note(const SmartCutPlan& plan, const Segment& seg, bool to_end)
{
    const double head = plan.head_frames > 0 ? plan.k1 - plan.first_frame : 0;
    const double tail = plan.tail_frames > 0 ? seg.end - plan.k2 : 0;
    return smart_cut_note(head, to_end ? seg.end - plan.k1 : plan.k2 - plan.k1, tail);
}

}  // namespace

void SmartParts::remove() const
{
    for (const QString& f : {head, tail, list, listing, middle(0), middle(1), middle(2)})
        QFile::remove(f);
}

QString smart_cut_note(double head_seconds, double middle_seconds, double tail_seconds)
{
    QStringList parts;
    if (head_seconds > 0)
        parts << QStringLiteral("重编码 ") + fixed_decimal(head_seconds, 1) + QLatin1Char('s');
    parts << QStringLiteral("无损 ") + fixed_decimal(middle_seconds, 1) + QLatin1Char('s');
    if (tail_seconds > 0)
        parts << QStringLiteral("重编码 ") + fixed_decimal(tail_seconds, 1) + QLatin1Char('s');
    return QStringLiteral(" (智能剪切：") + parts.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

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

const SmartCutSource* SmartCutter::source(const WorkFolder& work, const std::atomic_bool* abort)
{
    if (!listed_) {
        listed_ = true;
        source_ = list_smart_cut_source(s_.source, s_.ffmpeg_path, support_,
                                        work.smart_keys(), abort);
    }
    return source_ ? &*source_ : nullptr;
}

SmartEnd SmartCutter::cut(const QString& id, const Segment& seg, int n, int total,
                          const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort)
{
    const PieceEvents events(store, id);
    if (!supported()) {  // named once for the task; each piece keeps why it was re-encoded
        events.fallback(n, Fallback{FallbackCode::smart_unsupported, unsupported_line().trimmed()}, false);
        return SmartEnd::not_applicable;
    }
    const SmartCutSource* src = source(work, abort);
    if (!src)
        return SmartEnd::not_applicable;
    const bool to_end = n == total;
    // The plan's times count from the source's start; the packets' from its timeline's zero.
    const Segment on_timeline{seg.start + s_.source_start, seg.end + s_.source_start, seg.label};
    const SmartCutChoice choice = plan_smart_cut(src->packets, src->tb, src->clean_keys,
                                                 on_timeline.start, on_timeline.end, to_end);
    if (!choice.plan) {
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

    SmartCutJob job;
    job.ffmpeg_path = s_.ffmpeg_path;
    job.source = s_.source;
    job.source_start = s_.source_start;
    job.src = *src;
    job.plan = *choice.plan;
    job.quality = s_.quality;
    job.to_end = to_end;
    job.end = on_timeline.end;
    job.ext = s_.ext;
    job.output_tags = piece_tag_args(s_, n);

    const QString name = piece_file_name(s_, seg.label, n);
    PieceFiles files{parts_in(work, n, smart_part_ext(job)), work.smart_piece(n),
                     QDir::toNativeSeparators(QDir(s_.output_dir).filePath(name)), seg,
                     work.tagged_piece(n)};
    const QStringList parts = smart_parts_command(job, files.parts.head, files.parts.middle_pattern,
                                                  files.parts.tail);
    const QStringList join = smart_join_command(job, files.parts.list, files.temp);
    events.begun(n, PieceMethod::smart_cut, piece_note(job.plan, on_timeline, to_end),
                 {QStringLiteral("  CMD: ") + parts.join(QLatin1Char(' ')),
                  QStringLiteral("  CMD: ") + join.join(QLatin1Char(' '))});
    return make_piece(id, n, job, files, {parts, join}, store, abort);
}

SmartEnd SmartCutter::make_piece(const QString& id, int n, const SmartCutJob& job,
                                 const PieceFiles& files, const QList<QStringList>& commands,
                                 ProgressStore& store, const std::atomic_bool* abort)
{
    const PieceEvents events(store, id);
    const auto clear = [&] {
        files.parts.remove();
        QFile::remove(files.temp);
    };
    const auto fall_back = [&](const QStringList& lines, FallbackCode code, const QString& text) {
        clear();
        events.lines(lines);
        events.fallback(n, Fallback{code, text});
        return SmartEnd::fallback;
    };
    const auto aborted = [&] {
        clear();
        events.aborted(n);
        events.lines({QStringLiteral("已取消。")});
        return SmartEnd::aborted;
    };
    const auto progress = [&](int pct) { store.update(id, [&](ProgressRecord& r) { r.current_pct = pct; }); };

    if (!write_concat_list(job, files.parts)) {
        return fall_back({}, FallbackCode::smart_scratch_failed,
                         QStringLiteral("智能剪切失败（无法写入临时文件），改为整段重编码"));
    }
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const StepResult r = run_step(commands.at(i), abort);
        if (r.end == RunEnd::aborted)
            return aborted();
        if (!r.ok())
            return fall_back(r.log, FallbackCode::smart_step_failed, QStringLiteral("智能剪切失败，改为整段重编码"));
        progress(static_cast<int>((i + 1) * 99 / (commands.size() + 1)));
    }
    const std::optional<QString> why = prove_smart_piece(job, files.temp, files.parts.listing,
                                                             s_.needs.audio, abort);
    if (abort && abort->load())
        return aborted();
    if (why) {
        return fall_back({}, FallbackCode::smart_proof_failed,
                         QStringLiteral("智能剪切校验未通过（") + *why + QStringLiteral("），改为整段重编码"));
    }
    files.parts.remove();
    const NamedPieceFinish finished = finish_named_piece(s_, n, false, files.range, files.temp, files.finish_scratch);
    if (!finished.kept) {
        clear();
        events.failed(n, {*finished.line});
        return SmartEnd::done;
    }
    if (finished.line)
        events.lines({*finished.line});
    if (const std::optional<QString> error = move_into_place(files.temp, files.output)) {
        clear();
        events.failed(n, {QStringLiteral("  无法把临时文件改成最终文件名：") + *error});
        return SmartEnd::done;
    }
    events.ok(n, files.output);
    return SmartEnd::done;
}
