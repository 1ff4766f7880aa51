#pragma once
// The editor window of a plug-in instance: the window layer's child window
// inside the host's plug-in window, showing a window manager that it owns.
// Presses in the window begin the owner's touch gesture and releases end
// it; while editor windows are open the module's input hooks pass the
// host's keys and wheel turns on to them. An owner the host removes from
// inside one of the window's handlers, on the thread running it (a modal
// box's loop runs the host's events), goes once that thread has left the
// last of them.

#include "rtas/EditorBase.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Window.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace OV::RTAS {

class Editor : public EditorBase, public OV::VGX::Window<OV::UIA::RTASWindow> {
public:
    // The context is the resource container of the plug-in's factory; the
    // editor owns the manager from now on.
    Editor(void* context, OV::VGX::WindowManager* manager);
    // The window goes first, so that the open windows are counted right.
    ~Editor() override;

    // The manager's size; the first question marks the editor opened.
    void GetSize(int32_t& width, int32_t& height) override;
    // Answers whether the size was asked for before, and notes that it was.
    virtual bool MarkFirstSize() = 0;
    bool OnEvent(int32_t code, void* data) override;

    // Makes the window inside the host's native window, at the manager's
    // size; false when it cannot be made. An open window stays as it is.
    bool OpenInHost(uint64_t hostWindow);
    // Destroys the window; the editor stays, to be opened again.
    void CloseWindow();

    // Whether the calling thread is inside one of the window's handlers;
    // false on any other thread, even while a handler runs.
    bool IsHandlingEvent() const override { return handlingThread_.load() == std::this_thread::get_id(); }

private:
    // Leaves a handler; the last one out lets the owner perform a deletion
    // it was asked for meanwhile.
    void LeaveHandler();

    // The host's window, wrapped to serve as the parent.
    OV::UIA::EmbeddedWindow host_;
    // The count belongs to the thread running the handlers; the thread is
    // recorded for the question from any other.
    int32_t handling_ = 0;
    std::atomic<std::thread::id> handlingThread_{};
};

} // namespace OV::RTAS
