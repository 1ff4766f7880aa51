/*
 * Handles the rack header bar: committed clicks, the typed name and choices from the library menu
 * all arrive in OnControlMessage, which acts on the engine directly or through the owning rack.
 * Collapse, expand and AUX write a flag into the occupied slots of the engine's current page and
 * then have the views updated. Stepping loads a neighbouring multi file under the load lock with
 * the engine suspended. In the other direction, ShowPage and SetName only change what the bar
 * displays. The owner must be set before the slot and step methods run, as they use it unchecked.
 */
#include "VantrelUI/rack/MultiControlsNonEditForm.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "VantrelUI/rack/InstList.h"
#include "VantrelUI/rack/Multi.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/InstrumentSlot.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <mutex>

namespace {

constexpr const char* LoadFailedText = "The patch could not be loaded (unknown error)";
// The library multis menu reports its choices under this id.
constexpr int32_t LibraryMultisMenuId = LibraryMenuFirstId + 2;

} // namespace

void MultiControlsNonEditForm::Realize()
{
    Form::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t id : {FirstPageSwitch, FirstPageSwitch + 1, FirstPageSwitch + 2, FirstPageSwitch + 3, NameField,
                       CollapseSwitch, ExpandSwitch, AuxSwitch, PreviousSwitch, NextSwitch, LibraryMenuSwitch})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    if (OV::VGX::Control* name = FindControl(NameField))
        name->focusable = false;
}

// Pages count from 0 and their switches have consecutive ids, so page 2 is control 17. The result
// is null when the form has no such control or it is of another type.
OV::VGX::SwitchControl* MultiControlsNonEditForm::GetPageSwitch(int32_t page) const
{
    return dynamic_cast<OV::VGX::SwitchControl*>(FindControl(FirstPageSwitch + page));
}

OV::VGX::SwitchControl* MultiControlsNonEditForm::GetAuxSwitch() const
{
    return dynamic_cast<OV::VGX::SwitchControl*>(FindControl(AuxSwitch));
}

void MultiControlsNonEditForm::ShowPage(int32_t page)
{
    // All four switches are set on each call, so the previous page's light goes out without being
    // remembered; a page outside 0 to 3 leaves them all unlit.
    for (int32_t p = 0; p < Multi::PageCount; ++p)
        LightSwitch(GetPageSwitch(p), p == page);
}

void MultiControlsNonEditForm::SetName(const char* text)
{
    // A name being typed is the user's until it is committed: the rack
    // refreshes the bar on every change of the multi (an AUX click among
    // them), which would otherwise put the stored name back under the
    // typing and have it committed instead.
    auto* field = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    if (field != nullptr && field->editState == OV::VGX::EditIdle)
        field->SetText(text);
}

bool MultiControlsNonEditForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001 || owner_ == nullptr)
        return false;
    Engine* engine = owner_->GetEngine();
    switch (id) {
    case PreviousSwitch:
    case NextSwitch:
        StepMulti(id == NextSwitch);
        break;
    case NameField:
        if (engine != nullptr) {
            auto* field = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
            engine->SetMultiName(field != nullptr ? field->GetText().c_str() : "");
        }
        break;
    case LibraryMenuSwitch: {
        // The menu is filled on each click, before it is fetched and opened.
        owner_->FillLibraryMenu(LibraryMultis);
        LibraryMenus* menus = GetLibraryMenus();
        OV::VGX::PopupMenu* menu = menus != nullptr ? menus->GetMenu(LibraryMultis) : nullptr;
        if (menu == nullptr)
            break;
        // The flag limits the registration to the first opening; from then on a choice comes back
        // to this handler under LibraryMultisMenuId.
        if (!menuListenerAttached_) {
            menus->SetListener(LibraryMultis, this);
            menuListenerAttached_ = true;
        }
        // The menu opens at the button's lower left corner.
        const OV::VGX::Control* button = FindControl(LibraryMenuSwitch);
        const OV::UIA::Rect at = button != nullptr ? button->GetRect() : OV::UIA::Rect{};
        menu->Popup(at.left, at.bottom, this, true, true);
        break;
    }
    case LibraryMultisMenuId:
        if (LibraryMenus* menus = GetLibraryMenus())
            owner_->LoadFromLibraryMenu(menus->GetMenu(LibraryMultis), *menus->GetPaths(LibraryMultis), -1);
        break;
    case FirstPageSwitch:
    case FirstPageSwitch + 1:
    case FirstPageSwitch + 2:
    case FirstPageSwitch + 3:
        // The engine's page is set before the rack shows it, because the rack's current page is
        // read from the engine. Without an engine the rack is still asked to show the page.
        if (engine != nullptr)
            engine->rackPage = id - FirstPageSwitch;
        owner_->ShowPage(id - FirstPageSwitch);
        break;
    case CollapseSwitch:
    case ExpandSwitch:
        SetSmallRackUnits(id == CollapseSwitch);
        break;
    case AuxSwitch: {
        // The switch's own state decides, so the slots follow what the switch shows; a missing
        // switch counts as off.
        auto* aux = GetAuxSwitch();
        SetAuxSendsVisible(aux != nullptr && aux->GetState() > 0);
        break;
    }
    default:
        break;
    }
    return false;
}

