/*
 * Runs the wave editor panel: it finds the controls once, shows the instrument's master zone in
 * them and turns their messages into engine calls and undo steps. Realize caches the control
 * pointers and margins that LayOut, Refresh and the tuning code depend on. Methods look the zone
 * up again through CurrentZone instead of keeping a pointer, because a load on another thread may
 * free it. For the same reason control messages wait for the load lock, while refreshes, timer
 * ticks and pointer moves only try it and skip their turn. Refresh rebuilds the whole display, and
 * RefreshValueFields only the numbers, which is enough during a drag.
 */
#include "VantrelUI/panels/SampleEditorModule.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/panels/ChosenItem.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t ValueChanged = 100001;
// The value of hintCounter_ at which the path hint goes up. The pointer's entry sets the counter
// to 1, so this is reached on the 14th tick after it, and the counter then rests here until the
// pointer leaves the label.
constexpr int32_t HintShown = 15;
// Undo action codes of the loop and sample edits.
constexpr int32_t LoopStartUndo = 1, LoopEndUndo = 2, LoopCountUndo = 3, LoopXfadeUndo = 4, LoopTuneUndo = 5,
                  SampleStartUndo = 8, SampleEndUndo = 9, LoopTypeUndo = 11;
// A loop is never shorter than this.
constexpr int32_t ShortestLoop = 4;
constexpr int32_t LoopTuneParameter = 191;
constexpr const char* NoValue = "???";
constexpr const char* NoInformation = "-";

bool LoopInUse(const SampleLoop& loop)
{
    return loop.mode == SampleLoopOneShot || loop.mode == SampleLoopUntilEnd || loop.mode == SampleLoopUntilRelease;
}

// Of the loop mode menu's values only 3 and 4 pass. For off (0) and one shot (1) the loop's number
// fields are shown as undefined.
bool Sustained(const SampleLoop& loop) { return loop.mode > 2; }

// Null when the field or its form is missing, so a caller that gets a box may also use the field
// without another test.
OV::VGX::ValueEditControl* BoxOf(ValueEditEx* field)
{
    return field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
}

} // namespace

Instrument* SampleEditorModule::EditedInstrument()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    // The range is tested before HasInstrument, so that call never sees an address outside the
    // rack. The instrument returned belongs to the rack: use it while loads are held off and don't
    // store it.
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit || !engine->HasInstrument(address))
        return nullptr;
    return engine->rack.GetInstrument(address);
}

Zone* SampleEditorModule::CurrentZone(int32_t& z)
{
    // z is set to the index only on success, so it is -1 whenever null is returned. A zone
    // returned here has a sample, and the engine and the instrument exist as well; callers rely on
    // this and use all three without testing them.
    z = -1;
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return nullptr;
    const int32_t index = instrument->masterZoneIdx;
    Zone* zone = index >= 0 && index < instrument->GetZoneCount() ? instrument->GetZone(index) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return nullptr;
    z = index;
    return zone;
}

OV::VGX::Control* SampleEditorModule::FindAnyControl(int32_t id) const
{
    // The panel's own controls win over those of the embedded loop form. That form is known only
    // once Realize has set loopForm_; before that, its controls are not found.
    if (OV::VGX::Control* control = FindControl(id))
        return control;
    OV::VGX::Form* loop = loopForm_ != nullptr ? loopForm_->GetForm() : nullptr;
    return loop != nullptr ? loop->FindControl(id) : nullptr;
}

WaveFormForm* SampleEditorModule::GetWaveForm() const
{
    return waveArea_ != nullptr ? waveArea_->GetTypedForm() : nullptr;
}

ValueEditEx* SampleEditorModule::GetField(int32_t id) const
{
    // The cast turns both a missing control and one of another type into null, so callers have one
    // case to test. The other typed getters work the same way.
    return dynamic_cast<ValueEditEx*>(FindAnyControl(id));
}

OV::VGX::SwitchControl* SampleEditorModule::GetLoopSwitch(int32_t loop) const
{
    if (loop < 0 || loop >= int32_t(LoopSwitches.size()))
        return nullptr;
    return dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(LoopSwitches[size_t(loop)]));
}

OV::VGX::ButtonMenu* SampleEditorModule::GetMenuButton(int32_t id) const
{
    return dynamic_cast<OV::VGX::ButtonMenu*>(FindAnyControl(id));
}

OV::VGX::LabelControl* SampleEditorModule::GetLabel(int32_t id) const
{
    return dynamic_cast<OV::VGX::LabelControl*>(FindAnyControl(id));
}

