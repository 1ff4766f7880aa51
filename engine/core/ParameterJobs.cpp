#include "engine/core/ParameterJobs.h"

#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/EffectChains.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/core/LoaderAtWork.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/PatchFileServices.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/Thread.h"
#include "platform/os/Waitable.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

namespace {

// Below normal: the worker never competes with the audio.
constexpr int WorkerPriorityLevel = 6;
// The convolution parameters, whose writes hand the new settings to the
// convolution library.
constexpr int32_t FirstConvolutionParameter = 128;
constexpr int32_t LastConvolutionParameter = 136;
constexpr int32_t OutputSectionAddress = 8192;
constexpr int32_t InstrumentEffectSlots = 8;

// Guards the entries' in-use and running flags, their filling and freeing
// and the engines' pending slot loads.
std::mutex jobTableLock;
// The last place given to a job the audio thread handed on; under
// jobTableLock.
uint64_t lastHandOnSequence = 0;
// Told whenever a job has ended, under jobTableLock.
std::condition_variable jobEnded;
ParameterJob parameterJobTable[ParameterJobCount];
// The entries in use, changed under jobTableLock and read without it.
std::atomic<int32_t> jobsInUse{0};
// The event, like the lock, lives as long as the module: a post that meets a
// worker being stopped or restarted still signals a live event, and the
// table keeps its entries.
os::Event jobPostedEvent{false};
// A post that could not wake the worker at once; the next one wakes it.
std::atomic<bool> wakeUpOwed{false};
// The wake-ups that fail as if another thread held the event.
std::atomic<int32_t> failingWakeUps{0};
std::atomic<bool> stopRequested{false};

class ParameterJobThread final : public OV::GP::Thread {
public:
    void Run() override { ParameterJobWorker(); }
};

ParameterJobThread parameterJobThread;

// Wakes the worker without waiting for its event; false when another
// thread holds it.
bool TryWakeWorker()
{
    int32_t failing = failingWakeUps.load();
    while (failing > 0)
        if (failingWakeUps.compare_exchange_weak(failing, failing - 1))
            return false;
    return jobPostedEvent.TrySet();
}

bool IsRackSlot(int32_t slot) { return slot >= 0 && slot < InstrumentRack::SlotCount; }

bool IsConvolutionParameter(int32_t kind)
{
    return kind >= FirstConvolutionParameter && kind <= LastConvolutionParameter;
}

// The caller holds jobTableLock. A load job that ends, or that will never
// run, no longer holds its slot back.
void FreeEntry(ParameterJob& job)
{
    if (job.kind == JobLoadPatch && IsRackSlot(job.firstIndex)) {
        std::atomic<int32_t>& count = job.engine->pendingSlotLoads[job.firstIndex];
        if (count.load() > 0)
            --count;
        if (count.load() == 0)
            job.engine->loadingSlotsMask.fetch_and(~(uint64_t(1) << job.firstIndex));
    }
    if (job.handedOnWrite)
        job.engine->handedOnWrites.fetch_sub(1);
    job.inUse = false;
    jobsInUse.fetch_sub(1, std::memory_order_relaxed);
    job.running = false;
    job.engine = nullptr;
    job.path.Clear();
    job.pathText[0] = '\0';
    job.handOnSequence = 0;
    job.handedOnWrite = false;
    job.missingFileWarning = nullptr;
}

// A script's path as the script's own file operations read it: slashes
// separate its folders, and container markers are resolved.
Path ScriptPath(const char* text)
{
    Path file;
    file.SetFromText(String(text), SlashSeparators);
    file.ResolveContainerMarkers();
    return file;
}

void SetWorkerBusy(Engine& engine, bool busy)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.jobLock);
    engine.workerBusy = busy;
}

// The running convolution object that a write of ids 128..136 addresses:
// insert slot secondIndex of an output channel, or of the instrument's
// insert chain (third index 1 or more) or send chain.
void CommitConvolution(Engine& engine, const ParameterJob& job)
{
    auto rebuilding = HoldChainRebuilds(engine);
    DspSlot* slot = nullptr;
    if (job.address >= OutputSectionAddress) {
        EngineOutputChannel* output = engine.rack.GetOutput(job.address - OutputSectionAddress);
        if (output != nullptr && job.secondIndex >= 0 && job.secondIndex < EngineOutputChannel::InsertCount)
            slot = &output->modules[job.secondIndex];
    } else if (Instrument* instrument = engine.rack.GetInstrument(job.address)) {
        if (job.secondIndex >= 0 && job.secondIndex < InstrumentEffectSlots)
            slot = job.thirdIndex >= 1 ? &instrument->insertModules[job.secondIndex]
                                       : &instrument->sendModules[job.secondIndex];
    }
    if (slot == nullptr || !slot->IsActive())
        return;
    if (auto* convolution = dynamic_cast<Convolution*>(slot->object))
        convolution->CommitParameters();
}

