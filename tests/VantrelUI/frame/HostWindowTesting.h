#pragma once
// The editor's window as the host adapter opens it: a child window inside a
// top-level window of another program (the host's), which sizes the child
// as the editor asks. Dialogs of the editor are owned by the host's window,
// so they outlive the editor's window when the host closes the view.

#include "platform/window/HeadlessConnection.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace HostWindowTesting {

// The host's side of the editor's size: it sizes the editor's window as
// asked, where it placed it.
class HostSizing : public OV::UIA::HostResizeCallback {
public:
    void OnHostResize(int32_t width, int32_t height) override
    {
        if (editor != nullptr)
            editor->SetRect({at.x, at.y, at.x + width, at.y + height}, true);
    }
    OV::UIA::WindowBase* editor = nullptr;
    OV::UIA::Point at;
};

class HostedEditor {
public:
    ~HostedEditor() { Close(); }

    // The host's window, shown, and the editor's window in it at the offset;
    // the editor's window object owns the manager.
    void Open(window::HeadlessConnection& connection, OV::VGX::ResourceContainer& resources,
              OV::VGX::WindowManager* manager, window::Rect hostRect, OV::UIA::Point offset)
    {
        screen = &connection;
        window::WindowRequest request;
        request.rect = hostRect;
        request.title = "host";
        hostWindow = screen->Create(request);
        ASSERT_NE(hostWindow, 0u);
        screen->Show(hostWindow, true);
        hostWrapper = std::make_unique<OV::UIA::EmbeddedWindow>();
        hostWrapper->AttachNative(hostWindow);
        editor = std::make_unique<OV::VGX::Window<OV::UIA::RTASWindow>>(nullptr, manager, true);
        editor->SetResourceContainer(&resources);
        sizing.editor = editor.get();
        sizing.at = offset;
        editor->SetHostResizeCallback(&sizing);
        CreateEditorWindow();
    }
    // The editor's native window in the host's, as the host opens the view
    // (again after closing it).
    void CreateEditorWindow()
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize | OV::UIA::ParamParent;
        params.rect = {sizing.at.x, sizing.at.y, sizing.at.x + 10, sizing.at.y + 10};
        params.parent = hostWrapper.get();
        editor->Create(params);
        ASSERT_NE(editor->GetHandle(), 0u);
    }
    // The editor's window object (with the manager it owns), then the
    // host's window.
    void Close()
    {
        editor.reset();
        hostWrapper.reset();
        if (screen != nullptr && hostWindow != 0)
            screen->Destroy(hostWindow);
        hostWindow = 0;
    }

    window::HeadlessConnection* screen = nullptr;
    window::WindowId hostWindow = 0;
    std::unique_ptr<OV::UIA::EmbeddedWindow> hostWrapper;
    std::unique_ptr<OV::VGX::Window<OV::UIA::RTASWindow>> editor;
    HostSizing sizing;
};

} // namespace HostWindowTesting
