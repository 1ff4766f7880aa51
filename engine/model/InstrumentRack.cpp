#include "engine/model/InstrumentRack.h"

#include "engine/model/EngineServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "VantrelUI/base/Preferences.h"

#include <vector>

namespace {

constexpr int32_t MultiVoiceLimit = 1000000;

// Holds the engine lock for a scope when there is an engine.
class EngineLockScope {
public:
    explicit EngineLockScope(EngineServices* engine) : lock_(engine ? &engine->GetEngineLock() : nullptr)
    {
        if (lock_ != nullptr)
            lock_->Enter();
    }
    ~EngineLockScope()
    {
        if (lock_ != nullptr)
            lock_->Leave();
    }
    EngineLockScope(const EngineLockScope&) = delete;
    EngineLockScope& operator=(const EngineLockScope&) = delete;

private:
    OV::GP::CriticalSection* lock_;
};

} // namespace

InstrumentRack::InstrumentRack()
{
    static_assert(SlotCount <= 64);
    for (InstrumentSlot*& slot : slots)
        slot = new InstrumentSlot;
    for (int32_t s = 0; s < SlotCount; ++s)
        slots[s]->BindOccupancy(occupiedSlots_, uint64_t(1) << s);
    for (int32_t& route : hostRouting)
        route = Unrouted;
    for (int i = 0; i < HostChannelCount; ++i)
        hostRouting[i] = i;
    Reset();
    compensationLatency = 0;
    for (auto& bank : mixChannels) {
        for (AudioBuffer& channel : bank) {
            channel.SetChannelCount(1);
            channel.Reallocate(BlockFrames);
        }
    }
    for (RingBuffer& line : latencyLines)
        line.SetChannelCount(1);
    for (uint8_t& signal : outputSignal)
        signal = 0;
}

InstrumentRack::~InstrumentRack()
{
    for (InstrumentSlot*& slot : slots) {
        delete slot;
        slot = nullptr;
    }
}

void InstrumentRack::SetEngine(EngineServices* owner)
{
    EngineObject::SetEngine(owner);
    for (InstrumentSlot* slot : slots)
        if (slot != nullptr)
            slot->SetEngine(owner);
}

void InstrumentRack::BindEngineData()
{
    void* workArea = engine != nullptr ? engine->GetSlotWorkArea() : nullptr;
    for (InstrumentSlot* slot : slots)
        if (slot != nullptr)
            slot->workArea = workArea;
    for (int i = 0; i < MultiScriptCount; ++i)
        multiScripts[i].Bind(engine != nullptr ? engine->GetScriptHost() : nullptr, -1, i);
}

void InstrumentRack::Shutdown()
{
    Reset();
    ResetOutputChannels();
    for (InstrumentSlot*& slot : slots) {
        delete slot;
        slot = nullptr;
    }
    EngineLockScope lock(engine);
    for (EngineOutputChannel& output : outputs)
        for (DspSlot& module : output.modules)
            module.Reset();
}

void InstrumentRack::Reset()
{
    EngineLockScope lock(engine);
    ResetAll();
}

void InstrumentRack::ResetAll()
{
    version = CurrentVersion;
    for (int page = 0; page < PageCount; ++page)
        for (int l = 0; l < PageSize; ++l)
            reorderIdx[page * PageSize + l] = l;
    editedAddress = -1;
    for (InstrumentSlot* slot : slots)
        if (slot != nullptr)
            slot->Reset();
    for (int j = 0; j < SlotCount; ++j) {
        slotFlags[j] &= ~uint32_t(SlotMuted | SlotSoloed | SlotSilenced);
        midiChannel[j] = int16_t(j + 1);
        for (float& level : auxSendLevel[j])
            level = 0.0f;
    }
    for (int i = 0; i < MultiScriptCount; ++i) {
        multiScriptSlots[i].Reset();
        multiScripts[i].ClearProgram();
    }
    loadPurged = false;
    modified = false;
    libraryID = 0;
    loadingFlags = 0;
    name = String();
    // A new multi has never been saved: a multi file without these keys
    // must not inherit them from the one it replaces.
    origSubDir = Path();
    origSaveMode = 0;
    origAbsolutePaths = false;
    multiVoiceGroup.SetDefaults();
    multiVoiceGroup.maxNumVoices = MultiVoiceLimit;
}

