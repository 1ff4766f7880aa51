// Scripts are derived from their slots: whenever a slot's source, an
// instrument's settings or a load change what a script should be, the
// engine clears, compiles and starts the scripts whose slots ask for it,
// with the part of the engine they run in suspended. The values of
// persistent variables go with the slot into the new program.
#include "engine/core/Engine.h"

#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "gp/src/Common/ScopeExit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The name part of a "name value" entry: the text before its first blank.
size_t NameLength(const char* entry)
{
    const char* blank = std::strchr(entry, ' ');
    return blank != nullptr ? size_t(blank - entry) : std::strlen(entry);
}

const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

bool Carries(const std::vector<String>& carried, const char* entry)
{
    const size_t length = NameLength(entry);
    return std::any_of(carried.begin(), carried.end(), [&](const String& e) {
        const char* text = TextOf(e);
        return NameLength(text) == length && std::memcmp(text, entry, length) == 0;
    });
}

// The values the compiled script holds now go with its slot into the next
// program. An entry the slot already carries was handed in by a loader (a
// patch, a script preset) after the script ran, so it is the newer value
// and stays the one applied.
void CarryPersistentValues(const Script& script, std::vector<String>& carried)
{
    std::vector<String> current;
    script.GetPersistentVariables(current);
    for (String& entry : current)
        if (!Carries(carried, TextOf(entry)))
            carried.push_back(std::move(entry));
}

// Starts a freshly compiled script: its init callback, then every carried
// value it did not take itself, so that restored values win over what the
// init code assigned.
void StartScript(Script& script, ScriptSlot& slot, int16_t channel)
{
    script.pendingPersistentValues.clear();
    // A source edited but not applied was not compiled, so nothing could take
    // the values: the slot keeps them for the compile that applies the edit.
    if (!slot.touchedButNotApplied) {
        script.pendingPersistentValues = std::move(slot.persistentVariables);
        slot.persistentVariables.clear();
    }
    EventRecord event;
    event.ResetEvent();
    event.channel = channel;
    event.address = int16_t(script.instrumentAddress);
    script.RunCallback(ScriptCallbackInit, event);
    script.ApplyPendingPersistentValues();
}

} // namespace

Engine::InstrumentSelection Engine::SelectInstruments(int32_t address, bool wholeSlot)
{
    InstrumentSelection selection;
    if (address >= 0 && (wholeSlot ? address >= InstrumentRack::SlotCount : address >= InstrumentRack::AddressLimit))
        return selection;
    selection.slot = address < 0 ? -1 : wholeSlot ? address : address / InstrumentRack::ProgramCount;
    for (int32_t s = std::max(selection.slot, 0); s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* holder = rack.GetSlot(s);
        if (address >= 0 && !wholeSlot) {
            if (Instrument* instrument = holder->GetInstrument(address % InstrumentRack::ProgramCount))
                selection.instruments.push_back(instrument);
        } else {
            for (int16_t program : holder->usedPrograms)
                if (Instrument* instrument = holder->GetInstrument(program))
                    selection.instruments.push_back(instrument);
        }
        if (selection.slot >= 0)
            break;
    }
    return selection;
}

