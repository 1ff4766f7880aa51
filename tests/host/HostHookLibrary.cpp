// A host's exported open-and-close hook, as a library a test process loads
// for everyone to see while it plays a host that offers the hook.
#include "platform/rtas/PlugInKitTable.h"

namespace {

KitModuleHook openHook = nullptr;
KitModuleHook closeHook = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) void SetPlugInOpenAndCloseProcs(KitModuleHook open,
                                                                                  KitModuleHook close)
{
    openHook = open;
    closeHook = close;
}

extern "C" __attribute__((visibility("default"))) void TakeHostHooks(KitModuleHook* open, KitModuleHook* close)
{
    *open = openHook;
    *close = closeHook;
    openHook = closeHook = nullptr;
}
