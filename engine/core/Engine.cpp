#include "engine/core/Engine.h"

#include "engine/core/DfdBinding.h"
#include "engine/core/EditorCall.h"
#include "engine/core/EngineHost.h"
#include "engine/core/EngineModule.h"
#include "engine/core/SharedValues.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/model/Group.h"
#include "engine/core/GuiServices.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ParameterJobs.h"
#include "engine/model/Zone.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "VantrelUI/base/Preferences.h"
#include "script/ScriptLexer.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <xmmintrin.h>

namespace {

constexpr float DefaultSampleRate = 44100.0f;
constexpr int32_t LowestSampleRate = 10;
constexpr float TempoTolerance = 0.001f;
// Flush-to-zero, denormals-are-zero and the underflow mask.
constexpr unsigned int FlushToZeroBits = 0x8840;

float AppliedSampleRate(int32_t rate) { return rate < LowestSampleRate ? DefaultSampleRate : float(rate); }

} // namespace

Engine::Engine() : scriptLexer(std::make_unique<ScriptLexer>())
{
    for (int32_t& port : hostMidiOutPorts)
        port = -1;
    for (int16_t& number : rpnNumber)
        number = -1;
    for (SampleLoop& loop : previewLoops)
        loop.SetDefaults();
    outputConfigFileName = String("outputs_def.cfg");
    lock.Create();
    scriptLock.Create();
    jobLock.Create();

    GlobalStartup();
    // The preferences are loaded by now: the first block plays at the
    // loaded master volume instead of ramping to it from unity.
    masterGain = GetPreferences().masterGain.load(std::memory_order_relaxed);
    OpenStreamingClient();
    dfdMemoryMissing = false;
    AllocateDfdMemory(false);

    SetMaxVoiceCount(InitialMaxVoices);
    AllocateVoices();
    waitPool.Create(WaitPoolCapacity);
    notePool.Create(NotePoolCapacity);
    releasePool.Create(ReleasePoolCapacity);
    controllerPool.Create(ControllerPoolCapacity);
    uiEventPool.Create(UiEventPoolCapacity);
    midiEventPool.Create(InputEventPoolCapacity);
    schedulePool.Create(WorkItemPoolCapacity);

    noVoicesEvent.Create(false);
    noVoicesEvent.Set();
    suspendAckEvent.Create(false);
    handshakeEvent.Create(false);

    AllocateScratchMemory();
    rack.SetEngine(this);
    rack.BindEngineData();

    ApplyPreviewVolume();
    ClearSlotAutomation(-1);
    hostTimeInfo.tempo = double(GetPreferences().masterTempo) / 1000.0;
    substituteThread_.engine = this;
    eventHandler = this;
    referenceSignals.tempo = float(GetPreferences().masterTempo) / 1000.0f;
    referenceSignals.toneLevel = GetPreferences().refToneGain;
    referenceSignals.clickLevel = GetPreferences().metronomeGain;
    StartRenderHelper();
    DfdBinding::Get().RegisterClient(this);
}

// The owner has stopped every render call before it deletes the engine.
Engine::~Engine()
{
    // The editor goes first, so that a job of this engine that waits for an
    // answer from it gets the default answer; then no job of this engine
    // runs any more, and none touches what is taken down below.
    DetachGui(true);
    CancelParameterJobs(this);
    // The streaming thread serves this engine no more once it is off the
    // list: a pass in progress ends first.
    DfdBinding::Get().UnregisterClient(this);
    CloseStreamingClient();
    StopRenderHelper();
    JoinSubstituteThread();
    rack.Shutdown();
    // The rack's reset drops its instruments without their histories.
    GetUndoHistory().RemoveSlotSteps(undoOwner, -1);
    // The file window of the last values read goes with every engine; the
    // next read loads it again.
    ReleaseWindowSample();
    scriptLock.Destroy();
    lock.Destroy();
    jobLock.Destroy();
    noVoicesEvent.Destroy();
    suspendAckEvent.Destroy();
    // Voices still active are dropped with their pool; the seven record
    // pools give their blocks back to the model heap too.
    voicePool.Clear();
    waitPool.Clear();
    notePool.Clear();
    releasePool.Clear();
    controllerPool.Clear();
    uiEventPool.Clear();
    midiEventPool.Clear();
    schedulePool.Clear();
    handshakeEvent.Destroy();
    GlobalShutdown();
}

template <typename Visit>
void Engine::ForEachInstrument(Visit visit) const
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr)
            continue;
        for (int16_t program : slot->usedPrograms)
            if (Instrument* instrument = slot->GetInstrument(program))
                visit(*instrument);
    }
}

