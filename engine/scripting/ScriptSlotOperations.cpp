// The editor's script panels: the saved slots of an instrument's scripts and
// of the multi's, the controls a compiled script declared, and the queue
// that hands a control's change to the script's ui_control callback on the
// audio thread. Every read or write of a compiled script's controls holds
// the engine's scriptControlsMutex, which a recompile holds while it clears,
// frees and compiles scripts.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The same bound guards the instrument's slots and the multi's, so the multi's arrays must hold at
// least Instrument::ScriptSlotCount entries.
bool IsScriptIndex(int32_t n) { return n >= 0 && n < Instrument::ScriptSlotCount; }

// The saved slot: the multi's for a negative address, else the instrument's
// (which the editor names only while it exists).
ScriptSlot* FindScriptSlot(InstrumentRack& rack, int32_t address, int32_t n)
{
    if (!IsScriptIndex(n))
        return nullptr;
    if (address < 0)
        return &rack.multiScriptSlots[n];
    // An address without an instrument gives null, on which the setters below change nothing. The
    // pointer stays good only under the load lock, which they take before the lookup.
    Instrument* instrument = rack.GetInstrument(address);
    return instrument != nullptr ? &instrument->scriptSlots[n] : nullptr;
}

// Writes exactly the value's own width: a uint8_t fills one byte and leaves the rest of the
// caller's buffer as it was. Going through memcpy, it asks no alignment of result.
template <typename Value>
void WriteResult(void* result, Value value)
{
    std::memcpy(result, &value, sizeof value);
}

// A cell the script may be writing meanwhile: one relaxed read.
template <typename Value>
void WriteResult(void* result, const std::atomic<Value>& value)
{
    WriteResult(result, value.load(std::memory_order_relaxed));
}

// Whether a property of the kind is a text: the name, a label's text, a
// knob's label, a menu item's text.
bool IsTextProperty(int32_t kind, int32_t property)
{
    // A number's meaning depends on the kind: 1 is a text for a label but the value for a knob.
    // Both getters ask here, so the text getter serves a property or the numeric one does, never
    // both.
    return property == 0 || (kind == ScriptControlLabel && property == 1) ||
           (kind == ScriptControlKnob && property == 7) || (kind == ScriptControlMenu && property == 10);
}

} // namespace

// Null when the index is out of range, the instrument is missing or its slot holds no script. The
// multi's scripts are array elements that a recompile clears in place, while an instrument's are
// freed, so callers use the result only while they hold scriptControlsMutex.
Script* Engine::FindCompiledScript(int32_t address, int32_t n)
{
    if (!IsScriptIndex(n))
        return nullptr;
    if (address < 0)
        return &rack.multiScripts[n];
    // These tests must come first, since the return dereferences the instrument without a null
    // check.
    if (address >= InstrumentRack::AddressLimit || !HasInstrument(address))
        return nullptr;
    return rack.GetInstrument(address)->scripts[n];
}

// Without apply, only the slot's text and flag change, and the compiled script keeps running its
// old program.
void Engine::SetScriptSource(int32_t address, int32_t n, const char* text, bool apply)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    ScriptSlot* slot = FindScriptSlot(rack, address, n);
    if (slot == nullptr)
        return;
    slot->sourceText = String(text);
    // Set before the recompile, which reads this flag and skips Compile while it is true.
    slot->touchedButNotApplied = !apply;
    if (!apply)
        return;
    // Asks the recompile to carry the persistent values over, drop the old program, compile the
    // new text and run its init callback. Scripts whose slots lack this flag keep their programs.
    slot->restart = true;
    if (address < 0)
        RecompileMultiScripts();
    else
        RebuildZoneMaps(address, false);
}

void Engine::SetScriptPassword(int32_t address, int32_t n, const char* text)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (ScriptSlot* slot = FindScriptSlot(rack, address, n)) {
        slot->password = String(text);
        // Setting a password leaves the slot unlocked, whatever its state was before.
        slot->unlocked = true;
    }
}

