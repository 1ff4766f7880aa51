/*
 * Binds the disk-streaming library, publishes its entry points for streaming and runs the one
 * thread that serves the engines' stream requests. LoadFrom opens the library, checks its version,
 * resolves its calls and starts the thread; Release stops the thread before it takes the calls
 * away. Engines sit in a list guarded by lock_, which the thread holds for a whole serving pass.
 * Walks that reallocate memory or reload samples run without that lock, so they work on a copy of
 * the list and pin each engine with a hold count that UnregisterClient waits out.
 */
#include "engine/core/DfdBinding.h"

#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/SampleFiles.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The lowest priority the thread layer knows short of idle.
constexpr int StreamingThreadPriority = -2;

template <typename Call>
void Resolve(const os::DynamicLibrary& library, const char* name, Call& call)
{
    // A name that is not found is not reported here; LoadFrom tests the pointers together once
    // they are resolved.
    call = reinterpret_cast<Call>(library.Symbol(name));
}

} // namespace

DfdBinding& DfdBinding::Get()
{
    static DfdBinding binding;
    return binding;
}

// The address of Load lies inside this module, which is how the module's own folder is found.
bool DfdBinding::Load() { return Get().LoadFrom(os::LoadedFolderOf(reinterpret_cast<const void*>(&Load))); }

void DfdBinding::Unload() { Get().Release(); }

std::string DfdBinding::LibraryFileName()
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d_%d.%s", FilePrefix, RequiredMajor, RequiredMinor, "so");
    return name;
}

uint32_t DfdBinding::ScanVersion(const char* value, char* text)
{
    return os::ScanVersionText(value, text, VersionTextSize);
}

void DfdBinding::ShowVersionMismatch(int32_t major, int32_t minor)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "the DFD extension currently installed does not match\nyour program version! Please get a DFD "
                  "extension\nv%d.%d or upgrade your product!",
                  major, minor);
    OV::GP::ShowMessageBox(text, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconInformation);
}

bool DfdBinding::LoadFrom(const std::string& folder)
{
    if (library_.IsOpen())
        return false;
    std::string path = folder;
    // "/a" and "/a/" give the same path, and an empty folder leaves the bare file name.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += LibraryFileName();
    if (!library_.Open(path))
        return false;
    libraryPath_ = path;
    versionText_[0] = '\0';
    const uint32_t expected = uint32_t(RequiredMajor) << 24 | uint32_t(RequiredMinor) << 16;
    uint32_t found = 0;
    auto versionCall = reinterpret_cast<DfdGetVersionTextCall>(library_.Symbol("GetVersionText"));
    const char* value = versionCall != nullptr ? versionCall() : nullptr;
    if (value != nullptr && value[0] != '\0')
        found = ScanVersion(value, versionText_) & 0xFFFF0000u;
    if (found != expected) {
        library_.Close();
        ShowVersionMismatch(RequiredMajor, RequiredMinor);
        return false;
    }
    Resolve(library_, "Initialize", calls_.Initialize);
    Resolve(library_, "Terminate", calls_.Terminate);
    Resolve(library_, "SetBufferSize", calls_.SetBufferSize);
    Resolve(library_, "LoadSegment", calls_.LoadSegment);
    Resolve(library_, "GetSegment", calls_.GetSegment);
    Resolve(library_, "GetNumClients", calls_.GetNumClients);
    // After this return the library stays open while IsReady stays false, so another LoadFrom is
    // turned away until Release has run.
    if (calls_.Initialize == nullptr || calls_.Terminate == nullptr || calls_.SetBufferSize == nullptr ||
        calls_.LoadSegment == nullptr || calls_.GetSegment == nullptr || calls_.GetNumClients == nullptr)
        return false;
    // Set after calls_ is filled, so a thread that sees true through IsReady also sees the
    // pointers, and before the thread start, which does nothing unless IsReady holds.
    available_.store(true, std::memory_order_release);
    SampleStreamingCalls = calls_;
    SampleStreamingAvailable = true;
    StartStreamingThread();
    return true;
}

