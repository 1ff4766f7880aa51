#pragma once
// A window of the window layer that shows forms through its own window
// manager: the window is the manager's host, its native window's events go
// to the manager, the back buffer is painted whole when the native window
// appears and presented on every paint, and the application's tick drives
// the manager while the native window lives. WindowClass is the window
// layer's window it is (the editor's child window, a top-level window).

#include "uia/src/windows/EventCodes.h"
#include "uia/src/graphics/GraphicsContext.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/ManagerContainer.h"
#include "vgx/src/Framework/WindowManager.h"

namespace OV::VGX {

// The timer of the application's tick runs behind the others.
constexpr int32_t WindowTickPriority = -10;

template <class WindowClass>
class Window : public WindowClass, public ManagerContainer {
public:
    explicit Window(ManagerContainer* parent = nullptr, WindowManager* manager = nullptr, bool owns = true)
        : ManagerContainer(parent, manager, owns)
    {
        GetManager()->SetHost(this);
    }
    // The native window goes while the manager can still hear of it.
    ~Window() override
    {
        this->Close();
        StopTick();
        LetGoOfManager();
    }

    OV::UIA::WindowBase* GetWindow() override { return this; }
    void SetManager(WindowManager* manager, bool owns) override
    {
        if (GetManager() != manager)
            LetGoOfManager();
        ManagerContainer::SetManager(manager, owns);
        if (manager != nullptr)
            manager->SetHost(this);
    }

    bool OnEvent(int32_t code, void* data) override
    {
        WindowManager* manager = GetManager();
        if (manager == nullptr)
            return false;
        bool handled = false;
        switch (code) {
        case OV::UIA::EventWindowCreated:
            manager->Paint(manager->GetBackBuffer(), false);
            StopTick();
            tick_ = this->StartTimer(0, WindowTickPriority);
            break;
        case OV::UIA::EventWindowDestroying:
            StopTick();
            break;
        case OV::UIA::EventWindowPaint:
            handled = Present(*static_cast<OV::UIA::PaintEvent*>(data));
            break;
        default:
            break;
        }
        return manager->HandleEvent(code, data) || handled;
    }

    OV::UIA::TimerEntry* GetTick() const { return tick_; }

protected:
    // Shows the manager's back buffer in the paint's context and lets the
    // manager draw over it; the manager holds its updates meanwhile.
    bool Present(OV::UIA::PaintEvent& paint)
    {
        WindowManager* manager = GetManager();
        manager->RaiseUpdateDepth();
        paint.context->PresentImage(manager->GetBackBuffer());
        manager->OnPainted(*paint.context);
        manager->LowerUpdateDepth();
        return true;
    }

private:
    // A manager shared with another window that shows it again keeps that
    // window as its host.
    void LetGoOfManager()
    {
        WindowManager* manager = GetManager();
        if (manager != nullptr && manager->GetHost() == this)
            manager->SetHost(nullptr);
    }
    void StopTick()
    {
        if (tick_ != nullptr)
            this->StopTimer(tick_);
        tick_ = nullptr;
    }

    OV::UIA::TimerEntry* tick_ = nullptr;
};

} // namespace OV::VGX
