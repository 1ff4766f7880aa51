/*
 * Shows and edits the eight slots of one effect chain, which GetChain works out on each call from
 * the panel's kind and its current module index. The helpers look the instrument or group up
 * afresh by address, so no pointer into the model is kept between calls. User actions come in
 * through OnEvent and OnControlMessage, write the selection and the edit flag under the load lock,
 * and announce the edit address; Refresh copies the model's state back into the controls. Realize
 * must come first, as it finds the controls the other methods use.
 */
#include "VantrelUI/panels/EffectChainPanel.h"

#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/panels/ChosenItem.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "formats/elements/ModulePresetElement.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <string>

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t ReleaseAction = 2;
constexpr int32_t DoubleClickAction = 3;
// Items that only open a sub-menu.
constexpr int32_t SubMenuItemId = -1;

// Subtypes of the one kind EffectFilter; the filters and the EQs differ only in this number and in
// the sub-menu they are listed under.
constexpr int32_t FilterTypes[] = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19};
constexpr int32_t EqTypes[] = {22, 23, 24};
// Every chain's effects, then those only the instrument's chains hold (its
// inserts and its sends).
constexpr int32_t InsertEffects[] = {EffectCompressor,       EffectLimiter,   EffectInverter,
                                     EffectSurroundPanner,   EffectSaturation, EffectLoFi,
                                     EffectStereoModeller,   EffectDistortion, EffectSendLevels};
constexpr int32_t SendEffects[] = {EffectPhaser, EffectFlanger,     EffectChorus, EffectReverb,
                                   EffectDelay,  EffectConvolution, EffectGainer};

bool Contains(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    // The right and bottom edges lie outside, so two adjoining rectangles never claim the same
    // point: 10 to 20 holds 10 but not 20. An empty or reversed rectangle holds nothing.
    return rect.left < rect.right && rect.top < rect.bottom && x >= rect.left && x < rect.right && y >= rect.top &&
           y < rect.bottom;
}

// The long name with the blank the menus end it with.
void AppendModule(OV::VGX::PopupMenu& menu, int32_t classId, bool subtypeName)
{
    // A module without a name still gets an item, with a blank as its text. The item's id is the
    // class id, which AddChosenModule later reads back.
    const char* name = subtypeName ? GetModuleSubtypeName(classId, false) : GetModuleTypeName(classId, false);
    const std::string text = std::string(name != nullptr ? name : "") + " ";
    menu.AppendItem(text.c_str(), nullptr, classId);
}

// The sub-menu is attached while still empty and returned for the caller to fill. Its item's id is
// -1, which AddChosenModule turns away, so choosing the heading itself adds nothing.
OV::VGX::PopupMenu* AppendSubMenu(OV::VGX::PopupMenu& menu, const char* text)
{
    const int32_t index = menu.AppendItem(text, nullptr, SubMenuItemId);
    auto* sub = new OV::VGX::PopupMenu;
    menu.SetItemSubMenu(index, sub);
    return sub;
}

} // namespace

EffectChainPanel::EffectChainPanel(const Layout& layout, bool sends, const char* presetFolderName)
    : layout_(layout), sends_(sends)
{
    presetFolder = Path::ConstructFromText(String(presetFolderName), true);
}

EffectChainPanel::Chain EffectChainPanel::GetChain()
{
    // Tested before the module index, so a send panel stays one whatever the index says. For the
    // others the index can change with the panel mode, which is why the answer is not stored.
    if (sends_)
        return Chain::Sends;
    return GetModuleIndex() >= 0 ? Chain::GroupInserts : Chain::InstrumentInserts;
}

Instrument* EffectChainPanel::EditedInstrument()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

Group* EffectChainPanel::EditedGroup()
{
    Instrument* instrument = EditedInstrument();
    const int32_t group = GetModuleIndex();
    return instrument != nullptr && group >= 0 ? instrument->GetGroup(group) : nullptr;
}