void DfdBinding::Release()
{
    // Comes first so that no serving pass of the thread is under way while the calls are cleared
    // and the library is closed.
    StopStreamingThread();
    available_.store(false, std::memory_order_release);
    SampleStreamingAvailable = false;
    SampleStreamingCalls = DfdEntryPoints();
    if (library_.IsOpen()) {
        // A library without the client count cannot tell whether another
        // module still uses it: it stays.
        bool inUse = calls_.GetNumClients == nullptr || calls_.GetNumClients() != 0;
        if (inUse)
            library_.Forget();
        else
            library_.Close();
    }
    calls_ = DfdEntryPoints();
    versionText_[0] = '\0';
}

void DfdBinding::StartStreamingThread()
{
    if (started_ || !IsReady())
        return;
    stop_ = false;
    // The event must exist before the thread runs, since the loop waits on it at once. If creating
    // the thread fails, the event is kept for the next attempt.
    if (wakeEvent_ == nullptr)
        wakeEvent_ = new os::Event(false);
    thread_ = os::Thread::Create(&RunStreamingThread, this, 0);
    if (thread_ == nullptr)
        return;
    thread_->SetPriority(StreamingThreadPriority);
    thread_->Resume();
    started_ = true;
}

void DfdBinding::StopStreamingThread()
{
    if (!started_)
        return;
    {
        // Waits for a pass under way to finish, so the caller must not hold lock_. The wake-up
        // then ends the loop's endless wait, and the event is released only after the join because
        // the loop uses it until it returns.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wakeEvent_->Set();
    thread_->Join();
    thread_->Release();
    thread_ = nullptr;
    wakeEvent_->Release();
    wakeEvent_ = nullptr;
    started_ = false;
}

void DfdBinding::WakeStreamingThread()
{
    // Takes no lock, so the caller never waits for a serving pass.
    if (started_)
        wakeEvent_->Set();
}

unsigned DfdBinding::RunStreamingThread(void* self)
{
    static_cast<DfdBinding*>(self)->RunStreamingLoop();
    return 0;
}

void DfdBinding::RunStreamingLoop()
{
    bool served = false;
    for (;;) {
        // Sleeps only after a pass that served nothing: if pass one serves an engine and pass two
        // finds no requests, the thread waits before pass three. Because served is cleared before
        // the reallocation check, a raised count sends the thread to sleep instead of spinning
        // until EndReallocation wakes it.
        if (!served)
            wakeEvent_->Wait(-1);
        served = false;
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_)
            return;
        if (reallocationCount_ > 0)
            continue;
        // The client list changes only under the lock, so a pass sees every
        // engine whole; an engine whose flag was set again while it was
        // served is served again by the next pass at once.
        for (int32_t i = 0; i < clientCount_ && !stop_; ++i) {
            if (clients_[i]->TakeStreamRequests()) {
                clients_[i]->ServeStreamRequests();
                served = true;
            }
        }
    }
}

void DfdBinding::BeginReallocation()
{
    // Taking the lock means this returns only once a pass under way has ended. Calls nest: two
    // begins need two ends before serving resumes.
    std::lock_guard<std::mutex> guard(lock_);
    ++reallocationCount_;
}

void DfdBinding::EndReallocation()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (reallocationCount_ > 0)
            --reallocationCount_;
    }
    WakeStreamingThread();
}

int32_t DfdBinding::GetReallocationCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return reallocationCount_;
}

void DfdBinding::ServeNow(Engine& engine)
{
    // Keeps this call and the streaming thread from serving the engine at the same time.
    std::lock_guard<std::mutex> guard(lock_);
    if (engine.TakeStreamRequests())
        engine.ServeStreamRequests();
}

