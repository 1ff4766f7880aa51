/*
 * Keeps a row of value fields, switches, a zone list and an Edit menu in step with a zone map for
 * one instrument. Realize has to run first: it finds the controls, hooks up the callbacks and
 * measures the margins that LayOutMapArea later works from. User input arrives through
 * OnControlMessage and the two static map callbacks, which write to the engine or instrument and
 * then have Refresh or RefreshZoneFields read the state back into the controls. Loads on another
 * thread can free the instrument, so OnControlMessage waits for the load lock, while Refresh and
 * KeepScrollPosition only try it and put their work off.
 */
#include "VantrelUI/panels/MapEditorModule.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ZoneList.h"
#include "VantrelUI/controls/ZoneMap.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/panels/ZoneMapForm.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// The one message OnControlMessage acts on; it leaves at once for other messages.
constexpr int32_t ValueChanged = 100001;
constexpr int32_t ZoneFieldsUndo = 13;
constexpr uint32_t Checked = 1, Unchecked = 2;
// RefreshZoneFields starts fields 66 to 68 at EmptyFloat to mark "no zone read yet" and takes
// anything above the limit as that mark. A negative mark would not do here, since a pan can be
// negative.
constexpr float EmptyFloat = 1000000.0f, EmptyFloatLimit = 100000.0f;

// Engine value codes of the fields 61 to 68.
constexpr int32_t FieldCodes[8] = {0, 1, 2, 3, 4, 9, 10, 11};
// The order in which the field row compares a zone with the first one.
constexpr int32_t CompareOrder[8] = {61, 62, 65, 63, 64, 66, 67, 68};

// Append goes by the null text to tell a separator; the id of -1 is not tested.
struct MenuItem {
    const char* text;
    int32_t id; // -1: a separator
};
// The ids are command numbers, not positions, so items can be reordered freely. They must stay
// distinct from those in BatchItems, because both tables feed the same RunEditCommand.
constexpr MenuItem EditItems[] = {
    {"cut zone(s)   ", 0},
    {"copy zone(s)   ", 1},
    {"paste zone(s)   ", 2},
    {"delete zone(s)   ", 3},
    {nullptr, -1},
    {"select all zones   ", 4},
    {"deselect all zones   ", 5},
    {nullptr, -1},
    {"move zone(s) to new empty group   ", 6},
    {"move zone(s) to new clone group   ", 7},
    {"move to existing group   ", 8},
    {"move each zone to its own group (empty)   ", 9},
    {"move each zone to its own group (clone)   ", 10},
    {nullptr, -1},
    {"batch tools   ", 11},
    {nullptr, -1},
    {"auto move root key   ", 20},
    {"show sample names   ", 19},
    {"map mode: chromatic   ", 21},
    {"map mode: white keys only   ", 22},
    {"map mode: black keys only   ", 23},
    {"map mode: snap to white keys   ", 24},
    {"map mode: snap to black keys   ", 25},
};
constexpr MenuItem BatchItems[] = {
    {"auto-apply x-fades (key)   ", 12},
    {"auto-apply x-fades (velocity)   ", 13},
    {"remove x-fades (key)   ", 14},
    {"remove x-fades (velocity)   ", 15},
    {nullptr, -1},
    {"move root key(s) to lower border   ", 16},
    {"move root key(s) to center   ", 17},
    {"move root key(s) to upper border   ", 18},
};
// A map mode's item id is this plus the mode, so mode 3 is item 24, "snap to white keys". The five
// mode items therefore need consecutive ids in mode order.
constexpr int32_t FirstMapModeItem = 21;

void Append(OV::VGX::PopupMenu& menu, const MenuItem& item)
{
    if (item.text == nullptr)
        menu.AppendSeparator();
    else
        menu.AppendItem(item.text, nullptr, item.id);
}

// A zone's value of a field, as the field shows it.
double Shown(const Zone& zone, int32_t id)
{
    // ApplyZoneField holds the inverse of each conversion here; change the two together, or a
    // value would shift each time it is shown and entered again.
    switch (id) {
    case 61:
        return zone.lowKey;
    case 62:
        return zone.highKey;
    case 63:
        return zone.lowVelocity;
    case 64:
        return zone.highVelocity;
    case 65:
        return zone.rootKey;
    case 66:
        // Six units per doubling: a stored 1.0 shows as 0, 2.0 as 6 and 0.5 as -6. A stored 0
        // gives minus infinity.
        return 6.0 * std::log2(double(zone.zoneVolume));
    case 67:
        return double(zone.zonePan) * 100.0;
    default:
        // Twelve units per doubling of the stored ratio: 2.0 shows as 12 and 0.5 as -12.
        return 12.0 * std::log2(double(zone.zoneTune));
    }
}