void SampleEditorModule::Realize()
{
    // A second pass would add the panel as a listener to each control again and measure the
    // margins from a layout that may have changed.
    if (realized_)
        return;
    realized_ = true;
    ModulePanel::Realize();
    // This has to come before the adopting below, since FindAnyControl reaches the loop form's
    // controls through loopForm_. Without it they would get no listener.
    loopForm_ = dynamic_cast<OV::VGX::SubFormControl*>(FindControl(LoopSubForm));
    auto adopt = [this](int32_t id) {
        OV::VGX::Control* control = FindAnyControl(id);
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    for (int32_t id : {LoopSubForm, WaveArea, SampleStartField, SampleEndField, PreviousSampleSwitch, NextSampleSwitch,
                       ViewMenu, SnapMenu, CommandMenu, PlaySwitch, LoopPreviewSwitch, StopSwitch,
                       ExternalEditorSwitch, LoopModeMenu, LoopStartField, LoopEndField, LoopCountField,
                       LoopXfadeField, LoopTuningKnob, SlicingSwitch, SensitivityKnob, AddToolSwitch,
                       RemoveToolSwitch, FlagToolSwitch, ExpandSlicesSwitch})
        adopt(id);
    for (int32_t id : LoopSwitches)
        adopt(id);
    // The covers and the labels below lose their focus like the adopted controls but get no
    // listener.
    for (int32_t id : SliceCovers)
        if (OV::VGX::Control* control = FindAnyControl(id))
            control->focusable = false;
    for (int32_t id : {FrameLabel, PathLabel, BitsLabel, RateLabel, LengthLabel})
        if (OV::VGX::Control* control = FindAnyControl(id))
            control->focusable = false;
    waveArea_ = dynamic_cast<WaveFormSubFormCtrl*>(FindControl(WaveArea));
    if (WaveFormForm* wave = GetWaveForm()) {
        wave->owner = this;
        wave->eventCallback = &OnWaveFormEvent;
        // The callback has no panel of its own and casts this pointer straight back to
        // SampleEditorModule, so nothing but the panel itself may be stored here.
        wave->eventContext = this;
        const OV::UIA::Rect area = waveArea_->GetRect();
        const OV::UIA::Size size{area.Width(), area.Height()};
        waveArea_->ForwardToForm(&size);
    }
    for (int32_t id : {LoopStartField, LoopEndField, LoopCountField, LoopXfadeField, SampleStartField, SampleEndField})
        if (ValueEditEx* field = GetField(id); field != nullptr && field->GetFieldForm() != nullptr)
            field->GetFieldForm()->alwaysUpdate = true;
    tuningKnob_ = dynamic_cast<ComboKnob*>(FindAnyControl(LoopTuningKnob));
    if (tuningKnob_ != nullptr) {
        tuningKnob_->SetCaption("\xB1");
        tuningKnob_->BindParameter(LoopTuneParameter, false);
    }
    // The margins are the distances from the panel's right and bottom edges before any LayOut,
    // which later subtracts them from the current size. With a width of 600 and a right edge at
    // 580 the margin is 20, so at a width of 800 the edge goes to 780.
    const OV::UIA::Size size = GetSize();
    if (waveArea_ != nullptr) {
        waveRightMargin_ = size.width - waveArea_->GetRect().right;
        waveBottomMargin_ = size.height - waveArea_->GetRect().bottom;
    }
    frameLabel_ = GetLabel(FrameLabel);
    if (frameLabel_ != nullptr) {
        frameRightMargin_ = size.width - frameLabel_->GetRect().right;
        frameBottomMargin_ = size.height - frameLabel_->GetRect().bottom;
    }
    // Measured to the form's top, not its bottom: LayOut moves this form with the lower edge and
    // keeps its height.
    if (loopForm_ != nullptr)
        loopTopMargin_ = size.height - loopForm_->GetRect().top;
}

// Moves all controls left by FloatingShift. It belongs after Realize, which would overwrite the
// changed margins, and must run only once, because each call shifts everything again.
void SampleEditorModule::AdaptToFloatingWindow()
{
    for (OV::VGX::Control* control : GetControls()) {
        OV::UIA::Rect rect = control->GetRect();
        rect.left -= FloatingShift;
        rect.right -= FloatingShift;
        control->SetRect(rect);
    }
    // Smaller right margins make the next LayOut stretch the wave area and the frame label that
    // much closer to the panel's right edge, instead of undoing the move by restoring the old
    // distance.
    waveRightMargin_ -= FloatingShift;
    frameRightMargin_ -= FloatingShift;
    SetBackgroundPicture(FloatingBackground);
}

void SampleEditorModule::LayOut()
{
    const OV::UIA::Size size = GetSize();
    if (waveArea_ != nullptr) {
        const OV::UIA::Rect rect = waveArea_->GetRect();
        // Left and top stay where they are; only the right and bottom edges follow the panel's
        // size.
        const OV::UIA::Rect area{rect.left, rect.top, size.width - waveRightMargin_, size.height - waveBottomMargin_};
        // The embedded form takes the control's size with it.
        waveArea_->SetRect(area);
    }
    if (frameLabel_ != nullptr) {
        const OV::UIA::Rect rect = frameLabel_->GetRect();
        frameLabel_->SetRect({rect.left, rect.top, size.width - frameRightMargin_, size.height - frameBottomMargin_});
    }
    if (loopForm_ != nullptr) {
        const OV::UIA::Rect rect = loopForm_->GetRect();
        const int32_t top = size.height - loopTopMargin_;
        loopForm_->SetRect({rect.left, top, rect.right, top + rect.Height()});
    }
}

void SampleEditorModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    Instrument* instrument = EditedInstrument();
    // A zone implies an instrument, since CurrentZone found it there, so the instrument needs no
    // test of its own.
    const Group* group = zone != nullptr ? instrument->GetGroup(zone->groupIndex) : nullptr;
    // With no zone or no group the alternating items appear as enabled; otherwise only playback
    // mode 0 enables them.
    BuildLoopModeMenu(zone, group == nullptr || group->playbackMode.type == 0);
    // The 0 means that no field is left out.
    RefreshValueFields(0);
    RefreshLoopSwitches(zone);
    BuildSnapMenu();
    BuildViewMenu();
    BuildCommandMenu();
    LayOut();
    // The knob goes to its middle with no readable value first. The block further down replaces
    // this when a loop is selected, so a value from an earlier zone can't linger.
    if (tuningKnob_ != nullptr) {
        tuningKnob_->SetValue(0.5f);
        tuningKnob_->SetValueText(NoValue);
    }
    RefreshLabels(zone);
    RefreshSliceControls();
    if (zone != nullptr && zone->selectedLoopIdx >= 0 && tuningKnob_ != nullptr) {
        Engine* engine = GetEngine();
        const int32_t address = GetEditAddress();
        tuningKnob_->SetValue(engine->GetZoneLoopTuning(address, z, zone->selectedLoopIdx, ValueForm::Normalized)
                                  .AsFloat());
        tuningKnob_->SetValueText(
            engine->GetZoneLoopTuning(address, z, zone->selectedLoopIdx, ValueForm::Display).AsText());
    }
    if (WaveFormForm* wave = GetWaveForm())
        wave->UpdateFromZone();
}

