// The engine's side of the host: the editor's attachment, the answers of
// its audio-block plug-in part (capabilities, outputs, host parameters,
// state), and what the host adapter sets on it.
#include "engine/model/AutObj.h"
#include "engine/core/EditorCall.h"
#include "engine/core/Engine.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/core/GuiServices.h"
#include "engine/core/LoaderAtWork.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/PatchFileServices.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/StreamReaders.h"
#include "platform/os/Thread.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <atomic>

namespace {

struct CapabilityAnswer {
    std::string_view text;
    int32_t answer;
};

// The engine's answers where they differ from the plug-in base's.
constexpr CapabilityAnswer EngineCapabilities[] = {
    {"sendVstTimeInfo", -1},
    {"offline", 1},
    {"noRealTime", 0},
    {"midiProgramNames", -1},
};

} // namespace

void Engine::AttachGui(GuiServices* gui)
{
    if (gui == nullptr)
        return;
    gui->AttachEngine(this);
    {
        std::lock_guard<std::mutex> guard(editorCallLock);
        std::atomic_ref<GuiServices*>(guiServices).store(gui);
        editorThread.store(os::CurrentThreadToken());
    }
    gui->RefreshAll();
    gui->SetPlugInInstance(hostObject);
}

// The editor may be destroyed as soon as this returns: a call another
// thread holds on it (its busy count, raised or lowered by a job on the
// worker) ends first, and none begins after the pointer is cleared. A call
// this thread is inside (an editor letting itself go from its own call) is
// not waited for. Nor is a request that waits for the editor's thread
// (EditorRequest): told of the detach, the editor answers the requests
// counted in, and every later one, with their defaults.
bool Engine::DetachGui(bool notify)
{
    GuiServices* gui = GetAttachedGui();
    if (gui != nullptr) {
        if (notify)
            gui->OnEngineDetached();
        std::unique_lock<std::mutex> guard(editorCallLock);
        std::atomic_ref<GuiServices*>(guiServices).store(nullptr);
        editorThread.store(0);
        const int32_t heldHere = EditorCall::HeldOnThisThread(*this);
        editorCallEnded.wait(guard, [this, heldHere] { return editorCalls == heldHere; });
    }
    return notify;
}

bool Engine::OnEditorThread() const
{
    const uint64_t thread = editorThread.load();
    return thread != 0 && thread == os::CurrentThreadToken();
}

std::unique_lock<std::recursive_mutex> Engine::LockLoads()
{
    std::unique_lock<std::recursive_mutex> loading(loadMutex, std::try_to_lock);
    if (loading.owns_lock())
        return loading;
    if (!OnEditorThread()) {
        loading.lock();
        return loading;
    }
    // Held across the wait: a detach on another thread waits for it, and
    // the load's requests find the editor gone and take their defaults.
    EditorCall editor(*this);
    if (editor.Get() != nullptr)
        editor.Get()->SetWaitingForLoad(true);
    loading.lock();
    if (editor.Get() != nullptr)
        editor.Get()->SetWaitingForLoad(false);
    return loading;
}

int32_t Engine::CanDo(const char* text)
{
    if (text != nullptr)
        for (const CapabilityAnswer& entry : EngineCapabilities)
            if (entry.text == text)
                return entry.answer;
    return PlugIn::CanDo(text);
}

void Engine::GetOutputProperties(int32_t index, OV::AB::PinProperties& pin)
{
    char label[OV::AB::PinProperties::MaxLabel];
    std::snprintf(label, sizeof label, "Vn. %02d", int(index));
    pin.flags |= OV::AB::PinStereo;
    OV::AB::CopyText(label, pin.label, std::clamp(pin.maxLabelLength, 0, OV::AB::PinProperties::MaxLabel - 1) + 1);
}

AutObj* Engine::FindAutomationObject(const AutObj* start, int32_t kind, int32_t number)
{
    bool passedStart = start == nullptr;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr || slot->state == SlotEmpty)
            continue;
        int32_t first = -1;
        if (kind == AutObjAddressHostParameter && number >= 0 && number < InstrumentSlot::HostParameterCount)
            first = slot->hostAutomation[number];
        else if (kind == AutObjAddressMidiController && number >= 0 && number < InstrumentSlot::ControllerCount)
            first = slot->controllerAutomation[number];
        uint32_t count = slot->automationEntries.GetCount();
        uint32_t steps = 0;
        for (int32_t index = first; index >= 0 && uint32_t(index) < count && steps < count; ++steps) {
            const AutomationEntry* entry = slot->automationEntries.GetElement(uint32_t(index));
            if (entry->object != nullptr) {
                if (passedStart)
                    return entry->object;
                passedStart = entry->object == start;
            }
            index = entry->next;
        }
    }
    return nullptr;
}

namespace {

// Texts of the table may be null (an empty row); the host is given "".
const char* Printable(const char* text) { return text != nullptr ? text : ""; }

// The first binding of a host parameter, copied. An editor adds and removes
// bindings under the engine lock, moving the lists and rebuilding the
// chains: the walk holds it too (briefly: no allocation, no file), and the
// copy stays whole after the lock is left.
struct HostBinding {
    int32_t instrumentAddress, parTag, objIdx, groupIdx;
    float currentValue;
};

std::optional<HostBinding> FirstHostBinding(Engine& engine, int32_t index)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    const AutObj* binding = engine.FindAutomationObject(nullptr, AutObjAddressHostParameter, index);
    if (binding == nullptr)
        return std::nullopt;
    return HostBinding{binding->instrumentAddress, binding->parTag, binding->objIdx, binding->groupIdx,
                       binding->CurrentValue()};
}

} // namespace