void Engine::ReleaseSample(Sample* sample, bool purge)
{
    LetPreviewGoOf(sample);
    samplePool.Release(sample, purge);
}

bool Engine::ExchangeInstrumentAddresses(int32_t a, int32_t b)
{
    Instrument* atA = rack.GetInstrument(a);
    Instrument* atB = rack.GetInstrument(b);
    if (atA != nullptr)
        atA->SetAddress(b);
    if (atB != nullptr)
        atB->SetAddress(a);
    return atB != nullptr;
}

void Engine::SetSlotOutputByRef(int32_t slot, int32_t reference)
{
    if (InstrumentSlot* s = slot >= 0 && slot < InstrumentRack::SlotCount ? rack.GetSlot(slot) : nullptr)
        s->currentOutput = rack.FindOutputByRef(reference);
}

void Engine::ClearSlotAutomation(int32_t slot)
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        if (slot < 0 || s == slot)
            rack.GetSlot(s)->ClearAutomationLookup();
}

Path Engine::ResolveSamplePath(const Path& path) const
{
    if (PathExists(path))
        return path;
    for (const MissingSampleRecord& record : samplePathReplacements) {
        if (!record.assumedPath.Equals(path))
            continue;
        if (record.foundPath.IsEmpty() || !PathExists(record.foundPath))
            return Path();
        return record.foundPath;
    }
    return Path();
}

void Engine::OnRackChanged()
{
    // The walk as well as the store: a load adds and removes instruments,
    // and a chain rebuild on another thread stores its latencies, under the
    // lock; note starts read the sum.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    int32_t largest = 0;
    ForEachInstrument([&largest](Instrument& instrument) {
        int64_t latency = int64_t(instrument.insertLatency) + instrument.sendLatency;
        if (latency > largest)
            largest = latency > INT32_MAX ? INT32_MAX : int32_t(latency);
    });
    maxInstrumentLatency = largest;
}

void Engine::SetSampleRate(int32_t rate)
{
    // The new rate walks the instruments and rebuilds their groups and
    // chains outside the engine lock: a load, which adds and frees them,
    // must not run meanwhile. But a load holds its lock for as long as it
    // runs and may wait for the caller's own thread (a script's load that
    // asks the editor, whose tick runs on the host's main thread), so a
    // rate given during a load is handed on to the worker, which applies it
    // after the load, and the blocks wait silent for it. The worker's own
    // apply of a handed-on rate waits for no other thread: that one is
    // waited for.
    std::unique_lock<std::recursive_mutex> loading(loadMutex, std::try_to_lock);
    while (!loading.owns_lock() && applyingRate.load(std::memory_order_acquire)) {
        std::this_thread::yield();
        loading.try_lock();
    }
    if (!loading.owns_lock()) {
        // A host gives its rate again on every resume: the rate in force,
        // with no other handed on to replace it, changes nothing, and the
        // blocks go on sounding through the load. The hand-on is read
        // first: the worker clears it only after its rate is in force.
        if (handedOnRate.load(std::memory_order_acquire) != 0 || rate < LowestSampleRate ||
            float(rate) != rateInForce.load(std::memory_order_acquire))
            HandOnGivenSampleRate(rate);
        return;
    }
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    // A rate handed on before this one is dropped; one handed on while this
    // one is applied came later and stays for the worker.
    int32_t waiting = handedOnRate.load(std::memory_order_acquire);
    ChangeSampleRate(rate);
    if (waiting != 0)
        handedOnRate.compare_exchange_strong(waiting, 0, std::memory_order_acq_rel);
}

void Engine::HandOnGivenSampleRate(int32_t rate)
{
    // One job applies every rate handed on before it runs.
    if (handedOnRate.exchange(int32_t(AppliedSampleRate(rate)), std::memory_order_acq_rel) != 0)
        return;
    if (!PostParameterJob(this, JobApplySampleRate, -1, Path(), 0, 0, 0, 0.0f))
        rateJobOwed.store(true, std::memory_order_release);
}

bool Engine::WaitsForHandedOnRate()
{
    if (handedOnRate.load(std::memory_order_acquire) == 0)
        return false;
    // The blocks wait silent, with no tempo update of a render call to give
    // a wake-up the post owes, or the post itself: each of them gives it.
    if (rateJobOwed.load(std::memory_order_acquire) && rateJobOwed.exchange(false) &&
        !TryPostParameterJob(this, JobApplySampleRate, -1, 0))
        rateJobOwed.store(true, std::memory_order_release);
    RetryParameterJobWakeUp();
    return true;
}

