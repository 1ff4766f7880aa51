#pragma once
// The library's about box: a dialog showing one about form, which holds a
// header area, a column of page switches and a page area. The header and
// page areas are container forms; the pages are forms read from
// consecutive FRM resources, one shown at a time, and each page has up to
// three switches in the switch panel, lit while the page is selected. The
// resource and control ids come from the virtual operations a subclass
// fixes (StandardAboutDialog).
//
// Missing or mistyped controls of the about form are fatal: the about box
// is built from the program's own resources only.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Dialog.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

namespace OV::VGX {

class ContainerForm;
class SubFormControl;
class SwitchControl;

// A page's form and its switches in the switch panel (0: none).
struct AboutPageInfo {
    int32_t formId = 0;
    int32_t mainSwitch = 0;
    int32_t secondSwitch = 0;
    int32_t thirdSwitch = 0;
};

class AboutDialog : public Dialog {
public:
    // Owns a window manager of its own.
    AboutDialog();
    ~AboutDialog() override;

    // The containers and the about form take the resource container; the
    // manager loads the about form and shows it, which builds the content.
    void Setup(ResourceContainer* container);
    // Shows page i and lights its switches, unlighting those of the page
    // selected before; nothing when page i is shown already. A page the
    // page area does not hold is ignored.
    void SelectPage(int32_t i);

    virtual int32_t GetAboutFormId() const = 0;
    // The caption font of a page's main switch, selected or not.
    virtual int32_t GetTitleFontId(bool selected) const = 0;
    virtual int32_t GetHeaderFormId() const = 0;
    // Shown above a page without a main switch and above the page just
    // before one; 0: none.
    virtual int32_t GetSecondHeaderFormId() const { return 0; }
    virtual int32_t GetPageAreaControlId() const { return 1; }
    virtual int32_t GetPagesControlId() const = 0;
    virtual int32_t GetHeaderControlId() const = 0;
    // Whether page i exists, and its ids; the switch panel's form is given.
    virtual bool GetPageInfo(const Form& switches, int32_t i, AboutPageInfo& info) const = 0;
    // Binds the controls of a placed form; the base binds nothing.
    virtual void BindControls(Form& form);

    Form& GetAboutForm() { return aboutForm_; }
    const Form& GetAboutForm() const { return aboutForm_; }
    int32_t GetCurrentPage() const { return aboutForm_.currentPage; }
    int32_t GetSelectedPage() const { return aboutForm_.selectedPage; }
    // The number of pages the page area holds.
    int32_t GetPageCount() const;
    ContainerForm* GetPageArea() const;
    ContainerForm* GetHeaderArea() const;
    // The switch panel's form.
    Form* GetSwitchPanel() const;

private:
    // The about form: builds the content when realized, and hears the page
    // switches.
    class AboutForm final : public Form, public ControlListener {
    public:
        // A form read again builds its content again.
        bool LoadFromResource(int32_t resourceId) override;
        // After the form's own realizing, once per load, when it has a
        // provider.
        void Realize() override;
        bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

        int32_t currentPage = -1;
        int32_t selectedPage = -1;
        AboutDialog* provider = nullptr;
        SubFormControl* pageArea = nullptr;
        SubFormControl* switchPanel = nullptr;
        SubFormControl* headerArea = nullptr;

    private:
        bool built_ = false;
    };

    void BuildContent();
    // Selects the page one of whose switches sent the message; false when
    // none of the pages has that switch.
    bool OnPageSwitch(int32_t senderId, int32_t message);
    // Lights or unlights page i's switches; on also shows the header the
    // page asks for. False when the page or its main switch is missing.
    bool ShowPage(int32_t i, bool on);
    bool UsesSecondHeader(int32_t i) const;
    // A control of the about form that must be a sub-form of the type name
    // holding a form.
    SubFormControl* RequireArea(int32_t id, const char* typeName) const;
    // A switch of the switch panel that must exist and be a switch; null
    // when it is absent and allowed to be.
    SwitchControl* FindSwitch(int32_t id, bool required) const;
    // A new form of the resource container, loaded and placed in the
    // container, which owns it.
    Form* AddLoadedForm(ContainerForm& container, int32_t id, bool shown);

    AboutForm aboutForm_;
};

} // namespace OV::VGX
