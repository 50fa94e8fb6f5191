#pragma once
// Scene-change detection: the times at which the picture changes strongly, cached per file and
// sensitivity for the whole run of the program.

#include <QList>
#include <QString>

// "low" 0.45, "medium" 0.35, "high" 0.25.
double scene_threshold(const QString& sensitivity);

// Ascending cut points, rounded to hundredths; the first at least 0.5 s, consecutive ones at
// least 1.0 s apart (on the unrounded times).
QList<double> filter_scene_times(QList<double> raw_times);

QList<double> detect_scene_changes(const QString& filepath, const QString& ffmpeg_path,
                                   const QString& sensitivity = QStringLiteral("medium"));
