#pragma once
// The native side of a dialog: a top-level window kept above its owner
// (transient for it), made from the dialog's resource or from a template
// built from the creation params. A modal dialog runs a nested loop of the
// window system on the GUI thread until it is ended; a modeless one runs
// beside the application. The close box and Escape become the close and
// cancel queries, whose answers decide whether the dialog ends.

#include "uia/src/windows/NativeWindowPeer.h"

#include <cstdint>

namespace OV::UIA {

// Dialog modes.
constexpr uint32_t DialogModal = 0x1;
constexpr uint32_t DialogModeless = 0x2;

class NativeDialogPeer : public NativeWindowPeerBase {
public:
    NativeDialogPeer(WindowBase* front, uint32_t mode) : NativeWindowPeerBase(front), mode_(mode) {}

    // Makes and shows the dialog; a modal one returns when it has been
    // ended, and the peer is then gone. False when the dialog could not be
    // made: the peer is deleted and its front has none. A modeless dialog
    // needs its resource; a modal one only with ParamDialogResource.
    static bool Run(NativeDialogPeer* peer, const WindowParams& params);

    // A modeless dialog is destroyed; a modal one leaves its loop, and its
    // window goes when the loop has returned.
    void End();
    // As End: a modal dialog is never destroyed from within its loop. True
    // while there is a native window.
    bool Destroy() override;
    // Only a modeless dialog is raised.
    void BringToTop() override;
    // A dialog keeps no restored rectangle: a zero one.
    void GetRestoredRect(Rect& rect, bool client) override;
    bool OwnsNativeWindow() const override { return true; }

    bool IsModal() const { return (mode_ & DialogModeless) == 0; }
    // The cancel query, for an Escape that a window inside the dialog left
    // to it.
    void Cancel();

protected:
    void WindowProc(const window::Event& event) override;

private:
    bool Open(const WindowParams& params);
    void RunModal();
    // Sends a close or cancel query; ends the dialog when it is handled and
    // still allowed.
    void Ask(int32_t code);

    uint32_t mode_;
    bool ended_ = false;
};

} // namespace OV::UIA
