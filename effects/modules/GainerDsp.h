#pragma once
// The gainer (effect type 20): one linear gain on every channel, gliding
// towards a new value by 1/1800 of the distance per frame. While the gain
// and its target both lie within 0.1 % of unity the signal is not touched
// and the output stage reads the inputs. It has a dry path.

#include "effects/base/DspModule.h"

class GainerDsp final : public ModuleClass<GainerDsp> {
public:
    // The base settings and the gain target only: a running gainer glides to
    // the new gain.
    void CopySettings(const DspObject& other) override;
    bool UsesOwnBuffers() const override { return true; }
    void Process(int32_t row, bool replace) override;

    // The slot's gain, linear.
    float gainTarget = 1.0f;
    // The current (smoothed) gain.
    float gain = 1.0f;
};