bool Engine::HandOnSampleRate(int32_t rate)
{
    if (WaitsForHandedOnRate())
        return true;
    const float applied = AppliedSampleRate(rate);
    if (applied == sampleRate)
        return false;
    if (rateHandOnHook_)
        rateHandOnHook_();
    int32_t handedOn = int32_t(applied);
    handedOnRate.store(handedOn, std::memory_order_relaxed);
    // The audio thread never waits for the job table: a rate it cannot take
    // now is handed on by the next call, unless a host has handed on its own
    // meanwhile: that one found this rate waiting and posted no job of its
    // own, so the blocks that wait for it owe the post.
    if (!TryPostParameterJob(this, JobApplySampleRate, -1, 0) &&
        !handedOnRate.compare_exchange_strong(handedOn, 0, std::memory_order_relaxed))
        rateJobOwed.store(true, std::memory_order_release);
    return true;
}

void Engine::ApplyHandedOnSampleRate()
{
    // In the order SetSampleRate takes them.
    std::lock_guard<std::recursive_mutex> loading(loadMutex);
    applyingRate.store(true, std::memory_order_release);
    {
        std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
        // Until no rate handed on is left: one a host hands on meanwhile
        // posts no job of its own.
        for (int32_t rate = handedOnRate.load(std::memory_order_acquire); rate != 0;
             rate = handedOnRate.load(std::memory_order_acquire)) {
            ChangeSampleRate(rate);
            if (handedOnRate.compare_exchange_strong(rate, 0, std::memory_order_acq_rel))
                break;
        }
    }
    applyingRate.store(false, std::memory_order_release);
}

void Engine::ChangeSampleRate(int32_t rate)
{
    // A rate below 10 is applied on every call, also on a fresh engine
    // whose rate is still 0.
    if (rate >= LowestSampleRate && float(rate) == sampleRate)
        return;
    const float applied = AppliedSampleRate(rate);
    {
        // The worker applies a rate the first block handed on while a
        // substitute thread may render for a suspension: no block sees half
        // a rate. The engine lock before the gate, as a suspension takes
        // them, and a gate held between the audio thread's calls waited for
        // without the lock; a call inside a block already holds the gate.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        bool tookGate;
        while (!EnterGateUnderLock(tookGate)) {
        }
        msPerSample = 1000.0 / double(applied);
        EngineBase::SetSampleRate(applied);
        sampleRate = applied;
        rateInForce.store(applied, std::memory_order_release);
        streamingRate = int32_t(applied);
        SetModuleSampleRate(applied);
        SetEngineParameterSampleRate(applied);
        samplePool.engineSampleRate = int32_t(applied);
        ForEachInstrument([](Instrument& instrument) { instrument.ApplySampleRate(); });
        if (tookGate)
            renderGate.Leave();
    }
    // The running objects only store the new rate; what their settings make
    // of a rate (an envelope's stage lengths) is made again from the records,
    // so that groups built before the rate was known, as a state a host
    // restores before it gives the rate, play at the one now in force. Each
    // rebuild takes the engine lock for its own swaps.
    ForEachInstrument([](Instrument& instrument) {
        for (Group* group : instrument.groups)
            group->RebuildDspObjects(false);
    });
    RebuildRunningChains();
}

void Engine::RebuildRunningChains()
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    // Chains not built yet take the rate when they are.
    ForEachInstrument([](Instrument& instrument) {
        if (!instrument.HasActiveModules(false))
            return;
        instrument.RebuildInsertEffects(false);
        instrument.RebuildSendEffects(false);
    });
    bool outputsRun = false;
    for (const EngineOutputChannel& output : rack.outputs)
        for (const DspSlot& slot : output.modules)
            outputsRun = outputsRun || slot.IsActive();
    if (outputsRun)
        rack.SyncOutputs();
}

bool Engine::SetTempo(float bpm)
{
    float change = bpm - tempo;
    if (change >= -TempoTolerance && change <= TempoTolerance)
        return false;
    // While another thread rebuilds a group the change waits for a later
    // block.
    std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex, std::try_to_lock);
    if (!rebuilding.owns_lock())
        return false;
    // The editor reads it beside the blocks.
    StoreShared(tempo, bpm);
    // The tempo-synchronised groups of the instruments that run modules
    // follow (a group of slices snaps its loops again), and the chains of
    // the instruments, while no other rebuild runs.
    ForEachInstrument([](Instrument& instrument) {
        if (!instrument.HasActiveModules(true))
            return;
        for (int32_t g = 0; g < instrument.GetGroupCount(); ++g) {
            Group& group = *instrument.groups[std::size_t(g)];
            if (!group.IsTempoSynchronised())
                continue;
            group.RebuildDspObjects(false);
            if (group.playbackMode.type == PlaybackSliceMachine)
                instrument.SnapGroupLoopsToSlices(g);
        }
    });
    // A bounce has no deadline and must sound the same every time: its
    // chains follow at once, as off the audio thread. The mode asked for is
    // the one this call's blocks take: a render call sets its tempo before
    // its first block takes the mode over.
    if (IsAudioThread() && !offlineRequest.load(std::memory_order_relaxed))
        HandOnTempoRebuild();
    else
        RebuildTempoSyncedChains();
    return true;
}