// A write for an empty program is passed over: there is nothing to write
// into, and nothing to commit.
void WriteParameter(Engine& engine, const ParameterJob& job)
{
    if (job.address < OutputSectionAddress && !engine.HasInstrument(job.address))
        return;
    engine.SetParameter(job.address, job.kind, job.form, job.value, job.secondIndex, job.firstIndex, job.thirdIndex,
                        job.singleGroup, job.loadNow);
    if (IsConvolutionParameter(job.kind) && IsConvolutionExtensionLoaded())
        CommitConvolution(engine, job);
}

// The file of a script's load is tested here rather than in the script,
// whose callback may run on the audio thread: a query of a slow volume can
// take seconds. A missing file gets the script's warning and loads nothing.
bool LoadableFile(Engine& engine, const ParameterJob& job)
{
    if (job.missingFileWarning == nullptr || PathExists(job.path))
        return true;
    engine.PostStatusText(job.missingFileWarning);
    return false;
}

void LoadPatchIntoSlot(Engine& engine, const ParameterJob& job)
{
    if (!IsRackSlot(job.firstIndex) || !LoadableFile(engine, job))
        return;
    EditorBusy busyEditor(engine);
    // The load reports its own failures.
    if (PatchFileServices* files = GetPatchFileServices())
        files->LoadPatchFile(engine, job.firstIndex * InstrumentRack::ProgramCount, job.path, true, false, true,
                             false, false, nullptr);
}

void ResetVoices(Engine& engine, int32_t slot)
{
    if (slot == -1) {
        engine.Suspend();
        engine.Resume();
    } else if (IsRackSlot(slot)) {
        engine.SuspendSlot(slot, false);
        engine.ResumeSlot(slot, false);
    }
}

void UnloadSlots(Engine& engine, int32_t slot)
{
    EditorBusy busyEditor(engine);
    if (slot == -1) {
        if (PatchFileServices* files = GetPatchFileServices())
            files->ResetToDefaultMulti(engine);
    } else if (IsRackSlot(slot) && engine.rack.GetSlot(slot)->state != SlotEmpty) {
        engine.UnloadSlot(slot);
    }
}

void LoadImpulseResponse(Engine& engine, const ParameterJob& job)
{
    if (!LoadableFile(engine, job))
        return;
    if (job.address >= OutputSectionAddress) {
        EngineOutputChannel* output = engine.rack.GetOutput(job.address - OutputSectionAddress);
        if (output == nullptr || job.firstIndex < 0 || job.firstIndex >= EngineOutputChannel::InsertCount)
            return;
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            output->effects[job.firstIndex].irc.irFile = job.path;
        }
        engine.rack.SyncOutputs(false, true);
        return;
    }
    Instrument* instrument = engine.rack.GetInstrument(job.address);
    if (instrument == nullptr)
        return;
    const bool insert = job.secondIndex != 0;
    EffectSlot* effect =
        insert ? instrument->GetInsertEffect(job.firstIndex) : instrument->GetSendEffect(job.firstIndex);
    if (effect == nullptr || effect->IsEmpty())
        return;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        effect->irc.irFile = job.path;
    }
    if (insert)
        instrument->RebuildInsertEffects(true);
    else
        instrument->RebuildSendEffects(true);
}

// A job reads and writes instruments that a load on another thread could
// be replacing; the lock is let go before the entry is freed, after which
// the engine may go.
void CarryOut(Engine& engine, const ParameterJob& job)
{
    // A load is counted in before it waits for the lock: the host's state
    // asked for from then on is refused, not waited for.
    std::optional<LoaderAtWork> loader;
    if (job.kind == JobLoadPatch || (job.kind == JobUnloadSlot && job.firstIndex == -1))
        loader.emplace(engine);
    std::lock_guard<std::recursive_mutex> loading(engine.loadMutex);
    switch (job.kind) {
    case JobLoadPatch: LoadPatchIntoSlot(engine, job); break;
    case JobResetVoices: ResetVoices(engine, job.firstIndex); break;
    case JobUnloadSlot: UnloadSlots(engine, job.firstIndex); break;
    case JobLoadImpulseResponse: LoadImpulseResponse(engine, job); break;
    case JobApplySampleRate: engine.ApplyHandedOnSampleRate(); break;
    case JobRebuildTempoSyncedChains: engine.RebuildChainsForHandedOnTempo(); break;
    default: WriteParameter(engine, job); break;
    }
}

