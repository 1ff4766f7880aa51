// The entry points the host calls: referring to them here makes the module
// hold each of them.
#include "rtas/ModuleMain.h"

extern "C" {
int16_t NewPlugIn(int32_t argument);
const void* _PI_GetRoutineDescriptor(int32_t selector);
}

namespace {

__attribute__((used)) const void* const EntryPoints[] = {
    reinterpret_cast<const void*>(&WinPlugInOpen),
    reinterpret_cast<const void*>(&WinPlugInClose),
    reinterpret_cast<const void*>(&NewPlugIn),
    reinterpret_cast<const void*>(&_PI_GetRoutineDescriptor),
};

} // namespace
