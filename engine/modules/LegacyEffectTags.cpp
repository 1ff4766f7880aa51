/*
 * Turns first-generation tags into effect types by scanning a small table of inclusive ranges, one
 * table for automation and one for modulation targets.
 */
#include "engine/modules/LegacyEffectTags.h"

#include "effects/base/ModuleClassId.h"

#include <cstddef>

namespace {

struct TagRange {
    int32_t first, last, type;
};

template <std::size_t N>
int32_t TypeOfTag(const TagRange (&ranges)[N], int32_t tag)
{
    // The ranges of a table do not overlap, so their order is free; tag 41 falls into a gap of
    // both tables and yields the empty type.
    for (const TagRange& range : ranges)
        if (tag >= range.first && tag <= range.last)
            return range.type;
    return EffectEmpty;
}

} // namespace

int32_t LegacyAutomationEffectType(int32_t tag)
{
    static constexpr TagRange ranges[] = {{15, 40, EffectFilter},         {43, 44, EffectDistortion},
                                          {47, 50, EffectLoFi},           {53, 54, EffectStereoModeller},
                                          {57, 57, EffectSaturation},     {60, 63, EffectCompressor}};
    return TypeOfTag(ranges, tag);
}

int32_t LegacyModTargetEffectType(int32_t tag)
{
    // The two numberings differ: tag 53 means the surround panner here but the stereo modeller in
    // automation.
    static constexpr TagRange ranges[] = {{23, 36, EffectFilter},     {39, 39, EffectDistortion},
                                          {42, 42, EffectStereoModeller}, {45, 45, EffectSaturation},
                                          {48, 50, EffectLoFi},       {53, 56, EffectSurroundPanner}};
    return TypeOfTag(ranges, tag);
}
