#pragma once
// The front object of dialogs, modal or modeless. Its native side
// (NativeDialogPeer) is a window kept above its owner; a modal dialog runs
// a nested loop of the window system until it is ended. The close box and
// Escape ask the dialog whether it may close (close query 1000011, cancel
// query 1000012); the close permissions answer them.

#include "uia/src/dialogs/NativeDialogPeer.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowParams.h"

#include <cstdint>

namespace OV::UIA {

// Close permissions: what may end the dialog.
constexpr uint32_t DialogCloseBoxCloses = 0x1;
constexpr uint32_t DialogCancelCloses = 0x2;

class Dialog : public WindowBase {
public:
    Dialog() = default;
    // A modeless dialog still open is destroyed; a modal one running is
    // ended, and its window goes when its loop has returned.
    ~Dialog() override = default;

    // Makes and shows the dialog. Mode 0 is modal. Refused (false) while
    // the dialog has a native side and for both modes at once. A modal
    // dialog returns only when it has been ended; the result says whether
    // it could be shown. The params' window flags are read as dialog flags
    // (DialogTemplate.h); a modeless dialog, or a modal one with
    // ParamDialogResource, is made from its resource.
    bool Create(const WindowParams& params, uint32_t mode);
    // A modeless dialog is destroyed; a modal one leaves its loop.
    void End();

    // Answers the close query with DialogCloseBoxCloses and the cancel
    // query with DialogCancelCloses; other events are the base's.
    bool OnEvent(int32_t code, void* data) override;

    void SetClosePermissions(uint32_t permissions) { closePermissions_ = permissions; }
    uint32_t GetClosePermissions() const { return closePermissions_; }
    uint32_t GetMode() const { return mode_; }
    // A word for the dialog's subclasses to report how it ended; -1 until
    // one sets it.
    void SetResult(int32_t result) { result_ = result; }
    int32_t GetResult() const { return result_; }

private:
    uint32_t closePermissions_ = DialogCloseBoxCloses | DialogCancelCloses;
    uint32_t mode_ = 0;
    int32_t result_ = -1;
};

} // namespace OV::UIA
