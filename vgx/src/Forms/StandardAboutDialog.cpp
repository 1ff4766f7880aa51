/*
 * Finds the pages of an about dialog by probing for form resources with consecutive ids, and ties
 * controls to their roles by id ranges alone. BindControls makes the texts read-only and registers
 * the dialog as listener of the switches; their messages then arrive in OnControlMessage, which
 * closes the dialog or selects a page.
 */
#include "vgx/src/Forms/StandardAboutDialog.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <vector>

namespace OV::VGX {

namespace {

constexpr int32_t FirstAboutText = 18000, LastAboutText = 18999;
constexpr int32_t LastAboutSwitch = 19999;
constexpr int32_t AboutTextInset = 3;

} // namespace

bool StandardAboutDialog::GetPageInfo(const Form& switches, int32_t i, AboutPageInfo& info) const
{
    ResourceContainer* resources = GetAboutForm().GetResourceContainer();
    if (resources == nullptr || i < 0)
        return false;
    // The stream is opened only to learn whether the page exists. On false, info is left as it
    // was.
    if (!resources->OpenResourceStream(FirstAboutPageId + i, ResourceContainer::FormType()))
        return false;
    info = {FirstAboutPageId + i, 0, 0, 0};
    // Only the main switch is looked up; the other two ids follow from it by the stride. Without
    // it all three stay 0.
    if (switches.FindControl(FirstAboutPageSwitch + i) != nullptr) {
        info.mainSwitch = FirstAboutPageSwitch + i;
        info.secondSwitch = info.mainSwitch + AboutSwitchStride;
        info.thirdSwitch = info.secondSwitch + AboutSwitchStride;
    }
    return true;
}

void StandardAboutDialog::BindControls(Form& form)
{
    // The list as it is now: binding adds and removes no controls.
    for (Control* control : std::vector<Control*>(form.GetControls())) {
        int32_t id = control->GetId();
        // A sub-form is recognised by its type before any id is looked at, and its controls are
        // bound the same way, at any depth.
        if (control->typeName == SubFormControl::TypeName()) {
            auto* sub = dynamic_cast<SubFormControl*>(control);
            OV_GP_ASSERT(sub != nullptr, nullptr);
            if (sub->GetForm() != nullptr)
                BindControls(*sub->GetForm());
        } else if (id >= FirstAboutText && id <= LastAboutText) {
            auto* text = dynamic_cast<TextEditControl*>(control);
            OV_GP_ASSERT(text != nullptr, nullptr);
            text->SetReadOnly(true);
            text->SetMultiLine(true);
            text->SetTrimWrappedSpaces(true);
            text->SetLeftInset(AboutTextInset);
            text->SetRightInset(AboutTextInset);
            text->SetTopInset(AboutTextInset);
            text->SetBottomInset(AboutTextInset);
        } else if (id >= AboutCloseSwitch && id <= LastAboutSwitch) {
            auto* button = dynamic_cast<SwitchControl*>(control);
            OV_GP_ASSERT(button != nullptr, nullptr);
            button->AddListener(this);
        }
    }
}

bool StandardAboutDialog::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    if (message != MessageCommitted || controlId < AboutCloseSwitch || controlId > LastAboutSwitch)
        return false;
    int32_t n = controlId - AboutCloseSwitch;
    // Switches one stride apart belong to the same page: offsets 3 and stride + 3 both come down
    // to 3 and select page 2. The strict comparison keeps a positive offset from reaching 0, so
    // only the close switch itself closes.
    while (n > AboutSwitchStride)
        n -= AboutSwitchStride;
    if (n == 0) {
        SetResult(1);
        End();
    } else {
        SelectPage(n - 1);
    }
    return true;
}

} // namespace OV::VGX
