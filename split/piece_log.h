#pragma once
// The log lines every piece gets, whichever way it is cut.

#include "planning/piece_method.h"
#include "planning/segment.h"

#include <QString>
#include <QStringList>

// The note after a piece's name for its method: " (流拷贝-秒级)" for a copy, " (重编码-精确切割)"
// otherwise.
QString method_note(PieceMethod method);

// "片段 {n}/{total}: [片头] {start} - {end} (时长{dur}s) -> {name}{note}"; the note is the
// method's own, or a smart cut's " (智能剪切：…)".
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
