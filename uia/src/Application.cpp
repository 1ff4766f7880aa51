/*
 * Runs GUI events through a dispatcher whose default answer is false, and turns exhausted memory
 * on the way into a reported failure. The application itself is owned by no code here:
 * GetApplication looks it up through the module.
 */
#include "uia/src/Application.h"

#include "gp/src/Common/FatalError.h"
#include "uia/src/Module.h"

#include <new>

namespace OV::UIA {

bool Application::HandleEvent(int32_t code, void* data)
{
    try {
        return DispatchEvent(code, data);
    } catch (const std::bad_alloc&) {
        // Other exceptions pass on to the caller.
        OV::GP::ReportOutOfMemory("Cannot process GUI event!");
        return false;
    }
}

bool Application::OnEvent(int32_t, void*) { return false; }

bool Application::OnStart() { return true; }

void Application::OnOpenUrl(const char*, bool) {}

void Application::OnStop(bool) {}

bool Application::DispatchEvent(int32_t code, void* data) { return OnEvent(code, data); }

Application* GetApplication()
{
    Module* module = GetModule();
    return module != nullptr ? module->GetApplication() : nullptr;
}

} // namespace OV::UIA
