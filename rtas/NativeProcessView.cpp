// The process's editor view: the synth's editor window made inside the
// host's window, its events and timers handled in the host's idle calls.
#include "rtas/NativeProcess.h"
#include "rtas/SamplerEditor.h"
#include "rtas/SamplerSynth.h"
#include "uia/src/windows/NativeDisplay.h"

namespace OV::RTAS {

namespace {

// The editor whose window is open, or null.
SamplerEditor* OpenEditor(SamplerSynth* synth)
{
    // A missing synth, a missing editor and an editor whose window has no handle all come out as
    // null, so callers need one test.
    SamplerEditor* editor = synth != nullptr ? synth->GetSamplerEditor() : nullptr;
    return editor != nullptr && editor->GetHandle() != 0 ? editor : nullptr;
}

} // namespace

bool NativeProcess::AttachView(uint64_t hostWindow)
{
    SamplerEditor* editor = synth_ != nullptr ? synth_->GetSamplerEditor() : nullptr;
    if (editor == nullptr)
        return false;
    // Set before the window opens, so that a resize request made during the opening already finds
    // its receiver.
    editor->SetHostResizeCallback(&viewResize_);
    if (editor->OpenInHost(hostWindow))
        return true;
    // A failed opening leaves no window, so the editor must not keep a pointer into this process.
    editor->SetHostResizeCallback(nullptr);
    return false;
}

void NativeProcess::DetachView()
{
    if (SamplerEditor* editor = synth_ != nullptr ? synth_->GetSamplerEditor() : nullptr) {
        editor->CloseWindow();
        // Cleared after the close, so the callback stays in place while the window goes away.
        editor->SetHostResizeCallback(nullptr);
    }
}

void NativeProcess::GetViewSize(int32_t& width, int32_t& height)
{
    // Without an open window the caller gets 0 by 0, not stale values.
    width = height = 0;
    if (SamplerEditor* editor = OpenEditor(synth_))
        editor->GetSize(width, height);
}

int32_t NativeProcess::GetViewDescriptor()
{
    window::Connection* connection = OV::UIA::FindNativeConnection();
    // The descriptor is given only while a window is open; -1 says there is nothing to watch.
    return OpenEditor(synth_) != nullptr && connection != nullptr ? connection->Descriptor() : -1;
}

void NativeProcess::DispatchView()
{
    if (window::Connection* connection = OV::UIA::FindNativeConnection())
        connection->Dispatch();
}

void NativeProcess::ViewResize::OnHostResize(int32_t width, int32_t height)
{
    // The host is asked first, then the editor fills the new area from the origin.
    process_.RequestHostResize(width, height);
    if (SamplerEditor* editor = OpenEditor(process_.synth_))
        editor->SetRect({0, 0, width, height}, true);
}

} // namespace OV::RTAS
