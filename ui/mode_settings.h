#pragma once
// The split-mode buttons' texts, and the sensitivity choices of scene detection.

#include "planning/segment.h"

#include <QList>
#include <QString>

struct ModeLabel {
    SplitMode mode;
    QString label;
};

// One row per mode button, in the order of the buttons.
inline const QList<ModeLabel> MODE_LABEL{
    {SplitMode::duration, QStringLiteral("按时长")},
    {SplitMode::equal, QStringLiteral("等分")},
    {SplitMode::manual, QStringLiteral("手动时间点")},
    {SplitMode::size, QStringLiteral("按大小")},
    {SplitMode::scene, QStringLiteral("关键帧分段（智能场景检测）")},
    {SplitMode::list, QStringLiteral("按章节/列表")},
};

// The detection sensitivity key for a text of the sensitivity box: "低" low, "中" medium,
// "高" high. Any other text gives medium.
QString sensitivity_key(const QString& sens_text);