void Engine::SetScriptDescription(int32_t address, int32_t n, const char* text)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (ScriptSlot* slot = FindScriptSlot(rack, address, n))
        slot->description = String(text);
}

// Needs no recompile: FindScriptUiTarget reads the flag when it looks up an event's script, so a
// change also affects events already queued.
void Engine::SetScriptBypass(int32_t address, int32_t n, bool bypass)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (ScriptSlot* slot = FindScriptSlot(rack, address, n))
        slot->bypass = bypass;
}

int32_t Engine::GetScriptControlCount(int32_t address, int32_t n, int32_t kind)
{
    std::lock_guard<std::mutex> reading(scriptControlsMutex);
    const Script* script = FindCompiledScript(address, n);
    return script != nullptr ? script->GetControlCount(kind) : 0;
}

// Gives an empty string for a missing script or control and for properties that are not texts. The
// returned string is built while the mutex is still held.
String Engine::GetScriptControlText(int32_t address, int32_t n, int32_t kind, int32_t index, int32_t property,
                                    int32_t element)
{
    std::lock_guard<std::mutex> reading(scriptControlsMutex);
    Script* script = FindCompiledScript(address, n);
    const ScriptControl* control = script != nullptr ? script->GetControl(kind, index) : nullptr;
    if (control == nullptr || !IsTextProperty(kind, property))
        return String();
    if (property == 0)
        return control->name.Copy();
    if (kind == ScriptControlLabel)
        return control->text.Copy();
    if (kind == ScriptControlKnob)
        return control->labelText.Copy();
    // Only a menu's property 10 gets this far, as IsTextProperty has turned away the other
    // combinations.
    return control->items.Text(element);
}

// Always writes something to result. A property that does not apply writes a 32-bit zero, so the
// caller needs room for four bytes even where the property itself fills one.
void Engine::GetScriptControlProperty(void* result, int32_t address, int32_t n, int32_t kind, int32_t index,
                                      int32_t property, int32_t element)
{
    std::lock_guard<std::mutex> reading(scriptControlsMutex);
    Script* script = FindCompiledScript(address, n);
    const ScriptControl* control = script != nullptr ? script->GetControl(kind, index) : nullptr;
    // Texts have their own getter, so that no property is wider than the
    // caller's 32 bits.
    if (control == nullptr || IsTextProperty(kind, property)) {
        WriteResult(result, int32_t(0));
        return;
    }
    const bool ranged = kind == ScriptControlKnob || kind == ScriptControlValueEdit;
    const bool sized = kind == ScriptControlLabel || kind == ScriptControlTable;
    const bool itemInMenu = kind == ScriptControlMenu && element >= 0 && element < control->items.Count();
    switch (property) {
    case 1:
        if (kind == ScriptControlButton)
            return WriteResult(result, uint8_t(control->value != 0));
        // The declared size is checked together with the capacity of the cell array, so a size
        // above the capacity cannot lead to a read past the cells. An element outside either reads
        // as 0.
        if (kind == ScriptControlTable)
            return WriteResult(result, element >= 0 && element < control->tableSize &&
                                               element < ScriptControl::TableCapacity
                                           ? control->tableValues[element].load(std::memory_order_relaxed)
                                           : int32_t(0));
        return WriteResult(result, control->value);
    case 2:
        return WriteResult(result, control->column);
    case 3:
        return WriteResult(result, control->row);
    case 4:
        return WriteResult(result, uint8_t(control->hide.load(std::memory_order_relaxed)));
    case 5:
        if (sized)
            return WriteResult(result, control->width);
        break;
    case 6:
        if (sized)
            return WriteResult(result, control->height);
        break;
    case 8:
        if (kind == ScriptControlKnob)
            return WriteResult(result, control->unit);
        break;
    case 9:
        if (kind == ScriptControlMenu)
            return WriteResult(result, control->items.Count());
        break;
    case 11:
        if (itemInMenu)
            return WriteResult(result, control->items.Value(element));
        break;
    case 12:
        if (ranged)
            return WriteResult(result, control->minimum);
        break;
    case 13:
        if (ranged)
            return WriteResult(result, control->maximum);
        break;
    case 14:
        if (ranged)
            return WriteResult(result, control->displayRatio);
        break;
    case 15:
        if (kind == ScriptControlTable)
            return WriteResult(result, control->tableSize);
        break;
    case 16:
        if (kind == ScriptControlTable)
            return WriteResult(result, control->tableRange);
        break;
    default:
        break;
    }
    // Reached through the breaks when the number exists but the kind lacks it, such as property 12
    // (the minimum) asked of a menu.
    WriteResult(result, int32_t(0));
}

