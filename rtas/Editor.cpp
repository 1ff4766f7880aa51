/*
 * Runs the editor window inside a window of the host and holds back the owner's deletion while
 * events are handled. OpenInHost wraps the host's handle as parent and creates the window at the
 * size GetSize reports; CloseWindow undoes both. OnEvent counts nested handlers and records their
 * thread for IsHandlingEvent, and LeaveHandler turns to the owner when the outermost one ends.
 */
#include "rtas/Editor.h"

#include "rtas/EditorHooks.h"
#include "rtas/Synth.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Resources/ResourceContainer.h"

namespace OV::RTAS {

Editor::Editor(void* context, OV::VGX::WindowManager* manager) : Window(nullptr, manager, true)
{
    SetResourceContainer(static_cast<OV::VGX::ResourceContainer*>(context));
}

Editor::~Editor() { CloseWindow(); }

void Editor::GetSize(int32_t& width, int32_t& height)
{
    if (!MarkFirstSize())
        opened_ = true;
    OV::UIA::Image& buffer = GetManager()->GetBackBuffer();
    width = buffer.GetWidth();
    height = buffer.GetHeight();
}

bool Editor::OnEvent(int32_t code, void* data)
{
    // Only the outermost handler records the thread; nested ones just raise the count.
    if (handling_++ == 0)
        handlingThread_.store(std::this_thread::get_id());
    bool handled = false;
    try {
        // The gesture begins before the window sees the press, so changes made by the press fall
        // inside it.
        if (code == OV::UIA::EventMouseButton && GetOwner() != nullptr) {
            if (static_cast<OV::UIA::MouseButtonEvent*>(data)->action == 2)
                GetOwner()->EndGesture();
            else
                GetOwner()->BeginGesture();
        }
        handled = Window::OnEvent(code, data);
        if (code == OV::UIA::EventWindowCreated)
            NoteEditorWindowOpened();
        else if (code == OV::UIA::EventWindowDestroying)
            NoteEditorWindowClosed();
    } catch (...) {
        // An exception must lower the count too, or it would not return to 0 and a waiting
        // deletion would not run.
        LeaveHandler();
        throw;
    }
    // Nothing of this editor is touched after it: it may be gone.
    LeaveHandler();
    return handled;
}

void Editor::LeaveHandler()
{
    if (--handling_ > 0)
        return;
    // Cleared before the owner is asked, since its answer may delete this editor.
    handlingThread_.store(std::thread::id());
    if (Synth* owner = GetOwner())
        owner->DeleteIfLeft();
}

bool Editor::OpenInHost(uint64_t hostWindow)
{
    if (GetHandle() != 0)
        return true;
    if (hostWindow == 0)
        return false;
    host_.AttachNative(hostWindow);
    int32_t width = 0, height = 0;
    // Counts as a size question as well, so it marks the editor opened if none came before.
    GetSize(width, height);
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize | OV::UIA::ParamParent;
    params.rect = {0, 0, width, height};
    params.parent = &host_;
    Create(params);
    if (GetHandle() != 0) {
        // Files dragged from other programs are dropped onto the rack.
        AcceptDrops(OV::UIA::ShellFileFormat);
        return true;
    }
    host_.DetachNative();
    return false;
}

void Editor::CloseWindow()
{
    Close();
    host_.DetachNative();
}

} // namespace OV::RTAS
