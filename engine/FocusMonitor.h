#pragma once
// The live values of the voices of the instrument and group the editor
// shows: the render code writes a value and raises its valid flag, the
// editor reads the values and clears the flags. Only render pass 0 writes it
// (the voice split keeps the voices in the editor's focus on that pass).

#include <cstdint>

struct FocusValue {
    float value = 0.0f;
    uint8_t valid = 0;

    void Set(float v)
    {
        value = v;
        valid = 1;
    }
};

struct FocusMonitor {
    static constexpr int32_t InsertSlots = 8;
    static constexpr int32_t ModuleParameters = 9;
    static constexpr int32_t Modulators = 48;
    static constexpr int32_t Sends = 8;

    // The instrument address and group index the record stands for; -1
    // while the editor shows none.
    int32_t instrumentAddress = -1;
    int32_t groupIndex = -1;
    // Per insert slot, the current values of its module's modulatable
    // parameters.
    FocusValue moduleValues[InsertSlots][ModuleParameters];
    // Per modulator, its frequency and pulse width as other modulators move
    // them.
    FocusValue modulatorFrequency[Modulators];
    FocusValue modulatorPulseWidth[Modulators];
    // Per send and Send Levels slot, the level sent.
    FocusValue sendLevels[Sends][InsertSlots];
    // The voice's own values.
    FocusValue volume;
    FocusValue pan;
    FocusValue pitch;
    FocusValue formantShift;
    FocusValue grainSize;
    FocusValue grainSpeed;
};
