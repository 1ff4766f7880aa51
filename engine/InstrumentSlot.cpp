/*
 * Owns the instruments of one rack slot and keeps two views of them in step: the array indexed by
 * program, and usedPrograms, which lists exactly the occupied entries. Storing and removing update
 * both, so loops over the list can use the array without null tests. Instruments are freed only
 * through RemoveInstrument, which Reset and the destructor also use.
 */
#include "engine/InstrumentSlot.h"

#include "engine/Instrument.h"
#include "engine/ModelAllocation.h"

#include <algorithm>

namespace {

constexpr int32_t OutputCount = 64;

bool ValidProgram(int32_t program) { return program >= 0 && program < InstrumentSlot::ProgramCount; }

} // namespace

InstrumentSlot::~InstrumentSlot() { Reset(); }

Instrument* InstrumentSlot::GetInstrument(int32_t program) const
{
    return ValidProgram(program) ? instruments_[program] : nullptr;
}

bool InstrumentSlot::SetInstrument(int32_t program, Instrument* instrument)
{
    if (instrument == nullptr || !ValidProgram(program) || instruments_[program] != nullptr)
        return false;
    instruments_[program] = instrument;
    usedPrograms.push_back(int16_t(program));
    // Only an empty slot changes state; further programs leave it as it is.
    if (state == SlotEmpty)
        state = SlotSingleProgram;
    return true;
}

bool InstrumentSlot::RemoveInstrument(int32_t program)
{
    Instrument* instrument = GetInstrument(program);
    if (instrument == nullptr)
        return false;
    DeleteModelObject(instrument);
    instruments_[program] = nullptr;
    usedPrograms.erase(std::remove(usedPrograms.begin(), usedPrograms.end(), int16_t(program)), usedPrograms.end());
    if (state == SlotSingleProgram)
        state = SlotEmpty;
    return true;
}

void InstrumentSlot::Reset()
{
    // Each removal erases the program from the list, which ends the loop. The output and channel
    // count survive a reset.
    while (!usedPrograms.empty())
        RemoveInstrument(usedPrograms.back());
    state = SlotEmpty;
    currentProgram = 0;
    voiceLimit = DefaultVoiceLimit;
}

void InstrumentSlot::SetOutput(int32_t output, int32_t count)
{
    if (output < 0 || output >= OutputCount)
        return;
    currentOutput = output;
    channelCount = count;
    for (int16_t program : usedPrograms)
        instruments_[program]->channelCount = count;
}

void InstrumentSlot::SetProgramChange(int32_t program)
{
    if (state == SlotMultiProgram && ValidProgram(program))
        currentProgram = program;
}
