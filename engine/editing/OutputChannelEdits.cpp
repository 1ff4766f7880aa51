// The output section's edits: an output's volume and name, the host output
// of each engine channel, and the three changes of the channel layout
// (resizing, inserting and deleting an output).
//
// The outputs in use form a prefix of the 64 records and number their
// channels consecutively; the host routing table follows that numbering.
// A layout change moves the routing entries with the channels they belong
// to and points every rack slot at the record its output moved to, so
// nothing the user routed changes place. The records, the table and the
// slots change with the engine suspended and under the engine lock (the
// audio thread reads the table and the channel counts while the engine is
// suspended); the output chains are rebuilt afterwards, still suspended,
// outside the lock. A slot's new channel count reshapes its instruments'
// chains, sends' rings and delay lines, which a chain rebuild also reshapes
// outside the engine lock: the three changes hold the rebuilds off first.
#include "engine/core/Engine.h"

#include "engine/core/SuspensionScope.h"
#include "engine/model/InstrumentSlot.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr const char* NotEnoughChannels = "Not enough channels available!";
constexpr const char* CannotDeleteLast = "Cannot delete last output!";
constexpr const char* NewOutputName = "<new>";

constexpr int32_t Unrouted = InstrumentRack::Unrouted;
constexpr int32_t Channels = InstrumentRack::MixChannelCount;

void Refuse(const char* text) { ShowMessageBox(text, MessageButtonsOk | MessageIconStop, 0); }

bool InUse(const InstrumentRack& rack, int32_t k)
{
    return k >= 0 && k < InstrumentRack::OutputCount && rack.outputs[k].numChannels > 0;
}

// The number of records in use: the length of the prefix.
int32_t UsedOutputs(const InstrumentRack& rack)
{
    int32_t n = 0;
    while (n < InstrumentRack::OutputCount && rack.outputs[n].numChannels > 0)
        ++n;
    return n;
}

// The channels of the outputs in use before record k (of all of them for
// k at or past the prefix).
int32_t ChannelsBefore(const InstrumentRack& rack, int32_t k)
{
    int32_t sum = 0;
    for (int32_t j = 0; j < k && j < InstrumentRack::OutputCount && rack.outputs[j].numChannels > 0; ++j)
        sum += rack.outputs[j].numChannels;
    return sum;
}

// Opens a gap of n unrouted entries at from: the entries from there on move
// up by n, those pushed past the table's end are dropped.
void OpenRoutingGap(int32_t* routing, int32_t from, int32_t n)
{
    for (int32_t c = Channels - 1; c >= from + n; --c)
        routing[c] = routing[c - n];
    for (int32_t c = from; c < from + n && c < Channels; ++c)
        routing[c] = Unrouted;
}

// Closes the n entries at from: the entries after them move down, the
// table's end becomes unrouted.
void CloseRoutingGap(int32_t* routing, int32_t from, int32_t n)
{
    for (int32_t c = from; c + n < Channels; ++c)
        routing[c] = routing[c + n];
    for (int32_t c = Channels - n; c < Channels; ++c)
        routing[c] = Unrouted;
}

// A fresh output record: the defaults, no running objects, no paths.
void ResetRecord(EngineOutputChannel& output)
{
    output.Reset();
    output.name = String();
    for (int i = 0; i < EngineOutputChannel::InsertCount; ++i) {
        output.modules[i].Clear();
        output.effects[i].irc.irFileForSave.Clear();
    }
}

} // namespace

