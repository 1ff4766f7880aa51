#pragma once
// The program's about box: the widget library's standard about box whose
// "About" page (FRM 10101) shows what only the program knows, the module's
// version, the versions of the three libraries it loads at run time (the
// streaming and convolution extensions and the converter library, "-" for
// one not loaded) and the installed content's version. The lines are made
// whenever the page is bound and again whenever one of its switches shows
// it, so they tell what is loaded at that moment.

#include "vgx/src/Forms/StandardAboutDialog.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>

class GuiContextOwner;

class ProductAboutDialog final : public OV::VGX::StandardAboutDialog {
public:
    static constexpr int32_t AboutPageFormId = OV::VGX::FirstAboutPageId;
    static constexpr int32_t ResourceMapId = 10000;

    ProductAboutDialog();

    // The standard binding, then the about page's lines when the form is
    // that page; the page switches of the switch panel also refill them.
    void BindControls(OV::VGX::Form& form) override;

private:
    // Hears the about page's switches after the dialog has shown the page.
    class PageRefresh final : public OV::VGX::ControlListener {
    public:
        explicit PageRefresh(ProductAboutDialog& dialog) : dialog_(dialog) {}
        bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    private:
        ProductAboutDialog& dialog_;
    };

    // The version lines of the page. A control of the page missing or of
    // another type than the line needs is a fault of the program's own
    // resources and ends the process.
    void FillAboutPage(OV::VGX::Form& page);
    OV::VGX::Form* FindAboutPage() const;

    PageRefresh refresh_{*this};
};

// Opens the about box modally over the editor window of the owner (none:
// without a parent) with the pictures and fonts of map 10000, titled
// "About". Answers the box's result: 1 when its close switch ended it, 0
// otherwise and when it could not be shown (no window system).
int32_t ShowAboutDialog(GuiContextOwner* owner);
