#pragma once
// What a drum kit's slot gives each of its sample layers, and the records
// the slot's envelopes, routings and inserts are built in before they go
// into its group: rewritten at every slot start, read until its end.

#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/xml/XmlValues.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>

struct KitSlotSettings {
    int32_t lowKey = 60;
    int32_t highKey = 60;
    int32_t rootKey = 60;
    // The sample files' own loops are dropped from each layer's zone.
    bool clearFileLoops = false;
    // The volume envelope releases as it decays, from no sustain.
    bool oneShotEnvelope = false;
    float volume = 1.0f;
    float pan = 0.5f;
    float pitch = 1.0f;
    int32_t sampleStart = 0;
    bool snapStartToZero = false;
    int32_t fxLoopStart = 0;
    int32_t fxLoopLength = 0;
    int32_t fxLoopCount = 0;
    bool snapLoopOffset = false;
};

struct KitSlotScratch {
    static constexpr int IntModCount = 16;
    static constexpr int ExtModCount = 32;
    static constexpr int EffectCount = 8;

    // Every record and setting back to its reset value.
    void Reset();

    KitSlotSettings settings;
    bool fxLoopOn = false;
    IntMod intMods[IntModCount];
    ExtMod extMods[ExtModCount];
    EffectSlot effects[EffectCount];
};

// Kit attribute texts: a decimal as atof reads it in the "C" locale, in
// double precision (0 for what is no number), whatever decimal mark the
// host process's locale has; and an integer as atoi reads it, held to 32
// bits.
inline double ReadKitReal(const char* text)
{
    double value = 0.0;
    ParseXmlReal(text, value);
    return value == value ? value : 0.0;
}

// A kit decimal where a single-precision value is kept, held to its range.
inline float KitFloat(double value) { return float(std::clamp<double>(value, -FLT_MAX, FLT_MAX)); }

inline int32_t ReadKitInteger(const char* text)
{
    return int32_t(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX));
}
