#pragma once
// The log lines every piece gets, whichever way it is cut.

#include "split/cut_settings.h"
#include "split/split_task.h"

#include <QString>
#include <QStringList>

// "片段 {n}/{total}: [片头] {start} - {end} (时长{dur}s) -> {name} (流拷贝-秒级)"
QString segment_line(const Segment& seg, int n, int total, const QString& name, CutShape shape);
// The same with its own note after the name (" (智能剪切：…)").
QString segment_line(const Segment& seg, int n, int total, const QString& name, const QString& note);

// "  -> 成功 ({size})" and "  -> 失败!".
QString success_line(qint64 size_bytes);
QString failure_line();

// The last lines FFmpeg printed, kept to explain a failure.
class OutputTail {
public:
    void add(const QString& line);
    // The last six lines that are not blank, each "    " and its first 160 characters.
    QStringList report() const;
    // "  ffmpeg 返回码 {code}；最后输出：" followed by report().
    QStringList exit_report(qint64 exit_code) const;

private:
    QStringList lines_;
};
