/*
 * Builds the four window class names once and hands out copies of them, and also reports the
 * desktop's work area. The names and the registered flag share one function-local static, so
 * formatting, clearing and lookup all see the same state. Lookup yields text only between
 * registration and unregistration.
 */
#include "uia/src/windows/WindowClasses.h"

#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"

#include <array>
#include <cstdio>

namespace OV::UIA {

namespace {

constexpr const char* ClassFormats[4] = {"OVNormalWindow%08X", "OVMDIChildWindow%08X", "OVFramelessWindow%08X",
                                         "OVRTASChildWindow%08X"};

struct Classes {
    bool registered = false;
    std::array<std::string, 4> names;
};

Classes& TheClasses()
{
    static Classes classes;
    return classes;
}

} // namespace

bool RegisterWindowClasses()
{
    Classes& classes = TheClasses();
    if (classes.registered)
        return true;
    Module* module = GetModule();
    // The handle is cut to its low 32 bits to match %08X, and no module counts as 0. A handle of
    // 0x10000000 gives "OVNormalWindow10000000" for kind 0.
    auto instance = uint32_t(reinterpret_cast<uintptr_t>(module != nullptr ? module->GetInstance() : nullptr));
    for (size_t kind = 0; kind < classes.names.size(); ++kind) {
        char name[256];
        std::snprintf(name, sizeof name, ClassFormats[kind], instance);
        classes.names[kind] = name;
    }
    classes.registered = true;
    return true;
}

void UnregisterWindowClasses()
{
    Classes& classes = TheClasses();
    if (!classes.registered)
        return;
    // With the flag down, a later registration formats the names afresh.
    classes.registered = false;
    for (std::string& name : classes.names)
        name.clear();
}

std::string GetWindowClassName(WindowClassKind kind)
{
    const Classes& classes = TheClasses();
    return classes.registered ? classes.names[size_t(kind)] : std::string();
}

void GetWorkArea(Rect& rect)
{
    window::Connection* connection = GetNativeConnection();
    window::Rect area = connection != nullptr ? connection->GetWorkArea() : window::Rect{};
    rect = {area.left, area.top, area.right, area.bottom};
}

} // namespace OV::UIA