void Engine::GetParameterDisplay(int32_t index, char* text, int32_t capacity)
{
    const std::optional<HostBinding> binding = FirstHostBinding(*this, index);
    if (!binding) {
        OV::AB::CopyText("n/a", text, capacity);
        return;
    }
    // The bound target's value as its display read gives it, read outside
    // the engine lock as the editor reads it.
    ParameterValue value = GetParameter(binding->instrumentAddress, binding->parTag, ValueForm::Display,
                                        binding->objIdx, binding->groupIdx, -1);
    if (text != nullptr && capacity > 0)
        std::snprintf(text, size_t(capacity), "%s %s", value.AsText(),
                      Printable(GetEngineParameterUnit(binding->parTag)));
}

float Engine::GetParameter(int32_t index)
{
    if (const std::optional<HostBinding> binding = FirstHostBinding(*this, index))
        return binding->currentValue;
    OV::AB::ParameterProperties defaults;
    return defaults.defaultValue;
}

void Engine::SetParameter(int32_t index, float value, int32_t)
{
    if (index < 0 || index >= HostParameterSlots)
        return;
    const uint32_t bit = 1u << (index % 32);
    std::atomic_ref<uint32_t>(hostParameterChanged[index / 32]).fetch_or(bit, std::memory_order_relaxed);
    keptHostValues[index].store(value, std::memory_order_relaxed);
    keptHostParameters[index / 32].fetch_or(bit, std::memory_order_release);
}

void Engine::ApplyKeptHostParameters()
{
    for (int32_t word = 0; word < HostParameterSlots / 32; ++word) {
        if (keptHostParameters[word].load(std::memory_order_relaxed) == 0)
            continue;
        // A value the host sets again after the bits are taken is applied
        // now or at the next step, never lost.
        for (uint32_t bits = keptHostParameters[word].exchange(0, std::memory_order_acquire); bits != 0;
             bits &= bits - 1) {
            const int32_t index = word * 32 + std::countr_zero(bits);
            const float value = keptHostValues[index].load(std::memory_order_relaxed);
            for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
                if (InstrumentSlot* slot = rack.GetSlot(s))
                    slot->ApplyHostParameter(s, index, value);
        }
    }
}

void Engine::GetParameterName(int32_t index, int32_t capacity, char* text)
{
    char longForm[160];
    char shortForm[128];
    if (const std::optional<HostBinding> binding = FirstHostBinding(*this, index)) {
        const char* name = Printable(GetEngineParameterName(binding->parTag));
        std::snprintf(longForm, sizeof longForm, "#%03d (%s)", int(index), name);
        std::snprintf(shortForm, sizeof shortForm, "%s", name);
    } else {
        std::snprintf(longForm, sizeof longForm, "#%03d (unknown)", int(index));
        std::snprintf(shortForm, sizeof shortForm, "#%03d", int(index));
    }
    bool longFits = int32_t(std::strlen(longForm)) < capacity;
    OV::AB::CopyText(longFits ? shortForm : longForm, text, capacity);
}

int32_t Engine::GetStateSize()
{
    if (stateLocked.load() > 0)
        return 0;
    const uint8_t* data = nullptr;
    return WriteStateStream(-1, data);
}

// The state writer converts every zone's loop positions to their stored
// scale as it writes them; the live loops are never rewritten, so a render
// call meanwhile never sees them in the stored scale.
bool Engine::GetState(OV::GP::BinaryWriter& writer)
{
    if (stateLocked.load() > 0)
        return false;
    const uint8_t* data = nullptr;
    int32_t size = WriteStateStream(-1, data);
    if (size > 0 && data != nullptr)
        writer.WriteBytes(data, size_t(size));
    return size > 0;
}

bool Engine::SetState(OV::GP::MemoryBinaryReader& reader)
{
    const OV::GP::MemoryStream& stream = reader.Memory();
    bool restored = LoadState(stream.Data(), int32_t(std::min<size_t>(stream.Size(), INT32_MAX)));
    RequestGuiRefresh();
    stateRestored = true;
    return restored;
}

void Engine::SetHostMidiOutputs(int32_t count, int32_t first)
{
    hostMidiOutPortCount = std::clamp(count, 0, HostPortCount);
    for (int32_t i = 0; i < HostPortCount; ++i)
        hostMidiOutPorts[i] = i < hostMidiOutPortCount ? first + i : -1;
}

namespace {

PatchFileServices* installedPatchFiles = nullptr;

} // namespace

void SetPatchFileServices(PatchFileServices* services) { installedPatchFiles = services; }

PatchFileServices* GetPatchFileServices() { return installedPatchFiles; }

void Engine::InitDefaultMulti()
{
    if (installedPatchFiles != nullptr)
        installedPatchFiles->InitDefaultMulti(*this);
}

void Engine::LoadOutputConfiguration()
{
    // The refit to the new layout gives a misfit slot's instruments their
    // channel count, while a load on the worker (a script's, posted by the
    // default multi's init) may add and free them.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (installedPatchFiles != nullptr)
        installedPatchFiles->LoadOutputConfiguration(*this);
    else
        rack.SetDefaultOutputs();
}

int32_t Engine::WriteStateStream(int32_t address, const uint8_t*& data)
{
    data = nullptr;
    // The host saves on its own thread, while a load on the worker (a
    // script's) may replace and free the instruments the state is written
    // from.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    return installedPatchFiles != nullptr ? installedPatchFiles->WriteStateStream(*this, address, data) : 0;
}

bool Engine::LoadState(const uint8_t* data, int32_t size)
{
    LoaderAtWork loader(*this);
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    return installedPatchFiles != nullptr && installedPatchFiles->LoadState(*this, data, size);
}