void SampleEditorModule::RefreshLabels(const Zone* zone)
{
    // All four labels get the dash first, so that returning early without a zone leaves none of
    // the last zone's data on show.
    for (int32_t id : {PathLabel, BitsLabel, RateLabel, LengthLabel})
        if (OV::VGX::LabelControl* label = GetLabel(id))
            label->SetText(NoInformation);
    if (zone == nullptr)
        return;
    const Sample& sample = *zone->sample;
    if (OV::VGX::LabelControl* label = GetLabel(PathLabel)) {
        const String name = sample.filePath.GetFileNamePath().GetDisplayText();
        label->SetText(name.Text() != nullptr ? name.Text() : "");
    }
    if (OV::VGX::LabelControl* label = GetLabel(BitsLabel)) {
        // The first entry is there so that format can index the table directly: format 2 reads
        // "24". Formats outside 1 to 3 show as unknown.
        static constexpr const char* Depths[] = {NoValue, "16", "24", "32"};
        label->SetText(sample.format >= 1 && sample.format <= 3 ? Depths[sample.format] : NoValue);
    }
    char text[64];
    if (OV::VGX::LabelControl* label = GetLabel(RateLabel)) {
        // The stored rate is scaled back by the factor between file frames and stored frames:
        // 22050 with a factor of 2 is shown as 44100. A fraction is cut off by the conversion
        // below.
        const double rate = double(sample.sampleRate) * sample.fileFramesPerStoredFrame;
        // A rate that no integer holds shows nothing rather than undefined
        // behaviour.
        if (std::isfinite(rate) && std::fabs(rate) < 2147483647.0)
            std::snprintf(text, sizeof text, "%d", int32_t(rate));
        else
            std::snprintf(text, sizeof text, "%s", NoValue);
        label->SetText(text);
    }
    if (OV::VGX::LabelControl* label = GetLabel(LengthLabel)) {
        Engine* engine = GetEngine();
        const float engineRate = engine != nullptr ? float(engine->GetSampleRate()) : 0.0f;
        String duration;
        // The length is the frame count over the engine's sample rate, not the sample's own: 96000
        // frames at an engine rate of 48000 are two seconds. A missing engine or a rate of zero
        // gives a duration of 0 instead of a division by zero.
        duration.FormatDuration(engineRate > 0.0f ? float(sample.frameCount) * (1.0f / engineRate) : 0.0f);
        label->SetText(duration.Text() != nullptr ? duration.Text() : "");
    }
}