void DfdBinding::RegisterClient(Engine* engine)
{
    if (!started_)
        return;
    {
        // The block ends before the message box, so the lock is not held while the user reads it.
        // Registering an engine twice keeps its single entry.
        std::lock_guard<std::mutex> guard(lock_);
        for (int32_t i = 0; i < clientCount_; ++i) {
            if (clients_[i] == engine)
                return;
        }
        if (clientCount_ < MaxClients) {
            clients_[clientCount_++] = engine;
            return;
        }
    }
    OV::GP::ShowMessageBox("DFD engine: Too many plugin instances.", OV::GP::ButtonsOk, OV::GP::AnswerOk,
                           OV::GP::IconStop);
}

void DfdBinding::UnregisterClient(Engine* engine)
{
    // The list outlives the thread: an engine that goes while the thread is
    // stopped still leaves it, or the next start would serve a dead engine.
    std::unique_lock<std::mutex> guard(lock_);
    // The search starts over after each wait, because the wait gives up the lock and entries may
    // have moved. A visit must not unregister the engine it is working on, as its own hold would
    // never end.
    for (;;) {
        int32_t i = 0;
        while (i < clientCount_ && clients_[i] != engine)
            ++i;
        if (i == clientCount_)
            return;
        if (holds_[i] > 0) {
            letGo_.wait(guard);
            continue;
        }
        // Closes the gap in order: removing B from A, B, C with holds 0, 0, 1 leaves A, C with
        // holds 0, 1.
        for (int32_t j = i + 1; j < clientCount_; ++j) {
            clients_[j - 1] = clients_[j];
            holds_[j - 1] = holds_[j];
        }
        --clientCount_;
        clients_[clientCount_] = nullptr;
        holds_[clientCount_] = 0;
        return;
    }
}

int32_t DfdBinding::GetClientCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return clientCount_;
}

int32_t DfdBinding::CopyClients(Engine** into)
{
    // The array given must have room for MaxClients entries.
    std::lock_guard<std::mutex> guard(lock_);
    for (int32_t i = 0; i < clientCount_; ++i)
        into[i] = clients_[i];
    return clientCount_;
}

bool DfdBinding::HoldClient(Engine* engine)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (int32_t i = 0; i < clientCount_; ++i)
        if (clients_[i] == engine) {
            // A count rather than a flag, since several walks may hold the same engine at once.
            ++holds_[i];
            return true;
        }
    return false;
}

void DfdBinding::LetClientGo(Engine* engine)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (int32_t i = 0; i < clientCount_; ++i)
            if (clients_[i] == engine) {
                --holds_[i];
                break;
            }
    }
    // Wakes all waiters because they may be waiting for different engines; each looks up its own
    // entry again.
    letGo_.notify_all();
}

template <typename Visit>
void DfdBinding::ForEachClient(Visit visit)
{
    Engine* engines[MaxClients];
    int32_t count = CopyClients(engines);
    for (int32_t i = 0; i < count; ++i) {
        // The engine may have been destroyed since the copy was made; HoldClient only compares the
        // pointer, so a stale one is skipped without being touched.
        if (!HoldClient(engines[i]))
            continue;
        // Let go on every way out of the work, a throw included: the
        // engine's destructor waits for the hold to go.
        struct Hold {
            DfdBinding& binding;
            Engine* engine;
            ~Hold() { binding.LetClientGo(engine); }
        } hold{*this, engines[i]};
        visit(*engines[i]);
    }
}

void DfdBinding::ReallocateClientMemory()
{
    ForEachClient([](Engine& engine) { engine.AllocateDfdMemory(true); });
}

void DfdBinding::ReloadClientSamples()
{
    ForEachClient([](Engine& engine) {
        // The reload walks every slot's instruments, which a load on the
        // worker (a script's) may add and free meanwhile.
        std::unique_lock<std::recursive_mutex> loading = engine.LockLoads();
        // Declared after the load lock, so the suspension ends before loads are let in again.
        SuspensionScope suspended(engine);
        engine.ReloadStreamedSamples(Path(), -1);
    });
}
