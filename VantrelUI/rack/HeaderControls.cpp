/*
 * Connects the header bar's controls with the preferences and the engine. A click writes a
 * preference and asks the context's owner to apply it, or calls the engine; the timer tick goes
 * the other way and sets the switches from the preferences, so changes made elsewhere show up too.
 * Realize has to fill the view and purge menus and find the read-outs before clicks and ticks can
 * use them. The file menu is built when it opens and acted on when an item is chosen, both started
 * from OnControlMessage.
 */
#include "VantrelUI/rack/HeaderControls.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <utility>

namespace {

// The position here is also the menu index, the item id and the value stored as lastViewSize, so
// reordering the names would change what a stored size means.
constexpr const char* ViewSizeNames[] = {"normal size", "bigger size", "large size"};

OV::VGX::SwitchControl* SwitchOf(OV::VGX::Form& form, int32_t id)
{
    return dynamic_cast<OV::VGX::SwitchControl*>(form.FindControl(id));
}

// Null if the control is missing or of another type; callers test for it, so a form without the
// button still works.
OV::VGX::ButtonMenu* MenuButtonOf(OV::VGX::Form& form, int32_t id)
{
    return dynamic_cast<OV::VGX::ButtonMenu*>(form.FindControl(id));
}

// The id of the item chosen in a menu button's menu, or -1.
int32_t ChosenId(OV::VGX::ButtonMenu* button)
{
    if (button == nullptr)
        return -1;
    const OV::VGX::PopupMenuItem* item = button->GetMenu().GetItem(button->GetMenu().GetSelectedIndex());
    return item != nullptr ? item->id : -1;
}

} // namespace

OV::VGX::PopupMenu* HeaderControls::GetFileMenu() const
{
    // MenuButtonOf takes a non-const form, hence the cast; the lookup itself is all that is done
    // with it.
    auto* button = MenuButtonOf(const_cast<HeaderControls&>(*this), FileMenuButton);
    return button != nullptr ? &button->GetMenu() : nullptr;
}

void HeaderControls::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t id : {OutputsSwitch, MasterSwitch, KeyboardSwitch, BrowserSwitch, OptionsSwitch, FileMenuButton,
                       PurgeMenuButton, HeaderReadouts::DiskMeter, HeaderReadouts::CpuMeter, ViewMenuButton})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    readouts_.Find(*this);
    if (OV::VGX::SwitchControl* browser = SwitchOf(*this, BrowserSwitch))
        browser->SetValue(GetPreferences().showBrowser ? 1 : 0);
    if (OV::VGX::ButtonMenu* view = MenuButtonOf(*this, ViewMenuButton)) {
        OV::VGX::PopupMenu& menu = view->GetMenu();
        menu.RemoveAllItems();
        for (const char* name : ViewSizeNames) {
            // The count before the append serves as the id, so the ids run 0, 1, 2 and equal the
            // indexes.
            const int32_t index = menu.AppendItem(name, nullptr, int32_t(menu.GetItemCount()));
            // A provisional check on the first item. ApplyViewSizeChecks below moves it to the
            // stored size, and it stays here if that size is out of range.
            menu.SetItemFlags(index, index == 0 ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
        }
    }
    if (OV::VGX::ButtonMenu* purge = MenuButtonOf(*this, PurgeMenuButton))
        FillPurgeMenu(purge->GetMenu());
    ApplyViewSizeChecks();
    Register(4);
}

void HeaderControls::ApplyViewSizeChecks()
{
    OV::VGX::ButtonMenu* view = MenuButtonOf(*this, ViewMenuButton);
    const int32_t size = GetPreferences().lastViewSize;
    // A stored size outside 0 to 2 leaves the check marks as they were, rather than clearing all
    // three.
    if (view == nullptr || size < 0 || size > 2)
        return;
    // Sets all three items, so the old mark goes as the new one comes: size 1 checks "bigger size"
    // and unchecks the other two.
    for (int32_t index = 0; index < 3; ++index)
        view->GetMenu().SetItemFlags(index, index == size ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
}

bool HeaderControls::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && !inactive) {
        const Preferences& preferences = GetPreferences();
        const std::pair<int32_t, bool> switches[] = {{OutputsSwitch, preferences.outputsVisible},
                                                     {MasterSwitch, preferences.masterVisible},
                                                     {KeyboardSwitch, preferences.keyboardVisible},
                                                     {BrowserSwitch, preferences.showBrowser}};
        // The preference wins over what the switch shows. A click handler that failed to store its
        // new state would see the switch jump back at the next tick.
        for (auto [id, on] : switches)
            if (OV::VGX::SwitchControl* toggle = SwitchOf(*this, id))
                toggle->SetValue(on ? 1 : 0);
        if (Engine* engine = GetEngine())
            readouts_.Update(*engine);
    }
    return FormController::OnEvent(code, data);
}

