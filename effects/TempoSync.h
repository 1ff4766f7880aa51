#pragma once
// The tempo-sync setting of one time or rate value of a module. Patches store
// only the note value, and only while sync is on; the rounding flag comes
// from the parameter's defaults.

#include <cstdint>

struct TempoSync {
    uint8_t enabled;
    float noteValue;
    uint8_t roundToInteger;
    uint8_t spare;

    // Sync off at note value 1.0 with the given rounding.
    void SetDefaults(bool round)
    {
        enabled = 0;
        noteValue = 1.0f;
        roundToInteger = round ? 1 : 0;
        spare = 0;
    }
};