// Writes the zone's values into the six number fields, leaving out the field whose id is except. A
// drag passes its own field there, so that the box under the user's hand isn't rewritten at every
// step.
void SampleEditorModule::RefreshValueFields(int32_t except)
{
    int32_t z = -1;
    const Zone* zone = CurrentZone(z);
    auto show = [&](int32_t id, bool defined, int32_t maximum, double value, bool fineDrag) {
        ValueEditEx* field = id == except ? nullptr : GetField(id);
        OV::VGX::ValueEditControl* box = BoxOf(field);
        if (box == nullptr)
            return;
        if (!defined) {
            box->SetUndefined(true);
            field->Invalidate(0);
            return;
        }
        field->SetRange(nullptr, 0, maximum, 1.0f);
        if (fineDrag)
            box->dragSensitivity *= 0.25f;
        box->SetUndefined(false);
        // The box holds the value over the field's divisor, and OnControlMessage multiplies it
        // back. With a divisor of 1000, frame 1500 is held as 1.5.
        box->SetValue(OV::VGX::ControlValue(value / double(field->GetDivisor())), false, 0, nullptr, false);
        field->Invalidate(0);
    };
    if (zone == nullptr) {
        for (int32_t id : {SampleStartField, SampleEndField, LoopStartField, LoopEndField, LoopCountField,
                           LoopXfadeField})
            show(id, false, 0, 0.0, false);
        return;
    }
    const int32_t frames = zone->sample->frameCount;
    show(SampleStartField, true, frames, double(zone->playStart), true);
    // sampleEnd counts from the sample's last frame, so a sample of 1000 frames with a sampleEnd
    // of -100 shows 900. ApplyValueField does the reverse. Adding as doubles keeps the sum from
    // overflowing.
    show(SampleEndField, true, frames, double(frames) + double(zone->sampleEnd), true);
    const SampleLoop* loop = zone->selectedLoopIdx >= 0 && zone->selectedLoopIdx < Zone::LoopCount
                                 ? &zone->loops[zone->selectedLoopIdx]
                                 : nullptr;
    const bool sustained = loop != nullptr && Sustained(*loop);
    const double start = sustained ? double(loop->loopStart) : 0.0;
    show(LoopStartField, sustained, frames, start, true);
    show(LoopEndField, sustained, frames, sustained ? start + double(loop->loopLength) : 0.0, true);
    show(LoopCountField, sustained, 9999, sustained ? double(loop->loopCount) : 0.0, false);
    // A crossfade can be no longer than the loop, nor than the frames before it: a loop at 300
    // with a length of 1000 allows 300. The outer max keeps a negative start from giving a
    // negative range.
    show(LoopXfadeField, sustained, sustained ? std::max(std::min(loop->loopStart, loop->loopLength), 0) : 0,
         sustained ? double(loop->xfadeLength) : 0.0, false);
}

void SampleEditorModule::RefreshLoopSwitches(const Zone* zone)
{
    // The current loop's switch is lit whatever its mode is, and another loop's only when that
    // loop is in use; the picture tells the two apart. Without a zone all switches are off.
    for (int32_t i = 0; i < int32_t(LoopSwitches.size()); ++i) {
        OV::VGX::SwitchControl* control = GetLoopSwitch(i);
        if (control == nullptr)
            continue;
        control->SetState(0);
        control->SetPicture(CurrentLoopPicture);
        if (zone == nullptr)
            continue;
        const bool current = i == zone->selectedLoopIdx;
        if (!current)
            control->SetPicture(OtherLoopPicture);
        if (current || LoopInUse(zone->loops[i]))
            control->SetState(1);
    }
}