EffectSlot* EffectChainPanel::SlotAt(int32_t slot)
{
    // Takes any number, so Refresh can pass on a selection of -1 untested.
    if (slot < 0 || slot >= SlotCount)
        return nullptr;
    switch (GetChain()) {
    case Chain::GroupInserts: {
        const Group* group = EditedGroup();
        return group != nullptr ? group->GetInsertEffect(slot) : nullptr;
    }
    case Chain::InstrumentInserts: {
        const Instrument* instrument = EditedInstrument();
        return instrument != nullptr ? instrument->GetInsertEffect(slot) : nullptr;
    }
    case Chain::Sends: {
        const Instrument* instrument = EditedInstrument();
        return instrument != nullptr ? instrument->GetSendEffect(slot) : nullptr;
    }
    }
    return nullptr;
}

// Returns the address of the model's own field, so that reading and writing the selection share
// one choice of chain. It points into the instrument or group, which a load may free: use it at
// once and do not keep it.
int32_t* EffectChainPanel::SelectedSlotField()
{
    if (GetChain() == Chain::GroupInserts) {
        Group* group = EditedGroup();
        return group != nullptr ? &group->idxFXBeingEdited : nullptr;
    }
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return nullptr;
    return sends_ ? &instrument->idxSFXBeingEdited : &instrument->idxIFXBeingEdited;
}

bool EffectChainPanel::GetEditFlag()
{
    if (GetChain() == Chain::GroupInserts) {
        const Group* group = EditedGroup();
        return group != nullptr && group->fxBeingEdited != 0;
    }
    const Instrument* instrument = EditedInstrument();
    return instrument != nullptr && (sends_ ? instrument->sfxBeingEdited : instrument->ifxBeingEdited);
}

void EffectChainPanel::SetEditFlag(bool open)
{
    if (GetChain() == Chain::GroupInserts) {
        if (Group* group = EditedGroup())
            group->fxBeingEdited = open ? 1 : 0;
        return;
    }
    // The conditional yields the field itself, not a copy, so the assignment lands in one of the
    // instrument's two flags. Without an instrument the call does nothing.
    if (Instrument* instrument = EditedInstrument())
        (sends_ ? instrument->sfxBeingEdited : instrument->ifxBeingEdited) = open;
}

int32_t EffectChainPanel::GetModuleSlot()
{
    const int32_t* selected = GetEditAddress() >= 0 ? SelectedSlotField() : nullptr;
    return selected != nullptr ? *selected : -1;
}

void EffectChainPanel::Announce()
{
    // The notification carries the address as a 16-bit number, so the local has to keep this type.
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, true);
}

