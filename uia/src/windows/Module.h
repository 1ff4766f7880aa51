#pragma once
// The module object of the window layer: it stands for the shared library
// the layer runs in, carries the library's open and close steps and holds
// the registered application. The first module constructed becomes the
// layer's module.

#include "gp/src/Streams/StreamReaders.h"
#include "platform/os/Resources.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace OV::UIA {

class Application;

class Module {
public:
    Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // Deletes a registered application and withdraws the resources.
    virtual ~Module();

    // The library's own opening and closing work.
    virtual bool OnOpen() = 0;
    virtual void OnClose(bool openResult) = 0;

    // Stores the library's handle in the layer's module and answers it; the
    // module's resources move to the new handle.
    static Module* SetInstance(const void* instance);
    const void* GetInstance() const { return instance_; }
    // The resources the library holds, found under its handle from now on
    // (while it has one). The table must outlive the module.
    void SetResources(std::span<const os::Resource> table);

    // A reader over the library's resource of this id (0 to 65535) and type
    // name in the given byte order; null when there is none.
    std::unique_ptr<OV::GP::ResourceBinaryReader> OpenResource(int32_t id, std::string_view type,
                                                               int32_t byteOrder) const;

    // Appends the library's file version (the text its exported
    // GetVersionText answers) to the text; "?.??.???" and false when the
    // library has none.
    bool GetFileVersion(std::string& text) const;

    // Opens a document or web address (Windows-1252 text, handed to the
    // desktop as UTF-8) with the desktop's program, after telling the
    // application (which must be registered and the module open for it to
    // hear). OpenUrl answers whether that succeeded, waiting a moment for
    // the answer; OpenUrlUnchecked never waits and answers true for any
    // text. False for null.
    bool OpenUrl(const char* text) const;
    bool OpenUrlUnchecked(const char* text) const;

    // Runs OnOpen and keeps its result; Close runs OnClose with it.
    bool Open();
    void Close();
    bool IsOpen() const { return open_; }

    // Refused (false) while an application is registered. Otherwise
    // registers it and starts it; when OnStart fails its OnStop(false) runs
    // at once, and it stays registered either way.
    bool SetApplication(Application* application);
    // OnStop with the open result, then the caller owns it; null when none.
    Application* ReleaseApplication();
    void DeleteApplication();
    bool HasApplication() const { return application_ != nullptr; }
    Application* GetApplication() const { return open_ ? application_ : nullptr; }

private:
    void PublishResources(bool publish) const;

    const void* instance_ = nullptr;
    std::span<const os::Resource> resources_;
    bool openResult_ = false;
    bool open_ = false;
    Application* application_ = nullptr;
};

// The layer's module, or null.
Module* GetModule();
// Open and Close of the layer's module, with exhausted memory reported
// ("Cannot initialize application!", "Cannot shut down application!").
bool OpenWindowLayerModule();
void CloseWindowLayerModule();

} // namespace OV::UIA