void Engine::HandOnTempoRebuild()
{
    // A rebuild waiting in the table reads the tempo when it runs.
    if (tempoRebuild.load(std::memory_order_acquire) == TempoRebuildHandedOn)
        return;
    bool followed = false;
    ForEachInstrument([&followed](Instrument& instrument) {
        followed = followed || (instrument.HasActiveModules(false) && instrument.UsesTempoSync(true));
    });
    if (!followed) {
        tempoRebuild.store(TempoRebuildNone, std::memory_order_relaxed);
        return;
    }
    // Marked before the post: the worker may start the job at once.
    tempoRebuild.store(TempoRebuildHandedOn, std::memory_order_release);
    if (!TryPostParameterJob(this, JobRebuildTempoSyncedChains, -1, 0))
        tempoRebuild.store(TempoRebuildOwed, std::memory_order_relaxed);
}

void Engine::RebuildChainsForHandedOnTempo()
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    // A bounce may have made it before the job ran.
    if (tempoRebuild.load(std::memory_order_acquire) == TempoRebuildNone)
        return;
    RebuildTempoSyncedChains();
}

void Engine::RebuildTempoSyncedChains()
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    // The output section keeps its values until its next synchronisation.
    // A chain without a tempo-synchronised effect would come out of a
    // rebuild unchanged: only the others are rebuilt.
    ForEachInstrument([](Instrument& instrument) {
        if (!instrument.HasActiveModules(false) || !instrument.UsesTempoSync(true))
            return;
        instrument.RebuildInsertEffects(false);
        instrument.RebuildSendEffects(false);
    });
    // The chains now follow the tempo in force, so a rebuild handed on or
    // owed before has nothing left to do: a job still in the table would
    // only hold the rebuilds again, in a bounce too. A tempo set from here
    // on hands on a rebuild of its own; none can be set while this one
    // runs, since setting it needs the rebuilds.
    tempoRebuild.store(TempoRebuildNone, std::memory_order_release);
}

void Engine::UpdateActiveModulesFlag()
{
    bool any = false;
    ForEachInstrument([&any](Instrument& instrument) { any = any || instrument.HasActiveModules(true); });
    anyActiveModules = any;
}

Instrument* Engine::MarkModified(int32_t address)
{
    if (address == -1) {
        rack.modified = true;
        return nullptr;
    }
    if (address < 0 || address >= InstrumentRack::AddressLimit)
        return nullptr;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument != nullptr)
        instrument->modified = true;
    return instrument;
}

float Engine::GetHostValue() const
{
    return hostObject != nullptr && hostObject->HasHostValue() ? hostObject->GetHostValue() : 0.0f;
}

// The host restores a state on its own thread, while the editor's thread
// may let the editor go: the refresh never waits for that thread, so it is
// held for the call, and a detach waits for it to end.
void Engine::RequestGuiRefresh()
{
    EditorCall editor(*this);
    if (editor.Get() != nullptr)
        editor.Get()->NotifyStateLoaded();
    else
        guiRefreshPending = true;
}

bool Engine::EnableFlushToZero()
{
    if (!SseAvailable)
        return false;
    _mm_setcsr(_mm_getcsr() | FlushToZeroBits);
    return true;
}

void Engine::WriteXmlHeader(String& text) { text = String("<?xml version=\"1.0\"?>"); }

int32_t Engine::NewEventId()
{
    // The editor's thread numbers the script events it queues too.
    std::atomic_ref<int32_t> counter(nextEventId);
    int32_t current = counter.load(std::memory_order_relaxed), next;
    do
        next = current >= INT32_MAX ? 1 : current + 1;
    while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

void Engine::SetChangeBit(int32_t bit)
{
    // Voices of both render passes report samples without data.
    if (bit >= 0 && bit < 64)
        std::atomic_ref<uint32_t>(changeMask[bit / 32]).fetch_or(1u << (bit % 32), std::memory_order_relaxed);
}