void EffectChainPanel::Realize()
{
    // Read before the base call; a later realization must not add the listeners again or refill
    // the menus.
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    // Passes null through, so a control the form lacks ends as a null pointer, which the other
    // methods test for. A control of an unexpected type is still heard, but is stored as null by
    // the casts below.
    auto heard = [this](OV::VGX::Control* control) {
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    // Icons have ids 100 to 107 and placeholders 200 to 207 in slot order; the add buttons' ids
    // follow no such run and come from the layout.
    for (int32_t i = 0; i < SlotCount; ++i) {
        icons_[size_t(i)] = dynamic_cast<IFXIcon*>(heard(FindControl(FirstIconId + i)));
        if (IFXIconForm* form = icons_[size_t(i)] != nullptr ? icons_[size_t(i)]->GetTypedForm() : nullptr)
            form->ShowRemoveButton(true);
        placeholders_[size_t(i)] =
            dynamic_cast<OV::VGX::SwitchControl*>(heard(FindControl(FirstPlaceholderId + i)));
        addButtons_[size_t(i)] = dynamic_cast<OV::VGX::ButtonMenu*>(heard(FindControl(layout_.addButtons[size_t(i)])));
    }
    editSwitch_ = dynamic_cast<OV::VGX::SwitchControl*>(heard(FindControl(layout_.editSwitch)));
    presetButton_ = dynamic_cast<OV::VGX::ButtonMenu*>(heard(FindControl(layout_.presetButton)));
    // Filled for the chain edited at this moment. Refresh does not rebuild the menus, so code that
    // switches the panel between group and instrument has to call BuildAddMenus itself.
    BuildAddMenus();
    if (presetButton_ != nullptr)
        FillModulePresetMenu(&presetButton_->GetMenu());
}

void EffectChainPanel::FillEffects(OV::VGX::PopupMenu& menu, bool instrumentEffects)
{
    // A group's chain gets the first list, the sends the second, and the instrument's inserts
    // both, one after the other.
    if (!sends_)
        for (int32_t type : InsertEffects)
            AppendModule(menu, EffectClassId(type), false);
    if (instrumentEffects)
        for (int32_t type : SendEffects)
            AppendModule(menu, EffectClassId(type), false);
}

void EffectChainPanel::BuildAddMenus()
{
    const bool instrument = GetChain() != Chain::GroupInserts;
    for (OV::VGX::ButtonMenu* button : addButtons_) {
        if (button == nullptr)
            continue;
        OV::VGX::PopupMenu& menu = button->GetMenu();
        // Emptied with the sub-menus first, so a repeated call does not list everything twice.
        menu.RemoveAllItemsRecursive(true);
        // Send menus are flat: their effects stand directly in the button's menu, with no filters
        // or EQs.
        if (sends_) {
            FillEffects(menu, true);
            continue;
        }
        OV::VGX::PopupMenu* filters = AppendSubMenu(menu, "Filters ");
        for (int32_t type : FilterTypes)
            AppendModule(*filters, EffectClassId(EffectFilter, type), true);
        OV::VGX::PopupMenu* eqs = AppendSubMenu(menu, "EQs ");
        for (int32_t type : EqTypes)
            AppendModule(*eqs, EffectClassId(EffectFilter, type), true);
        FillEffects(*AppendSubMenu(menu, "Effects "), instrument);
    }
}

bool EffectChainPanel::AcceptsModule(int32_t moduleClassId)
{
    if (ModuleCategoryOf(moduleClassId) != ModuleCategoryEffect)
        return false;
    const int32_t kind = ModuleKindOf(moduleClassId);
    switch (GetChain()) {
    case Chain::GroupInserts:
        // A range of numbers, not a look into the menu lists: a kind numbered between the two ends
        // is accepted even when no menu offers it. Keep this in mind when adding or renumbering
        // effects.
        return kind >= EffectCompressor && kind <= EffectSendLevels;
    case Chain::InstrumentInserts:
        return true;
    case Chain::Sends:
        return kind >= EffectPhaser && kind <= EffectGainer;
    }
    return false;
}

void EffectChainPanel::AddEffect(int32_t slot, int32_t moduleId)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || slot < 0 || slot >= SlotCount)
        return;
    const int32_t address = GetEditAddress();
    // For example, 0x0207 gives kind 2 and subtype 7; higher bits are dropped.
    const int32_t kind = (moduleId >> 8) & 0xFF, subtype = moduleId & 0xFF;
    ParameterCalls& calls = GetContext()->GetParameterCalls();
    // Asked once, so the engine call and the undo step at the end agree on the chain.
    const Chain chain = GetChain();
    if (chain == Chain::GroupInserts) {
        engine->AddGroupInsertEffect(address, GetModuleIndex(), slot, kind, subtype);
        calls.RecordUndoStep(*engine, address, UndoGroupInsertAdded, 0, 0);
    } else if (chain == Chain::InstrumentInserts) {
        engine->SetInstrumentInsertEffect(address, slot, kind, subtype);
        calls.RecordUndoStep(*engine, address, UndoInstrumentInsertAdded, 0, 0);
    } else {
        // A send takes no subtype, so the low byte of the id has no effect here.
        engine->SetSendEffect(address, slot, kind);
    }
    {
        // The chain's selection is the instrument's, which a load on another
        // thread may free.
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
        // Flag and selection are both written before the notice, under one lock, so a panel that
        // refreshes on it finds them matching.
        SetEditFlag(true);
        if (int32_t* selected = SelectedSlotField())
            *selected = slot;
        Announce();
    }
    // The sends' step is recorded last, after the selection and the notice and with the lock
    // released; the inserts record theirs before both. The braces above end the lock at this
    // point.
    if (chain == Chain::Sends)
        calls.RecordUndoStep(*engine, address, UndoSendAdded, 0, 0);
}

