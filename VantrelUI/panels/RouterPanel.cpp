/*
 * Runs the modulation router rows: a shared base finds the controls and handles intensity, target
 * choice, layout and deletion, and two subclasses adapt it to internal modulators and external
 * sources. A row is addressed by group, modulator slot (fixedAddress) and target entry
 * (panelMode), and looks the modulator up in the engine model whenever it needs it. Realize stores
 * the control pointers, which stay null for controls the form lacks, so later code tests them.
 * Refresh carries model values to the controls under the load lock; OnControlMessage carries user
 * changes back as parameters and then, for most changes to the row's structure, posts a
 * notification.
 */
#include "VantrelUI/panels/RouterPanel.h"

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "VantrelUI/panels/RouterTargets.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>

namespace {

constexpr int32_t ValueChanged = 100001;
// Table indices run from 0 to 127. This count sets the editor's steps and bounds the loops that
// fill the points and clear their nodes.
constexpr int32_t TablePoints = 128;
constexpr int32_t TableFont = 2;
constexpr uint32_t TableTextBackground = 0xFF00161A;
constexpr uint32_t TableCentreLine = 0xFF95D4DC;
constexpr uint32_t TableBars = 0xFF59959E;
// The action codes OnKey records with its undo step, one for an external row and one for an
// internal row.
constexpr int32_t UndoModulatorsRemoved = 30;
constexpr int32_t UndoModulatorTargetsRemoved = 31;
// The source value for which the controller and initial value fields are shown.
constexpr int32_t MidiControllerSource = 4;
constexpr int32_t NameLabelWidth = 129;
constexpr int32_t NameFrameWidth = 133;

// Takes null so that callers can pass the result of FindControl directly. Visibility and enabling
// go together here, so a hidden control is also disabled.
void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
}

// Moves the right edge alone; the left edge and the height stay as the form has them.
void Widen(OV::VGX::Control* control, int32_t width)
{
    if (control == nullptr)
        return;
    const OV::UIA::Rect r = control->GetRect();
    control->SetRect({r.left, r.top, r.left + width, r.bottom});
}

} // namespace

ModTarget* RouterPanel::GetTargetEntry()
{
    Group* group = PanelGroup(*this);
    const int32_t entry = panelMode;
    // The entry index is checked before it is used on the fixed targets array, so a row with an
    // index outside 0 to ModTargetCount - 1 has no entry.
    if (group == nullptr || entry < 0 || entry >= ModTargetCount)
        return nullptr;
    if (IsExternal()) {
        ExtMod* source = group->GetExtMod(fixedAddress);
        return source != nullptr ? &source->targets[entry] : nullptr;
    }
    IntMod* modulator = group->GetIntMod(fixedAddress);
    return modulator != nullptr ? &modulator->targets[entry] : nullptr;
}

void RouterPanel::Realize()
{
    ModulePanel::Realize();
    // A repeated call stops here, so the listeners, ranges and table settings are set up once per
    // panel.
    if (realized_)
        return;
    realized_ = true;
    intensity_ = FindPanelControl<ComboFader>(*this, IntensityFader, true);
    target_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, TargetMenu, true);
    source_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, SourceMenu, true);
    preset_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, PresetMenu, true);
    controller_ = FindPanelControl<ValueEditEx>(*this, ControllerField, true);
    initialValue_ = FindPanelControl<ValueEditEx>(*this, InitialValueField, true);
    delay_ = FindPanelControl<ValueEditEx>(*this, DelayField, true);
    tableActive_ = FindPanelControl<OV::VGX::SwitchControl>(*this, TableActiveSwitch, true);
    tableView_ = FindPanelControl<OV::VGX::SwitchControl>(*this, TableSwitch, true);
    table_ = FindPanelControl<StepEditor>(*this, Table, true);
    if (OV::VGX::Control* footer = FindControl(Footer))
        footer->AddListener(this);
    if (controller_ != nullptr)
        controller_->SetRange("", 0, 127, 1.0f);
    if (initialValue_ != nullptr)
        initialValue_->SetRange("", -1, 100, 1.0f);
    if (delay_ != nullptr)
        delay_->SetRange("", 0, 4999, 1.0f);
    if (table_ != nullptr) {
        table_->stepCount = TablePoints;
        // The editor is attached already: it takes the font from the library
        // at once, or it would never draw its value text.
        table_->font.Switch(TableFont, GetFontLibrary(), GetResourceFlag());
        table_->textBackgroundColour = TableTextBackground;
        table_->centreLineColour = TableCentreLine;
        table_->barColour = TableBars;
    }
    if (intensity_ != nullptr)
        intensity_->controller = this;
    EnableSelectionFrame(true);
    // Hidden for both kinds of row. The external row shows them again after this method returns,
    // so its own calls have to come later.
    ShowAndEnable(preset_, false);
    ShowAndEnable(FindControl(PresetFrame), false);
}

