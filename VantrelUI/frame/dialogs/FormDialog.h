#pragma once
// A modal dialog of the window layer showing one widget-library form in a
// child window that fills it. Return reaches OnReturn before the form's
// controls; an Escape that no control takes asks OnCancel. Subclasses fill
// the form before Run and end the dialog from their listeners with End.

#include "uia/src/dialogs/Dialog.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"

#include <cstdint>
#include <string>

namespace OV::VGX {
class ResourceContainer;
}

class FormDialog : public OV::UIA::Dialog {
public:
    explicit FormDialog(OV::VGX::ResourceContainer* resources);
    ~FormDialog() override;

    // Shows the form (already sized) modally under `owner` (null: none)
    // and returns when the dialog has ended; false when no dialog could be
    // shown, or its loop ended without the dialog being ended (a window
    // system without a user, say).
    bool Run(const char* title, OV::UIA::WindowBase* owner);
    // True once a listener or key ended the dialog.
    bool WasAnswered() const { return answered_; }
    void Finish();

    // A second form shown below the first one (owned by the caller).
    void SetPanel(OV::VGX::Form* panel) { panel_ = panel; }
    OV::VGX::Form& GetForm() { return form_; }
    OV::UIA::WindowBase& GetSurface() { return surface_; }
    bool OnEvent(int32_t code, void* data) override;

protected:
    // Return pressed; true when the dialog took it.
    virtual bool OnReturn() { return false; }
    // Escape that no control took, or the close box; true ends the dialog.
    virtual bool OnCancel() { return false; }

private:
    class Surface : public OV::VGX::Window<OV::UIA::ChildWindow> {
    public:
        explicit Surface(FormDialog& dialog) : dialog_(dialog) {}
        bool OnEvent(int32_t code, void* data) override;

    private:
        FormDialog& dialog_;
    };

    // The forms' column: the wider width, the heights added.
    OV::UIA::Size Extent() const;

    OV::VGX::Form form_;
    OV::VGX::Form* panel_ = nullptr;
    Surface surface_;
    bool answered_ = false;
};