void SampleEditorModule::BuildLoopModeMenu(const Zone* zone, bool samplerMode)
{
    OV::VGX::ButtonMenu* button = GetMenuButton(LoopModeMenu);
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    if (zone == nullptr) {
        // OnControlMessage acts only on ids from 0 up, so this item does nothing when picked.
        menu.AppendItem("<no zone selected>  ", nullptr, -1);
        return;
    }
    // An item's id holds the loop mode in its low byte and adds 256 for alternation, so 259 is
    // mode 3 and 260 mode 4, both alternating. SetLoopMode takes the id apart again, so ids
    // changed here must follow that scheme.
    menu.AppendItem("off  ", nullptr, 0);
    menu.AppendItem("until end  ", nullptr, 3);
    if (samplerMode)
        menu.AppendItem("until end  <->  ", nullptr, 259);
    else
        menu.AppendItem("[disabled] until end  <->  ", "[disabled]", 259);
    menu.AppendItem("until release  ", "until rls.", 4);
    if (samplerMode)
        menu.AppendItem("until release  <->  ", "until rls. <->", 260);
    else
        menu.AppendItem("[disabled] until release  <->  ", "[disabled]", 260);
    menu.AppendItem("one shot  ", nullptr, 1);
    if (zone->selectedLoopIdx >= 0 && zone->selectedLoopIdx < Zone::LoopCount) {
        const SampleLoop& loop = zone->loops[zone->selectedLoopIdx];
        // An alternating loop of mode 4 gives 4 + 256 = 260, the id of its item above.
        ShowChosenItem(button, int32_t(loop.mode) + (loop.alternatingLoop ? 256 : 0));
    }
}

void SampleEditorModule::SelectLoop(int32_t loop)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    zone->selectedLoopIdx = int16_t(loop);
    Refresh();
}

void SampleEditorModule::SetLoopMode(int32_t itemId)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    // Item 260 gives mode 4 with alternation, item 3 gives mode 3 without.
    const uint8_t mode = uint8_t(itemId & 0xff);
    const bool alternating = (itemId & 0x100) != 0;
    // With no loop selected, the first one whose mode is 0 or 2 is taken and becomes the
    // selection. If there is none, nothing changes and no undo step is recorded.
    if (zone->selectedLoopIdx < 0 || zone->selectedLoopIdx >= Zone::LoopCount) {
        int32_t free = -1;
        for (int32_t i = 0; i < Zone::LoopCount && free < 0; ++i)
            if (zone->loops[i].mode == 0 || zone->loops[i].mode == 2)
                free = i;
        if (free < 0)
            return;
        zone->selectedLoopIdx = int16_t(free);
    }
    const int32_t l = zone->selectedLoopIdx;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    // Switching a loop off, or changing the mode of one that is on, keeps its start and length.
    // Only a loop coming from mode 0 gets new bounds.
    if (mode == 0 || zone->loops[l].mode != 0) {
        engine->SetZoneLoopMode(address, z, l, mode, alternating);
    } else {
        // A loop switched on spans the played region.
        const int64_t frames = zone->sample->frameCount;
        // With 1000 frames, a sampleStart of 100 and a sampleEnd of -50 the length is 850. The
        // sums are made in 64 bits so that extreme offsets can't overflow.
        const int64_t length =
            std::max<int64_t>(frames + zone->sampleEnd - zone->sampleStart, ShortestLoop);
        int64_t start = zone->sampleStart;
        // Raising the length to the minimum can push the loop past the end. With 1000 frames and a
        // sampleStart of 998 the length becomes 4 and the start moves back to 996. A sample
        // shorter than four frames would give a negative start, which the next step sets to 0.
        if (start + length > frames)
            start = frames - length;
        start = std::max<int64_t>(start, 0);
        SampleLoop record;
        record.SetDefaults();
        record.loopStart = int32_t(start);
        record.loopLength = int32_t(std::min<int64_t>(length, INT32_MAX));
        record.mode = mode;
        engine->SetZoneLoop(address, z, l, record);
        // Alternation only where the group's voices can play it backwards:
        // the mode change holds that rule.
        engine->SetZoneLoopMode(address, z, l, mode, alternating);
    }
    // Recorded once, after both engine calls, so that setting the bounds and the mode is a single
    // undo step.
    engine->RecordUndoStep(address, LoopTypeUndo, z, l);
}

