#pragma once
// What happens to a task's pieces, told once: each event is recorded as data in the task's record
// (its piece's outcome, the counters) and, in the same step under the store's lock, rendered as
// the log lines that tell it.

#include "split/progress_store.h"

#include <QString>
#include <QStringList>
#include <optional>

// A failure's reason from the lines that explain it: each without its indent, one a line.
QString reason_text(const QStringList& lines);

class PieceEvents {
public:
    PieceEvents(ProgressStore& store, QString task_id) : store_(store), id_(std::move(task_id)) {}

    // The pieces of the plan the task now follows, each not run yet: at the start, and again when
    // a run plans its pieces anew. The first `kept` outcomes, of pieces cut already, stay as they
    // are. The record's total follows.
    void plan(const QList<PieceOutcome>& pieces, int kept = 0) const;

    // Piece n begins by `method`: "片段 n/N: … -> name{note}", then `more` (its command lines). An
    // empty note is the method's own: " (流拷贝-秒级)" for a copy, " (重编码-精确切割)" otherwise.
    void begun(int n, PieceMethod method, const QString& note = {}, const QStringList& more = {}) const;

    // Lines that belong to the piece under way (commands, retries, notes).
    void lines(const QStringList& lines) const;

    // Piece n leaves the method it was begun with (or planned for): the fallback's line when
    // `logged`, and the fallback kept in its outcome.
    void fallback(int n, const Fallback& f, bool logged = true) const;

    // Piece n is written and proven, and has its final path: `before`, then "  -> 成功 ({size})".
    void ok(int n, const QString& path, const QStringList& before = {},
            std::optional<Segment> actual = std::nullopt) const;

    // Piece n failed: `lines`, then "  -> 失败!". Its reason is `reason`, or the lines themselves.
    void failed(int n, const QStringList& lines, const QString& reason = {}) const;

    // Piece n failed again after a fallback: the earlier reason goes before the one it failed for
    // last, so that its outcome names both.
    void earlier_reason(int n, const QString& reason) const;

    // Piece n was stopped at once: `before`, then "  -> 已中止，未完成的文件已删除".
    void aborted(int n, const QStringList& before = {}) const;

private:
    ProgressStore& store_;
    const QString id_;
};
