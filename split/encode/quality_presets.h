#pragma once
// The three quality levels of a re-encoded piece. Both texts go into the command line as they are.

#include <QMap>
#include <QString>
#include <QStringList>

struct QualityPreset {
    QString crf;            // constant rate factor of the H.264 encoder ("-crf")
    QString audio_bitrate;  // AAC bitrate in kb/s with a lower-case "k" ("-b:a")
};

// Keyed by the level's name as the user sees it. Read-only, shared by every thread.
inline const QMap<QString, QualityPreset> QUALITY_PRESETS{
    {QStringLiteral("高"), {QStringLiteral("18"), QStringLiteral("320k")}},
    {QStringLiteral("中"), {QStringLiteral("23"), QStringLiteral("192k")}},
    {QStringLiteral("低"), {QStringLiteral("28"), QStringLiteral("128k")}},
};

// The level names in the order the window offers them, best first.
inline const QStringList QUALITY_NAMES{QStringLiteral("高"), QStringLiteral("中"),
                                       QStringLiteral("低")};

// The name of the level the window selects at start and the runner falls back to.
inline const QString DEFAULT_QUALITY = QStringLiteral("中");

// The level named `name`; the "中" level for a name that is not one of the three.
QualityPreset quality_preset(const QString& name);