void SampleEditorModule::SetLoopTuning(float value, bool dragging)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (tuningKnob_ == nullptr)
        return;
    if (zone == nullptr || zone->selectedLoopIdx < 0) {
        tuningKnob_->SetValueText(NoValue);
        return;
    }
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    const int32_t l = zone->selectedLoopIdx;
    engine->SetZoneLoopTuning(address, z, l, value);
    // The text is read back from the engine rather than made from the knob's value, so it shows
    // what the engine holds.
    tuningKnob_->SetValueText(engine->GetZoneLoopTuning(address, z, l, ValueForm::Display).AsText());
    // Steps of a drag change the sound at once but leave no undo step; only the final message
    // records one.
    if (!dragging)
        engine->RecordUndoStep(address, LoopTuneUndo, z, l);
}

void SampleEditorModule::StartPreview(bool withLoop)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    // An index of -1 asks for a preview without a loop.
    GetEngine()->PreviewZoneSample(GetEditAddress(), z, withLoop ? zone->selectedLoopIdx : -1);
}

// Applies one field's number to the zone. Positions come in as frames from the start of the sample
// and are turned into the offsets and lengths the engine takes. While dragging is true nothing is
// recorded for undo; the final call records the single step for the whole drag.
void SampleEditorModule::ApplyValueField(int32_t id, int32_t v, bool dragging)
{
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (id == SampleStartField || id == SampleEndField) {
        if (id == SampleStartField)
            engine->SetZoneSampleStart(address, z, v, dragging);
        else
            engine->SetZoneSampleEnd(address, z, int32_t(std::clamp<int64_t>(int64_t(v) - zone->sample->frameCount,
                                                                              INT32_MIN, INT32_MAX)),
                                     dragging);
        if (!dragging)
            engine->RecordUndoStep(address, id == SampleStartField ? SampleStartUndo : SampleEndUndo, z, 0);
        return;
    }
    const int32_t l = zone->selectedLoopIdx;
    if (l < 0 || l >= Zone::LoopCount)
        return;
    const SampleLoop& loop = zone->loops[l];
    // Kept as a value on purpose. loop refers to the zone's own record, which the engine calls
    // below change, so the old end could not be worked out after them.
    const int64_t end = int64_t(loop.loopStart) + loop.loopLength;
    int32_t code = 0;
    switch (id) {
    case LoopStartField: {
        // The anchor remembers where the start was when the drag began, with -1 for no drag. The
        // comparison passed to the engine thus gives the direction from that point and not from
        // the previous step. Outside a drag the current start is used.
        if (dragging && loopStartAnchor < 0)
            loopStartAnchor = loop.loopStart;
        const int32_t anchor = loopStartAnchor >= 0 ? loopStartAnchor : loop.loopStart;
        // The start stops four frames before the end: with the end at 1000 it can't go beyond 996.
        const int32_t start = int32_t(std::min<int64_t>(v, end - ShortestLoop));
        engine->SetZoneLoopStart(address, z, l, start, start > anchor, dragging);
        // The end stays where it was, unsnapped.
        const int16_t snap = zone->snapMode;
        zone->snapMode = 0;
        // The start is read again because the engine may have snapped it. If a loop from 100 to
        // 1000 is asked to start at 200 and lands on 205, its length becomes 795 and the end stays
        // at 1000. The zone's snap mode is off only for this call and must be put back after it.
        engine->SetZoneLoopLength(address, z, l, int32_t(end - zone->loops[l].loopStart), false, dragging);
        zone->snapMode = snap;
        if (!dragging)
            loopStartAnchor = -1;
        code = LoopStartUndo;
        break;
    }
    case LoopEndField: {
        if (loopEndAnchor < 0 && dragging)
            loopEndAnchor = int32_t(end);
        const int64_t anchor = loopEndAnchor >= 0 ? loopEndAnchor : end;
        // Moving the end below the start leaves the shortest loop: with the start at 500, a
        // request for 300 gives an end of 504.
        const int64_t wanted = std::max<int64_t>(v, int64_t(loop.loopStart) + ShortestLoop);
        engine->SetZoneLoopLength(address, z, l, int32_t(wanted - loop.loopStart), wanted > anchor, dragging);
        // The final message clears the anchor, so that the next drag takes a new one.
        if (!dragging)
            loopEndAnchor = -1;
        code = LoopEndUndo;
        break;
    }
    case LoopCountField:
        engine->SetZoneLoopCount(address, z, l, v);
        code = LoopCountUndo;
        break;
    case LoopXfadeField:
        engine->SetZoneLoopCrossfade(address, z, l, v);
        code = LoopXfadeUndo;
        break;
    default:
        return;
    }
    if (!dragging)
        engine->RecordUndoStep(address, code, z, l);
}