// The zone's own value of a field, as it is stored.
double Stored(const Zone& zone, int32_t id)
{
    // RefreshZoneFields compares zones by these values, so the rounding of the logarithms in Shown
    // plays no part in whether two zones count as equal.
    switch (id) {
    case 66:
        return zone.zoneVolume;
    case 67:
        return zone.zonePan;
    case 68:
        return zone.zoneTune;
    default:
        return Shown(zone, id);
    }
}

// The context must be the MapEditorModule pointer itself, as Realize stores it: a cast back from
// void* does not adjust a pointer to some other base.
Engine* EngineOf(void* context) { return static_cast<MapEditorModule*>(context)->GetEngine(); }
int32_t AddressOf(void* context) { return static_cast<MapEditorModule*>(context)->GetEditAddress(); }

} // namespace

// Null without an engine or with a negative address, so a caller that gets an instrument also
// knows that GetEngine() is not null and the address is valid as an index from 0 up.
Instrument* MapEditorModule::EditedInstrument()
{
    const int32_t address = GetEditAddress();
    Engine* engine = GetEngine();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

// Uses the engine without a test, so pass only an instrument that EditedInstrument has just
// returned. On a load thread's watch, call it with the load lock held.
MapEditorModule::ShownView MapEditorModule::ViewOf(const Instrument& instrument)
{
    return {&instrument, GetEngine()->rack.GetLoadCount(GetEditAddress()), instrument.mapEditListMode};
}

ZoneMapForm* MapEditorModule::GetMapForm() const { return mapArea_ != nullptr ? mapArea_->GetTypedForm() : nullptr; }

// Ids 61 to 68 map to indexes 0 to 7. Null means either an id outside that range or a control that
// Realize did not find as a ValueEditEx, so callers need just one test.
ValueEditEx* MapEditorModule::GetField(int32_t id) const
{
    return id >= FirstField && id <= LastField ? fields_[size_t(id - FirstField)] : nullptr;
}

// The cast gives null for a control of another class, which lets OnControlMessage ask for any id
// before it knows what kind of control sent the message.
OV::VGX::SwitchControl* MapEditorModule::GetSwitch(int32_t id) const
{
    return dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id));
}

OV::VGX::PopupMenu* MapEditorModule::GetEditMenu() const { return editMenu_ != nullptr ? &editMenu_->GetMenu() : nullptr; }

OV::VGX::PopupMenu* MapEditorModule::GetSubMenu(int32_t itemId) const
{
    OV::VGX::PopupMenu* menu = GetEditMenu();
    if (menu == nullptr)
        return nullptr;
    // The lookup goes from id to position to item, so it still works after items have been added
    // or moved.
    const OV::VGX::PopupMenuItem* item = menu->GetItem(menu->FindItemById(itemId));
    return item != nullptr ? item->subMenu.get() : nullptr;
}

void MapEditorModule::SetUpValueField(ValueEditEx* field, int32_t type)
{
    OV::VGX::ValueEditControl* box =
        field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
    // A field already bound to an object keeps the type and format it has.
    if (box == nullptr || field->GetBoundObject() != 0)
        return;
    box->SetValueType(type);
    if (type == OV::VGX::ValueFloat || type == OV::VGX::ValueDouble)
        box->SetFormat("%3.0f");
    else if (type == OV::VGX::ValueInteger)
        box->SetFormat("%3d");
}

