#pragma once
// The module object of the window layer: it stands for the shared library
// the layer runs in, carries the library's open and close steps and holds
// the registered application. The first module constructed becomes the
// layer's module.

#include "gp/src/Common/StreamReaders.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace OV::UIA {

class Application;

class Module {
public:
    Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // Deletes a registered application.
    virtual ~Module();

    // The library's own opening and closing work.
    virtual bool OnOpen() = 0;
    virtual void OnClose(bool openResult) = 0;

    // Stores the library's handle in the layer's module and answers it.
    static Module* SetInstance(const void* instance);
    const void* GetInstance() const { return instance_; }

    // A reader over the library's resource of this id (0 to 65535) and type
    // name in the given byte order; null when there is none.
    std::unique_ptr<OV::GP::ResourceBinaryReader> OpenResource(int32_t id, std::string_view type,
                                                               int32_t byteOrder) const;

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

    // Opens a document or web address with the desktop's program, telling
    // the application first. False for a null text, for a text starting
    // with "-" and when the desktop reports a failure.
    bool OpenUrl(const char* text);
    // The same, but true for any non-null text whatever the desktop says.
    bool OpenUrlUnchecked(const char* text);

private:
    const void* instance_ = nullptr;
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