// The menu is emptied before the checks, so a row whose modulator or group is gone is left with an
// empty menu instead of old targets. Item ids are the target tags: that lets the current target be
// selected by its tag, and lets OnControlMessage write the chosen id straight into the parameter.
void RouterPanel::FillTargetMenu()
{
    if (target_ == nullptr)
        return;
    OV::VGX::PopupMenu& menu = target_->GetMenu();
    menu.RemoveAllItems();
    const ModTarget* entry = GetTargetEntry();
    const Instrument* instrument = PanelInstrument(*this);
    const Group* group = PanelGroup(*this);
    if (entry == nullptr || instrument == nullptr || group == nullptr)
        return;
    // Only sources outside the voice reach the sample start.
    for (const RouterTarget& item :
         ListRouterTargets(*instrument, *group, entry->target, entry->targetObjIdx, IsExternal()))
        menu.AppendItem(item.text.c_str(), nullptr, item.tag);
    menu.SelectItemById(entry->target);
}

void RouterPanel::Refresh()
{
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Filled before the caption is updated, so that the update finds the new items and selection
    // in place.
    FillTargetMenu();
    if (target_ != nullptr)
        target_->UpdateCaption();
    if (intensity_ != nullptr)
        UpdateComboKnobValue(intensity_);
}

// Puts the footer directly under the table frame, or under the intensity fader when compact, and
// ends the panel at the footer's bottom edge. If the control above ends at 40 and the footer is 6
// high, the footer spans 40 to 46 and the panel becomes 46 high. Without a footer or a control
// above it, the size stays as it was.
void RouterPanel::LayOut(bool expanded)
{
    OV::VGX::Control* footer = FindControl(Footer);
    OV::VGX::Control* above = expanded ? FindControl(TableFrame) : static_cast<OV::VGX::Control*>(intensity_);
    if (footer == nullptr || above == nullptr)
        return;
    const OV::UIA::Rect f = footer->GetRect();
    const int32_t top = above->GetRect().bottom;
    footer->SetRect({0, top, f.Width(), top + f.Height()});
    const int32_t height = top + f.Height();
    const int32_t width = GetSize().width;
    // The host takes the same size as the panel but keeps its own top left corner.
    if (hostControl != nullptr) {
        const OV::UIA::Rect r = hostControl->GetRect();
        hostControl->SetRect({r.left, r.top, r.left + width, r.top + height});
    }
    ResizeTo({width, height});
}

// Returns false on each path, also after handling a message. The external row handles its own ids
// and passes the rest here.
bool RouterPanel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    if (id == IntensityFader && record != nullptr) {
        OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
    } else if (id == TargetMenu && target_ != nullptr) {
        // The selected index counts within the menu that holds the selection, so that menu is
        // found first. Without a selected item nothing is written.
        const OV::VGX::PopupMenu* holder = target_->GetMenu().FindSelectionMenu();
        const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
        if (item == nullptr)
            return false;
        // The row's own entry: the panel mode stands for it.
        SetParameter(TargetParameter(), ParameterValue::Integer(item->id));
        PostNotification(nullptr, false);
    }
    return false;
}

void RouterPanel::OnKey()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    const int32_t address = GetEditAddress();
    const int32_t group = GetModuleIndex();
    int32_t action = UndoModulatorTargetsRemoved;
    // An external row asks for removal of the modulator, with -1 as the last argument, while an
    // internal row names its own target entry. The undo action has to match the call made, so it
    // is chosen in the same branch.
    if (IsExternal()) {
        engine->RemoveExternalModulator(address, group, fixedAddress, -1);
        action = UndoModulatorsRemoved;
    } else {
        engine->RemoveInternalModulatorTarget(address, group, fixedAddress, panelMode);
    }
    GetContext()->GetParameterCalls().RecordUndoStep(*engine, address, action, 0, 0);
    PostNotification(nullptr, false);
}