// Stores the value without telling the script; TriggerScriptControl queues the callback, so a
// caller sets first and triggers afterwards. The load lock is taken before scriptControlsMutex,
// the order RecompileAllScripts also follows.
void Engine::SetScriptControlValue(int32_t address, int32_t n, int32_t kind, int32_t index, int32_t value,
                                   int32_t element)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    std::lock_guard<std::mutex> writing(scriptControlsMutex);
    Script* script = FindCompiledScript(address, n);
    ScriptControl* control = script != nullptr ? script->GetControl(kind, index) : nullptr;
    if (control == nullptr)
        return;
    switch (kind) {
    case ScriptControlButton:
        control->value = value != 0 ? 1 : 0;
        break;
    case ScriptControlKnob:
    case ScriptControlValueEdit: {
        // A script may declare its range upside down.
        const int32_t minimum = control->minimum;
        const int32_t maximum = control->maximum;
        const int32_t lower = std::min(minimum, maximum);
        const int32_t upper = std::max(minimum, maximum);
        // std::clamp requires its lower bound not to exceed the upper one, hence the sorting. With
        // a minimum of 100 and a maximum of 0, a value of 120 is stored as 100.
        control->value = std::clamp(value, lower, upper);
        break;
    }
    case ScriptControlMenu:
        // The value is an item's index, and one outside the menu is ignored instead of clamped, so
        // the earlier choice stays.
        if (value >= 0 && value < control->items.Count())
            control->value = value;
        break;
    case ScriptControlTable:
        if (element >= 0 && element < std::min(control->tableSize.load(), ScriptControl::TableCapacity))
            control->tableValues[element] = value;
        break;
    default:
        break;
    }
}

// Returns 0 on every path, so the caller cannot tell a queued event from a dropped one.
int32_t Engine::TriggerScriptControl(int32_t address, int32_t n, int32_t kind, int32_t index)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    ScriptUiRecord event;
    event.Reset();
    {
        // The controls mutex covers only the copying of fields and is released before
        // QueueScriptEvent takes the engine lock, so this call never holds both.
        std::lock_guard<std::mutex> reading(scriptControlsMutex);
        Script* script = FindCompiledScript(address, n);
        if (script == nullptr || kind == ScriptControlLabel)
            return 0;
        const ScriptControl* control = script->GetControl(kind, index);
        if (control == nullptr || control->variable == 0)
            return 0;
        event.value = control->variable;
        // The event carries the program current at this moment, because a recompile may replace it
        // before the audio thread takes the event.
        event.program = script->program.load(std::memory_order_relaxed);
    }
    const int32_t slot = address < 0 ? 0 : address / InstrumentRack::ProgramCount;
    // Turns the slot's channel number into a zero-based one, with 0 as the floor: 1 becomes 0, and
    // 0 also gives 0 rather than -1. The multi uses slot 0's channel.
    event.channel = int16_t(std::max(GetSlotMidiChannel(slot) - 1, 0));
    // Every negative address names the multi, which the event pass knows
    // as -1 alone.
    event.address = int16_t(address < 0 ? -1 : address);
    event.scriptSlot = int16_t(n);
    QueueScriptEvent(event);
    return 0;
}

