// The entry points the host calls: referring to them here makes the module
// hold each of them.
#include "rtas/ModuleMain.h"
#include "uia/src/windows/Module.h"

#include "platform/os/LoadedLibraryTls.h"

extern "C" {
int16_t NewPlugIn(int32_t argument);
const void* _PI_GetRoutineDescriptor(int32_t selector);

// The module's file version, which the window layer's module reads back
// through this export (Linux libraries carry no version resource).
const char* GetVersionText() { return "2.0.0.1"; }

// The window layer's module for callers built against interface version 0
// or below; null for later versions. The first argument is not used.
OV::UIA::Module* OVUIAEntry(void*, int32_t version) { return version <= 0 ? OV::UIA::GetModule() : nullptr; }
}

namespace {

__attribute__((used)) const void* const EntryPoints[] = {
    reinterpret_cast<const void*>(&WinPlugInOpen),
    reinterpret_cast<const void*>(&WinPlugInClose),
    reinterpret_cast<const void*>(&NewPlugIn),
    reinterpret_cast<const void*>(&_PI_GetRoutineDescriptor),
    reinterpret_cast<const void*>(&GetVersionText),
    reinterpret_cast<const void*>(&OVUIAEntry),
};

} // namespace
