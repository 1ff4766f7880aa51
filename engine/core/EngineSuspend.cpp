// Nested suspension of the whole engine or of one rack slot around
// structural changes: the affected voices are released with a short fade,
// the caller waits until they have ended and the audio path has produced one
// faded block, and the engine (or slot) stays silent until the matching
// resume. Because the host may have stopped calling the audio callback, a
// suspension that waits for voices to end checks with a 400 ms handshake
// that the audio thread is alive, and otherwise lets a substitute thread run
// the blocks; so does a suspension made on the audio thread itself, and one
// made before any audio thread has rendered a block. The host may also stop
// after it answered: a wait that outlasts the handshake asks again.
//
// The substitute renders for the audio thread only while that thread holds
// the render gate, inside its render call or block, and lends it: so no
// render call can run beside the substitute's blocks, and none can wait for
// a gate that the substitute waits for. The thread of the latest render call
// that suspends between its calls (a one-threaded offline host) has no
// one to answer a handshake: it takes the gate itself for the suspension,
// after the engine lock as a render call does, and the calls another thread
// makes meanwhile write silence; the voice releases and rate changes that
// wait for its gate meanwhile wait without the engine lock. Such a thread
// waits without the engine lock too, so the blocks it lends take the lock
// each, between the editor's changes; inside its call it lends the lock it
// holds with the gate.
#include "effects/base/DspObject.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <cassert>
#include <chrono>
#include <thread>

namespace {

using EngineLock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// The substitute renders at about the pace of an audio thread rather than
// spinning, and leaves the render gate free between its blocks.
constexpr auto SubstitutePause = std::chrono::milliseconds(1);

} // namespace

void Engine::SubstituteThread::Run() { engine->RunSubstituteProcessing(); }

bool Engine::EnterGateUnderLock(bool& tookGate)
{
    tookGate = false;
    if (renderGate.IsHeldBy(std::this_thread::get_id()))
        return true;
    if (renderGate.TryEnter()) {
        tookGate = true;
        return true;
    }
    // The gate before the engine lock would invert their order: the gate
    // is only waited for, then tried again under the lock.
    lock.Leave();
    // The blocks lent by a suspension between calls take the engine lock:
    // a caller still holding it would keep it from them for good.
    assert(!lock.IsHeldByCaller() && "a thread holding the engine lock more than once waits for the render gate");
    ++gateWaits_;
    renderGate.AwaitFree();
    lock.Enter();
    return false;
}

bool Engine::KeepGateBetweenCalls(bool tookGate, bool onAudioThread)
{
    if (tookGate && !onAudioThread)
        renderGate.Leave();
    return tookGate && onAudioThread;
}

bool Engine::AudioThreadAnswers()
{
    if (audioThread_.load(std::memory_order_acquire) == 0)
        return false;
    handshakeEvent.WaitFor(0);
    acknowledgementSlot.store(&handshakeEvent);
    ++handshakeWaits_;
    bool answered = handshakeEvent.WaitFor(HandshakeMs) == 1;
    acknowledgementSlot.store(nullptr);
    return answered;
}

template <typename WaitFor>
void Engine::AwaitBlocks(WaitFor waitFor, bool& substitute, bool onAudioThread)
{
    for (;;) {
        if (!substitute)
            ++handshakeWaits_;
        if (waitFor(substitute ? -1 : HandshakeMs))
            break;
        if (substitute || AudioThreadAnswers())
            continue;
        BeginSubstituteNeed(onAudioThread);
        substitute = true;
    }
}

void Engine::BeginSubstituteNeed(bool onAudioThread)
{
    std::lock_guard<std::mutex> guard(substituteMutex_);
    ++substituteNeeds_;
    if (onAudioThread) {
        ++audioThreadNeeds_;
        lenderHoldsLock_ = lock.IsHeldByCaller();
    }
    if (substituteRunning_)
        return;
    // A thread that saw no need left has ended its loop: join it first.
    if (substituteRegistered_) {
        substituteThread_.handle.Wait();
        substituteThread_.handle.Close();
        substituteRegistered_ = false;
    }
    if (!substituteThread_.handle.Start(&substituteThread_, OV::GP::ThreadPriority(0).value, 0, false))
        return;
    substituteRunning_ = true;
    substituteRegistered_ = true;
    ++substituteStarts_;
}

