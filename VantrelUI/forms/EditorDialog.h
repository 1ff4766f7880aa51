#pragma once
// The runner of the editor's modal dialogs. Every dialog of the editor is
// a widget-library dialog whose content is one form; OpenDialogForm runs it
// and returns when it has closed. EditorDialog is their base: it owns its
// form manager, hears its buttons as a listener, and centres its window
// over the editor window when the window has been made.

#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Dialog.h"

#include <cstdint>

class GuiContextOwner;

// Runs the dialog modally with its content form: 1 when it ran, 0 when it
// could not be made, also while another dialog started here is running (a
// second modal dialog would run its loop inside the first one's).
int32_t OpenDialogForm(OV::VGX::Dialog& dialog, const OV::UIA::WindowParams& params);

class EditorDialog : public OV::VGX::Dialog, public OV::VGX::ControlListener {
public:
    // Without parent container, with a manager of its own that lets a
    // single resizable content form make the frame resizable.
    explicit EditorDialog(OV::VGX::ResourceContainer* resources);
    // The manager lets go of the content forms before they go.
    ~EditorDialog() override;

    // Centres the window in the editor's rectangle once it has been made.
    bool HandleWindowEvent(int32_t code, void* data) override;

    // What every opener does: the parameters with the title and the style
    // (a close box by default), the editor's window as the parent and its
    // rectangle to centre in (unless centre is false: the dialog keeps the
    // window system's placement), then OpenDialogForm. Its answer.
    int32_t Run(GuiContextOwner* owner, const char* title, uint32_t style = OV::UIA::DialogSystemMenu,
                bool centre = true);

    void SetEditorRect(const OV::UIA::Rect& rect) { editorRect_ = rect; }
    const OV::UIA::Rect& GetEditorRect() const { return editorRect_; }

private:
    OV::UIA::Rect editorRect_;
};
