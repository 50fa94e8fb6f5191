/*
 * Builds the whole report in memory as one JSON object and then writes it out in one go.
 * write_json_report makes an object per FileReport, with the helpers turning settings, status and
 * pieces into JSON, and adds the run's own fields at the root. A missing value shows in one of two
 * ways: some keys stay and hold null, while others are left out together with the task, record or
 * measurement they come from.
 */
#include "cli/json_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

QJsonArray strings(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

QJsonObject settings_json(const CliOptions& o)
{
    const BatchSettings& b = o.settings;
    QJsonObject s;
    s.insert(QStringLiteral("mode"), split_mode_key(b.mode));
    s.insert(QStringLiteral("seconds"), b.segment_seconds);
    s.insert(QStringLiteral("parts"), b.parts);
    s.insert(QStringLiteral("lengths"), b.timestamps);
    s.insert(QStringLiteral("size_mb"), b.segment_mb);
    s.insert(QStringLiteral("sensitivity"), o.sensitivity_key);
    // A trim that is switched off becomes null even if trim_head_s still holds a number, so a
    // reader sees only the trims in force.
    s.insert(QStringLiteral("trim_head"), b.trim_head ? QJsonValue(b.trim_head_s) : QJsonValue());
    s.insert(QStringLiteral("trim_tail"), b.trim_tail ? QJsonValue(b.trim_tail_s) : QJsonValue());
    s.insert(QStringLiteral("fast"), b.fast);
    s.insert(QStringLiteral("smart_cut"), b.smart_cut);
    s.insert(QStringLiteral("quality"), b.quality);
    s.insert(QStringLiteral("out"), b.out_dir);
    return s;
}

// The order of the tests decides the answer: a file without a task is skipped even in a dry run,
// so "planned" always means there is a task.
QString file_status(const FileReport& f, bool dry_run)
{
    if (!f.planned)
        return QStringLiteral("not_planned");
    if (!f.task)
        return file_status_key(FileStatus::skipped);
    // Tested before the record, because a task without one would otherwise be reported as
    // cancelled.
    if (dry_run)
        return QStringLiteral("planned");
    // A task the batch never reached was cancelled with it.
    return file_status_key(f.record ? f.record->file_status : FileStatus::cancelled);
}

QJsonObject piece_json(const PieceOutcome& p)
{
    QJsonObject o;
    o.insert(QStringLiteral("n"), p.n);
    o.insert(QStringLiteral("name"), p.name);
    o.insert(QStringLiteral("path"), p.path);
    o.insert(QStringLiteral("start"), p.segment.start);
    o.insert(QStringLiteral("end"), p.segment.end);
    o.insert(QStringLiteral("label"), segment_label_name(p.segment.label));
    // Unlike the planned start and end, the actual times have no null form: the key is absent when
    // the value is.
    if (p.actual_start)
        o.insert(QStringLiteral("actual_start"), *p.actual_start);
    if (p.actual_end)
        o.insert(QStringLiteral("actual_end"), *p.actual_end);
    o.insert(QStringLiteral("method"), piece_method_key(p.method));
    if (p.fallback) {
        o.insert(QStringLiteral("fallback"),
                 QJsonObject{{QStringLiteral("code"), fallback_code_key(p.fallback->code)},
                             {QStringLiteral("text"), p.fallback->text}});
    }
    o.insert(QStringLiteral("result"), piece_result_key(p.result));
    // A negative size stands for "not known" and becomes null, while 0 stays 0. The cast to double
    // is exact up to 2^53 bytes.
    o.insert(QStringLiteral("size"), p.size >= 0 ? QJsonValue(static_cast<double>(p.size)) : QJsonValue());
    o.insert(QStringLiteral("reason"), p.reason.isEmpty() ? QJsonValue() : QJsonValue(p.reason));
    return o;
}

}  // namespace

std::optional<QString> write_json_report(const QString& path, const CliOptions& options,
                                         const RunSummary& summary, const QList<FileReport>& files)
{
    QJsonArray list;
    for (const FileReport& f : files) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), f.entry.path);
        o.insert(QStringLiteral("status"), file_status(f, options.dry_run));
        // A duration of 0 or less is written as null, so it cannot be taken for a real length.
        o.insert(QStringLiteral("duration"), f.entry.dur > 0 ? QJsonValue(f.entry.dur) : QJsonValue());
        // Planning lines come first and the run's log after them; without a record the planning
        // lines stand alone.
        o.insert(QStringLiteral("log"), strings(f.record ? f.plan_lines + f.record->log : f.plan_lines));
        if (!f.skip_reason.isEmpty())
            o.insert(QStringLiteral("skip_reason"), f.skip_reason);
        if (f.task) {
            o.insert(QStringLiteral("task_id"), f.task->task_id);
            o.insert(QStringLiteral("outdir"), f.task->outdir);
            o.insert(QStringLiteral("fast"), f.task->fast_mode);
            o.insert(QStringLiteral("body_copy"), f.task->body_copy);
            o.insert(QStringLiteral("smart_cut"), f.task->smart_cut);
            // The counts need a record, but "pieces" is written for every task, as an empty array
            // if it has none.
            if (f.record) {
                o.insert(QStringLiteral("success"), f.record->success);
                o.insert(QStringLiteral("fail"), f.record->fail);
            }
            QJsonArray pieces;
            for (const PieceOutcome& p : f.pieces)
                pieces.append(piece_json(p));
            o.insert(QStringLiteral("pieces"), pieces);
        }
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("program"), QStringLiteral("chengjian-cli"));
    root.insert(QStringLiteral("version"), QStringLiteral(CHENGJIAN_VERSION));
    root.insert(QStringLiteral("dry_run"), options.dry_run);
    root.insert(QStringLiteral("interrupted"), summary.interrupted);
    root.insert(QStringLiteral("exit_code"), summary.exit_code);
    root.insert(QStringLiteral("ffmpeg"), summary.ffmpeg);
    root.insert(QStringLiteral("settings"), settings_json(options));
    root.insert(QStringLiteral("files"), list);

    // QSaveFile writes to a temporary file that commit() renames to path, so a failure leaves an
    // earlier report as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails.
    out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}
