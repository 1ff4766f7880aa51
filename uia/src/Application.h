#pragma once
// The one object per module that stands for the program as a GUI
// application: the last receiver of events no window handles. The plug-in's
// application class derives from it and registers with the module object.

#include <cstdint>
#include <string>

namespace OV::UIA {

class Module;

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    // DispatchEvent, with exhausted memory reported ("Cannot process GUI
    // event!") as false.
    virtual bool HandleEvent(int32_t code, void* data);
    // The base handles nothing.
    virtual bool OnEvent(int32_t code, void* data);
    // When the application is registered; the base answers true.
    virtual bool OnStart();
    // When the application is unregistered, with the module's open result.
    virtual void OnStop(bool openResult);
    // Told before the module opens a document or address with the
    // desktop's program; waits tells whether the result is awaited. The
    // base does nothing.
    virtual void OnOpenUrl(const char* text, bool waits);
    virtual bool DispatchEvent(int32_t code, void* data);

    // Null restores the empty name.
    void SetName(const char* name) { name_ = name != nullptr ? name : ""; }
    const std::string& GetName() const { return name_; }
    int32_t GetTick() const { return tick_; }
    Module* GetModule() const { return module_; }
    void SetModule(Module* module) { module_ = module; }

private:
    Module* module_ = nullptr;
    std::string name_;
    // Milliseconds per timer tick.
    int32_t tick_ = 40;
};

// The application registered with the window layer's module, or null.
Application* GetApplication();

} // namespace OV::UIA