void MapEditorModule::Realize()
{
    // A second run would append the menu items again and add this panel as a listener twice.
    if (realized_)
        return;
    realized_ = true;
    ModulePanel::Realize();
    // Returns null for a control the form lacks, and the dynamic_casts below pass that null on.
    // The members can therefore stay null, which is why later code tests them before use.
    auto adopt = [this](int32_t id) {
        OV::VGX::Control* control = FindControl(id);
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    mapArea_ = dynamic_cast<ZoneMapSubFormCtrl*>(adopt(MapArea));
    // The owner, callbacks and context are set here before any event can be handled;
    // OnZoneMapScrolled and OnZoneMapEvent cast the context back without a test.
    if (ZoneMapForm* map = GetMapForm()) {
        map->ownerPanel = this;
        const OV::UIA::Rect area = mapArea_->GetRect();
        const OV::UIA::Size size{area.Width(), area.Height()};
        mapArea_->ForwardToForm(&size);
        map->scrollCallback = &OnZoneMapScrolled;
        map->eventCallback = &OnZoneMapEvent;
        map->callbackContext = this;
        // The map takes its engine and address from its owner.
        if (ZoneMap* zoneMap = map->GetZoneMap())
            zoneMap->context = this;
    }
    adopt(ListViewSwitch);
    listLabel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ListLabel));
    if (listLabel_ != nullptr) {
        listLabel_->focusable = false;
        // The distance from the panel's bottom edge to the label's top. With a height of 300 and a
        // top of 280 it is 20, and LayOutMapArea puts the label 20 above the bottom at any later
        // height.
        listLabelOffset_ = GetSize().height - listLabel_->GetRect().top;
    }
    editMenu_ = dynamic_cast<OV::VGX::ButtonMenu*>(adopt(EditMenu));
    if (OV::VGX::PopupMenu* menu = GetEditMenu()) {
        for (const MenuItem& item : EditItems) {
            Append(*menu, item);
            // The sub-menu goes to the item just appended, at position count - 1, so this has to
            // stay directly after Append.
            if (item.id == ExistingGroupItem || item.id == BatchToolsItem)
                menu->SetItemSubMenu(int32_t(menu->GetItemCount()) - 1, new OV::VGX::PopupMenu);
        }
        // Needs the sub-menu made in the loop above. The group sub-menu stays empty until
        // RefreshGroupMenu runs, as it depends on the instrument.
        FillBatchToolsMenu();
        Preferences& preferences = GetPreferences();
        menu->SetItemFlags(menu->FindItemById(20), preferences.autoMoveRootKey ? Checked : Unchecked);
        menu->SetItemFlags(menu->FindItemById(19), preferences.showSampleNames ? Checked : Unchecked);
        UpdateMapModeChecks();
    }
    for (int32_t id : {SelectedGroupsSwitch, AutoSelectSwitch, LockSwitch, SoloSwitch, PreviousSampleSwitch,
                       NextSampleSwitch})
        adopt(id);
    zoneList_ = dynamic_cast<ZoneList*>(adopt(ZoneListId));
    if (zoneList_ != nullptr) {
        zoneList_->SetResourceIds(16, 21, 469, 468);
        zoneList_->context = this;
        zoneList_->getEngine = &EngineOf;
        zoneList_->getAddress = &AddressOf;
        // Hidden until a Refresh finds the instrument in list mode.
        zoneList_->SetVisible(false);
        zoneList_->SetEnabled(false);
    }
    const OV::UIA::Size size = GetSize();
    // These distances come from the form's initial layout. In a panel 700 wide, a map whose right
    // edge is at 690 gives a right margin of 10, which later layouts subtract from the current
    // width.
    if (mapArea_ != nullptr) {
        const OV::UIA::Rect area = mapArea_->GetRect();
        mapLeft_ = area.left;
        mapRightMargin_ = size.width - area.right;
        mapBottomMargin_ = size.height - area.bottom;
    }
    frameLabel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(FrameLabel));
    if (frameLabel_ != nullptr) {
        frameLabel_->focusable = false;
        frameRightMargin_ = size.width - frameLabel_->GetRect().right;
        frameBottomMargin_ = size.height - frameLabel_->GetRect().bottom;
    }
    for (int32_t id = FirstField; id <= LastField; ++id)
        fields_[size_t(id - FirstField)] = dynamic_cast<ValueEditEx*>(adopt(id));
    // Sets the limits unless the field is bound, but returns the box in both cases, so the format
    // loop further down reaches bound fields too. Null means there is no box.
    auto range = [this](int32_t id, OV::VGX::ControlValue low, OV::VGX::ControlValue high) {
        ValueEditEx* field = GetField(id);
        OV::VGX::ValueEditControl* box =
            field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
        if (box == nullptr || field->GetBoundObject() != 0)
            return box;
        box->SetMinimum(low);
        box->SetMaximum(high);
        return box;
    };
    for (int32_t id : {61, 62, 65}) {
        SetUpValueField(GetField(id), OV::VGX::ValueMidiNote);
        range(id, OV::VGX::ControlValue(0, OV::VGX::ValueMidiNote), OV::VGX::ControlValue(127, OV::VGX::ValueMidiNote));
    }
    // Velocities start at 1, unlike the keys above, which start at 0.
    for (int32_t id : {63, 64}) {
        SetUpValueField(GetField(id), OV::VGX::ValueInteger);
        range(id, OV::VGX::ControlValue(1, OV::VGX::ValueInteger), OV::VGX::ControlValue(127, OV::VGX::ValueInteger));
    }
    // This gives the float fields a format without decimals, so the loop that sets two decimals
    // has to come after it.
    SetUpValueField(GetField(66), OV::VGX::ValueFloat);
    SetUpValueField(GetField(67), OV::VGX::ValueInteger);
    SetUpValueField(GetField(68), OV::VGX::ValueFloat);
    // With a divisor of 1, these limits stand for stored volumes from 1/64 to 64, since
    // ApplyZoneField raises 2 to value / 6. The same limits on tune give ratios from 1/8 to 8.
    range(66, OV::VGX::ControlValue(-36.0f), OV::VGX::ControlValue(36.0f));
    range(67, OV::VGX::ControlValue(-100, OV::VGX::ValueInteger), OV::VGX::ControlValue(100, OV::VGX::ValueInteger));
    range(68, OV::VGX::ControlValue(-36.0f), OV::VGX::ControlValue(36.0f));
    // Volume and tune show hundredths.
    for (int32_t id : {66, 68})
        if (OV::VGX::ValueEditControl* box = range(id, OV::VGX::ControlValue(-36.0f), OV::VGX::ControlValue(36.0f)))
            box->SetFormat("%.2f");
    for (int32_t id : {LearnKeySwitch, LearnVelocitySwitch, SelectViaMidiSwitch})
        adopt(id);
    sampleLabel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(SampleLabel));
    if (sampleLabel_ != nullptr)
        sampleLabel_->focusable = false;
    if (GuiContext* context = GetContext())
        context->AddSelectable(this);
}

