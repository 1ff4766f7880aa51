#pragma once
// Between the system loading the module and the first plug-in instance: the
// load hook (the system's process attach and detach), the host's open and
// close hooks, the plug-in resource file, and the once-per-module start-up
// and shut-down of every subsystem.

#include "platform/rtas/PlugInKitTable.h"

#include <cstdint>

enum ModuleLoadReason : int32_t {
    ModuleProcessDetach = 0,
    ModuleProcessAttach = 1,
};

// The system's load hook: the first attach opens the window layer's module
// (the global start-up) and either hands the host its open and close hooks
// or opens the module itself; the last detach closes what the attach
// opened. False when the module cannot open itself.
extern "C" bool DllMain(const void* instance, int32_t reason);

int16_t OpenPlugInModule();
int16_t ClosePlugInModule();
bool IsOpenedByHost();
// The global start-up gave up (too little memory refused, no installation
// folder): every instance is refused.
bool IsStartupAborted();
void SetStartupAborted(bool aborted);
// The resource file the module registered: its own file name plus ".rsr".
const char* GetResourceFilePath();

extern "C" {
int32_t WinPlugInOpen(int32_t interfaceVersion);
int32_t WinPlugInClose();
}

// The once-per-module start-up and shut-down (the window layer module's
// open and close steps).
bool PlugInGlobalStartup();
void PlugInGlobalShutdown(bool openResult);
// An installation folder that exists and can be written, asking the user
// for one while there is none; false when the user cancels.
bool CheckInstallationFolder();
