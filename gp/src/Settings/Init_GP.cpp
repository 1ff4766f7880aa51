/*
 * Starts and stops the library's process-wide state, held in the file-level variables below. Init
 * checks the caller's version words, installs a new-handler, then sets up the critical section
 * pool, the main-thread object and the file types. Exit undoes this and also serves as the
 * clean-up when the pool or the main thread fails, so it can run after a partial start.
 */
#include "gp/src/Settings/Init_GP.h"

#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Paths/FileTypes.h"
#include "gp/src/Settings/RegistryStore.h"
#include "gp/src/Common/SystemInfo.h"
#include "platform/os/Counter.h"
#include "platform/os/Thread.h"

#include <cstdlib>
#include <new>

namespace OV::GP {

namespace {

constexpr const char* SourceName = "gp\\src\\Common/Init_GP";

bool initialised = false;
void* scratchBuffer = nullptr;
std::new_handler savedNewHandler = nullptr;
bool newHandlerSaved = false;
CurrentThread* mainThread = nullptr;
bool mainThreadFlag = false;

// operator new calls the handler again after each failed retry. The first call frees the reserve
// and leaves scratchBuffer null; if memory is still short, the next call throws and so ends the
// retries.
void LibraryNewHandler()
{
    // Giving up the reserve lets the allocator retry; without it, give up.
    if (!scratchBuffer)
        throw std::bad_alloc();
    SetScratchBuffer(0);
}

} // namespace

void CheckVersion(uint32_t version, uint32_t build)
{
    if (version != LibraryVersion)
        FatalError(SourceName, __LINE__, nullptr);
    if ((build & 0xFFFF) != 0x31)
        FatalError(SourceName, __LINE__, nullptr);
    if ((build >> 16) != 6)
        FatalError(SourceName, __LINE__, nullptr);
}

void CheckLibraryWords(const char* source, const VersionCheckLines& lines, uint32_t expected, uint32_t version,
                       uint32_t build)
{
    if (version != expected)
        FatalError(source, lines.version, nullptr);
    if ((build & 0xFFFF) != 0x31)
        FatalError(source, lines.buildLow, nullptr);
    if ((build >> 16) != 6)
        FatalError(source, lines.buildHigh, nullptr);
}

int Init(uint32_t version, uint32_t build)
{
    if (initialised)
        FatalError(SourceName, __LINE__, nullptr);
    CheckVersion(version, build);
    ReadSystemInfo();
    os::CalibrateFastCounter();
    if (!newHandlerSaved) {
        std::new_handler replaced = std::set_new_handler(&LibraryNewHandler);
        // Were the library's own handler saved, Exit would install it again instead of removing
        // it.
        savedNewHandler = replaced == &LibraryNewHandler ? nullptr : replaced;
        newHandlerSaved = true;
    }
    // InitMainThread also answers 0 when its flag is already set, which ends Init through Exit as
    // well.
    if (!InitCriticalSectionPool() || !InitMainThread()) {
        Exit();
        return 0;
    }
    InitFileTypes();
    initialised = true;
    return 1;
}

int Exit()
{
    CloseRegistryStore();
    ExitFileTypes();
    ExitMainThread();
    ReleaseCriticalSectionPool();
    SetScratchBuffer(0);
    if (newHandlerSaved) {
        std::set_new_handler(savedNewHandler);
        savedNewHandler = nullptr;
        newHandlerSaved = false;
    }
    initialised = false;
    return 1;
}

bool IsInitialised() { return initialised; }

void SetScratchBuffer(int kilobytes)
{
    // The old block goes first, so two reserves are never held at once. A failed malloc leaves
    // null, which the handler treats as no reserve.
    std::free(scratchBuffer);
    scratchBuffer = kilobytes > 0 ? std::malloc(size_t(kilobytes) * 1024) : nullptr;
}

CurrentThread::CurrentThread()
{
    // The pseudo handle is replaced by a real handle of the same thread.
    handle.AttachToCurrentThread();
    handle.Adopt(os::Thread::OpenCurrent(), handle.Id());
}

CurrentThread::~CurrentThread()
{
    handle.Close();
    // ExitMainThread relies on this to clear the pointer, so MainThread answers null afterwards.
    if (mainThread == this)
        mainThread = nullptr;
}

int InitMainThread()
{
    if (mainThreadFlag)
        return 0;
    if (!mainThread)
        mainThread = new CurrentThread();
    mainThreadFlag = true;
    return 1;
}

void ExitMainThread()
{
    if (mainThreadFlag && mainThread)
        delete mainThread;
    mainThreadFlag = false;
}

CurrentThread* MainThread() { return mainThread; }

} // namespace OV::GP