void MapEditorModule::FillBatchToolsMenu()
{
    OV::VGX::PopupMenu* menu = GetSubMenu(BatchToolsItem);
    if (menu == nullptr)
        return;
    // Emptying the menu first lets the method be called again without doubling its items.
    menu->RemoveAllItems();
    for (const MenuItem& item : BatchItems)
        Append(*menu, item);
}

void MapEditorModule::UpdateMapModeChecks()
{
    OV::VGX::PopupMenu* menu = GetEditMenu();
    if (menu == nullptr)
        return;
    // Each of the five items gets a flag, which also clears the previous mark. A mode outside 0 to
    // 4 leaves them all unchecked.
    const int32_t mode = GetPreferences().mapEditMapMode;
    for (int32_t m = 0; m < 5; ++m)
        menu->SetItemFlags(menu->FindItemById(FirstMapModeItem + m), m == mode ? Checked : Unchecked);
}

void MapEditorModule::RefreshGroupMenu()
{
    OV::VGX::PopupMenu* menu = GetSubMenu(ExistingGroupItem);
    if (menu == nullptr)
        return;
    // Cleared before the instrument is looked up, so that the groups of a former instrument do not
    // stay on offer when there is none now.
    menu->RemoveAllItems();
    const Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return;
    for (int32_t g = 0; g < instrument->GetGroupCount(); ++g) {
        const Group* group = instrument->groups[size_t(g)];
        const char* name = group != nullptr && group->name.Text() != nullptr ? group->name.Text() : "";
        int32_t count = 0;
        // Counts by going through the zones once per group, so the cost grows with groups times
        // zones.
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            count += instrument->GetZone(z)->groupIndex == g ? 1 : 0;
        // The name is cut at 255 characters; with the longest count and the ending, the text still
        // fits in 300.
        char text[300];
        if (count == 1)
            std::snprintf(text, sizeof text, "%.255s (1 zone)   ", name);
        else
            std::snprintf(text, sizeof text, "%.255s (%d zones)   ", name, count);
        // The item id is the group's index. It can equal a command id, such as 3 for "delete
        // zone(s)", so an id from this menu means nothing without knowing which menu it came from.
        menu->AppendItem(text, nullptr, g);
    }
}

void MapEditorModule::SetSwitch(int32_t id, bool on)
{
    if (OV::VGX::SwitchControl* control = GetSwitch(id))
        control->SetValue(on ? 1 : 0);
}

