/*
 * Matches the displayed text exactly, with no trimming, and falls through to medium.
 */
#include "ui/mode_settings.h"

QString sensitivity_key(const QString& sens_text)
{
    if (sens_text == QStringLiteral("低"))
        return QStringLiteral("low");
    if (sens_text == QStringLiteral("高"))
        return QStringLiteral("high");
    return QStringLiteral("medium");
}
