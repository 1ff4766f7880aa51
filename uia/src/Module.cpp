/*
 * Keeps one module as the layer's own and passes opening, closing and URL requests through it to
 * the registered application. Opening and closing bracket the time in which GetApplication
 * answers; registration itself does not depend on it. The result of OnOpen is kept and handed to
 * both OnClose and the application's OnStop.
 */
#include "uia/src/Module.h"

#include "gp/src/Common/FatalError.h"
#include "platform/os/DesktopOpen.h"
#include "uia/src/Application.h"

#include <new>

namespace OV::UIA {

namespace {

Module* layerModule = nullptr;

} // namespace

Module::Module()
{
    // A later module does not replace a living one; the place is free again once its holder is
    // destroyed.
    if (layerModule == nullptr)
        layerModule = this;
}

Module::~Module()
{
    if (application_ != nullptr)
        DeleteApplication();
    if (layerModule == this)
        layerModule = nullptr;
}

Module* Module::SetInstance(const void* instance)
{
    // Without a module the handle is not kept and the result is null.
    if (layerModule != nullptr)
        layerModule->instance_ = instance;
    return layerModule;
}

std::unique_ptr<OV::GP::ResourceBinaryReader> Module::OpenResource(int32_t id, std::string_view type,
                                                                   int32_t byteOrder) const
{
    if (id < 0 || id > 0xFFFF)
        return nullptr;
    auto reader = std::make_unique<OV::GP::ResourceBinaryReader>();
    if (!reader->Open(instance_, id, type))
        return nullptr;
    reader->SetByteOrder(byteOrder);
    return reader;
}

bool Module::Open()
{
    // Set before OnOpen, so that GetApplication already answers inside it; a false result leaves
    // it set until Close.
    open_ = true;
    openResult_ = OnOpen();
    return openResult_;
}

void Module::Close()
{
    // The flag falls only afterwards, so OnClose can still reach the application.
    OnClose(openResult_);
    open_ = false;
}

bool Module::SetApplication(Application* application)
{
    if (application_ != nullptr || application == nullptr)
        return false;
    // Both links are made before OnStart, which may therefore use the module and find itself
    // registered.
    application_ = application;
    application->SetModule(this);
    bool started = application->OnStart();
    if (!started)
        application->OnStop(false);
    return started;
}

Application* Module::ReleaseApplication()
{
    Application* application = application_;
    if (application == nullptr)
        return nullptr;
    // The application stops while still linked to its module; only then are both links cut.
    application->OnStop(openResult_);
    application->SetModule(nullptr);
    application_ = nullptr;
    return application;
}

void Module::DeleteApplication() { delete ReleaseApplication(); }

bool Module::OpenUrl(const char* text)
{
    if (text == nullptr)
        return false;
    if (Application* application = GetApplication())
        application->OnOpenUrl(text, true);
    return os::OpenWithDesktop(text);
}

bool Module::OpenUrlUnchecked(const char* text)
{
    if (text == nullptr)
        return false;
    if (Application* application = GetApplication())
        application->OnOpenUrl(text, false);
    os::OpenWithDesktop(text);
    return true;
}

Module* GetModule() { return layerModule; }

bool OpenWindowLayerModule()
{
    Module* module = GetModule();
    if (module == nullptr)
        return false;
    try {
        return module->Open();
    } catch (const std::bad_alloc&) {
        OV::GP::ReportOutOfMemory("Cannot initialize application!");
        return false;
    }
}

void CloseWindowLayerModule()
{
    Module* module = GetModule();
    if (module == nullptr)
        return;
    // Only exhausted memory is caught; any other exception passes to the caller.
    try {
        module->Close();
    } catch (const std::bad_alloc&) {
        OV::GP::ReportOutOfMemory("Cannot shut down application!");
    }
}

} // namespace OV::UIA