void HeaderControls::OnNotify(const int16_t* address, int32_t)
{
    if (*address == MultiAddress)
        Refresh();
}

bool HeaderControls::OnControlMessage(int32_t id, int32_t message, void*)
{
    // Handled ahead of the test below, which would drop this message. The menu must be filled now,
    // before it shows.
    if (id == FileMenuButton && message == OV::VGX::MessageMenuOpening) {
        BuildFileMenu();
        return false;
    }
    if (message != 100001)
        return false;
    Preferences& preferences = GetPreferences();
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    // A missing switch reads as 0, that is, off.
    auto state = [this](int32_t control) {
        OV::VGX::SwitchControl* toggle = SwitchOf(*this, control);
        return toggle != nullptr ? toggle->GetState() : 0u;
    };
    switch (id) {
    case FileMenuButton:
        OnFileMenu();
        break;
    case ViewMenuButton:
        if (OV::VGX::ButtonMenu* view = MenuButtonOf(*this, ViewMenuButton))
            preferences.lastViewSize = view->GetMenu().GetSelectedIndex();
        // Moves the check mark before the owner applies the new size; the menu's selection alone
        // does not set it.
        ApplyViewSizeChecks();
        if (owner != nullptr)
            owner->ApplyViewFlags();
        break;
    case OptionsSwitch:
        if (Engine* engine = GetEngine(); engine != nullptr && engine->GetAttachedGui() != nullptr)
            engine->GetAttachedGui()->ShowOptions();
        break;
    case KeyboardSwitch:
    case OutputsSwitch:
    case MasterSwitch: {
        // A reference to the preference behind the switch, so the one assignment below serves all
        // three. They change the main form's layout, whereas the browser switch and the view size
        // go through ApplyViewFlags.
        Preferences::Bool& shown = id == KeyboardSwitch  ? preferences.keyboardVisible
                                   : id == OutputsSwitch ? preferences.outputsVisible
                                                         : preferences.masterVisible;
        shown = state(id) > 0;
        if (owner != nullptr)
            owner->LayOutMainForm();
        break;
    }
    case BrowserSwitch:
        preferences.showBrowser = state(id) != 0;
        if (owner != nullptr)
            owner->ApplyViewFlags();
        break;
    case PurgeMenuButton:
        OnPurgeMenu();
        break;
    default:
        break;
    }
    return false;
}

void HeaderControls::OnPurgeMenu()
{
    Engine* engine = GetEngine();
    const int32_t chosen = ChosenId(MenuButtonOf(*this, PurgeMenuButton));
    // The test needs the purge ids to stay in one run from ResetMarkersItem to ReloadAllItem; an
    // id outside it does nothing.
    if (engine == nullptr || chosen < ResetMarkersItem || chosen > ReloadAllItem)
        return;
    if (chosen == ResetMarkersItem) {
        engine->ResetSampleUseMarkers(-1, false);
        return;
    }
    // The item id is passed on as the kind of purge, so the menu's ids and the values PurgeSamples
    // takes have to agree.
    engine->PurgeSamples(-1, false, chosen);
    for (int32_t slot = 0; slot < InstrumentRack::SlotCount; ++slot) {
        const InstrumentSlot* held = engine->rack.GetSlot(slot);
        if (held == nullptr || held->state == SlotEmpty)
            continue;
        // The address of the slot's first program: slot 2 gives 2 * ProgramCount. One notification
        // goes out per occupied slot, not per program.
        const int16_t address = int16_t(slot * InstrumentRack::ProgramCount);
        PostNotification(&address, true);
    }
}
