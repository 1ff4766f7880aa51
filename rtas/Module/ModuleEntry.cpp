// The module's load and unload hooks. Loading runs the attach once every
// static object of the module exists (this object comes last on the link
// line, so its constructor comes last). The detach runs from the
// destructor of an object made at the end of the attach: static objects
// are destroyed in the reverse order of their making, whether the module is
// unloaded or the process ends with it loaded, so the detach runs while
// every object the module made before it still exists.
#include "rtas/ModuleMain.h"

namespace {

// Stands for the module wherever its handle is asked for.
const char ModuleInstance = 0;

struct DetachAtUnload {
    ~DetachAtUnload() { DllMain(&ModuleInstance, ModuleProcessDetach); }
};

__attribute__((constructor)) void OnModuleLoad()
{
    DllMain(&ModuleInstance, ModuleProcessAttach);
    static DetachAtUnload detach;
}

} // namespace
