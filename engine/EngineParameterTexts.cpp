/*
 * Gives every tag an empty name and unit, and prints values with three decimals.
 */
#include "engine/EngineParameterTexts.h"

#include "gp/src/Common/ClassicLocale.h"

#include <cstdio>

const char* GetEngineParameterName(int32_t) { return ""; }

const char* GetEngineParameterUnit(int32_t) { return ""; }

void FormatEngineParameterValue(int32_t, float value, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    OV::GP::ScopedClassicLocale classic;
    // 0.5 becomes 0.500; a text longer than capacity - 1 characters is cut.
    std::snprintf(text, size_t(capacity), "%1.3f", double(value));
}
