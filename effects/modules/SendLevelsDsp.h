#pragma once
// The Send Levels module (effect type 11): an insert module that feeds the
// signal at its point of a chain into the instrument's 8 send effects, each
// at its own level. The signal of the chain passes unchanged, so its own
// processing does nothing: the chains read its levels and keep its smoothed
// gains.

#include "effects/base/DspModule.h"

class SendLevelsDsp final : public ModuleClass<SendLevelsDsp> {
public:
    static constexpr int32_t Sends = 8;
    // A send whose level lies below this, neither gliding nor modulated,
    // feeds nothing.
    static constexpr float SendThreshold = 1.52587890625e-5f;

    SendLevelsDsp();
    // The base settings and the 8 levels; the smoothed gains glide on.
    void CopySettings(const DspObject& other) override;
    void Process(int32_t, bool) override {}

    // Linear gain per send, from the settings.
    float levels[Sends] = {};
    // The gains the voices' sends have reached (each voice's copy its own).
    float gainStates[Sends] = {};
    // Multiplied into the levels.
    float factors[Sends];
};
