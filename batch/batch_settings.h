#pragma once
// What a batch reads once, before planning its files: the mode with its parameter, trimming, the
// cut method and the output folder. The defaults and ranges are the window's controls' own; the
// window builds its controls from them and the command line checks its options against them.

#include "planning/segment.h"

#include <QString>

struct IntRange {
    int min;
    int max;
    bool contains(int v) const { return v >= min && v <= max; }
};

inline constexpr IntRange SEGMENT_SECONDS_RANGE{1, 99999};  // 每段时长(秒)
inline constexpr IntRange PARTS_RANGE{2, 999};              // 等分份数
inline constexpr IntRange SEGMENT_MB_RANGE{1, 99999};       // 每段大小(MB)
inline constexpr IntRange TRIM_SECONDS_RANGE{0, 99999};     // 去片头 / 去片尾 seconds

struct BatchSettings {
    SplitMode mode = SplitMode::duration;
    QString quality = QStringLiteral("中");  // "高", "中" or "低"
    bool fast = true;                         // 快速模式
    bool smart_cut = true;                    // 智能剪切
    QString out_dir;  // trimmed; empty: "_分割结果" beside each source
    int segment_seconds = 60;  // seg_spin
    int parts = 2;             // parts_spin
    QString timestamps;        // manual_edit, as typed
    int segment_mb = 50;       // size_spin
    QString cut_list;          // list_edit: named points pasted for every file, as typed
    QString cut_list_origin = QStringLiteral("粘贴的列表");  // where cut_list came from, as told
    bool trim_head = false;
    int trim_head_s = 0;
    bool trim_tail = false;
    int trim_tail_s = 0;
};

// The scene detection's sensitivity box: its texts and the default.
inline const QString DEFAULT_SENSITIVITY = QStringLiteral("中");
