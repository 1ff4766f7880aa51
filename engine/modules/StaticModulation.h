#pragma once
// The record through which one external modulation source of a group acts
// when it runs without an object (a note source, or one that modulates
// envelope, step or module parameters): the group rebuild fills it from the
// source's record, the engine keeps its value current, and the note start
// and release turn it into parameter changes of the group's objects.

#include "engine/modules/ModulatorParams.h"

#include <cstdint>
#include <memory>

struct StaticModulation {
    static constexpr int TablePointCount = 128;

    // The defaults the rebuild resets to; the object index, the changed
    // mark and the table stay.
    void Reset()
    {
        source = 0;
        ccNumber = 0;
        targetTag = 0;
        intensity = 1.0f;
        value = 1.0f;
    }

    uint8_t source = 0;
    uint8_t ccNumber = 0;
    // The first target of the source's record.
    int16_t targetTag = 0;
    int16_t targetObjIdx = -1;
    float intensity = 1.0f;
    // The source's present value: set when a note starts or is released
    // (key, velocity, release velocity, release trigger counter) and when a
    // controller event reaches the group; changed marks a new value.
    float value = 1.0f;
    // The record's own copy of its source's modulation table; none when the
    // source uses no table.
    std::unique_ptr<float[]> table;
    uint8_t changed = 0;
};


// The engine's working copies for one static-modulation pass: per internal
// modulator slot the record's envelope and step blocks as the pass has
// modulated them so far, and whether the slot's blocks were copied in it.
struct StaticModScratch {
    static constexpr int Slots = 16;
    EnvelopeParams envelopes[Slots];
    StepModParams steps[Slots];
    uint8_t copied[Slots];
};
