// Engine parameters by id: the write frame, which converts the value,
// chooses the group or the instrument context, runs the id's case and
// rebuilds what the write changed.
#include "engine/parameters/EffectPropertyDispatch.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parameters/ParameterGroupWrite.h"
#include "engine/core/ParameterJobs.h"
#include "engine/parameters/ParameterWrite.h"
#include "engine/parameters/SourceMixParameters.h"

#include <algorithm>

namespace {

constexpr int32_t OutputSectionAddress = InstrumentRack::AddressLimit;

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }
bool IsTag(int32_t id) { return InRange(id, 1, 192); }
bool IsInsertChainId(int32_t id) { return InRange(id, 11, 87) || InRange(id, 246, 272); }
bool IsSendChainId(int32_t id) { return InRange(id, 90, 136) || InRange(id, 275, 290); }

// Writes that suspend a rack slot around a sample analysis, reload samples
// or recompile the instrument's scripts: a script callback or an automation
// on the audio thread would suspend its own slot, load files there, or
// recompile the script that runs.
bool IsHeavyWrite(int32_t id)
{
    return id == 223 || id == 229 || id == 204 || id == 206 || id == 228 || InRange(id, 233, 243) ||
           InRange(id, 207, 210);
}

// The playback mode: a change into or out of streaming reloads the group's
// samples.
bool MayReloadSamples(int32_t id) { return id == 223; }

// The instrument-context case of the id; an id without one leaves changed
// set.
void RunInstrumentCase(InstrumentWrite& write)
{
    if (!InRange(write.id, 12, 327))
        return;
    if (!WriteSourceMixParameter(write))
        WriteEffectPropertyParameter(write);
}

} // namespace

int32_t Engine::SetParameter(int32_t address, int32_t id, ValueForm form, float value, int32_t subIndex,
                             int32_t group, int32_t element, bool singleGroup, bool loadNow)
{
    const ParameterWriteCall call{address, id, form, value, subIndex, group, element, singleGroup, loadNow};
    if (IsAudioThread()) {
        // The write goes behind the audio thread's writes that still wait,
        // which make room first, and is made when its turn comes: at once
        // when none waits and no other thread rebuilds. A full list of
        // writes of other targets keeps it out.
        MakeDeferredWrites();
        if (deferredWrites.Add(call)) {
            eventWritesWaiting_.store(true, std::memory_order_release);
            MakeDeferredWrites();
        }
        return 0;
    }
    // Event processing on a thread that is not the audio thread (events
    // processed outside a render call) holds the engine lock and the script
    // lock, which come after rebuildMutex: waiting there for rebuildMutex
    // could meet a rebuild that waits for those locks (a recompile that
    // suspends the slot). So its writes go as the automation it hears does:
    // made at once when the audio thread could make them, else kept for it.
    if (IsEventThread()) {
        QueueParameterWrite(call);
        return 0;
    }
    // A load on another thread (the worker's, for a script) could free the
    // instrument while its samples are reloaded. The load lock comes first
    // in the lock order; no caller holds a later one here (a script's init,
    // run with the rebuilds held, cannot write the playback mode).
    std::unique_lock<std::recursive_mutex> loading;
    if (MayReloadSamples(id))
        loading = LockLoads();
    bool reloadSamples = false;
    bool recompile = false;
    {
        std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex);
        MakeParameterWrite(call, reloadSamples, recompile);
    }
    if (reloadSamples)
        ReloadSamplesWithProgress(address, -1, true, false, false);
    if (recompile && address >= 0 && address < OutputSectionAddress)
        RecompileInstrumentScripts(address, false);
    return 0;
}

bool Engine::QueueParameterWrite(const ParameterWriteCall& call)
{
    // The audio thread's own writes wait in its list; the rebuilds it only
    // tries, and the worker's job table, are left to the deferred-write step.
    const bool audioThread = IsAudioThread();
    const bool eventThread = !audioThread && IsEventThread();
    if (eventThread && MakeEventWriteAtOnce(call))
        return true;
    const bool kept = audioThread ? deferredWrites.Add(call) : automationWrites.Add(call);
    if (!kept)
        refusedAutomationWrites.fetch_add(1, std::memory_order_relaxed);
    else if (audioThread || eventThread)
        eventWritesWaiting_.store(true, std::memory_order_release);
    return kept;
}