bool InstrumentRack::DecodeAddress(int32_t address, int32_t limit, int32_t& slot, int32_t& program)
{
    if (address < 0 || address >= limit)
        return false;
    slot = address / ProgramCount;
    program = address % ProgramCount;
    return true;
}

InstrumentSlot* InstrumentRack::GetSlot(int32_t slot) const
{
    return slot >= 0 && slot < AllSlotCount ? slots[slot] : nullptr;
}

Instrument* InstrumentRack::GetInstrument(int32_t address) const
{
    int32_t slot, program;
    if (!DecodeAddress(address, OutputSectionAddressLimit, slot, program) || slots[slot] == nullptr)
        return nullptr;
    return slots[slot]->GetInstrument(program);
}

uint32_t InstrumentRack::GetLoadCount(int32_t address) const
{
    int32_t slot, program;
    if (!DecodeAddress(address, OutputSectionAddressLimit, slot, program) || slots[slot] == nullptr)
        return 0;
    return slots[slot]->GetLoadCount();
}

void InstrumentRack::CreateInstrument(int32_t address, bool allowOutputSection)
{
    int32_t slot, program;
    if (!DecodeAddress(address, allowOutputSection ? OutputSectionAddressLimit : AddressLimit, slot, program) ||
        slots[slot] == nullptr)
        return;
    modified = true;
    if (Instrument* existing = slots[slot]->GetInstrument(program)) {
        if (engine != nullptr)
            engine->RemoveUndoSteps(address);
        EngineLockScope lock(engine);
        existing->Clear();
        slots[slot]->CountLoad();
    } else {
        Instrument* instrument = NewModelObject<Instrument>();
        if (instrument == nullptr)
            return;
        instrument->SetAddress(address);
        instrument->SetEngine(engine);
        instrument->BindScripts(false);
        // Whoever walks the slot's programs (the latency sums of a chain
        // rebuild on another thread) does so under the engine lock.
        EngineLockScope lock(engine);
        slots[slot]->SetInstrument(program, instrument);
    }
    if (engine != nullptr)
        engine->OnRackChanged();
}

void InstrumentRack::AddNewInstrument(int32_t address)
{
    int32_t slot, program;
    if (!DecodeAddress(address, OutputSectionAddressLimit, slot, program) || slots[slot] == nullptr)
        return;
    modified = true;
    if (slots[slot]->GetInstrument(program) != nullptr)
        return;
    Instrument* instrument = NewModelObject<Instrument>();
    if (instrument == nullptr)
        return;
    instrument->SetAddress(address);
    instrument->SetEngine(engine);
    instrument->EnsureGroup();
    instrument->BindScripts(false);
    instrument->SyncScriptGroupTables();
    EngineLockScope lock(engine);
    slots[slot]->SetInstrument(program, instrument);
}

void InstrumentRack::RemoveInstrument(int32_t address, bool keepUndo)
{
    int32_t slot, program;
    if (!DecodeAddress(address, OutputSectionAddressLimit, slot, program) || slots[slot] == nullptr)
        return;
    modified = true;
    if (!keepUndo && engine != nullptr)
        engine->RemoveUndoSteps(address);
    {
        EngineLockScope lock(engine);
        slots[slot]->RemoveInstrument(program);
    }
    if (engine != nullptr)
        engine->OnRackChanged();
}

void InstrumentRack::ClearSlot(int32_t slotIndex)
{
    InstrumentSlot* slot = GetSlot(slotIndex);
    if (slot == nullptr || slot->state == SlotEmpty)
        return;
    // Room for every address first: memory that runs out then leaves the
    // slot as it was, where it left some programs gone and the slot still
    // marked as holding them.
    std::vector<int32_t> removed;
    removed.reserve(slot->usedPrograms.size());
    modified = true;
    {
        EngineLockScope lock(engine);
        while (!slot->usedPrograms.empty()) {
            int32_t program = slot->usedPrograms.back();
            slot->RemoveInstrument(program);
            removed.push_back(slotIndex * ProgramCount + program);
        }
        slot->state = SlotEmpty;
    }
    if (engine != nullptr) {
        for (int32_t address : removed)
            engine->RemoveUndoSteps(address);
        engine->OnRackChanged();
    }
}

