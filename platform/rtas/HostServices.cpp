/*
 * Holds the module's single set of host services, its one resource file registration and a log of
 * related calls. The registration, the log and the one-shot failure flag are used under kitMutex,
 * since registering and group deletion both update the log.
 */
#include "platform/rtas/HostServices.h"

#include <mutex>
#include <new>

namespace {

std::mutex kitMutex;
KitHostServices hostServices{};
std::string resourceFile;
KitCallLog callLog;
bool exhaustNextRegistration = false;

} // namespace

void SetKitHostServices(const KitHostServices* services)
{
    std::lock_guard<std::mutex> guard(kitMutex);
    // Null resets the services to empty ones, after which FicGestalt answers 0 and tokens are
    // dropped.
    hostServices = services != nullptr ? *services : KitHostServices{};
}

const KitHostServices& GetKitHostServices() { return hostServices; }

int32_t FicGestalt(uint32_t selector, int32_t* answer)
{
    int32_t value = hostServices.gestalt != nullptr ? hostServices.gestalt(hostServices.context, selector) : 0;
    if (answer != nullptr)
        *answer = value;
    return 0;
}

int32_t FicSDSDispatchToken(const uint8_t* token, int32_t length)
{
    if (hostServices.dispatchToken != nullptr)
        hostServices.dispatchToken(hostServices.context, token, length);
    return 0;
}

void RegisterPlugInResourceFile(const char* path)
{
    std::lock_guard<std::mutex> guard(kitMutex);
    // The registration keeps its own copy of the path: the allocation a
    // module out of memory would see fail.
    if (exhaustNextRegistration) {
        // Cleared before the throw, so just one registration fails and the earlier path stays
        // registered.
        exhaustNextRegistration = false;
        throw std::bad_alloc();
    }
    resourceFile = path != nullptr ? path : "";
    ++callLog.resourceRegistrations;
}

void UnregisterPlugInResourceFile(const char* path)
{
    std::lock_guard<std::mutex> guard(kitMutex);
    // Without the empty test, unregistering "" with nothing registered would count as a release.
    if (path != nullptr && !resourceFile.empty() && resourceFile == path) {
        resourceFile.clear();
        ++callLog.resourceReleases;
    }
}

void ExhaustMemoryAtNextResourceRegistration()
{
    std::lock_guard<std::mutex> guard(kitMutex);
    exhaustNextRegistration = true;
}

std::string GetRegisteredResourceFile()
{
    std::lock_guard<std::mutex> guard(kitMutex);
    return resourceFile;
}

KitCallLog TakeKitCallLog()
{
    std::lock_guard<std::mutex> guard(kitMutex);
    KitCallLog taken = callLog;
    // Copying and resetting under one lock keeps counts from being lost in between.
    callLog = KitCallLog{};
    return taken;
}

void NoteKitGroupDeleted()
{
    std::lock_guard<std::mutex> guard(kitMutex);
    ++callLog.groupDeletions;
    if (!resourceFile.empty())
        ++callLog.groupDeletionsWhileRegistered;
}
