/*
 * Keeps a slot's bank of instruments together with the state derived from it: the used-program
 * list, the occupancy bit in the rack's word, the load count and the slot state. Storing, removing
 * and resetting must change these together, since other code finds the instruments through them.
 * Choosing an output passes its channel count to the mix buffers and to each instrument in use.
 * The voice counter drives an event on which other threads wait for the slot to fall silent.
 */
#include "engine/model/InstrumentSlot.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/kernels/ModelAllocation.h"
#include "gp/src/Memory/MemorySystem.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t OutputCount = 64;
constexpr int32_t AutomationMinimum = 16;

bool ValidProgram(int32_t program) { return program >= 0 && program < InstrumentSlot::ProgramCount; }

} // namespace

InstrumentSlot::InstrumentSlot()
{
    idleEvent.Create(false);
    idleEvent.Set();
    for (AudioBuffer& buffer : mixBuffers)
        buffer.Reallocate(BlockFrames);
    automationEntries.SetHeap(ModelHeap);
    automation.SetHeap(ModelHeap);
    automationEntries.SetDoubling(AutomationMinimum);
    automation.SetDoubling(AutomationMinimum);
    ClearAutomationLookup();
    Reset();
}

InstrumentSlot::~InstrumentSlot()
{
    idleEvent.Destroy();
    Reset();
}

Instrument* InstrumentSlot::GetInstrument(int32_t program) const
{
    return ValidProgram(program) ? instruments_[program] : nullptr;
}

void InstrumentSlot::BindOccupancy(std::atomic<uint64_t>& word, uint64_t bit)
{
    occupancy_ = &word;
    occupancyBit_ = bit;
    // Published at once, because the slot may already hold programs when it is bound.
    PublishOccupancy();
}

void InstrumentSlot::PublishOccupancy()
{
    // The constructor's Reset comes here before a rack has bound its word.
    if (occupancy_ == nullptr)
        return;
    if (usedPrograms.empty())
        occupancy_->fetch_and(~occupancyBit_, std::memory_order_relaxed);
    else
        occupancy_->fetch_or(occupancyBit_, std::memory_order_relaxed);
}

bool InstrumentSlot::SetInstrument(int32_t program, Instrument* instrument)
{
    if (instrument == nullptr || !ValidProgram(program) || instruments_[program] != nullptr)
        return false;
    instruments_[program] = instrument;
    CountLoad();
    usedPrograms.push_back(int16_t(program));
    PublishOccupancy();
    // A count of 0 means that no output has been set up yet; SetOutput then reaches the instrument
    // through usedPrograms.
    if (int32_t n = mixBuffers[0].GetChannelCount(); n > 0)
        instrument->SetChannelCount(n);
    if (state == SlotEmpty)
        state = SlotSingleProgram;
    return true;
}

bool InstrumentSlot::RemoveInstrument(int32_t program)
{
    Instrument* instrument = GetInstrument(program);
    if (instrument == nullptr)
        return false;
    // The instrument leaves the bank, the used list and the lookup before it is freed, so that
    // none of them is left with a dangling pointer.
    instruments_[program] = nullptr;
    CountLoad();
    auto used = std::find(usedPrograms.begin(), usedPrograms.end(), int16_t(program));
    if (used != usedPrograms.end())
        usedPrograms.erase(used);
    PublishOccupancy();
    // A multi-program bank stays one even when its last program goes.
    if (state == SlotSingleProgram)
        state = SlotEmpty;
    // The lookup points into the instrument's automation lists.
    ClearAutomationLookup();
    DeleteModelObject(instrument);
    return true;
}

void InstrumentSlot::Reset()
{
    volume = currentVolume = GetPreferences().GetDefaultVolumeGain();
    pan = currentPan = 0.0f;
    polyphony.SetDefaults();
    polyphony.maxNumVoices = DefaultVoiceLimit;
    name = String();
    state = SlotEmpty;
    loadPurged = false;
    tableOpen = false;
    auxSendsVisible = false;
    smallRackUnit = true;
    currentOutput = 0;
    libraryID = 0;
    loadingFlags = 0;
    currentProgram = 0;
    origSubDir = Path();
    hasBeenSaved = false;
    activity = SlotActivityNotes;
    readParameters = true;
    silent = true;
    ClearAutomationLookup();
    for (int32_t program = 0; program < ProgramCount; ++program)
        DeleteModelObjectAt(instruments_[program]);
    CountLoad();
    usedPrograms.clear();
    PublishOccupancy();
}

