#include "rtas/ModuleMain.h"

#include "platform/os/DynamicLibrary.h"
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"
#include "resources/ModuleResources.h"
#include "rtas/NativeProcessGroup.h"
#include "uia/src/windows/Module.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Every value here is constant-initialised: the system may run the load
// hook before the module's other static objects exist.
int32_t attachCount = 0;
int32_t openCount = 0;
bool groupCreated = false;
bool openedByHost = false;
bool hookFound = false;
bool startupAborted = false;
char resourceFilePath[4096 + 8] = {};

class PlugInModule final : public OV::UIA::Module {
public:
    PlugInModule() { SetResources(ModuleResourceTable()); }
    bool OnOpen() override { return PlugInGlobalStartup(); }
    void OnClose(bool openResult) override { PlugInGlobalShutdown(openResult); }
};

// Constructed at the first load hook, destroyed with the module's statics.
PlugInModule& TheModule()
{
    static PlugInModule module;
    return module;
}

void CloseGroup()
{
    DeleteKitGroup();
    UnregisterPlugInResourceFile(resourceFilePath);
    groupCreated = false;
}

} // namespace

// The kit's NewPlugIn builds the module's group here.
CProcessGroupInterface* CreatePlugInGroup()
{
    try {
        return new OV::RTAS::NativeProcessGroup;
    } catch (...) {
        return nullptr;
    }
}

bool IsOpenedByHost() { return openedByHost; }

bool IsStartupAborted() { return startupAborted; }

void SetStartupAborted(bool aborted) { startupAborted = aborted; }

const char* GetResourceFilePath() { return resourceFilePath; }

int16_t OpenPlugInModule()
{
    if (openCount++ != 0)
        return 0;
    // Reached through the host's hook and the exported C entries, which must
    // not throw: out of memory is a failed open, like a group not made, and
    // lets go of what it registered at once.
    try {
        std::string file = os::LoadedFileOf(reinterpret_cast<const void*>(&OpenPlugInModule));
        std::snprintf(resourceFilePath, sizeof resourceFilePath, "%s.rsr", file.c_str());
        RegisterPlugInResourceFile(resourceFilePath);
    } catch (const std::bad_alloc&) {
        CloseGroup();
        return int16_t(KitErrorFailed);
    }
    int16_t result = NewPlugIn(0);
    groupCreated = result == 0;
    if (result != 0)
        CloseGroup();
    return result;
}

int16_t ClosePlugInModule()
{
    if (openCount == 0)
        return 0;
    if (openCount-- == 1 && groupCreated)
        CloseGroup();
    return 0;
}

extern "C" int32_t WinPlugInOpen(int32_t interfaceVersion)
{
    if (interfaceVersion != KitInterfaceVersion) {
        openedByHost = false;
        return -1;
    }
    openedByHost = true;
    return OpenPlugInModule();
}

extern "C" int32_t WinPlugInClose()
{
    ClosePlugInModule();
    return 0;
}

extern "C" bool DllMain(const void* instance, int32_t reason)
{
    try {
        if (reason == ModuleProcessAttach) {
            if (attachCount == 0) {
                TheModule();
                OV::UIA::Module::SetInstance(instance);
                OV::UIA::OpenWindowLayerModule();
            }
            ++attachCount;
            auto hook = reinterpret_cast<KitSetOpenAndCloseProcs>(os::FindExportedSymbol(KitSetOpenAndCloseProcsName));
            hookFound = hook != nullptr;
            if (hookFound) {
                hook(&OpenPlugInModule, &ClosePlugInModule);
                return true;
            }
            return OpenPlugInModule() == 0;
        }
        if (reason == ModuleProcessDetach) {
            if (!hookFound)
                ClosePlugInModule();
            if (attachCount > 0 && --attachCount == 0) {
                // A host that never closed the module cannot reach its group
                // once it is unloaded.
                if (groupCreated)
                    CloseGroup();
                openCount = 0;
                // The close step still finds the library's resources under
                // its handle; only then is the handle let go.
                OV::UIA::CloseWindowLayerModule();
                OV::UIA::Module::SetInstance(nullptr);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}