void EffectChainPanel::SelectSlot(int32_t slot)
{
    // Set even when there is no chain whose selection could be written.
    fixedAddress = slot;
    // Waits for a running load, unlike Refresh, which skips its turn: a user's choice must not be
    // lost, while a readout comes round again.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (int32_t* selected = SelectedSlotField())
        *selected = slot;
    Announce();
}

void EffectChainPanel::ToggleEditFlag()
{
    // One lock spans reading and writing the flag, so no load can swap the instrument between the
    // two.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    SetEditFlag(!GetEditFlag());
    Announce();
}

void EffectChainPanel::ShowSlot(int32_t slot, int32_t classId, bool selected)
{
    IFXIcon* icon = icons_[size_t(slot)];
    if (icon == nullptr)
        return;
    // A negative class id means an empty slot. Hiding the icon uncovers the placeholder and the
    // add menu beneath it, and disabling it goes along with that.
    icon->SetVisible(classId >= 0);
    icon->SetEnabled(classId >= 0);
    IFXIconForm* form = icon->GetTypedForm();
    // An empty slot's form keeps its last contents; they stay unseen until a module is set again.
    if (classId < 0 || form == nullptr)
        return;
    form->SetSelected(selected);
    form->SetPlace(GetEditAddress(), GetModuleIndex(), slot, GetPanelMode(), this);
    form->SetModule(classId);
}

void EffectChainPanel::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Read under the lock, like everything below, so selection, flag and slots belong to the same
    // state of the model.
    const int32_t selected = GetModuleSlot();
    // The flag alone does not light the switch: with the flag set and slot 3 selected but emptied,
    // it shows 0 while the flag stays set in the model.
    if (editSwitch_ != nullptr)
        editSwitch_->SetValue(GetEditFlag() && EffectSlot::ClassIdOf(SlotAt(selected)) >= 0 ? 1 : 0);
    for (int32_t i = 0; i < SlotCount; ++i)
        ShowSlot(i, EffectSlot::ClassIdOf(SlotAt(i)), i == selected);
    SetDirtyFlag();
}

int32_t EffectChainPanel::IconAt(int32_t x, int32_t y, bool& inRemoveButton) const
{
    inRemoveButton = false;
    for (int32_t i = 0; i < SlotCount; ++i) {
        const OV::VGX::Control* icon = icons_[size_t(i)];
        // Icons of empty slots keep their rectangles, so visibility has to be tested as well;
        // otherwise a press meant for the add menu beneath would hit the icon.
        if (icon == nullptr || !icon->IsVisible() || !Contains(icon->GetRect(), x, y))
            continue;
        const IFXIconForm* form = icons_[size_t(i)]->GetTypedForm();
        const OV::VGX::Control* remove = form != nullptr ? form->GetRemoveSwitch() : nullptr;
        const OV::UIA::Rect at = icon->GetRect();
        // The remove button's rectangle is relative to its icon: with the icon's left edge at 100,
        // a point at x = 112 is tested as 12.
        inRemoveButton = remove != nullptr && remove->IsVisible() &&
                         Contains(remove->GetRect(), x - at.left, y - at.top);
        return i;
    }
    return -1;
}

bool EffectChainPanel::OnPress(const OV::UIA::MouseButtonEvent& mouse)
{
    bool inRemoveButton = false;
    const int32_t slot = IconAt(mouse.x, mouse.y, inRemoveButton);
    // A press on the remove button is left untaken, so that it goes on through the base call to
    // the button itself.
    if (slot < 0 || inRemoveButton)
        return false;
    // The selection comes first: OnIconPressed may start a drag, and the dragged slot is then
    // already the selected one.
    SelectSlot(slot);
    OnIconPressed(slot, mouse.x, mouse.y);
    return true;
}

