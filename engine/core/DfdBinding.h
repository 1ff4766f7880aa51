#pragma once
// The module's binding to the disk-streaming library: one object for the
// whole module. It loads the library by its versioned file name from the
// module's folder, checks the library's version, resolves its calls, keeps
// the list of engines that stream (at most 256) and runs the one streaming
// thread that fills the ring halves their voices request.

#include "platform/dfd/DfdCalls.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/Thread.h"
#include "platform/os/Waitable.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class Engine;

class DfdBinding {
public:
    static constexpr int32_t MaxClients = 256;
    static constexpr int32_t RequiredMajor = 1;
    static constexpr int32_t RequiredMinor = 4;
    static constexpr const char* FilePrefix = "OV_DFD";
    // Held at most 63 characters.
    static constexpr int32_t VersionTextSize = 64;

    // The module's one binding.
    static DfdBinding& Get();
    // Binds the library next to the module (the first engine's start-up)
    // and releases it (the last engine's shut-down).
    static bool Load();
    static void Unload();

    // The library file name, "OV_DFD_1_4.so".
    static std::string LibraryFileName();
    // Binds the library of that name in the folder: false and nothing
    // changed while a library is held; false without a message when it does
    // not load; false with the mismatch message when its version is not
    // 1.4; false (the library kept, streaming unavailable) when a call is
    // missing. True starts the streaming thread.
    bool LoadFrom(const std::string& folder);
    // Stops the thread; frees the library only when no client of any module
    // is left in it, and forgets it either way.
    void Release();

    // The library is bound with all its calls.
    bool IsReady() const { return available_.load(std::memory_order_acquire); }
    const DfdEntryPoints& Calls() const { return calls_; }
    // The bound library's version as "%d.%d.%d.%d", empty when unreadable.
    const char* GetVersionText() const { return versionText_; }
    // Reads a version text: every run of digits is a number whose low 8 bits
    // are shifted into the word; three numbers count as four with a last 0.
    // Writes the word's four bytes as "%d.%d.%d.%d" into text (at least
    // VersionTextSize bytes) and answers the word.
    static uint32_t ScanVersion(const char* value, char* text);
    static void ShowVersionMismatch(int32_t major, int32_t minor);

    // Engines in registration order; a 257th is refused with a message.
    // Engines join only while the thread runs, but leave at any time: one
    // that a walk below is working on leaves once the walk has done with it.
    void RegisterClient(Engine* engine);
    void UnregisterClient(Engine* engine);
    int32_t GetClientCount();
    // For every registered engine, in order: its streaming memory again,
    // with suspension.
    void ReallocateClientMemory();
    // For every registered engine, in order, suspended around it: every
    // streamed sample of every instrument again under the preload rule now
    // in force.
    void ReloadClientSamples();

    // Raised around a resize of an engine's voice pool: while the count is
    // above 0 the streaming thread serves no requests. Lowering it (not
    // below 0) wakes the thread for what waited.
    void BeginReallocation();
    void EndReallocation();
    int32_t GetReallocationCount();

    void StartStreamingThread();
    void StopStreamingThread();
    // Wakes the streaming thread; an audio thread may call it.
    void WakeStreamingThread();
    bool IsThreadStarted() const { return started_; }
    // Serves one engine's requests on the calling thread (offline rendering)
    // under the lock the streaming thread serves under.
    void ServeNow(Engine& engine);

private:
    DfdBinding() = default;
    static unsigned RunStreamingThread(void* self);
    void RunStreamingLoop();
    // A copy of the client list, for walks that may not hold the lock.
    int32_t CopyClients(Engine** into);
    // Calls visit for every engine registered when the walk began that is
    // still registered when the walk comes to it, without the lock: the
    // work suspends the engine and reloads its samples. Meanwhile the
    // engine is held, so that its destructor waits in UnregisterClient
    // rather than free it under the walk.
    template <typename Visit>
    void ForEachClient(Visit visit);
    // False when the engine has left the list.
    bool HoldClient(Engine* engine);
    void LetClientGo(Engine* engine);

    // Guards the client list and every serving pass.
    std::mutex lock_;
    Engine* clients_[MaxClients] = {};
    // For each entry, the walks holding its engine; they move with it.
    int32_t holds_[MaxClients] = {};
    // Signalled when a walk lets an engine go.
    std::condition_variable letGo_;
    int32_t clientCount_ = 0;
    int16_t reallocationCount_ = 0;
    os::Event* wakeEvent_ = nullptr;
    os::Thread* thread_ = nullptr;
    bool started_ = false;
    bool stop_ = false;

    os::DynamicLibrary library_;
    std::string libraryPath_;
    char versionText_[VersionTextSize] = {};
    std::atomic<bool> available_{false};
    DfdEntryPoints calls_;
};
