// A group's up/down mix, one cell at a time, and the level reads of the
// editor's meters.
//
// The cell written is the one of the routing table that the instrument's
// output channel count selects; the other tables keep what was set for the
// other counts. The voices read the cells while they mix, so a write is one
// store under the engine lock that the audio thread holds for its blocks.
//
// Meters are raised by the audio thread and taken by the one panel that
// shows them (PeakMeter::TakeLevel, an atomic exchange): no lock.
#include "engine/core/Engine.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

namespace {

// The table the instrument's output channel count selects for the group,
// with its row count; null when there is no such group or the count lies
// outside 1 … 16.
OutputRoutingMatrix* RoutingTable(const InstrumentRack& rack, int32_t address, int32_t group, int32_t& rows)
{
    const Instrument* instrument = rack.GetInstrument(address);
    Group* g = instrument != nullptr ? instrument->GetGroup(group) : nullptr;
    if (g == nullptr)
        return nullptr;
    rows = instrument->GetOutputChannelCount();
    if (rows < 1 || rows > RoutingMatrixCount)
        return nullptr;
    return g->GetOutputRouting(rows);
}

static_assert(Engine::SendMeters == sizeof(Engine::meterHistories) / sizeof(PeakMeter));

void TakeLevels(PeakMeter& (EngineBase::*meter)(int32_t), EngineBase& engine, float* levels, int32_t count)
{
    if (levels == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        levels[i] = (engine.*meter)(i).TakeLevel();
}

} // namespace

RoutingLevels Engine::GetRoutingLevels(int32_t instrumentAddress, int32_t group)
{
    int32_t rows = 0;
    const OutputRoutingMatrix* table = RoutingTable(rack, instrumentAddress, group, rows);
    return table != nullptr ? RoutingLevels{table, rows} : RoutingLevels{};
}

int32_t Engine::GetGroupOutputRouting(int32_t address, int32_t group, int32_t c, int32_t o)
{
    return GetRoutingLevels(address, group).Level(c, o);
}

void Engine::SetGroupOutputRouting(int32_t address, int32_t group, int32_t c, int32_t o, int32_t code)
{
    int32_t rows = 0;
    OutputRoutingMatrix* table = RoutingTable(rack, address, group, rows);
    if (!RoutingLevels{table, rows}.Holds(c, o))
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    table->SetLevel(c, o, code);
}

int32_t Engine::ReadSlotLevels(int32_t slot)
{
    InstrumentSlot* holder = slot >= 0 && slot < InstrumentRack::SlotCount ? rack.GetSlot(slot) : nullptr;
    if (holder == nullptr)
        return 0;
    const int32_t channels = holder->GetOutputChannelCount();
    for (int32_t i = 0; i < channels && i < InstrumentSlot::MeterCount; ++i)
        holder->displayLevels[i] = holder->meters[i].TakeLevel();
    return 0;
}

int32_t Engine::ReadActiveGroupLevels(float* levels)
{
    TakeLevels(&EngineBase::GetVoiceMeter, *this, levels, VoiceMeters);
    return 0;
}

int32_t Engine::ReadSurroundMeters(float* levels)
{
    TakeLevels(&EngineBase::GetPannerMeter, *this, levels, PannerMeters);
    return 0;
}

int32_t Engine::ReadSurroundMeters2(float* levels)
{
    TakeLevels(&EngineBase::GetFurtherMeter, *this, levels, FurtherMeters);
    return 0;
}

int32_t Engine::ReadSendMeters(float* levels)
{
    TakeLevels(&EngineBase::GetSendMeter, *this, levels, SendMeters);
    return 0;
}

int32_t Engine::ReadSendMeters2(float* levels)
{
    if (levels == nullptr)
        return 0;
    for (int32_t i = 0; i < SendMeters; ++i)
        levels[i] = meterHistories[i].TakeLevel();
    return 0;
}

float Engine::ReadOutputLevel(int32_t channel)
{
    if (channel < 0 || channel >= InstrumentRack::OutputCount)
        return 0.0f;
    return rack.meters[channel].TakeLevel();
}