void Engine::EndSubstituteNeed(bool onAudioThread)
{
    std::unique_lock<std::mutex> guard(substituteMutex_);
    --substituteNeeds_;
    // The gate the substitute renders with is this thread's until the
    // block it renders with it has ended.
    if (onAudioThread) {
        --audioThreadNeeds_;
        if (lentBlock_)
            ++lentBlockWaits_;
        substituteEnded_.wait(guard, [this] { return !lentBlock_; });
    }
    if (substituteNeeds_ > 0)
        return;
    substituteEnded_.wait(guard, [this] { return !substituteRunning_ || substituteNeeds_ > 0; });
    if (!substituteRunning_ && substituteRegistered_) {
        substituteThread_.handle.Wait();
        substituteThread_.handle.Close();
        substituteRegistered_ = false;
    }
}

void Engine::JoinSubstituteThread()
{
    std::unique_lock<std::mutex> guard(substituteMutex_);
    substituteEnded_.wait(guard, [this] { return !substituteRunning_; });
    if (!substituteRegistered_)
        return;
    substituteThread_.handle.Wait();
    substituteThread_.handle.Close();
    substituteRegistered_ = false;
}

void Engine::RunSubstituteProcessing()
{
    float buffer[MaxBlockFrames];
    float* outputs[HostOutputCount];
    for (float*& output : outputs)
        output = buffer;
    for (;;) {
        bool lent;
        bool lockLent;
        {
            std::lock_guard<std::mutex> guard(substituteMutex_);
            if (substituteNeeds_ == 0) {
                substituteRunning_ = false;
                substituteEnded_.notify_all();
                return;
            }
            lent = audioThreadNeeds_ > 0;
            lentBlock_ = lent;
            lockLent = lenderHoldsLock_;
        }
        if (lent) {
            // The waiting audio thread holds the gate and lends it, and the
            // engine lock when it holds that too; else the block takes the
            // lock, which the waiting thread never waits for.
            if (!lockLent)
                lock.Enter();
            RenderBlock(outputs, MaxBlockFrames, true);
            if (substituteBlockHook_)
                substituteBlockHook_();
            if (!lockLent)
                lock.Leave();
            {
                std::lock_guard<std::mutex> guard(substituteMutex_);
                lentBlock_ = false;
            }
            substituteEnded_.notify_all();
        } else if (lock.TryEnter()) {
            if (renderGate.TryEnter()) {
                RenderBlock(outputs, MaxBlockFrames, true);
                if (substituteBlockHook_)
                    substituteBlockHook_();
                renderGate.Leave();
            }
            lock.Leave();
        }
        std::this_thread::sleep_for(SubstitutePause);
    }
}

void Engine::ResetEffectStates(int32_t slotIndex)
{
    int32_t first = slotIndex < 0 ? 0 : slotIndex;
    int32_t last = slotIndex < 0 ? InstrumentRack::SlotCount - 1 : slotIndex;
    for (int32_t s = first; s <= last; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        if (slot == nullptr)
            continue;
        for (int16_t program : slot->usedPrograms) {
            Instrument* instrument = slot->GetInstrument(program);
            if (instrument == nullptr)
                continue;
            instrument->ClearEffectStates();
        }
    }
}

void Engine::Suspend()
{
    engineSuspensions_.fetch_add(1, std::memory_order_relaxed);
    {
        EngineLock guard(lock);
        if (suspendCount >= 1) {
            ++suspendCount;
            return;
        }
    }
    // The audio thread cannot answer its own handshake; it never renders
    // while it waits here, so the substitute always renders for it, and
    // starts only once the voices are released.
    bool onAudioThread = IsAudioThread();
    if (suspensionStartHook_)
        suspensionStartHook_();
    bool substitute = !onAudioThread && !AudioThreadAnswers();
    if (substitute)
        BeginSubstituteNeed(false);

    suspendAckEvent.WaitFor(0);
    bool keepsGate;
    {
        EngineLock guard(lock);
        bool tookGate;
        while (!EnterGateUnderLock(tookGate)) {
        }
        // Another thread may have taken the rendering over since the look
        // above; none can while this thread holds the gate. No longer the
        // audio thread, this one waits for the new one's blocks as any
        // other thread does, the handshake's limit first.
        onAudioThread = IsAudioThread();
        ++suspendCount;
        ReleaseActiveVoices(-1);
        ClearScriptEventLists(-1);
        keepsGate = KeepGateBetweenCalls(tookGate, onAudioThread);
    }
    if (onAudioThread) {
        BeginSubstituteNeed(true);
        substitute = true;
    }
    auto setBy = [](OV::GP::Event& event) {
        return [&event](int milliseconds) {
            if (event.WaitFor(milliseconds) != 1)
                return false;
            event.Set();
            return true;
        };
    };
    AwaitBlocks(setBy(noVoicesEvent), substitute, onAudioThread);
    suspendState = 1;
    AwaitBlocks(setBy(suspendAckEvent), substitute, onAudioThread);
    if (substitute)
        EndSubstituteNeed(onAudioThread);
    if (keepsGate)
        renderGate.Leave();
    // The audio thread may still rebuild chains for a new tempo meanwhile.
    EngineLock guard(lock);
    ResetEffectStates(-1);
}

