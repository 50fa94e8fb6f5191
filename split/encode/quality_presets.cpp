/*
 * One lookup in the preset table, with the default level as fallback.
 */
#include "split/encode/quality_presets.h"

QualityPreset quality_preset(const QString& name)
{
    const auto it = QUALITY_PRESETS.constFind(name);
    if (it != QUALITY_PRESETS.cend())
        return *it;
    return QUALITY_PRESETS.value(DEFAULT_QUALITY);
}