void SampleEditorModule::AnnounceChange(bool includeSelf)
{
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, includeSelf);
}

bool SampleEditorModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // The filter compares ids by order, so a new control must have an id between these two to be
    // handled below.
    if (message != ValueChanged || id < ExternalEditorSwitch || id > SampleEndField)
        return false;
    // The slicing controls get the first look, before the load lock is taken; a message they claim
    // goes no further.
    if (OnSlicingMessage(id, record))
        return false;
    // The controls edit the zone they take here, a drag's every step among
    // them, which a load on another thread (a script's, on the worker) may
    // free meanwhile. The external editor takes the lock itself once its
    // program has returned.
    std::unique_lock<std::recursive_mutex> loading;
    // The lock is on a recursive mutex, so Refresh can take it again on this thread while it is
    // held here.
    if (Engine* engine = GetEngine(); engine != nullptr && id != ExternalEditorSwitch)
        loading = engine->LockLoads();
    switch (id) {
    case LoopModeMenu: {
        int32_t item = -1;
        if (ChosenItemId(GetMenuButton(LoopModeMenu), item) && item >= 0) {
            SetLoopMode(item);
            Refresh();
        }
        return false;
    }
    case LoopStartField:
    case LoopEndField:
    case LoopCountField:
    case LoopXfadeField:
    case SampleStartField:
    case SampleEndField: {
        ValueEditEx* field = GetField(id);
        OV::VGX::ValueEditControl* box = BoxOf(field);
        if (box == nullptr)
            return false;
        const auto* event = static_cast<const ValueEditExEvent*>(record);
        // A message without a record counts as final and therefore leaves an undo step.
        const bool dragging = event != nullptr && !event->final;
        const double value = std::trunc(box->value.ToDouble() * double(field->GetDivisor()));
        // The value is clamped while still a double, because converting one outside the integer's
        // range is undefined.
        ApplyValueField(id, int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX))), dragging);
        // During a drag the dragged field is left alone. The final message passes 0, so that field
        // too then shows what the engine made of the value, such as a snapped position.
        RefreshValueFields(dragging ? id : 0);
        if (id != LoopCountField && id != LoopXfadeField && waveArea_ != nullptr)
            waveArea_->Invalidate(0);
        return false;
    }
    case LoopTuningKnob:
        if (tuningKnob_ != nullptr) {
            const auto* event = static_cast<const ComboEvent*>(record);
            SetLoopTuning(tuningKnob_->GetValue(), event != nullptr && !event->final);
        }
        return false;
    case PlaySwitch: {
        auto* loopPreview = dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(LoopPreviewSwitch));
        StartPreview(loopPreview != nullptr && loopPreview->GetState() > 0);
        return false;
    }
    case StopSwitch:
        if (Engine* engine = GetEngine())
            engine->RequestPreviewStop();
        return false;
    case PreviousSampleSwitch:
    case NextSampleSwitch: {
        int32_t z = -1;
        if (CurrentZone(z) != nullptr)
            GetEngine()->StepZoneSample(GetEditAddress(), z, id == NextSampleSwitch);
        Refresh();
        return false;
    }
    case ViewMenu: {
        int32_t item = -1;
        if (ChosenItemId(GetMenuButton(ViewMenu), item) && item >= 0)
            RunViewCommand(item);
        return false;
    }
    case SnapMenu: {
        int32_t item = -1;
        if (ChosenItemId(GetMenuButton(SnapMenu), item) && item >= 0) {
            RunSnapCommand(item);
            // Rebuilds the snap menu, whose check marks show the mode just switched.
            Refresh();
        }
        return false;
    }
    case CommandMenu: {
        OV::VGX::ButtonMenu* button = GetMenuButton(CommandMenu);
        if (button == nullptr)
            return false;
        OV::VGX::PopupMenu& menu = button->GetMenu();
        const OV::VGX::PopupMenuItem* all = menu.GetItem(menu.FindItemById(AllZonesItem));
        const OV::VGX::PopupMenu* sub = all != nullptr ? all->subMenu.get() : nullptr;
        // A selection in the sub menu wins; the main menu's selection is asked for only when the
        // sub menu has none.
        const OV::VGX::PopupMenuItem* chosen = sub != nullptr ? sub->GetItem(sub->GetSelectedIndex()) : nullptr;
        if (chosen == nullptr)
            chosen = menu.GetItem(menu.GetSelectedIndex());
        if (chosen != nullptr && chosen->id >= 0) {
            RunCommand(chosen->id);
            // Refresh removes all of this menu's items and builds new ones, so chosen must not be
            // read after it.
            Refresh();
        }
        return false;
    }
    case ExternalEditorSwitch:
        EditInExternalEditor();
        return false;
    default:
        break;
    }
    // The loop switches' ids are in a table, and the place in that table is the loop's number.
    for (int32_t i = 0; i < int32_t(LoopSwitches.size()); ++i)
        if (id == LoopSwitches[size_t(i)]) {
            SelectLoop(i);
            return false;
        }
    return false;
}