void Engine::SetOutputLevel(int32_t output, float gain, bool)
{
    EngineOutputChannel* record = rack.GetOutput(output);
    if (record == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    record->volume = gain;
}

void Engine::RenameOutput(int32_t output, const char* text)
{
    EngineOutputChannel* record = rack.GetOutput(output);
    if (record == nullptr)
        return;
    String name(text);
    name.Truncate(OutputNameLimit);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    record->name = name;
}

void Engine::SetPhysOutMapping(int32_t channel, int32_t hostChannel)
{
    if (channel < 0 || channel >= Channels)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    rack.hostRouting[channel] = hostChannel;
}

void Engine::SetOutputChannelCount(int32_t output, int32_t count)
{
    if (!InUse(rack, output) || count < 1 || rack.outputs[output].numChannels == count)
        return;
    const int32_t others = ChannelsBefore(rack, InstrumentRack::OutputCount) - rack.outputs[output].numChannels;
    if (others + count > Channels) {
        Refuse(NotEnoughChannels);
        return;
    }
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        // Empty slots take the new count when an instrument next arrives.
        std::vector<InstrumentSlot*> routed;
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
            InstrumentSlot* slot = rack.GetSlot(s);
            if (slot != nullptr && slot->currentOutput == output && !slot->usedPrograms.empty())
                routed.push_back(slot);
        }
        const int32_t old = rack.outputs[output].numChannels;
        const int32_t end = ChannelsBefore(rack, output) + old;
        if (count > old)
            OpenRoutingGap(rack.hostRouting, end, count - old);
        else
            CloseRoutingGap(rack.hostRouting, end - (old - count), old - count);
        rack.outputs[output].numChannels = int16_t(count);
        for (InstrumentSlot* slot : routed)
            slot->SetOutput(output, true);
    }
    rack.SyncOutputs(true, false);
}

void Engine::InsertOutput(int32_t position, int32_t count)
{
    if (position == InstrumentRack::OutputCount - 1) {
        Refuse(NotEnoughChannels);
        return;
    }
    if (!InUse(rack, position) || count < 1)
        return;
    if (ChannelsBefore(rack, InstrumentRack::OutputCount) + count > Channels) {
        Refuse(NotEnoughChannels);
        return;
    }
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        // Room for the new record: at most 63 records are in use, since
        // each holds a channel and one more channel still fits.
        const int32_t last = UsedOutputs(rack) - 1;
        for (int32_t i = last; i > position; --i)
            rack.outputs[i + 1].MoveFrom(rack.outputs[i]);
        OpenRoutingGap(rack.hostRouting, ChannelsBefore(rack, position + 1), count);
        EngineOutputChannel& fresh = rack.outputs[position + 1];
        ResetRecord(fresh);
        fresh.numChannels = int16_t(count);
        fresh.name = String(NewOutputName);
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
            InstrumentSlot* slot = rack.GetSlot(s);
            if (slot != nullptr && slot->currentOutput > position)
                slot->SetOutput(slot->currentOutput + 1, true);
        }
    }
    rack.SyncOutputs(true, false);
}

void Engine::DeleteOutput(int32_t output)
{
    if (!InUse(rack, output))
        return;
    if (rack.outputs[1].numChannels <= 0 || rack.outputs[1].auxIdx >= 0) {
        Refuse(CannotDeleteLast);
        return;
    }
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        CloseRoutingGap(rack.hostRouting, ChannelsBefore(rack, output), rack.outputs[output].numChannels);
        for (DspSlot& module : rack.outputs[output].modules)
            module.Clear();
        int32_t i = output;
        for (; i + 1 < InstrumentRack::OutputCount && rack.outputs[i].numChannels > 0; ++i)
            rack.outputs[i].MoveFrom(rack.outputs[i + 1]);
        // With every record in use the last one has no free record behind
        // it to take over.
        if (i == InstrumentRack::OutputCount - 1 && rack.outputs[i].numChannels > 0)
            ResetRecord(rack.outputs[i]);
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
            InstrumentSlot* slot = rack.GetSlot(s);
            const int32_t o = slot != nullptr ? slot->currentOutput : -1;
            if (o >= output)
                slot->SetOutput(o > 0 ? o - 1 : 0, true);
        }
    }
    rack.SyncOutputs(true, false);
}

String Engine::GetHostOutputName(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "plugin output #%d", int(i + 1));
    return String(text);
}