void Engine::Resume()
{
    EngineLock guard(lock);
    if (suspendCount > 0)
        --suspendCount;
    if (suspendCount == 0)
        suspendState = 0;
}

InstrumentSlot* Engine::SuspendableSlot(int32_t slotIndex, bool allowExtra)
{
    int32_t limit = allowExtra ? InstrumentRack::OutputSectionSlot : InstrumentRack::SlotCount - 1;
    return slotIndex >= 0 && slotIndex <= limit ? rack.GetSlot(slotIndex) : nullptr;
}

void Engine::SuspendSlot(int32_t slotIndex, bool allowExtra)
{
    InstrumentSlot* slot = SuspendableSlot(slotIndex, allowExtra);
    if (slot == nullptr)
        return;
    if (suspensionStartHook_)
        suspensionStartHook_();
    bool onAudioThread;
    int32_t released;
    bool keepsGate;
    {
        EngineLock guard(lock);
        bool tookGate;
        do {
            if (slot->suspendCount >= 1) {
                ++slot->suspendCount;
                return;
            }
        } while (!EnterGateUnderLock(tookGate));
        // Another thread may have taken the rendering over before this one
        // held the gate; none can while it holds it.
        onAudioThread = IsAudioThread();
        ++slot->suspendCount;
        released = ReleaseActiveVoices(slotIndex);
        ClearScriptEventLists(slotIndex);
        keepsGate = KeepGateBetweenCalls(tookGate, onAudioThread);
    }
    // The released voices end in the blocks to come. The audio thread
    // cannot wait for its own blocks, and a host that stopped calling
    // renders none: the substitute renders the fades then.
    bool substitute = released > 0 && (onAudioThread || !AudioThreadAnswers());
    if (substitute)
        BeginSubstituteNeed(onAudioThread);
    AwaitBlocks([slot](int milliseconds) { return slot->WaitUntilIdle(milliseconds); }, substitute, onAudioThread);
    if (substitute)
        EndSubstituteNeed(onAudioThread);
    if (keepsGate)
        renderGate.Leave();
    // A rebuild on another thread swaps and sets up the slot's running
    // effects under the engine lock; their states are cleared under it too.
    EngineLock guard(lock);
    ResetEffectStates(slotIndex);
}

void Engine::ResumeSlot(int32_t slotIndex, bool allowExtra)
{
    InstrumentSlot* slot = SuspendableSlot(slotIndex, allowExtra);
    if (slot == nullptr)
        return;
    EngineLock guard(lock);
    if (slot->suspendCount > 0)
        --slot->suspendCount;
}

void Engine::ClearScriptEventLists(int32_t slot)
{
    // Voices keep no pointer to a record that is freed here and may be
    // taken again for another note.
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        int32_t address = voice->instrumentAddress;
        if (slot < 0 || (address >= 0 && address / InstrumentRack::ProgramCount == slot))
            voice->note = nullptr;
    }
    if (slot < 0) {
        notePool.ReleaseAll();
        releasePool.ReleaseAll();
        controllerPool.ReleaseAll();
        waitPool.ReleaseAll();
        uiEventPool.ReleaseAll();
        midiEventPool.ReleaseAll();
        return;
    }
    RemoveSlotRecords(slot);
}

void Engine::RemoveSlotRecords(int32_t slot)
{
    auto inSlot = [slot](int32_t address) { return address >= 0 && address / InstrumentRack::ProgramCount == slot; };
    releasePool.ForEach([&](ReleaseRecord* release) {
        if (release->note != nullptr && inSlot(release->note->address))
            releasePool.Release(release);
    });
    auto releaseInSlot = [&](auto& pool) {
        pool.ForEach([&](auto* record) {
            if (inSlot(record->address))
                pool.Release(record);
        });
    };
    releaseInSlot(notePool);
    releaseInSlot(controllerPool);
    releaseInSlot(uiEventPool);
    releaseInSlot(waitPool);
}
