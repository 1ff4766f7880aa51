/*
 * Shows a surround panner's speakers and sources in an editable field and carries the user's
 * changes back to the effect slot. Realize adopts the controls and fills the menus; Refresh then
 * copies parameters into the controls, and OnControlMessage takes edits the other way. Timer ticks
 * bring in what changes while sound runs: source positions, channel levels and the speaker
 * mismatch light. The sources-changed flag is cleared by reading it, so whichever code reads it
 * must carry out the reset. Loading the field comes before that reset, because the mouse mode
 * chosen depends on the number of sources loaded.
 */
#include "VantrelUI/panels/SurPanModule.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/SurroundEditor.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SpeakerLayout.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The panner's parameters the panel reads and writes.
constexpr int32_t SizeId = 75, SourcesChangedId = 255, AlgorithmId = 263, SpeakerXId = 265, SpeakerYId = 266,
                  SpeakerRoleId = 267, SpeakerCountId = 268, SourceXId = 269, SourceYId = 270,
                  SourceCountId = 272;
// The role of the low-frequency speaker, which the field does not draw.
constexpr int32_t LowFrequencyRole = 1;

// A row's position in Knobs is also its index in knobs_. Refresh relies on this when it updates
// the divergence knob, id 30, through index 1, so reordering the table means changing that index.
struct KnobRow {
    int32_t id;
    const char* mark;
};
// In the order of the panel's fields.
constexpr KnobRow Knobs[] = {{12, "\xB0"}, {30, "\xB0"}, {3, "o"},     {14, "\xB0"},
                             {15, "\xB0"}, {25, "\xB0"}, {26, "\xAE"}, {24, "\xAE"}};
// The switches, "Options" last.
constexpr int32_t Switches[] = {21, 35, 36, SurPanModule::OptionsSwitchId};

// The id is what a choice delivers: for the mouse modes it is the SurroundEditor mode that
// OnMouseMode stores unchanged. A null shortText leaves the item without a short form.
struct MenuRow {
    const char* text;
    const char* shortText;
    int32_t id;
};
// These ids are compared with the algorithm parameter's value when Refresh marks the menu, so they
// must match the values the parameter takes.
constexpr MenuRow Algorithms[] = {{"constant power", "const power", 0}, {"sinusoid", nullptr, 1},
                                  {"logarithmic", nullptr, 2}};
constexpr MenuRow MouseModes[] = {{"mono   ", nullptr, SurroundEditor::AllOnePoint},
                                  {"sync.   ", nullptr, SurroundEditor::AllShifted},
                                  {"center mirror   ", nullptr, SurroundEditor::Circle},
                                  {"X mirror   ", nullptr, SurroundEditor::MirrorLeftRight},
                                  {"Y mirror   ", nullptr, SurroundEditor::MirrorTopBottom},
                                  {"XY mirror   ", nullptr, SurroundEditor::MirrorFourWays},
                                  {"individual   ", nullptr, SurroundEditor::OthersStay}};

// Leaves the items checkable but unmarked; MarkMenu puts the mark on the current one later.
void FillMenu(OV::VGX::ButtonMenu* button, std::span<const MenuRow> rows)
{
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    for (const MenuRow& row : rows) {
        const int32_t index = menu.AppendItem(row.text, row.shortText, row.id);
        menu.SetItemFlags(index, OV::VGX::ItemCheckable);
    }
}

// Keeps a count from the slot within the editor's fixed arrays: -1 becomes 0, and anything above
// MaxItems becomes MaxItems.
int32_t Counted(int32_t count) { return std::clamp(count, 0, int32_t(SurroundEditor::MaxItems)); }

} // namespace

SurPanModule::SurPanModule()
{
    presetFolder = Path::ConstructFromText(String("effects"), true);
    presetFolder.Append(Path::ConstructFromText(String("surround panner"), true));
}

// Gives null for an id that is not one of the three menus, and also before Realize has adopted
// them.
OV::VGX::ButtonMenu* SurPanModule::GetMenu(int32_t id) const
{
    switch (id) {
    case LayoutMenuId:
        return layoutMenu_;
    case MouseModeMenuId:
        return mouseModeMenu_;
    case AlgorithmMenuId:
        return algorithmMenu_;
    default:
        return nullptr;
    }
}

