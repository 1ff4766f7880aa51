#pragma once
// One rack slot: a bank of up to 128 instruments by program number, the
// programs in use, its output, its occupancy state and its voice limit. Only
// a multi-program bank follows program changes.

#include "engine/EngineObject.h"

#include <cstdint>
#include <vector>

class Instrument;

enum InstrumentSlotState : int32_t {
    SlotEmpty = 0,
    SlotSingleProgram = 1,
    SlotMultiProgram = 2,
};

class InstrumentSlot : public EngineObject {
public:
    static constexpr int ProgramCount = 128;
    static constexpr int32_t DefaultVoiceLimit = 64;

    InstrumentSlot() = default;
    InstrumentSlot(const InstrumentSlot&) = delete;
    InstrumentSlot& operator=(const InstrumentSlot&) = delete;
    virtual ~InstrumentSlot();

    // Null for an empty program or a program outside 0..127.
    Instrument* GetInstrument(int32_t program) const;
    // Stores the instrument under the program; an empty slot becomes a
    // single-program slot. A null instrument, a program outside 0..127 or an
    // occupied program is refused (false) without effect.
    bool SetInstrument(int32_t program, Instrument* instrument);
    // Frees the instrument of the program; a single-program slot becomes
    // empty. False when the program holds none.
    bool RemoveInstrument(int32_t program);
    // Frees every instrument and returns to the empty defaults.
    void Reset();
    // Applies the output's channel count to the slot and its instruments;
    // an output outside 0..63 is ignored.
    void SetOutput(int32_t output, int32_t channelCount);
    // Stored only by a multi-program bank.
    void SetProgramChange(int32_t program);

    int32_t state = SlotEmpty;
    std::vector<int16_t> usedPrograms;
    int32_t currentOutput = 0;
    int32_t channelCount = 0;
    int32_t currentProgram = 0;
    int32_t voiceLimit = DefaultVoiceLimit;
    void* workArea = nullptr;

private:
    Instrument* instruments_[ProgramCount] = {};
};