void SampleEditorModule::OnWaveFormEvent(const WaveFormNotice& notice, void* context)
{
    auto* panel = static_cast<SampleEditorModule*>(context);
    switch (notice.kind) {
    // A press or a finished move can change the selection or the modes, so everything is rebuilt.
    // A move still under way, handled further down, updates only the numbers.
    case WaveFormDisplay::NoticePress:
    case WaveFormDisplay::NoticeLoopDone:
    case WaveFormDisplay::NoticeMarkerDone:
        panel->Refresh();
        break;
    case WaveFormDisplay::NoticeLoopMoved:
    case WaveFormDisplay::NoticeMarkerMoved:
        panel->RefreshValueFields(0);
        break;
    case WaveFormDisplay::NoticeDoubleClick: {
        int32_t z = -1;
        if (panel->CurrentZone(z) == nullptr)
            break;
        Instrument* instrument = panel->EditedInstrument();
        // A double click marks the sample view as open and the map view as closed in the
        // instrument, then tells the others; the panel leaves itself out of that notice.
        instrument->editorOpenSample = true;
        instrument->editorOpenMap = false;
        panel->AnnounceChange(false);
        break;
    }
    default:
        break;
    }
}

bool SampleEditorModule::OnEvent(int32_t code, void* data)
{
    if (code != OV::UIA::EventTimerTick && code != OV::UIA::EventMouseMove)
        return ModulePanel::OnEvent(code, data);
    // The tick's hint names the zone's sample, which a load on another
    // thread may free: while a load holds the lock the tick and the pointer
    // skip their turn, and the hint counts on from the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(GetEngine());
    if (!LoadHeld(loading) && IsShown() && EditedInstrument() != nullptr) {
        if (code == OV::UIA::EventMouseMove) {
            OV::UIA::MouseMoveEvent move;
            // Copying the bytes into a local event avoids relying on the alignment of the untyped
            // data.
            std::memcpy(&move, data, sizeof move);
            OnPointerMoved(move.x, move.y);
        } else {
            OnTimerTick();
        }
    }
    // The panel's controls and forms take the lock themselves where they
    // read the instrument: the lock is not held across their turn.
    if (loading.owns_lock())
        loading.unlock();
    return ModulePanel::OnEvent(code, data);
}

void SampleEditorModule::OnPointerMoved(int32_t x, int32_t y)
{
    const OV::VGX::Control* label = FindControl(PathLabel);
    if (label == nullptr)
        return;
    const OV::UIA::Rect rect = label->GetRect();
    // Right and bottom are outside the label. Moving about inside it doesn't restart the count,
    // because the counter is set only when it is 0.
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
        if (hintCounter_ == 0)
            hintCounter_ = 1;
        return;
    }
    // The hint is taken down only if the count got as far as showing it; leaving earlier just
    // resets the counter.
    if (hintCounter_ == HintShown && GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
        GetContext()->GetOwner()->HideHint();
    hintCounter_ = 0;
}

void SampleEditorModule::OnTimerTick()
{
    // The tests run left to right, so the counter grows only while it is between 1 and 14, and the
    // code below runs only on the tick that takes it to 15. If there is no zone at that moment, no
    // hint appears until the pointer has left the label and come back.
    if (hintCounter_ <= 0 || hintCounter_ >= HintShown || ++hintCounter_ != HintShown)
        return;
    int32_t z = -1;
    const Zone* zone = CurrentZone(z);
    const OV::VGX::Control* label = FindControl(PathLabel);
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    if (zone == nullptr || label == nullptr || owner == nullptr)
        return;
    // The hint goes 16 units above the label's top left corner, and the point is converted from
    // the panel's coordinates before it is handed to the owner.
    OV::UIA::Point at{label->GetRect().left, label->GetRect().top - 16};
    PointToWindow(at);
    // The label itself shows only the file name; the hint gives the whole path.
    const String text = zone->sample->filePath.GetDisplayText();
    owner->ShowHint(at, {56, 22}, text.Text() != nullptr ? text.Text() : "");
}