void SurPanModule::Realize()
{
    // Has to be read before the base call, which changes it; the set-up below belongs to the first
    // call.
    const bool first = !IsRealized();
    EffectPanel::Realize();
    if (!first)
        return;
    editor_ = Adopt<SurroundEditor>(EditorId);
    layoutMenu_ = Adopt<OV::VGX::ButtonMenu>(LayoutMenuId);
    mouseModeMenu_ = Adopt<OV::VGX::ButtonMenu>(MouseModeMenuId);
    algorithmMenu_ = Adopt<OV::VGX::ButtonMenu>(AlgorithmMenuId);
    for (size_t i = 0; i < std::size(Switches); ++i)
        switches_[i] = Adopt<OV::VGX::SwitchControl>(Switches[i]);
    for (size_t i = 0; i < std::size(Knobs); ++i)
        if ((knobs_[i] = Adopt<ComboKnob>(Knobs[i].id)) != nullptr)
            knobs_[i]->SetCaption(Knobs[i].mark);
    // The light shows; it is never pressed.
    if ((led_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(MismatchLedId))) != nullptr)
        led_->focusable = false;
    // Meter k, its two labels and speaker k share one index, which ShowSpeakerLabels and Tick
    // depend on.
    for (int32_t k = 0; k < MeterCount; ++k) {
        if ((meters_[k] = Adopt<LevelMeter>(MeterIds[k])) != nullptr)
            if (LevelMeterForm* form = meters_[k]->GetTypedForm())
                form->SetVertical(true);
        if ((upper_[k] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(UpperLabelIds[k]))) != nullptr)
            upper_[k]->focusable = false;
        if ((lower_[k] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(LowerLabelIds[k]))) != nullptr)
            lower_[k]->focusable = false;
    }
    if (editor_ != nullptr) {
        const int32_t flag = GetResourceFlag();
        OV::VGX::FontLibrary* fonts = GetFontLibrary();
        OV::VGX::PictureLibrary* pictures = GetPictureLibrary();
        editor_->speakerFont.Switch(SpeakerFont, fonts, flag);
        editor_->sourceFont.Switch(SourceFont, fonts, flag);
        editor_->speakerPicture.Switch(SpeakerPicture, pictures, flag);
        editor_->sourcePicture.Switch(SourcePicture, pictures, flag);
        editor_->defaultMarkerPicture.Switch(MarkerPicture, pictures, flag);
    }
    if (layoutMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = layoutMenu_->GetMenu();
        menu.RemoveAllItems();
        // The items carry layout ids, not row numbers, so a choice does not depend on the order of
        // the rows.
        for (int32_t row = 0; row < GetSpeakerLayoutCount(); ++row)
            menu.AppendItem(GetSpeakerLayoutName(row), nullptr, GetSpeakerLayoutId(row));
    }
    FillMenu(algorithmMenu_, Algorithms);
    FillMenu(mouseModeMenu_, MouseModes);
    // Fills the field at once instead of leaving it empty until the first Refresh.
    LoadEditor();
    ResetEditorIfAsked();
}

// A missing slot counts as no panner, so Refresh leaves the panel's own controls as they are.
bool SurPanModule::HoldsPanner()
{
    const EffectSlot* slot = FindEffectSlot();
    return slot != nullptr && slot->effectType == EffectSurroundPanner;
}