bool EffectChainPanel::OnModuleDrag(int32_t code, OV::UIA::DragEvent& drag)
{
    const ModuleDragEntry* entry = static_cast<const ModuleDragEntry*>(drag.data);
    // The format is compared before the entry is read, since the data of another format need not
    // be a ModuleDragEntry. Format 0 never matches, even if GetModuleDragFormat returns 0 too.
    if (drag.format == 0 || drag.format != GetModuleDragFormat() || entry == nullptr)
        return false;
    OV::UIA::Point at{drag.x, drag.y};
    // A drop comes in window coordinates, a drag-over in the panel's own. Mapping the panel's
    // corner gives the offset: with the panel at (200, 50), a drop at (260, 70) becomes (60, 20).
    if (code == OV::UIA::EventDrop) {
        OV::UIA::Point origin{0, 0};
        PointToWindow(origin);
        at = {at.x - origin.x, at.y - origin.y};
    }
    // Hidden icons of empty slots keep their rectangles.
    int32_t target = -1;
    // Only an empty slot can be a target, so a drop never replaces an effect. The search ends at
    // the first hit, and a module the chain does not accept finds none.
    if (AcceptsModule(entry->moduleClassId))
        for (int32_t i = 0; i < SlotCount && target < 0; ++i)
            if (icons_[size_t(i)] != nullptr && EffectSlot::ClassIdOf(SlotAt(i)) < 0 &&
                Contains(icons_[size_t(i)]->GetRect(), at.x, at.y))
                target = i;
    // All are released on each event before one is pressed again, so the highlight follows the
    // pointer and is gone after a drop or over an unsuitable place.
    for (OV::VGX::SwitchControl* placeholder : placeholders_)
        if (placeholder != nullptr)
            placeholder->SetPressed(false);
    if (target < 0)
        return false;
    if (code == OV::UIA::EventDragOver) {
        if (OV::VGX::SwitchControl* placeholder = placeholders_[size_t(target)])
            placeholder->SetPressed(true);
        drag.accepting = this;
    } else {
        // The low 16 bits hold the kind and the subtype, which is the form AddEffect expects.
        AddEffect(target, entry->moduleClassId & 0xFFFF);
    }
    return true;
}

bool EffectChainPanel::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventDragOver || code == OV::UIA::EventDrop) {
        const bool taken = OnModuleDrag(code, *static_cast<OV::UIA::DragEvent*>(data));
        // The panel's own handling has already run, and the base call stands first in the
        // condition, so both see the event whatever either returns.
        return ModulePanel::OnEvent(code, data) || taken;
    }
    if (code == OV::UIA::EventMouseButton) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // A double click is tested first and still goes on to the base class. Any button-1 action
        // other than that and the release counts as a press; when it hits an icon it stops here,
        // so the controls beneath do not get it.
        if (mouse.button == LeftButton && mouse.action == DoubleClickAction)
            ToggleEditFlag();
        else if (mouse.button == LeftButton && mouse.action != ReleaseAction && OnPress(mouse))
            return true;
    }
    return ModulePanel::OnEvent(code, data);
}

void EffectChainPanel::AddChosenModule(int32_t slot)
{
    int32_t id = 0;
    // The test for a negative id keeps out the items that only open a sub-menu. The mask cuts the
    // class id down to kind and subtype.
    if (ChosenItemId(addButtons_[size_t(slot)], id) && id >= 0)
        AddEffect(slot, id & 0xFFFF);
}

bool EffectChainPanel::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    // The position of the button's id in the layout is the slot the effect goes into.
    for (int32_t i = 0; i < SlotCount; ++i)
        if (id == layout_.addButtons[size_t(i)]) {
            AddChosenModule(i);
            return true;
        }
    if (id == layout_.presetButton) {
        // The kind of preset follows sends_ alone, so group and instrument inserts share one.
        if (presetButton_ != nullptr)
            ShowModulePresetMenu(&presetButton_->GetMenu(), sends_ ? PresetSendChain : PresetInsertChain);
        return true;
    }
    if (id == layout_.editSwitch) {
        if (editSwitch_ != nullptr) {
            std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
            // The flag takes the switch's new state even when the selected slot is empty; the next
            // full Refresh then shows the switch as off again.
            SetEditFlag(editSwitch_->GetState() != 0);
            const int16_t address = int16_t(GetEditAddress());
            // Posted directly because Announce passes true as the second argument, and this notice
            // needs false.
            PostNotification(&address, false);
        }
        return true;
    }
    // Messages from other controls, such as the icons and placeholders, are reported as not
    // handled.
    return false;
}