void Engine::RecompileInstrumentScripts(int32_t address, bool wholeSlot)
{
    // One recompile at a time: an editor's, the worker's and a loader's
    // would otherwise replace the same slots' scripts together.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    const InstrumentSelection selection = SelectInstruments(address, wholeSlot);
    if (selection.instruments.empty())
        return;
    SuspensionScope suspended(*this, selection.slot);
    // The editor reads no control of a script being freed or compiled.
    std::unique_lock<std::mutex> replacing(scriptControlsMutex);
    // Every old program goes before anything compiles: the scripts of an
    // instrument share its condition list, which starts empty and is made
    // again in slot order, by the compilations and by what the kept
    // programs' compilations set there.
    for (Instrument* instrument : selection.instruments) {
        BuildSystemScripts(instrument->address);
        for (int32_t i = 0; i < Instrument::ScriptSlotCount; ++i) {
            ScriptSlot& slot = instrument->scriptSlots[i];
            if (instrument->scripts[i] != nullptr && slot.restart)
                CarryPersistentValues(*instrument->scripts[i], slot.persistentVariables);
            if (slot.sourceText.Length() != 0 && !slot.restart)
                continue;
            DeleteModelObjectAt(instrument->scripts[i]);
            if (slot.sourceText.Length() != 0)
                instrument->PrepareScript(i);
        }
        instrument->scriptStrings.clear();
    }
    for (Instrument* instrument : selection.instruments)
        for (int32_t i = 0; i < Instrument::ScriptSlotCount; ++i) {
            const ScriptSlot& slot = instrument->scriptSlots[i];
            Script* script = instrument->scripts[i];
            if (script == nullptr)
                continue;
            if (slot.restart && !slot.touchedButNotApplied)
                script->Compile(slot.sourceText.Text());
            else
                script->ReplayConditions();
        }
    replacing.unlock();
    for (Instrument* instrument : selection.instruments) {
        const int32_t channel = GetSlotMidiChannel(instrument->address / InstrumentRack::ProgramCount) - 1;
        // The performance view is asked for again by the init callbacks
        // about to run; a slot that is not restarted keeps the view its
        // earlier run made, since a recompile of other slots (the system
        // scripts' come with every one) must not take it away.
        const int16_t view = instrument->performanceViewSlot;
        if (view >= 0 && (view >= Instrument::ScriptSlotCount || instrument->scripts[view] == nullptr ||
                          instrument->scriptSlots[view].restart))
            instrument->performanceViewSlot = -1;
        for (int32_t i = 0; i < Instrument::ScriptSlotCount; ++i) {
            Script* script = instrument->scripts[i];
            ScriptSlot& slot = instrument->scriptSlots[i];
            if (script == nullptr)
                continue;
            if (!slot.restart) {
                // An edit not applied keeps its values in the slot until the
                // apply compiles it (StartScript).
                if (!slot.touchedButNotApplied) {
                    script->pendingPersistentValues = std::move(slot.persistentVariables);
                    slot.persistentVariables.clear();
                }
                continue;
            }
            StartScript(*script, slot, int16_t(channel));
            slot.restart = false;
        }
    }
}

void Engine::RecompileMultiScripts()
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this);
    std::unique_lock<std::mutex> replacing(scriptControlsMutex);
    for (int32_t n = 0; n < MultiScriptCount; ++n) {
        ScriptSlot& slot = rack.multiScriptSlots[n];
        if (slot.restart)
            CarryPersistentValues(rack.multiScripts[n], slot.persistentVariables);
        if (slot.restart || slot.sourceText.Length() == 0)
            rack.multiScripts[n].ClearProgram();
    }
    for (int32_t n = 0; n < MultiScriptCount; ++n) {
        const ScriptSlot& slot = rack.multiScriptSlots[n];
        if (slot.restart && !slot.touchedButNotApplied && slot.sourceText.Length() != 0)
            rack.multiScripts[n].Compile(slot.sourceText.Text());
    }
    replacing.unlock();
    for (int32_t n = 0; n < MultiScriptCount; ++n) {
        ScriptSlot& slot = rack.multiScriptSlots[n];
        if (slot.restart)
            StartScript(rack.multiScripts[n], slot, -1);
        else if (!slot.touchedButNotApplied)
            slot.persistentVariables.clear();
        slot.restart = false;
    }
}

void Engine::RecompileAllScripts()
{
    // Every instrument of the rack is recompiled: a load on another thread
    // (the worker's, for a script) must not add or free them meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this);
    {
        std::lock_guard<std::mutex> streaming(streamServeMutex);
        ++streamingPauseCount;
    }
    // The streaming pause ends on every way out too.
    const OV::GP::ScopeExit unpause([&] {
        std::lock_guard<std::mutex> streaming(streamServeMutex);
        streamingPauseCount = std::max(streamingPauseCount - 1, 0);
    });
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* holder = rack.GetSlot(s);
        for (int16_t program : holder->usedPrograms) {
            Instrument* instrument = holder->GetInstrument(program);
            if (instrument == nullptr)
                continue;
            for (int32_t n = 0; n < Instrument::ScriptSlotCount; ++n)
                if (const Script* script = instrument->scripts[n]) {
                    instrument->scriptSlots[n].restart = true;
                    CarryPersistentValues(*script, instrument->scriptSlots[n].persistentVariables);
                }
        }
    }
    for (int32_t n = 0; n < MultiScriptCount; ++n) {
        rack.multiScriptSlots[n].restart = true;
        CarryPersistentValues(rack.multiScripts[n], rack.multiScriptSlots[n].persistentVariables);
    }
    RecompileMultiScripts();
    RecompileInstrumentScripts(-1, false);
}