void InstrumentSlot::SetPatchPath(const Path& path)
{
    patchPath_ = path;
    // The scripts' narrow text is the form their path arguments are parsed
    // from, so that the text leads a load back to the same folder.
    const String folder = path.GetFolder().ToText(SlashSeparators);
    patchFolderText_.Publish(folder.Text());
}

void InstrumentSlot::SetOutput(int32_t output, bool force)
{
    // An unchanged output number returns here, so a new channel count of the current output
    // reaches the buffers only with force.
    if (!force && output == currentOutput)
        return;
    if (engine == nullptr || output < 0 || output >= OutputCount)
        return;
    InstrumentRack& rack = engine->GetRack();
    if (rack.outputs[output].auxIdx >= 0)
        output = 0;
    int32_t n = rack.outputs[output].numChannels;
    int32_t previous = GetOutputChannelCount();
    // Moving from one stereo output to another keeps buffers and instruments as they are; moving
    // from stereo to a 6-channel output goes on to resize them.
    if (!force && n == previous && mixBuffers[0].GetCapacity() > 0 && mixBuffers[0].GetChannelCount() > 0) {
        currentOutput = output;
        return;
    }
    if (n < 1 || n > MaxChannels)
        return;
    mixBuffers[0].SetChannelCount(n);
    if (GetPreferences().UsesMultiProcessorRendering())
        mixBuffers[1].SetChannelCount(n);
    for (int16_t program : usedPrograms)
        instruments_[program]->SetChannelCount(n);
    channelCount = n;
    currentOutput = output;
}

int32_t InstrumentSlot::GetOutputChannelCount() const
{
    if (engine == nullptr || currentOutput < 0 || currentOutput >= OutputCount)
        return 0;
    return engine->GetRack().outputs[currentOutput].numChannels;
}

void InstrumentSlot::SetCurrentProgram(int32_t program)
{
    if (state == SlotMultiProgram && ValidProgram(program))
        currentProgram = program;
}

void InstrumentSlot::SwapPrograms(int32_t mode, int32_t a, int32_t b)
{
    if (mode != 1 || !ValidProgram(a) || !ValidProgram(b))
        return;
    // Makes a the occupied program if either is, so the code below may read instruments_[a] while
    // b may be empty.
    if (instruments_[a] == nullptr)
        std::swap(a, b);
    if (instruments_[a] == nullptr)
        return;
    // Entries are renamed in place, which keeps the list's order. With b empty only the entry of a
    // matches.
    for (int16_t& program : usedPrograms) {
        if (program == a)
            program = int16_t(b);
        else if (program == b)
            program = int16_t(a);
    }
    if (engine != nullptr) {
        // Clearing the low seven bits leaves the slot's first address: 389 (slot 3, program 5)
        // gives 384, so swapping programs 5 and 9 exchanges 389 and 393. It is read before the
        // bank entries trade places, while a is sure to hold an instrument.
        int32_t base = instruments_[a]->address & ~(ProgramCount - 1);
        engine->ExchangeInstrumentAddresses(base + a, base + b);
        engine->SwapUndoSteps(base + a, base + b);
    }
    std::swap(instruments_[a], instruments_[b]);
    CountLoad();
}

void InstrumentSlot::BeginVoice()
{
    // The first voice takes the signal without blocking, so that WaitUntilIdle blocks until the
    // last voice has ended.
    if (voiceCount <= 0)
        idleEvent.WaitFor(0);
    ++voiceCount;
}

void InstrumentSlot::EndVoice()
{
    // A surplus call is ignored; a negative count would keep later voices from bringing it back to
    // exactly 0.
    if (voiceCount <= 0)
        return;
    if (--voiceCount == 0)
        idleEvent.Set();
}

bool InstrumentSlot::WaitUntilIdle(int milliseconds)
{
    if (idleEvent.WaitFor(milliseconds) != 1)
        return false;
    // The successful wait used up the signal. It is raised again because the slot is still idle
    // and the next waiter must get through too.
    idleEvent.Set();
    return true;
}