// Fields show a value where the selected zones agree and the undefined mark where they differ. The
// first zone that counts supplies the values the others are compared with.
void MapEditorModule::RefreshZoneFields()
{
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return;
    SetSwitch(SoloSwitch, instrument->playSelectedZonesOnly);
    double first[8];
    bool undefined[8] = {};
    for (int32_t i = 0; i < 8; ++i) {
        // Keys and velocities use -1 as the "nothing read yet" mark, since 0 is a valid key.
        first[i] = i < 5 ? -1.0 : double(EmptyFloat);
        if (ValueEditEx* field = fields_[size_t(i)]; field != nullptr && field->GetFieldForm() != nullptr &&
                                                    field->GetFieldForm()->box != nullptr)
            field->GetFieldForm()->box->SetUndefined(false);
    }
    auto empty = [&](int32_t i) { return i < 5 ? first[i] < 0.0 : first[i] > double(EmptyFloatLimit); };
    bool counted = false;
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone& zone = *instrument->GetZone(z);
        // A selected zone without a sample does not count: if no other zone is selected, the
        // fields are hidden and the label reads "(none selected)".
        if (!zone.selected || zone.sample == nullptr)
            continue;
        counted = true;
        // Fills just the entries still empty, so the first counted zone sets them and later zones
        // leave them alone.
        for (int32_t i = 0; i < 8; ++i)
            if (empty(i))
                first[i] = Stored(zone, FirstField + i);
        for (int32_t id : CompareOrder) {
            const int32_t i = id - FirstField;
            ValueEditEx* field = fields_[size_t(i)];
            OV::VGX::ValueEditControl* box =
                field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
            // Once set, the mark stays for the rest of the pass. For low keys 36, 40 and 36, the
            // second zone sets it, and the third does not clear it although it matches the first.
            if (Stored(zone, id) != first[i])
                undefined[i] = true;
            if (box == nullptr)
                continue;
            if (undefined[i]) {
                box->SetUndefined(true);
                continue;
            }
            box->SetUndefined(false);
            // Leaves alone the text the user is typing, unless the field's form asks for constant
            // updates.
            if (field->IsEditing() && !field->GetFieldForm()->alwaysUpdate)
                continue;
            // The box holds the shown value divided by the field's divisor; ApplyZoneField
            // multiplies by it again.
            box->SetValue(OV::VGX::ControlValue(Shown(zone, id) / double(field->GetDivisor())), false, 0, nullptr,
                          false);
        }
        for (ValueEditEx* field : fields_)
            if (field != nullptr)
                field->Invalidate(0);
    }
    for (ValueEditEx* field : fields_)
        if (field != nullptr) {
            field->SetVisible(counted);
            field->SetEnabled(counted);
        }
    if (sampleLabel_ == nullptr)
        return;
    if (!counted) {
        sampleLabel_->SetText("(none selected)");
        return;
    }
    // The name is that of the current zone, which is one zone even when several are selected. It
    // stays empty if there is no such zone or it has no sample.
    const Zone* current = instrument->GetZone(instrument->masterZoneIdx);
    std::string name;
    if (current != nullptr && current->sample != nullptr) {
        String text = current->sample->filePath.GetFileNamePath().GetDisplayText();
        name = text.Text() != nullptr ? text.Text() : "";
    }
    sampleLabel_->SetTextString(name);
}

// Writes one box value to the selected zones, converting and limiting it per zone. It can be
// called repeatedly with final false while a value is changing, and the costlier steps wait for
// the final call.
void MapEditorModule::ApplyZoneField(int32_t id, bool final)
{
    Instrument* instrument = EditedInstrument();
    ValueEditEx* field = GetField(id);
    // The field test also guards the table lookup below: GetField returns null for ids outside 61
    // to 68, so the index into FieldCodes stays within 0 to 7.
    if (instrument == nullptr || instrument->masterZoneIdx < 0 || field == nullptr || field->GetFieldForm() == nullptr ||
        field->GetFieldForm()->box == nullptr)
        return;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    const double value = field->GetFieldForm()->box->value.ToDouble() * double(field->GetDivisor());
    const int32_t code = FieldCodes[id - FirstField];
    bool any = false;
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone& zone = *instrument->GetZone(z);
        if (!zone.selected)
            continue;
        any = true;
        const double whole = std::trunc(value);
        double written = value;
        switch (id) {
        case 61:
            // Limited by the zone's own upper key so the range cannot turn over: entering 50 for a
            // zone from 36 to 48 writes 48. Selected zones can thus end up with different values
            // from one entry.
            written = std::min(whole, double(zone.highKey));
            break;
        case 62:
            // The mirror case: entering 30 as the high key of a zone from 36 to 48 writes 36.
            written = std::max(whole, double(zone.lowKey));
            break;
        case 63:
            written = std::min(whole, double(zone.highVelocity));
            break;
        case 64:
            written = std::max(whole, double(zone.lowVelocity));
            break;
        case 65:
            // The root key is not held to the zone's key range; it may lie outside it.
            written = whole;
            break;
        case 66:
            // The inverse of Shown: 6 is written as 2.0, -6 as 0.5.
            written = std::exp2(value / 6.0);
            break;
        case 67:
            written = value * 0.01;
            break;
        default:
            // The inverse for tune: 12 is written as 2.0, and 0 as 1.0, which leaves the pitch
            // ratio unchanged.
            written = std::exp2(value / 12.0);
            break;
        }
        engine->SetZoneRangeValue(address, z, code, float(written), false);
    }
    if (!any)
        return;
    // Repainted on interim calls too, so the map follows the value as it changes.
    if (mapArea_ != nullptr)
        mapArea_->Invalidate(0);
    if (!final)
        return;
    Refresh();
    // Ids 61 to 64 are the key and velocity limits. Just these rebuild the group zone maps and
    // record an undo step, once per finished edit; root key, volume, pan and tune do neither.
    if (id <= 64) {
        engine->RebuildGroupZoneMaps(address);
        engine->RecordUndoStep(address, ZoneFieldsUndo, 0, 0);
    }
}

