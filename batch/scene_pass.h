#pragma once
// The detection pass of scene mode: every file of the list in turn, its cut points and its log
// line, as 检测场景切点 (and a start in scene mode before any detection) runs it.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

struct SceneFileResult {
    int index = 0;                      // the file's position in the list
    QString path;
    std::optional<QList<double>> cuts;  // none when detection failed for this file
    QString line;                       // the file's log line
};

// "开始检测场景切点（中 灵敏度）…", with the text of the sensitivity box.
QString scene_pass_start_line(const QString& sensitivity_text);
// "检测完成，共 n 个切点。", or "检测已取消。".
QString scene_pass_end_line(bool cancelled, int total);

// Detects the files in list order with detect (a path and the sensitivity key: low, medium or
// high) until *stop is set, calling each_file after each file. An error of one file becomes its
// line "  name：检测失败（…）" and the pass goes on. Returns the total number of cut points found.
int run_scene_pass(const QStringList& paths, const QString& sensitivity_key,
                   const std::function<QList<double>(const QString& path, const QString& key)>& detect,
                   const std::function<void(const SceneFileResult&)>& each_file,
                   const std::atomic_bool* stop = nullptr);
