#pragma once
// What the kit reaches of the host: its properties (gestalt), the dispatch
// of notification tokens, and the registration of plug-in resource files.
// A host hands its services to the kit through the entry table; without
// them every property is 0 and tokens go nowhere.

#include "platform/rtas/PlugInKitTable.h"

#include <cstdint>
#include <string>

void SetKitHostServices(const KitHostServices* services);
const KitHostServices& GetKitHostServices();

// Answers 0 and the host's answer for the selector (0 when it has none).
int32_t FicGestalt(uint32_t selector, int32_t* answer);
// Hands a token record to the host; answers 0.
int32_t FicSDSDispatchToken(const uint8_t* token, int32_t length);

// The plug-in resource file of the module, by path: registering replaces an
// earlier registration, unregistering with that path removes it.
void RegisterPlugInResourceFile(const char* path);
void UnregisterPlugInResourceFile(const char* path);
std::string GetRegisteredResourceFile();
// For the tests of an open out of memory: the next registration throws
// std::bad_alloc where it copies the path, and registers nothing.
void ExhaustMemoryAtNextResourceRegistration();

// What the module asked of the kit about its resource file and group since
// the log was last taken, for the tests of its opens and closes.
struct KitCallLog {
    int32_t resourceRegistrations = 0;
    // Unregistrations that removed the registered file.
    int32_t resourceReleases = 0;
    // Deletions of an existing group, and of those the ones made while the
    // resource file was still registered.
    int32_t groupDeletions = 0;
    int32_t groupDeletionsWhileRegistered = 0;
};
KitCallLog TakeKitCallLog();
// Told by the kit's group deletion.
void NoteKitGroupDeleted();