// Places the controls from the current panel size and the margins Realize measured, so it can run
// after any resize or view change.
void MapEditorModule::LayOutMapArea(Instrument& instrument)
{
    ZoneMapForm* map = GetMapForm();
    ZoneMap* zoneMap = map != nullptr ? map->GetZoneMap() : nullptr;
    const bool list = instrument.mapEditListMode;
    // A row height of 0 stands for the map view. The map and the list get the same height, so that
    // their rows line up.
    if (zoneMap != nullptr)
        zoneMap->rowHeight = list ? ListRowHeight : 0;
    if (map != nullptr)
        map->Relayout();
    // In map view the map starts at its original left edge; in list view it starts 2 pixels right
    // of the zone list.
    int32_t left = mapLeft_;
    if (zoneList_ != nullptr) {
        zoneList_->rowHeight = list ? ListRowHeight : 0;
        if (list) {
            OV::UIA::Rect rect = zoneList_->GetRect();
            if (listLabel_ != nullptr)
                rect.bottom = listLabel_->GetRect().top;
            zoneList_->SetRect(rect);
            left = rect.right + 2;
        }
    }
    const OV::UIA::Size size = GetSize();
    if (mapArea_ != nullptr) {
        OV::UIA::Rect area = mapArea_->GetRect();
        area = {left, area.top, size.width - mapRightMargin_, size.height - mapBottomMargin_};
        mapArea_->SetRect(area);
        const OV::UIA::Size content{area.Width(), area.Height()};
        // The form inside the map area does not follow from SetRect here; it is sent the new size,
        // and the Relayout further down then works with it.
        mapArea_->ForwardToForm(&content);
    }
    if (frameLabel_ != nullptr) {
        OV::UIA::Rect rect = frameLabel_->GetRect();
        frameLabel_->SetRect({rect.left, rect.top, size.width - frameRightMargin_, size.height - frameBottomMargin_});
    }
    if (listLabel_ != nullptr) {
        OV::UIA::Rect rect = listLabel_->GetRect();
        // Only the top is computed from the panel's height; adding the old height to it keeps the
        // label's size.
        const int32_t top = size.height - listLabelOffset_;
        listLabel_->SetRect({rect.left, top, rect.right, top + rect.Height()});
    }
    if (map != nullptr)
        map->Relayout();
    if (mapArea_ != nullptr)
        mapArea_->Invalidate(0);
}

void MapEditorModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    // The lock lives until the method returns, so what follows reads the instrument under it. The
    // mutex is recursive, which lets OnControlMessage call Refresh while it already holds the load
    // lock.
    if (LoadHeld(loading))
        return;
    RefreshGroupMenu();
    RefreshZoneFields();
    Instrument* instrument = EditedInstrument();
    // KeepScrollPosition copies this when a load blocks it. Without an instrument it becomes an
    // empty view, so an old one cannot match later.
    shownView_ = instrument != nullptr ? ViewOf(*instrument) : ShownView{};
    if (instrument == nullptr)
        return;
    SetSwitch(ListViewSwitch, instrument->mapEditListMode);
    SetSwitch(SelectedGroupsSwitch, instrument->selectedGroupsOnly);
    SetSwitch(AutoSelectSwitch, GetPreferences().mapEditAutoSelectGroups);
    SetSwitch(LockSwitch, instrument->mapEditLocked);
    const bool list = instrument->mapEditListMode;
    // The label's visibility is the record of the view shown until now. It has to be read before
    // the loop below changes it, or a switch of view would go unnoticed.
    const bool wasList = listLabel_ != nullptr && listLabel_->IsVisible();
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(zoneList_), static_cast<OV::VGX::Control*>(listLabel_)})
        if (control != nullptr) {
            control->SetVisible(list);
            control->SetEnabled(list);
        }
    if (zoneList_ != nullptr && list)
        zoneList_->Invalidate(0);
    LayOutMapArea(*instrument);
    // The kept scroll position is restored just when the view changes between list and map;
    // otherwise an ordinary refresh would overwrite the current scroll.
    if (wasList == list || listLabel_ == nullptr)
        return;
    SetDirtyFlag();
    if (ZoneMapForm* map = GetMapForm()) {
        // Each view has its own pair, x then y, so going to the list and back returns to the old
        // place on the map. It is applied after LayOutMapArea, when the map has its new size.
        const int32_t* position = list ? instrument->listScrollPosition : instrument->mapScrollPosition;
        map->GetScrollView().SetScrollPosition(position[0], position[1]);
    }
}

// Callers bring this panel's own controls up to date themselves, as OnZoneMapEvent does with
// RefreshZoneFields before it announces.
void MapEditorModule::AnnounceZoneChange()
{
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, false);
}

void MapEditorModule::OpenSampleEditor()
{
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr || instrument->masterZoneIdx < 0)
        return;
    // No window is opened here: the two flags in the instrument carry the request, and the
    // announcement tells other views to look at them, so the flags must be set first.
    instrument->editorOpenMap = false;
    instrument->editorOpenSample = true;
    AnnounceZoneChange();
}

// Returns false on every path, including for messages it has acted on.
bool MapEditorModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return false;
    // The switches, fields and commands edit the instrument taken here, which
    // a load on another thread (a script's, on the worker) may free meanwhile.
    std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return false;
    const int32_t address = GetEditAddress();
    OV::VGX::SwitchControl* control = GetSwitch(id);
    // False for senders that are not switches; the cases below use it just for switches.
    const bool on = control != nullptr && control->GetState() > 0;
    switch (id) {
    case ListViewSwitch:
        // Set before Refresh, which reads the mode back to place the controls and set the switch.
        instrument->mapEditListMode = on;
        Refresh();
        break;
    case SoloSwitch:
        engine->SetZoneSolo(address, on);
        break;
    case SelectViaMidiSwitch:
        // Selecting by MIDI and learning ranges exclude each other, so each side clears the
        // other's flags. Key and velocity learning do not clear one another and can both be on.
        instrument->learnKeyRange = instrument->learnVelocityRange = false;
        instrument->selectZoneViaMidi = on;
        if (on)
            engine->StartMidiLearn(address, 1);
        break;
    case ZoneListId:
        AnnounceZoneChange();
        Refresh();
        if (ZoneMapForm* map = GetMapForm())
            map->UpdateRootKeyMarkers();
        break;
    case SelectedGroupsSwitch:
        instrument->selectedGroupsOnly = on;
        if (on)
            engine->DeselectZones(address);
        Refresh();
        break;
    case AutoSelectSwitch:
        GetPreferences().mapEditAutoSelectGroups = on;
        break;
    case EditMenu:
        // Without a choice in the menu ChosenEditCommand returns false and no command runs.
        if (int32_t command = -1; ChosenEditCommand(command))
            RunEditCommand(command);
        break;
    case LearnVelocitySwitch:
    case LearnKeySwitch:
        instrument->selectZoneViaMidi = false;
        (id == LearnKeySwitch ? instrument->learnKeyRange : instrument->learnVelocityRange) = on;
        if (on)
            engine->StartMidiLearn(address, 2);
        break;
    case LockSwitch:
        instrument->mapEditLocked = on;
        break;
    case PreviousSampleSwitch:
    case NextSampleSwitch:
        // Stepping needs a current zone. The refresh after it picks up the new sample's name.
        if (instrument->masterZoneIdx >= 0)
            engine->StepZoneSample(address, instrument->masterZoneIdx, id == NextSampleSwitch);
        Refresh();
        break;
    default:
        // The record is read as a field event just for field ids, as other controls may send
        // something else. A missing record counts as a finished edit.
        if (id >= FirstField && id <= LastField) {
            const auto* event = static_cast<const ValueEditExEvent*>(record);
            ApplyZoneField(id, event == nullptr || event->final);
        }
        break;
    }
    return false;
}

