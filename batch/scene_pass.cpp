/*
 * Runs a detector over a list of files one at a time, turning each outcome into a result with a
 * log line and adding up the cut points.
 */
#include "batch/scene_pass.h"

#include "batch/file_entry.h"
#include "engine/text_format.h"

#include <exception>

QString scene_pass_start_line(const QString& sensitivity_text)
{
    return QStringLiteral("开始检测场景切点（") + sensitivity_text + QStringLiteral(" 灵敏度）…");
}

QString scene_pass_end_line(bool cancelled, int total)
{
    return cancelled ? QStringLiteral("检测已取消。")
                     : QStringLiteral("检测完成，共 ") + QString::number(total)
                           + QStringLiteral(" 个切点。");
}

int run_scene_pass(const QStringList& paths, const QString& sensitivity_key,
                   const std::function<QList<double>(const QString&, const QString&)>& detect,
                   const std::function<void(const SceneFileResult&)>& each_file,
                   const std::atomic_bool* stop)
{
    int total = 0;
    // The flag is read only between files, so a detection under way is not interrupted here; a
    // null stop means no cancelling.
    for (int i = 0; i < paths.size() && !(stop && stop->load()); ++i) {
        SceneFileResult r;
        r.index = i;
        r.path = paths[i];
        try {
            // Assigned only once detect returns, so a failed file has no cuts while one without
            // scene changes has an empty list.
            r.cuts = detect(r.path, sensitivity_key);
            const int n = static_cast<int>(r.cuts->size());
            total += n;
            r.line = QStringLiteral("  ") + base_name(r.path) + QStringLiteral("：检出 ")
                     + QString::number(n) + QStringLiteral(" 个切点");
        } catch (const std::exception& e) {
            r.line = QStringLiteral("  ") + base_name(r.path) + QStringLiteral("：检测失败（")
                     + left_chars(QString::fromUtf8(e.what()), 80) + QStringLiteral("）");
        }
        // Outside the try block, so failed files are reported too and an exception from the
        // callback is not taken for a failed detection.
        if (each_file)
            each_file(r);
    }
    return total;
}
