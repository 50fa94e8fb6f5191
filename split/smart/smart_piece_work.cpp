/*
 * Runs the FFmpeg commands of one piece in order while a second thread decodes the source's
 * pictures for the proof. The concat list is written first, because the join among those commands
 * reads it. A step that fails or is aborted ends the work; otherwise the decoded reference is
 * waited for and the finished piece is proven against it. The outcome goes back as a value, with
 * log lines or a reason.
 */
#include "split/smart/smart_piece_work.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"
#include "split/piece_log.h"
#include "split/piece_proof.h"
#include "split/smart/smart_cut_proof.h"

#include <QFile>
#include <QFileInfo>

#include <future>

namespace {

// An abort leaves the log empty, so ok() has to look at `end` as well as at the log.
struct StepResult {
    RunEnd end = RunEnd::exited;
    QStringList log;  // why the step failed
    bool ok() const { return end == RunEnd::exited && log.isEmpty(); }
};

StepResult run_step(const QStringList& command, const std::atomic_bool* abort)
{
    OutputTail tail;
    std::optional<QString> write_error;
    // FFmpeg can report a failed write and still exit with 0, so the output is watched too. The
    // first such line is kept, and it counts only when the run otherwise ended well.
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

// The join's list of the parts the plan has, each but the last with its exact length.
bool write_concat_list(const SmartCutJob& job, const SmartParts& parts)
{
    // With first_frame 10, k1 12.5 and k2 58, the head is listed with 2.5 seconds and the middle
    // with 45.5. Bare file names serve because the parts lie beside the list.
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

}  // namespace

void SmartParts::remove() const
{
    // Parts that were never written are no problem: removing a missing file just returns false.
    for (const QString& f : {head, tail, list, reference, middle(0), middle(1), middle(2)})
        QFile::remove(f);
}

SmartWork run_smart_piece(const SmartCutJob& job, const SmartParts& parts, const QString& temp,
                          const QList<QStringList>& commands, bool needs_audio,
                          const std::atomic_bool* abort, const std::function<void(int)>& progress)
{
    SmartWork out;
    if (!write_concat_list(job, parts)) {
        out.end = SmartWork::End::scratch_failed;
        return out;
    }
    // Waited for on every way out: the future's end waits for the run.
    std::future<std::optional<QString>> reference =
        std::async(std::launch::async, [&] { return make_smart_reference(job, parts.reference, abort); });
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const StepResult r = run_step(commands.at(i), abort);
        if (r.end == RunEnd::aborted) {
            out.end = SmartWork::End::aborted;
            return out;
        }
        if (!r.ok()) {
            out.end = SmartWork::End::step_failed;
            out.log = r.log;
            return out;
        }
        // Dividing by one more than the number of commands leaves room for the proof: four
        // commands report 19, 39, 59 and 79.
        progress(static_cast<int>((i + 1) * 99 / (commands.size() + 1)));
    }
    std::optional<QString> why = reference.get();
    if (!why && !(abort && abort->load()))
        why = prove_smart_piece(job, temp, parts.reference, needs_audio, abort);
    QFile::remove(parts.reference);
    // The abort is checked before `why`, since a decode or proof cut short may also give a reason,
    // which would pass for a failed proof.
    if (abort && abort->load()) {
        out.end = SmartWork::End::aborted;
    } else if (why) {
        out.end = SmartWork::End::proof_failed;
        out.why = *why;
    }
    return out;
}
