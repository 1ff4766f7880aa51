/*
 * Provides the base on which the option pages are built: one-time set-up, filtering of control
 * messages, and helpers that find a control by id and show or read its value. Realize leads to the
 * page's RealizePage, and committed messages lead to its OnUserChange. The helpers look controls
 * up anew on each call and check the type by dynamic_cast, so a missing or different control
 * generally means no action or a neutral return value.
 */
#include "VantrelUI/frame/options/OptionPage.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>

void RestartNotice()
{
    ShowMessageBox("please close and restart Vantrel\nfor the changes to become effective!",
                   MessageButtonsOk | MessageIconInformation, 0);
}

void OptionPage::Realize()
{
    if (IsRealized())
        return;
    Form::Realize();
    // If the form is realized again, this flag keeps listeners and menu items from being added a
    // second time.
    if (pageRealized_)
        return;
    // Set before the call, so a nested Realize during RealizePage cannot start the set-up again.
    pageRealized_ = true;
    RealizePage();
}

bool OptionPage::OnControlMessage(int32_t id, int32_t message, void* data)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    OnUserChange(id, message, data);
    return true;
}

void OptionPage::Listen(std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
}

void OptionPage::ShowSwitch(int32_t id, bool on)
{
    if (auto* control = Find<OV::VGX::SwitchControl>(id))
        control->SetValue(on ? 1 : 0);
}

bool OptionPage::IsSwitchOn(int32_t id) const
{
    const auto* control = Find<OV::VGX::SwitchControl>(id);
    // A missing switch reads as off.
    return control != nullptr && control->GetState() != 0;
}

void OptionPage::SetSwitchLit(int32_t id, bool lit)
{
    LightSwitch(Find<OV::VGX::SwitchControl>(id), lit);
}

void OptionPage::LightOneOf(int32_t chosen, int32_t other)
{
    SetSwitchLit(chosen, true);
    SetSwitchLit(other, false);
}

void OptionPage::HideControls(std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
        if (OV::VGX::Control* control = FindControl(id)) {
            control->SetVisible(false);
            control->SetEnabled(false);
        }
}

void OptionPage::SetFieldRange(int32_t id, int32_t minimum, int32_t maximum)
{
    if (auto* field = Find<ValueEditEx>(id))
        field->SetRange(nullptr, minimum, maximum, 1.0f);
}

void OptionPage::ShowFieldValue(int32_t id, int32_t value)
{
    auto* field = Find<ValueEditEx>(id);
    // The value sits two steps below the field, in the box of its sub-form, and either step may be
    // absent.
    ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    if (form != nullptr && form->box != nullptr)
        form->box->SetValue(OV::VGX::ControlValue(double(value) / field->GetDivisor()), false, 0, nullptr, true);
}

int32_t OptionPage::FieldValue(int32_t id) const
{
    const auto* field = Find<ValueEditEx>(id);
    const ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    // Without a box the result is 0, which a caller cannot tell from a real 0.
    if (form == nullptr || form->box == nullptr)
        return 0;
    // Truncation drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return int32_t(std::trunc(form->box->value.ToDouble() * double(field->GetDivisor())));
}

OV::VGX::ButtonMenu* OptionPage::Menu(int32_t id) const { return Find<OV::VGX::ButtonMenu>(id); }

void OptionPage::SelectMenuItem(int32_t id, int32_t itemId)
{
    if (OV::VGX::ButtonMenu* menu = Menu(id)) {
        menu->GetMenu().SelectItemById(itemId);
        // The caption is refreshed after the selection because it shows the selected item.
        menu->UpdateCaption();
    }
}

int32_t OptionPage::ChosenItemId(int32_t id) const
{
    OV::VGX::ButtonMenu* menu = Menu(id);
    if (menu == nullptr)
        return -1;
    // The popup is asked for its selected index, but the item's id is returned, so separators and
    // item order do not affect stored values.
    const OV::VGX::PopupMenuItem* item = menu->GetMenu().GetItem(menu->GetMenu().GetSelectedIndex());
    return item != nullptr ? item->id : -1;
}

uint64_t OptionPage::ChooserOwner() const
{
    // Climbs from the page's host through the parent hosts to the first window manager. The search
    // ends there: if that manager has no window, the result is 0 and outer hosts are not tried.
    for (OV::VGX::FormManager* host = GetHost(); host != nullptr; host = host->GetParentHost())
        if (auto* manager = dynamic_cast<OV::VGX::WindowManager*>(host)) {
            OV::UIA::WindowBase* window = manager->GetHostWindow();
            return window != nullptr ? window->GetHandle() : 0;
        }
    return 0;
}

void OptionPage::ShowPath(int32_t id, const Path& path)
{
    // The temporary display text lives until the end of the statement, so its pointer is valid
    // throughout the SetText call but not after it.
    if (auto* field = Find<OV::VGX::TextEditControl>(id))
        field->SetText(path.IsEmpty() ? "< not set >" : path.GetDisplayText().Text());
}