// What the user hears of a job that threw. The message goes where the
// loads' own messages on this thread go (a box, which off the editor's
// thread is written to the error stream), memory that ran out in the window
// layer's words; the status line is the one the editor shows of this thread.
void ReportThrownJob(Engine& engine, bool outOfMemory)
{
    constexpr const char* text = "A change made in the background could not be completed.";
    if (outOfMemory) {
        engine.PostStatusText("Out of memory: a change made in the background could not be completed.");
        OV::GP::ReportOutOfMemory(text);
    } else {
        engine.PostStatusText(text);
        OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
    }
}

// No lock is held while the job runs: the running flag keeps the entry and
// its fields for the worker alone. A job that throws (memory that runs out,
// a load or a reload that throws) ends alone, as one that failed: the
// scopes it unwinds give back the locks, suspensions and busy counts they
// took, its flag and entry go as after any job, and the worker goes on;
// nothing above this frame on the worker's thread would catch it.
void RunEntry(ParameterJob& job)
{
    {
        std::lock_guard<std::mutex> guard(jobTableLock);
        if (!job.inUse)
            return;
        job.running = true;
    }
    Engine& engine = *job.engine;
    try {
        // Made here rather than by the poster, which may be the audio thread.
        if (job.missingFileWarning != nullptr)
            job.path = ScriptPath(job.pathText);
        engine.JobStarts();
        SetWorkerBusy(engine, true);
        CarryOut(engine, job);
    } catch (const std::bad_alloc&) {
        ReportThrownJob(engine, true);
    } catch (...) {
        ReportThrownJob(engine, false);
    }
    engine.SetFlagBit(job.address, job.kind);
    SetWorkerBusy(engine, false);
    {
        std::lock_guard<std::mutex> guard(jobTableLock);
        FreeEntry(job);
    }
    jobEnded.notify_all();
}

// Takes the job into the lowest free entry, with the fields that fill()
// writes beside the common ones, and wakes the worker. A post that must
// not wait (the audio thread's) tries the table's lock and the worker's
// event instead of waiting for them: a table it cannot take the job into
// leaves the job with the poster, and a wake-up it cannot give is owed,
// for the next post or RetryParameterJobWakeUp.
template <typename Fill>
JobPost PostJob(Engine* engine, int32_t kind, int32_t address, const Path& path, int32_t firstIndex,
                int32_t secondIndex, int32_t thirdIndex, float value, bool wait, Fill fill)
{
    if (engine == nullptr)
        return JobPost::Full;
    {
        std::unique_lock<std::mutex> guard(jobTableLock, std::defer_lock);
        if (wait)
            guard.lock();
        else if (!guard.try_lock())
            return JobPost::Busy;
        ParameterJob* job = nullptr;
        for (ParameterJob& entry : parameterJobTable)
            if (!entry.inUse) {
                job = &entry;
                break;
            }
        if (job == nullptr)
            return JobPost::Full;
        job->engine = engine;
        job->path = path;
        job->firstIndex = firstIndex;
        job->secondIndex = secondIndex;
        job->thirdIndex = thirdIndex;
        job->value = value;
        job->kind = kind;
        job->address = address;
        fill(*job);
        job->inUse = true;
        jobsInUse.fetch_add(1, std::memory_order_relaxed);
        if (kind == JobLoadPatch && IsRackSlot(firstIndex)) {
            ++engine->pendingSlotLoads[firstIndex];
            engine->loadingSlotsMask.fetch_or(uint64_t(1) << firstIndex);
        }
    }
    wakeUpOwed.store(false);
    if (wait)
        jobPostedEvent.Set();
    else if (!TryWakeWorker())
        wakeUpOwed.store(true);
    return JobPost::Taken;
}

void FillPlainJob(ParameterJob& job, int32_t kind)
{
    job.form = ValueForm::Normalized;
    job.singleGroup = true;
    job.loadNow = IsConvolutionParameter(kind);
}

} // namespace

bool PostParameterJob(Engine* engine, int32_t kind, int32_t address, const Path& path, int32_t firstIndex,
                      int32_t secondIndex, int32_t thirdIndex, float value)
{
    return PostJob(engine, kind, address, path, firstIndex, secondIndex, thirdIndex, value, true,
                   [kind](ParameterJob& job) { FillPlainJob(job, kind); }) == JobPost::Taken;
}

bool TryPostParameterJob(Engine* engine, int32_t kind, int32_t address, int32_t firstIndex)
{
    return PostJob(engine, kind, address, Path(), firstIndex, 0, 0, 0.0f, false,
                   [kind](ParameterJob& job) { FillPlainJob(job, kind); }) == JobPost::Taken;
}