bool Engine::MakeEventWriteAtOnce(const ParameterWriteCall& call)
{
    // As the audio thread's deferred-write step, it only tries for the
    // rebuilds, and leaves a write that would reload or recompile to the
    // worker. A write that waits keeps every later one behind it, so that
    // they keep their order.
    if (IsHeavyWrite(call.id) || eventWritesWaiting_.load(std::memory_order_acquire))
        return false;
    std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex, std::try_to_lock);
    if (!rebuilding.owns_lock())
        return false;
    bool reloadSamples = false;
    bool recompile = false;
    MakeParameterWrite(call, reloadSamples, recompile);
    return true;
}

void Engine::MakeDeferredWrites()
{
    if (!IsAudioThread())
        return;
    ApplyKeptHostParameters();
    // Other threads' automation goes behind the audio thread's writes; a
    // write the full list cannot keep stays first in the ring, for the next
    // step.
    while (const ParameterWriteCall* queued = automationWrites.Front()) {
        if (!deferredWrites.Add(*queued))
            break;
        automationWrites.DropFront();
    }
    // The audio thread holds the engine lock, for which a rebuild on another
    // thread may wait: it only tries for the rebuilds.
    std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex, std::defer_lock);
    // A write made here never reloads or recompiles: those go to the worker.
    bool reloadSamples = false;
    bool recompile = false;
    for (;;) {
        if (deferredWrites.HandedOn() > 0 && handedOnWrites.load() == 0)
            deferredWrites.DropHandedOn();
        if (!deferredWrites.HasNext()) {
            // Every write of the host's events that waited has been made:
            // the event processing of another thread may make its later
            // writes at once again. The exchange reads the mark of a write
            // queued meanwhile, after which the ring shows that write, and
            // the mark is set again.
            if (deferredWrites.HandedOn() == 0 && automationWrites.Front() == nullptr &&
                eventWritesWaiting_.exchange(false, std::memory_order_acq_rel) && automationWrites.Front() != nullptr)
                eventWritesWaiting_.store(true, std::memory_order_release);
            return;
        }
        // Made on the audio thread, such a write would suspend its own slot,
        // load files or recompile the script that runs: the worker makes it
        // whole, as an ordinary parameter job, after those handed on before
        // it. A full job table, or one another thread holds, leaves it here
        // for the next call.
        if (IsHeavyWrite(deferredWrites.Next().id)) {
            if (!TryPostParameterWrite(this, deferredWrites.Next()))
                return;
            deferredWrites.HandOnNext();
            continue;
        }
        if (deferredWrites.HandedOn() > 0)
            return;
        if (!rebuilding.owns_lock() && !rebuilding.try_lock())
            return;
        // Taken out before it is made, so that a write the making calls for
        // on this thread queues behind the rest.
        const ParameterWriteCall next = deferredWrites.Next();
        deferredWrites.DropNext();
        MakeParameterWrite(next, reloadSamples, recompile);
    }
}

void Engine::MakeParameterWrite(const ParameterWriteCall& call, bool& reloadSamples, bool& recompile)
{
    const int32_t address = call.address, id = call.id, group = call.group;
    float value = call.value;
    // A fader position past either end (scripts and automation pass any
    // float) is held there, so that no case stores or casts a value beyond
    // the row's range.
    if (IsTag(id))
        value = float(ConvertParameterValue(id, call.form, ValueForm::Native,
                                            call.form == ValueForm::Normalized ? std::clamp(value, 0.0f, 1.0f) : value,
                                            nullptr));
    if (address < OutputSectionAddress && group >= 0) {
        // Ids 142..147 name no instrument; an address without one, or a group
        // index beyond its groups (patch files can carry such bindings),
        // passes the call over.
        Instrument* instrument = InRange(id, 142, 147) ? nullptr : InstrumentHandle(*this, address).instrument;
        if (instrument == nullptr || group >= instrument->GetGroupCount())
            return;
        WriteGroupParameter(*this, address, *instrument, id, value, call.subIndex, group, call.element,
                            call.singleGroup, reloadSamples, recompile);
        return;
    }
    InstrumentWrite write;
    write.targets = ResolveParameterTargets(*this, address, id, call.subIndex, -1, call.element);
    write.id = id;
    write.value = value;
    write.subIndex = call.subIndex;
    write.element = call.element;
    RunInstrumentCase(write);
    recompile = write.recompile;
    if (address >= OutputSectionAddress) {
        rack.SyncOutputs(false, call.loadNow);
    } else if (Instrument* instrument = write.targets.instrument; instrument != nullptr && write.changed) {
        if (IsInsertChainId(id) || (IsSendChainId(id) && call.element == 1))
            instrument->RebuildInsertEffects(call.loadNow);
        else if (IsSendChainId(id))
            instrument->RebuildSendEffects(call.loadNow);
    }
}
