#pragma once
// The inverter (effect type 4): "phase" inverts the polarity of every
// channel, "panorama" swaps the channels of a stereo signal. A block that
// changes nothing is passed through: the output stage reads the inputs.

#include "effects/base/DspModule.h"

class InverterDsp final : public ModuleClass<InverterDsp> {
public:
    void CopySettings(const DspObject& other) override;
    void Process(int32_t row, bool replace) override;

    bool phase = false;
    // Swaps channels 0 and 1; only with exactly two channels.
    bool panorama = false;
    // The last block left the scratch row unwritten.
    bool passThrough = false;
};