bool Engine::QueueScriptEvent(const ScriptUiRecord& fields)
{
    // The engine lock orders the editor threads among themselves and against
    // the suspensions; the audio thread takes the events over without it.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    // An event that arrives during a suspension is dropped, not kept for later.
    if (suspendCount > 0)
        return false;
    if (fields.address >= 0) {
        const InstrumentSlot* holder = rack.GetSlot(fields.address / InstrumentRack::ProgramCount);
        if (holder == nullptr || holder->suspendCount > 0)
            return false;
    }
    const uint32_t written = scriptEventsWritten.load(std::memory_order_relaxed);
    // The counters run freely and only their unsigned difference counts, so wrapping does no harm
    // here: written at 2 and taken at 4294967295 means 3 pending. The modulo index stays
    // continuous across the wrap only if the capacity is a power of two.
    if (written - scriptEventsTaken.load(std::memory_order_acquire) >= ScriptEventHandOffCapacity)
        return false;
    ScriptUiRecord& event = scriptEventHandOff[written % ScriptEventHandOffCapacity];
    event.Reset();
    event.time = 0;
    event.channel = fields.channel;
    // The id is made here, and whatever id or time the caller's record holds is not used.
    event.id = NewEventId();
    event.address = fields.address;
    event.scriptSlot = fields.scriptSlot;
    event.value = fields.value;
    event.program = fields.program;
    // Must stay after the writes to the cell: the release store pairs with the acquire load in
    // TakeQueuedScriptEvents, which makes the finished record visible there.
    scriptEventsWritten.store(written + 1, std::memory_order_release);
    return true;
}

void Engine::TakeQueuedScriptEvents()
{
    uint32_t taken = scriptEventsTaken.load(std::memory_order_relaxed);
    // Events published after this load wait for the next call.
    const uint32_t written = scriptEventsWritten.load(std::memory_order_acquire);
    for (; taken != written; ++taken)
        AddScriptUiRecord(scriptEventHandOff[taken % ScriptEventHandOffCapacity]);
    // Hands the cells back only after the whole batch has been added. Until this store the writer
    // counts them as pending and cannot overwrite them.
    scriptEventsTaken.store(taken, std::memory_order_release);
}

// Resolves the script anew from the event's address, since a suspension, a bypass or a removed
// instrument may have come after queueing. A null result means there is no script to run for it.
Script* Engine::FindScriptUiTarget(const ScriptUiRecord& event)
{
    const int32_t n = event.scriptSlot;
    if (n < 0 || n >= MultiScriptCount || suspendCount > 0)
        return nullptr;
    // Tests for -1 exactly, which is why TriggerScriptControl folds all negative addresses into
    // it.
    if (event.address == -1)
        return rack.multiScriptSlots[n].bypass ? nullptr : &rack.multiScripts[n];
    const InstrumentSlot* holder = rack.GetSlot(event.address / InstrumentRack::ProgramCount);
    Instrument* instrument = rack.GetInstrument(event.address);
    if (holder == nullptr || holder->suspendCount > 0 || instrument == nullptr || instrument->scriptSlots[n].bypass)
        return nullptr;
    return instrument->scripts[n];
}

// Ignores the multi's negative addresses. A recompile resets the view to -1 before the init
// callbacks when the slot that made it restarts or has no script.
void Engine::MakePerformanceView(int32_t address, int32_t slot)
{
    if (Instrument* instrument = address >= 0 ? rack.GetInstrument(address) : nullptr)
        instrument->performanceViewSlot = int16_t(slot);
}

bool Engine::TakeScriptValuesChanged(int32_t address, int32_t n)
{
    std::lock_guard<std::mutex> reading(scriptControlsMutex);
    Script* script = FindCompiledScript(address, n);
    // The exchange reads and clears in one step, so a change the script flags meanwhile is not
    // lost. Each change is reported to one caller only.
    return script != nullptr && script->valuesChanged.exchange(false, std::memory_order_relaxed);
}

// Uses a flag of its own, so taking it leaves a pending values change in place.
bool Engine::TakeScriptControlsChanged(int32_t address, int32_t n)
{
    std::lock_guard<std::mutex> reading(scriptControlsMutex);
    Script* script = FindCompiledScript(address, n);
    return script != nullptr && script->controlsChanged.exchange(false, std::memory_order_relaxed);
}