void MultiControlsNonEditForm::SetSmallRackUnits(bool small)
{
    Engine* engine = owner_->GetEngine();
    if (engine == nullptr)
        return;
    const int32_t page = engine->rackPage;
    // Page 1, for example, covers slots 16 to 31. Empty slots are skipped and keep their flag.
    for (int32_t s = page * Multi::SlotsPerPage; s < (page + 1) * Multi::SlotsPerPage; ++s)
        if (InstrumentSlot* slot = engine->rack.GetSlot(s); slot != nullptr && slot->state != SlotEmpty)
            slot->smallRackUnit = small;
    // The flags must be written before this rebuild, which creates the slot views anew.
    if (InstList* list = owner_->GetList(page))
        list->RebuildSlotViews(owner_->GetContext());
}

void MultiControlsNonEditForm::SetAuxSendsVisible(bool visible)
{
    Engine* engine = owner_->GetEngine();
    if (engine == nullptr)
        return;
    const int32_t page = engine->rackPage;
    const int32_t first = page * Multi::SlotsPerPage;
    for (int32_t s = first; s < first + Multi::SlotsPerPage; ++s)
        if (InstrumentSlot* slot = engine->rack.GetSlot(s); slot != nullptr && slot->state != SlotEmpty)
            slot->auxSendsVisible = visible;
    // Every view hears the multi, then each occupied slot of the page; the
    // rack only the multi.
    owner_->BroadcastNotification(&MultiAddress, true);
    for (int32_t s = first; s < first + Multi::SlotsPerPage; ++s)
        if (InstrumentSlot* slot = engine->rack.GetSlot(s); slot != nullptr && slot->state != SlotEmpty) {
            // A slot's address is its number times 128. The last slot of the last page, 63, gives
            // 8064, which fits the 16 bits.
            const int16_t address = int16_t(s * 128);
            owner_->BroadcastNotification(&address, false);
        }
}

void MultiControlsNonEditForm::StepMulti(bool next)
{
    Engine* engine = owner_->GetEngine();
    if (engine == nullptr)
        return;
    owner_->FillLibraryMenu(LibraryMultis);
    // The load takes the load lock itself; it is taken here first because
    // the suspension below comes after it.
    std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
    // The path is read under the lock, so that no other load can replace the multi between finding
    // the neighbour and loading it. Without a current file there is no folder to step through.
    const Path current = engine->GetMultiFilePath(true);
    if (current.IsEmpty())
        return;
    // An empty result or the current file itself means there is nowhere to step, and the engine is
    // left running undisturbed.
    const Path neighbour = engine->FindPatchFileInFolder(current, next);
    if (neighbour.IsEmpty() || neighbour.Equals(current))
        return;
    // Resumed on every way out: a load that throws (memory that runs out)
    // must not leave the engine silent for good.
    SuspensionScope suspended(*engine);
    // Results 0 and 1 both count as loaded and the views are notified; any other value brings up
    // the error message.
    const int32_t result = engine->LoadPatch(-1, false, neighbour, false);
    if (result == 0 || result == 1)
        owner_->PostNotification(&MultiAddress, true);
    else
        ShowMessageBox(LoadFailedText, MessageIconStop | MessageButtonsOk, 0);
}