void InstrumentRack::ActivateSlot(int32_t slotIndex)
{
    InstrumentSlot* slot = GetSlot(slotIndex);
    if (slot == nullptr)
        return;
    modified = true;
    if (!slot->usedPrograms.empty() || slot->state != SlotEmpty)
        return;
    slot->SetOutput(slot->currentOutput, true);
    // The editor reads the slots' states under the engine lock.
    EngineLockScope lock(engine);
    slot->state = SlotMultiProgram;
}

bool InstrumentRack::UpdateMuteStates()
{
    bool anySolo = false;
    for (int j = 0; j < SlotCount; ++j)
        if (slots[j] != nullptr && slots[j]->state != SlotEmpty && (slotFlags[j] & SlotSoloed))
            anySolo = true;
    for (int j = 0; j < SlotCount; ++j) {
        if (slots[j] == nullptr || slots[j]->state == SlotEmpty)
            continue;
        slotFlags[j] &= ~uint32_t(SlotSilenced);
        if (!(slotFlags[j] & SlotSoloed) && ((slotFlags[j] & SlotMuted) || anySolo))
            slotFlags[j] |= SlotSilenced;
    }
    return anySolo;
}

void InstrumentRack::ClearOtherSolos(int32_t slot)
{
    if (GetPreferences().soloMode != 0)
        return;
    for (int j = 0; j < SlotCount; ++j)
        if (j != slot && slots[j] != nullptr && slots[j]->state != SlotEmpty)
            slotFlags[j] &= ~uint32_t(SlotSoloed);
}

uint64_t InstrumentRack::ProgramChange(int32_t channel, int32_t program)
{
    static_assert(SlotCount <= 64);
    uint64_t changed = 0;
    for (int j = 0; j < SlotCount; ++j)
        if (slots[j] != nullptr && (midiChannel[j] == 0 || midiChannel[j] == channel + 1)) {
            const int32_t before = slots[j]->currentProgram;
            slots[j]->SetCurrentProgram(program);
            if (slots[j]->currentProgram != before)
                changed |= uint64_t(1) << j;
        }
    return changed;
}

void InstrumentRack::ValidateSlotOrder()
{
    for (int page = 0; page < PageCount; ++page) {
        int32_t* entries = reorderIdx + page * PageSize;
        bool used[PageSize] = {};
        int32_t result[PageSize];
        for (int l = 0; l < PageSize; ++l) {
            int32_t v = entries[l];
            result[l] = -1;
            if (v >= 0 && v < PageSize && !used[v]) {
                result[l] = v;
                used[v] = true;
            }
        }
        int vacant = 0;
        for (int v = 0; v < PageSize; ++v) {
            if (used[v])
                continue;
            while (result[vacant] != -1)
                ++vacant;
            result[vacant] = v;
        }
        for (int l = 0; l < PageSize; ++l)
            entries[l] = result[l];
    }
}

void InstrumentRack::MoveSlotInPage(int32_t page, int32_t index, int32_t position)
{
    if (page < 0 || page >= PageCount || index < 0 || index >= PageSize || position < 0 || position > PageSize)
        return;
    int32_t* entries = reorderIdx + page * PageSize;
    int32_t o = entries[index];
    int32_t t = position - 1;
    if (o < t) {
        for (int l = 0; l < PageSize; ++l)
            if (entries[l] > o && entries[l] <= t)
                --entries[l];
        entries[index] = t;
    } else if (position < o) {
        for (int l = 0; l < PageSize; ++l)
            if (entries[l] >= position && entries[l] < o)
                ++entries[l];
        entries[index] = position;
    }
    ValidateSlotOrder();
}