void RetryParameterJobWakeUp()
{
    if (wakeUpOwed.load() && wakeUpOwed.exchange(false) && !TryWakeWorker())
        wakeUpOwed.store(true);
}

void FailNextParameterJobWakeUps(int32_t count) { failingWakeUps.store(count); }

JobPost PostScriptJobRecord(Engine* engine, const ScriptJob& script, bool mayWait)
{
    return PostJob(engine, script.kind, script.address, Path(), script.firstIndex, script.secondIndex,
                   script.thirdIndex, script.value, mayWait, [&script, mayWait](ParameterJob& job) {
                       FillPlainJob(job, script.kind);
                       job.missingFileWarning = script.missingFileWarning;
                       std::memcpy(job.pathText, script.path, sizeof job.pathText);
                       if (!mayWait)
                           job.handOnSequence = ++lastHandOnSequence;
                   });
}

bool TryPostParameterWrite(Engine* engine, const ParameterWriteCall& call)
{
    return PostJob(engine, call.id, call.address, Path(), call.group, call.subIndex, call.element, call.value, false,
                   [&call, engine](ParameterJob& job) {
                       job.handOnSequence = ++lastHandOnSequence;
                       job.handedOnWrite = true;
                       engine->handedOnWrites.fetch_add(1);
                       job.form = call.form;
                       job.singleGroup = call.singleGroup;
                       // On the worker a convolution setting reaches the
                       // running effect only when loaded now.
                       job.loadNow = call.loadNow || IsConvolutionParameter(call.id);
                   }) == JobPost::Taken;
}

std::mutex& ParameterJobTableLock() { return jobTableLock; }

int32_t ParameterJobsInUse() { return jobsInUse.load(std::memory_order_relaxed); }

void CancelParameterJobs(Engine* engine)
{
    std::unique_lock<std::mutex> guard(jobTableLock);
    for (ParameterJob& job : parameterJobTable)
        if (job.inUse && !job.running && job.engine == engine)
            FreeEntry(job);
    jobEnded.wait(guard, [engine] {
        for (const ParameterJob& job : parameterJobTable)
            if (job.running && job.engine == engine)
                return false;
        return true;
    });
}

// The handed-on job waiting in the table that was handed on first, when it
// came before the given one; null otherwise.
ParameterJob* EarlierHandedOnJob(const ParameterJob& job)
{
    std::lock_guard<std::mutex> guard(jobTableLock);
    if (!job.inUse || job.handOnSequence == 0)
        return nullptr;
    ParameterJob* earliest = nullptr;
    for (ParameterJob& entry : parameterJobTable)
        if (entry.inUse && !entry.running && entry.handOnSequence != 0 &&
            entry.handOnSequence < job.handOnSequence &&
            (earliest == nullptr || entry.handOnSequence < earliest->handOnSequence))
            earliest = &entry;
    return earliest;
}

// Jobs run in table order within one sweep; a job posted into an entry that
// the sweep has passed runs in the next one, which its post has asked for.
// The audio thread's handed-on writes and script jobs keep the order of
// their hand-over: one that a freed entry has taken ahead of the sweep
// waits for those handed on before it.
void ParameterJobWorker()
{
    for (;;) {
        jobPostedEvent.Wait(-1);
        if (stopRequested.load())
            return;
        for (ParameterJob& job : parameterJobTable) {
            while (ParameterJob* earlier = EarlierHandedOnJob(job))
                RunEntry(*earlier);
            RunEntry(job);
        }
    }
}

bool IsParameterJobWorkerRunning() { return parameterJobThread.handle.Native() != nullptr; }

// Jobs left from an earlier run of the worker are dropped before the thread
// starts, so that it never runs one of them.
void Engine::StartWorkerThread()
{
    stopRequested.store(false);
    OV::GP::ThreadHandle& handle = parameterJobThread.handle;
    if (handle.Native() == nullptr) {
        {
            std::lock_guard<std::mutex> guard(jobTableLock);
            for (ParameterJob& job : parameterJobTable)
                if (job.inUse)
                    FreeEntry(job);
        }
        handle.Start(&parameterJobThread, OV::GP::ThreadPriority(0).value, 0, false);
    }
    handle.SetPriority(OV::GP::ThreadPriority(WorkerPriorityLevel).value);
}

// A sweep in progress is finished (the jobs it reaches still run); the
// worker then sees the request and returns without another sweep.
void Engine::StopWorkerThread()
{
    OV::GP::ThreadHandle& handle = parameterJobThread.handle;
    if (handle.Native() == nullptr)
        return;
    stopRequested.store(true);
    jobPostedEvent.Set();
    handle.Wait();
    handle.Close();
}
