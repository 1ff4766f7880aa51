/*
 * Manages the layer's module, the resources it publishes and the application attached to it. The
 * first Module constructed becomes the one that GetModule and the open and close functions use. An
 * application starts when SetApplication attaches it and stops when it is released; the result of
 * Open is kept and passed to both OnStop and OnClose at the end.
 */
#include "uia/src/windows/Module.h"

#include "gp/src/Common/FatalError.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/Shell.h"
#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"
#include "uia/src/windows/Application.h"

#include <new>
#include <string>

namespace OV::UIA {

namespace {

Module* layerModule = nullptr;

// The desktop reads UTF-8; the window layer's text is Windows-1252.
std::string DesktopText(const char* text)
{
    return os::Utf16ToUtf8(os::Windows1252ToUtf16(text));
}

} // namespace

Module::Module()
{
    if (layerModule == nullptr)
        layerModule = this;
}

Module::~Module()
{
    // The application goes first, while the module's resources are still published and GetModule
    // still finds the module, so its shutdown can use both.
    if (application_ != nullptr)
        DeleteApplication();
    PublishResources(false);
    if (layerModule == this)
        layerModule = nullptr;
}

Module* Module::SetInstance(const void* instance)
{
    if (layerModule != nullptr) {
        // Removal goes by the instance, so the table has to be withdrawn under the old one before
        // instance_ changes.
        layerModule->PublishResources(false);
        layerModule->instance_ = instance;
        layerModule->PublishResources(true);
    }
    return layerModule;
}

void Module::SetResources(std::span<const os::Resource> table)
{
    PublishResources(false);
    // Only the span is stored; the table itself must outlive its publication.
    resources_ = table;
    PublishResources(true);
}

void Module::PublishResources(bool publish) const
{
    // With either half absent nothing was registered, so there is nothing to remove either. This
    // lets SetInstance and SetResources come in either order.
    if (instance_ == nullptr || resources_.empty())
        return;
    if (publish)
        os::AddResources(instance_, resources_);
    else
        os::RemoveResources(instance_, resources_);
}

bool Module::GetFileVersion(std::string& text) const
{
    std::string version = instance_ != nullptr ? os::VersionTextOf(instance_) : std::string();
    if (version.empty()) {
        // Both outcomes append to the caller's text and leave what it already holds.
        text += "?.??.???";
        return false;
    }
    text += version;
    return true;
}

std::unique_ptr<OV::GP::ResourceBinaryReader> Module::OpenResource(int32_t id, std::string_view type,
                                                                   int32_t byteOrder) const
{
    // Resource ids fit in 16 bits; 65536, for example, gives null.
    if (id < 0 || id > 0xFFFF)
        return nullptr;
    auto reader = std::make_unique<OV::GP::ResourceBinaryReader>();
    if (!reader->Open(instance_, id, type))
        return nullptr;
    reader->SetByteOrder(byteOrder);
    return reader;
}

bool Module::OpenUrl(const char* text) const
{
    if (text == nullptr)
        return false;
    // The application hears of the address before the desktop is asked; its second argument tells
    // this route from OpenUrlUnchecked.
    if (Application* application = GetApplication())
        application->OnOpenUrl(text, true);
    return os::OpenWithDesktop(DesktopText(text).c_str());
}

bool Module::OpenUrlUnchecked(const char* text) const
{
    if (text == nullptr)
        return false;
    if (Application* application = GetApplication())
        application->OnOpenUrl(text, false);
    // The desktop's answer is not passed on: true means only that there was a text to hand over.
    os::StartWithDesktop(DesktopText(text).c_str());
    return true;
}

bool Module::Open()
{
    open_ = true;
    // Kept for Close and ReleaseApplication, which report it to the shutdown handlers.
    openResult_ = OnOpen();
    return openResult_;
}

void Module::Close()
{
    OnClose(openResult_);
    open_ = false;
}

bool Module::SetApplication(Application* application)
{
    if (application_ != nullptr || application == nullptr)
        return false;
    application_ = application;
    // Linked before OnStart so that the start-up code can already reach its module.
    application->SetModule(this);
    bool started = application->OnStart();
    // After a failed start the application stays attached, so another SetApplication returns false
    // until this one is released.
    if (!started)
        application->OnStop(false);
    return started;
}

Application* Module::ReleaseApplication()
{
    Application* application = application_;
    if (application == nullptr)
        return nullptr;
    // OnStop runs while both links are still in place. Afterwards the caller owns the application.
    application->OnStop(openResult_);
    application->SetModule(nullptr);
    application_ = nullptr;
    return application;
}

void Module::DeleteApplication() { delete ReleaseApplication(); }

Module* GetModule() { return layerModule; }

bool OpenWindowLayerModule()
{
    Module* module = GetModule();
    if (module == nullptr)
        return false;
    try {
        // Running out of memory is reported and counts as a failed open; other exceptions pass
        // through.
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
    try {
        module->Close();
    } catch (const std::bad_alloc&) {
        OV::GP::ReportOutOfMemory("Cannot shut down application!");
    }
}

} // namespace OV::UIA