void GroupIntModRouterModule::Realize()
{
    // Read before the base call, which realizes the panel; read afterwards, it could no longer
    // tell the first call from a repeated one.
    const bool first = !IsRealized();
    RouterPanel::Realize();
    if (!first)
        return;
    // The id depends on the kind of row: IntensityParameter gives 181 here and 187 for an external
    // row.
    if (intensity_ != nullptr)
        intensity_->SetParameterId(IntensityParameter());
    // The internal row's Refresh does not lay out again, so it keeps this compact height.
    LayOut(false);
    for (int32_t id : {TableSwitch, DelayField, ControllerField, InitialValueField, 20, 22, InitialValueCaption,
                       SourceMenu, 1, ControllerCaption})
        ShowAndEnable(FindControl(id), false);
    // The name takes up room beside the controls hidden above. The frame is 4 wider than the
    // label, 133 against 129.
    Widen(FindControl(NameLabel), NameLabelWidth);
    Widen(FindControl(NameFrame), NameFrameWidth);
}

void GroupIntModRouterModule::Refresh()
{
    // Tested before the lock, so a hidden row does not try to take it.
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    RouterPanel::Refresh();
    const Group* group = PanelGroup(*this);
    const IntMod* modulator = group != nullptr ? group->GetIntMod(fixedAddress) : nullptr;
    // The text is read from the modulator itself, so the lock taken above must still be held here.
    // A missing modulator or name clears the label, which would otherwise keep the previous name.
    if (auto* name = dynamic_cast<OV::VGX::LabelControl*>(FindControl(NameLabel)))
        name->SetText(modulator != nullptr && modulator->name.Text() != nullptr ? modulator->name.Text() : "");
}

void GroupExtModRouterModule::Realize()
{
    // Taken before the base call for the same reason as in the internal row: the menus and the
    // intensity parameter are set up on the first call alone.
    const bool first = !IsRealized();
    RouterPanel::Realize();
    if (!first)
        return;
    presetFolder = Path::ConstructFromText(String("tables"), true);
    if (intensity_ != nullptr)
        intensity_->SetParameterId(IntensityParameter());
    LayOut(false);
    ShowAndEnable(FindControl(NameLabel), false);
    if (source_ != nullptr)
        FillExternalSourceMenu(&source_->GetMenu());
    // Undoes the hiding done by RouterPanel::Realize, so it must follow that call.
    ShowAndEnable(preset_, true);
    ShowAndEnable(FindControl(PresetFrame), true);
    if (preset_ != nullptr)
        FillModulePresetMenu(&preset_->GetMenu());
}

bool GroupExtModRouterModule::TableInUse() { return GetParameterValue(TableActiveParameter).AsFlag() != 0; }

// Reads the source through its parameter, so after a menu choice it has to run once the menu event
// has been handled. Refresh calls it as well, which brings the fields in line with a source
// changed elsewhere.
void GroupExtModRouterModule::ApplySourceRule()
{
    const bool controller = GetParameterValue(SourceParameter).AsInteger() == MidiControllerSource;
    for (int32_t id : {ControllerField, InitialValueField, InitialValueCaption, ControllerCaption})
        ShowAndEnable(FindControl(id), controller);
}

// Both callers run this only while the table is in use. The polarity changes how the editor draws,
// hence the repaint.
void GroupExtModRouterModule::ApplyTablePolarity()
{
    if (table_ == nullptr)
        return;
    const int32_t source = GetParameterValue(SourceParameter).AsInteger();
    table_->bipolar = source == ExtModSourcePitchBend || source == ExtModSourceKeyPos;
    table_->Invalidate(0);
}

void GroupExtModRouterModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    RouterPanel::Refresh();
    const Group* group = PanelGroup(*this);
    ExtMod* modulator = group != nullptr ? group->GetExtMod(fixedAddress) : nullptr;
    // Both flags stay false for a row without a modulator, a source or a target; such a row is
    // laid out compact with its table inactive, whatever the modulator has stored.
    bool inUse = false, viewOpen = false;
    if (modulator != nullptr && modulator->source != 0 && HasTarget(modulator->targets, modulator->targetCount)) {
        if (initialValue_ != nullptr)
            UpdateValueEdit(initialValue_);
        inUse = modulator->useModTable != 0;
        // Independent of inUse: with useModTable 0 and tableOpen 1 the row is expanded and shows
        // an inactive table.
        viewOpen = modulator->tableOpen != 0;
    }
    // Both switches take their value from whether the table is in use. Whether the view is open is
    // shown separately, by the pressed state of the view switch.
    for (OV::VGX::SwitchControl* control : {tableView_, tableActive_})
        if (control != nullptr)
            control->SetValue(inUse ? 1 : 0);
    if (tableView_ != nullptr)
        tableView_->SetPressed(viewOpen);
    if (tableActive_ != nullptr)
        UpdateSwitch(tableActive_);
    for (ValueEditEx* field : {controller_, delay_})
        if (field != nullptr)
            UpdateValueEdit(field);
    if (source_ != nullptr)
        UpdateButtonMenu(source_);
    ApplySourceRule();
    // The open state lives in the model, so the height is worked out again at each refresh that
    // gets this far. It comes before the exit for a missing table editor, so such a row is still
    // sized.
    LayOut(viewOpen);
    if (table_ == nullptr)
        return;
    // Points are read while the table is in use. Otherwise the editor keeps the values it had and
    // is just marked inactive below.
    if (inUse) {
        ApplyTablePolarity();
        for (int32_t i = 0; i < TablePoints; ++i)
            table_->values[i] = GetParameterValue(TablePointParameter, i).AsFloat();
    }
    table_->inactive = !inUse;
    table_->Invalidate(0);
}

bool GroupExtModRouterModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    switch (id) {
    case SourceMenu:
        if (source_ != nullptr)
            OnButtonMenuEvent(&source_->GetMenu());
        // Follows the menu event so that the controller fields and the table's polarity go by the
        // newly chosen source without waiting for a refresh.
        ApplySourceRule();
        if (TableInUse())
            ApplyTablePolarity();
        break;
    case DelayField:
    case ControllerField:
    case InitialValueField:
        if (record != nullptr)
            OnValueEditEvent(*static_cast<const ValueEditExEvent*>(record));
        break;
    case TableActiveSwitch:
        if (tableActive_ != nullptr)
            OnSwitchEvent(tableActive_);
        PostNotification(nullptr, true);
        break;
    case TableSwitch:
        // The click does not decide the pressed look. It flips tableOpen in the model, and Refresh
        // sets the pressed state and the height from that flag.
        if (tableView_ != nullptr)
            tableView_->SetPressed(false);
        // The lock is declared in the if statement, so it covers both the lookup and the write to
        // the modulator, and is released before the notification is posted.
        if (std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine()); Group* group = PanelGroup(*this))
            if (ExtMod* modulator = group->GetExtMod(fixedAddress))
                modulator->tableOpen = modulator->tableOpen != 0 ? 0 : 1;
        PostNotification(nullptr, true);
        break;
    case Table:
        if (record != nullptr) {
            const auto& change = *static_cast<const StepEditorNotification*>(record);
            // A change without the range flag is a single point, written at its step. A range
            // changes no values here; it clears nodes.
            if (!change.rangeFlag) {
                SetParameter(TablePointParameter, ParameterValue::Float(change.value), change.step);
            } else {
                // The points strictly between a line's two ends lose their
                // nodes, whichever way the line was drawn; the end points
                // 0 and 127 always keep theirs.
                const int32_t low = std::max(std::min(change.step, change.endStep) + 1, 1);
                const int32_t high = std::min(std::max(change.step, change.endStep), TablePoints - 1);
                // A line from 10 to 20, or from 20 to 10, gives low 11 and high 20 and clears 11
                // to 19. From 0 to 127 it clears 1 to 126. Neighbouring ends such as 5 and 6 give
                // 6 and 6, and the loop does not run.
                for (int32_t i = low; i < high; ++i)
                    SetParameter(TableNodeClearParameter, ParameterValue::Float(0.0f), i);
            }
        }
        break;
    case PresetMenu:
        if (preset_ != nullptr)
            ShowModulePresetMenu(&preset_->GetMenu(), ModulePresetKind);
        break;
    default:
        // Intensity and target changes are handled by the base class.
        return RouterPanel::OnControlMessage(id, message, record);
    }
    return false;
}