// Marks by item id and clears the rest, so at most the matching choice is marked: for the
// algorithms, 1 marks "sinusoid". An id found in no item leaves the menu without a mark.
void SurPanModule::MarkMenu(OV::VGX::ButtonMenu* button, int32_t current)
{
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    for (int32_t i = 0; i < int32_t(menu.GetItemCount()); ++i)
        menu.SetItemFlags(i, menu.GetItem(i)->id == current ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
}

void SurPanModule::Refresh()
{
    EffectPanel::Refresh();
    // The base has put the refresh off, so the panel's own part waits with it.
    if (IsRefreshPending())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    if (!HoldsPanner())
        return;
    MarkMenu(algorithmMenu_, GetParameterValue(AlgorithmId).AsInteger());
    // The fourth switch, "Options", is left out: it opens a window through the context's owner and
    // shows no parameter.
    for (int32_t i : {0, 1, 2})
        if (switches_[i] != nullptr)
            UpdateSwitch(switches_[i]);
    // Every knob but the divergence, then the layout, then the divergence.
    for (size_t i = 0; i < std::size(Knobs); ++i)
        if (knobs_[i] != nullptr && Knobs[i].id != 30)
            UpdateComboKnob(knobs_[i]);
    if (layoutMenu_ != nullptr)
        UpdateButtonMenu(layoutMenu_);
    if (knobs_[1] != nullptr)
        UpdateComboKnob(knobs_[1]);
    LoadEditor();
    ResetEditorIfAsked();
    // Comes after the reset, which may have changed the mode.
    if (editor_ != nullptr)
        MarkMenu(mouseModeMenu_, editor_->mode);
    ShowSpeakerLabels();
}

void SurPanModule::LoadEditor()
{
    if (editor_ == nullptr)
        return;
    SurroundEditor& e = *editor_;
    // The raw value serves as a plain factor for the speaker offsets below and for the editor's
    // area scale.
    const float size = GetParameterValueRaw(SizeId).AsFloat();
    e.speakerCount = Counted(GetParameterValue(SpeakerCountId).AsInteger());
    for (int32_t i = 0; i < e.speakerCount; ++i) {
        const int32_t role = GetParameterValue(SpeakerRoleId, i).AsInteger();
        const float x = GetParameterValue(SpeakerXId, i).AsFloat();
        const float y = GetParameterValue(SpeakerYId, i).AsFloat();
        const char* label = GetSpeakerLabel(role);
        e.speakerNames[i] = role == LowFrequencyRole ? "LF" : label != nullptr ? label : "";
        // The layout drawn at the panner's size about the field's middle.
        e.speakerX[i] = (x - 0.5f) * size + 0.5f;
        // At size 0.5 a speaker at 1.0 lands at 0.75 and one at 0.0 at 0.25; one at 0.5 stays in
        // the middle at any size.
        e.speakerY[i] = (y - 0.5f) * size + 0.5f;
        // The low-frequency speaker is hidden rather than skipped, so the editor's indices still
        // match the slot's speaker numbers.
        e.speakerShown[i] = role != LowFrequencyRole;
        e.Invalidate(0);
    }
    e.sourceCount = Counted(GetParameterValue(SourceCountId).AsInteger());
    for (int32_t i = 0; i < e.sourceCount; ++i) {
        // The default marker starts on the source itself; Tick then moves the marker to the live
        // position and leaves the source where it was placed.
        e.sourceX[i] = e.defaultX[i] = GetParameterValue(SourceXId, i).AsFloat();
        e.sourceY[i] = e.defaultY[i] = GetParameterValue(SourceYId, i).AsFloat();
    }
    e.areaScale = size;
    e.Invalidate(0);
}

void SurPanModule::ResetEditorIfAsked()
{
    // The editor is tested first on purpose: reading the flag clears it, and without an editor the
    // request would be used up with nothing reset.
    if (editor_ == nullptr || GetParameterValue(SourcesChangedId).AsFlag() == 0)
        return;
    editor_->ResetFirstSource();
    // Two sources are mirrored left to right, three or more stand on a circle. The mode must be
    // set before ResetPositions, which arranges the other sources by it.
    editor_->mode = editor_->sourceCount >= 3 ? SurroundEditor::Circle : SurroundEditor::MirrorLeftRight;
    editor_->ResetPositions();
}

// "L" gives L above and a blank below, "Ls" gives L above and s below, and a three-letter name
// leaves both blank. Meters past the speaker count get empty texts, which wipes the names of a
// larger earlier layout.
void SurPanModule::ShowSpeakerLabels()
{
    const int32_t count = GetParameterValue(SpeakerCountId).AsInteger();
    for (int32_t k = 0; k < MeterCount; ++k) {
        std::string top, bottom;
        if (k < count) {
            const int32_t role = GetParameterValue(SpeakerRoleId, k).AsInteger();
            const char* label = role == LowFrequencyRole ? "LF" : GetSpeakerLabel(role);
            const size_t length = label != nullptr ? std::strlen(label) : 0;
            // One letter above, a second below; a longer name does not fit.
            if (length == 1 || length == 2)
                top.assign(label, 1);
            if (length == 2)
                bottom.assign(label + 1, 1);
        }
        if (upper_[k] != nullptr)
            upper_[k]->SetText(top.c_str());
        if (lower_[k] != nullptr)
            lower_[k]->SetText(bottom.c_str());
    }
}

void SurPanModule::OnEditorMoved(const void* record)
{
    if (record == nullptr)
        return;
    const auto& moved = *static_cast<const SurroundEditorNotification*>(record);
    // Other kinds of notification carry nothing to store here.
    if (moved.kind != 0)
        return;
    // The source's index goes along as the third argument, so the two writes reach the source that
    // moved, not the first one.
    SetParameter(SourceXId, ParameterValue::Float(moved.x), moved.source);
    SetParameter(SourceYId, ParameterValue::Float(moved.y), moved.source);
}

void SurPanModule::OnMouseMode()
{
    if (mouseModeMenu_ == nullptr || editor_ == nullptr)
        return;
    OV::VGX::PopupMenu* menu = mouseModeMenu_->GetMenu().FindSelectionMenu();
    // The choice may lie in a menu other than the button's top one, so the item is taken from the
    // menu FindSelectionMenu returns, which can be null.
    const OV::VGX::PopupMenuItem* item = menu != nullptr ? menu->GetItem(menu->GetSelectedIndex()) : nullptr;
    if (item == nullptr)
        return;
    // The order matters: the new mode decides how ResetPositions arranges the sources, and Refresh
    // then reloads the field and moves the menu mark.
    editor_->mode = item->id;
    editor_->ResetPositions();
    Refresh();
}

bool SurPanModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // The base has first claim on a message; what it handles does not reach the cases below.
    if (EffectPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    switch (id) {
    case EditorId:
        OnEditorMoved(record);
        return true;
    // This knob is in Knobs too, but it is caught here because the speakers have to be placed anew
    // at the changed size.
    case SizeKnobId:
        OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
        LoadEditor();
        ResetEditorIfAsked();
        return true;
    // Another layout brings other speakers, so the field is reloaded right after the choice is
    // passed on.
    case LayoutMenuId:
        if (layoutMenu_ == nullptr)
            return false;
        OnButtonMenuEvent(&layoutMenu_->GetMenu());
        LoadEditor();
        ResetEditorIfAsked();
        return true;
    case AlgorithmMenuId:
        if (algorithmMenu_ == nullptr)
            return false;
        OnButtonMenuEvent(&algorithmMenu_->GetMenu());
        // Moves the check mark to the algorithm now stored.
        Refresh();
        return true;
    case MouseModeMenuId:
        OnMouseMode();
        return true;
    case OptionsSwitchId:
        if (GuiContext* context = GetContext(); context != nullptr && context->GetOwner() != nullptr)
            context->GetOwner()->ShowSurroundPannerOptions(GetEngine(), GetEditAddress(), GetModuleIndex(),
                                                           GetModuleSlot());
        return true;
    default:
        break;
    }
    // Covers the three switches bound to parameters; "Options" has returned above.
    for (int32_t i : {0, 1, 2})
        if (switches_[i] != nullptr && Switches[i] == id) {
            OnSwitchEvent(switches_[i]);
            return true;
        }
    for (const KnobRow& row : Knobs)
        if (row.id == id && record != nullptr) {
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
            return true;
        }
    return false;
}

void SurPanModule::Tick()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    // Without an engine or an edited address there is nothing to read.
    if (engine == nullptr || address < 0)
        return;
    if (GetParameterValue(SourcesChangedId).AsFlag() != 0) {
        // Reading the flag cleared it: the refresh must still reset.
        Refresh();
        // The test above has used up the flag, so the ResetEditorIfAsked inside Refresh finds it
        // clear and the reset is done here. It follows Refresh because the mode depends on the
        // source count loaded there.
        if (editor_ != nullptr) {
            editor_->ResetFirstSource();
            editor_->mode = editor_->sourceCount >= 3 ? SurroundEditor::Circle : SurroundEditor::MirrorLeftRight;
            editor_->ResetPositions();
            MarkMenu(mouseModeMenu_, editor_->mode);
        }
    }
    const int32_t group = GetModuleIndex(), slot = GetModuleSlot();
    if (led_ != nullptr)
        led_->SetValue(engine->SpeakerCountDiffers(address, group, slot) ? 1 : 0);
    if (editor_ != nullptr) {
        // Bounded like the editor's arrays, since the loop hands their elements to the engine to
        // be filled.
        const int32_t sources = Counted(GetParameterValue(SourceCountId).AsInteger());
        for (int32_t i = 0; i < sources; ++i) {
            engine->GetSurroundSourcePosition(address, group, slot, i, editor_->defaultX[i], editor_->defaultY[i]);
            editor_->Invalidate(0);
        }
    }
    // Starts at zero, so a channel the engine does not fill reads as silent.
    float levels[MeterCount] = {};
    if (group < 0)
        engine->ReadSurroundMeters2(levels);
    else
        engine->ReadSurroundMeters(levels);
    // A layout of 20 speakers is cut to the 16 meters there are, and a count of 0 runs no loop.
    const int32_t speakers = std::min(GetParameterValue(SpeakerCountId).AsInteger(), int32_t(MeterCount));
    for (int32_t k = 0; k < speakers; ++k) {
        LevelMeterForm* meter = meters_[k] != nullptr ? meters_[k]->GetTypedForm() : nullptr;
        if (meter == nullptr)
            continue;
        meter->SetLevel(levels[k]);
        // A level of exactly 1.0 already restarts the hold; 0.99 does not.
        if (levels[k] >= 1.0f)
            meter->RestartHold();
    }
}

// The tick is passed on to the base as well, so its own timer work still runs.
bool SurPanModule::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick)
        Tick();
    return EffectPanel::OnEvent(code, data);
}