void MapEditorModule::UpdateSelectionFrames()
{
    // Hiding every frame is the update: a zone selection replaces any
    // form's.
    if (GuiContext* context = GetContext())
        context->ClearSelectionFrames();
}

void MapEditorModule::OnZoneMapScrolled(OV::UIA::Point position, void* context)
{
    auto* panel = static_cast<MapEditorModule*>(context);
    // The list follows the map's vertical scroll, which keeps each list row beside its zone's row.
    // This happens even while a load keeps the position from being stored.
    if (panel->zoneList_ != nullptr) {
        panel->zoneList_->scrollOffset = position.y;
        panel->zoneList_->Invalidate(0);
    }
    // This scroll is made in the view shown now: one kept for the tick from
    // a view a load has since replaced no longer stands for it.
    panel->scrollOnTick_ = false;
    panel->KeepScrollPosition(position);
}

void MapEditorModule::KeepScrollPosition(OV::UIA::Point position)
{
    // The scroll is kept in the instrument, which a load on another thread
    // may free. A held scroll arrow repeats the scroll on the editor's tick,
    // where waiting for the load would deadlock with a load that waits for
    // the editor: while a load holds the lock, the map moves, and the
    // panel's next tick that finds the lock free keeps where it is, in the
    // view shown when it scrolled: the load may have left another
    // instrument or view in its place.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(GetEngine());
    // The instrument must not be read now, so the view comes from shownView_, the one the last
    // Refresh recorded, instead of from ViewOf.
    if (LoadHeld(loading)) {
        scrollOnTick_ = true;
        scrollView_ = shownView_;
        return;
    }
    // The flag is taken and cleared first, so a postponed scroll is tried once with the lock free
    // and then either stored or dropped.
    const bool later = scrollOnTick_;
    scrollOnTick_ = false;
    Instrument* instrument = EditedInstrument();
    // A postponed scroll is dropped if the view has changed. If a load put a new instrument at the
    // same address, the pointers match but the load counts differ, so the old position does not
    // reach it.
    if (instrument == nullptr || (later && !(ViewOf(*instrument) == scrollView_)))
        return;
    int32_t* kept = instrument->mapEditListMode ? instrument->listScrollPosition : instrument->mapScrollPosition;
    kept[0] = position.x;
    kept[1] = position.y;
}

// Work is scaled to how often an event comes: during a drag just the fields are reread, and the
// full Refresh waits until the drag ends.
void MapEditorModule::OnZoneMapEvent(const ZoneMapNotification& event, void* context)
{
    auto* panel = static_cast<MapEditorModule*>(context);
    switch (event.code) {
    case ZoneMap::CodeSelection:
        // A new selection also makes this panel the selected one; the fields are reread before
        // other views are told.
        panel->SetSelected(true);
        panel->RefreshZoneFields();
        panel->AnnounceZoneChange();
        if (panel->zoneList_ != nullptr)
            panel->zoneList_->Invalidate(0);
        panel->UpdateSelectionFrames();
        break;
    case ZoneMap::CodeDragged:
        panel->RefreshZoneFields();
        break;
    case ZoneMap::CodeDragEnded:
        panel->Refresh();
        break;
    case ZoneMap::CodeDropped:
        panel->UpdateSelectionFrames();
        break;
    case ZoneMap::CodeDoubleClick:
        panel->OpenSampleEditor();
        break;
    default:
        break;
    }
}

// Call it after Realize, which measures the margins afresh, and once, since each call moves the
// controls by another 7 pixels.
void MapEditorModule::AdaptToFloatingWindow()
{
    for (OV::VGX::Control* control : GetControls()) {
        OV::UIA::Rect rect = control->GetRect();
        rect.left -= FloatingShift;
        rect.right -= FloatingShift;
        control->SetRect(rect);
    }
    // Less left margin moves the map's left edge left, but less right margin moves its right edge
    // right: a margin of 10 becomes 3, so at a width of 700 the map ends at 697 instead of 690.
    // The new values take effect at the next LayOutMapArea.
    mapLeft_ -= FloatingShift;
    mapRightMargin_ -= FloatingShift;
    frameRightMargin_ -= FloatingShift;
    SetBackgroundPicture(FloatingBackground);
}
