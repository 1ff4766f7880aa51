/*
 * Runs the panel of a convolution effect: shows the loaded impulse file with its waveform and
 * envelope, and turns knobs, menus, switches and dropped files into engine calls. Realize gathers
 * the controls into arrays by role, and Refresh reads the slot's state back into them. Edits
 * arrive in OnControlMessage, and those that reshape the impulse are also committed to the engine.
 * Tick, driven by the timer event, polls the engine for changes and counts the time until the file
 * name's hint appears. The size and filter knobs serve two pages of parameters, between which
 * SelectPage rebinds them.
 */
#include "VantrelUI/panels/IRCModule.h"

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/IREnvelope.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/panels/EffectKindPanel.h"
#include "VantrelUI/panels/IRWaveFormForm.h"
#include "effects/base/ModuleClassId.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/FileList.h"
#include "gp/src/Paths/FileTypes.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Text/String.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Parameter ids, except for RefreshRequestBit, which Tick tests as a flag bit.
constexpr int32_t ReturnTargetId = 277, ReverseParameter = 282, NoCompensationParameter = 284,
                  EnvelopeActiveParameter = 286, RateDivisorParameter = 287, BlockSizeParameter = 288,
                  PreserveLengthParameter = 289, RefreshRequestBit = 290;
// The settings whose change the display shows: pre-delay, then size and
// filters of both parts.
constexpr int32_t FirstShapeBit = 129, LastShapeBit = 135;
// The knobs of the early and of the late page: size, low pass, high pass.
constexpr int32_t EarlyParameters[3] = {130, 131, 132}, LateParameters[3] = {133, 134, 135};
// The page switches' caption fonts: the chosen page's, the other's.
constexpr int32_t ChosenPageFont = 15, OtherPageFont = 24;
// An entry's index is its item id in the rate menu, so menu and table share one order. The
// negative last entry stands for auto, and choosing it sends -1 as the divisor.
constexpr float Divisors[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f, -1.0f};
// In samples. Here the size itself is the item id in the latency menu, not its index.
constexpr int32_t BlockSizes[] = {64, 128, 256, 512, 1024};
constexpr float EnvelopeRangeDb = 96.0f;
// Both ends are included: DroppedImpulse takes browser items of kinds 2 to 6.
constexpr int16_t FirstSampleKind = 2, LastSampleKind = 6;
// The hint's smallest box, and how far above the file name it stands.
constexpr OV::UIA::Size HintMinimum{56, 22};
constexpr int32_t HintRise = 16;

// The panel's controls by role, in the order of its fields.
constexpr int32_t KnobIds[] = {IRCModule::PreDelayKnobId, IRCModule::ReturnKnobId, IRCModule::SizeKnobId,
                               IRCModule::HighPassKnobId, IRCModule::LowPassKnobId};
// Realize hides these by bare index: 0 is the dry fader, 1 the return fader.
constexpr int32_t FaderIds[] = {IRCModule::DryFaderId, IRCModule::ReturnFaderId};
constexpr int32_t SwitchIds[] = {IRCModule::ReverseId, IRCModule::AutoGainId, IRCModule::EnvelopeId,
                                 IRCModule::PreviousId, IRCModule::NextId, IRCModule::EarlyId, IRCModule::LateId};
// Indexes into switches_, which Realize fills by position from SwitchIds; the two lists must keep
// the same order.
enum SwitchIndex { Reverse, AutoGain, EnvelopeSwitch, Previous, Next, Early, Late };
// Tied to KnobIds in the same way. High pass stands before low pass here, the other way round than
// in the parameter tables of the two pages.
enum KnobIndex { PreDelay, Return, Size, HighPass, LowPass };

// The cast gives null both for a missing control and for one that is no label, so callers can pass
// the result of FindControl as it is.
void SetLabel(OV::VGX::Control* control, const char* text)
{
    if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(control))
        label->SetText(text);
}

// Left and top are inside, right and bottom are not. With left 10 and right 20, x = 10 counts and
// x = 20 does not, so adjoining rectangles share no point.
bool Holds(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The editor's path of a file another program dropped, whose text is in
// the base library's backslash style.
Path EditorPath(const OV::GP::Path& dropped)
{
    std::string text = dropped.Text();
    std::replace(text.begin(), text.end(), '\\', '/');
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

} // namespace

IRCModule::IRCModule()
{
    presetFolder = Path::ConstructFromText(String("effects"), true);
    presetFolder.Append(Path::ConstructFromText(String("convolution"), true));
}

// Gathers the address under which the engine finds this effect. It is built anew for each use and
// not stored, so it follows the panel's current address. The engine may be null and the address
// negative, as Tick tests.
IRCModule::Target IRCModule::GetTarget()
{
    // A panel of the send chain has mode 0, of the insert chain 1.
    return {GetEngine(), GetEditAddress(), GetModuleSlot(), GetPanelMode() != 0};
}

// Null when the display control was not found, so callers test the result before use.
IRWaveFormForm* IRCModule::GetWaveForm() const
{
    return display_ != nullptr ? display_->GetTypedForm() : nullptr;
}

// False for a missing slot as well as for one with another effect. It keeps Refresh and the hint
// in Tick from treating the slot as a convolution.
bool IRCModule::HoldsConvolution()
{
    const EffectSlot* slot = FindEffectSlot();
    return slot != nullptr && slot->effectType == EffectConvolution;
}

void IRCModule::Realize()
{
    // Read before the base call, which may change the answer; the base runs each time, the rest
    // only once.
    const bool first = !IsRealized();
    EffectPanel::Realize();
    if (!first)
        return;
    for (size_t i = 0; i < std::size(KnobIds); ++i)
        knobs_[i] = Adopt<ComboKnob>(KnobIds[i]);
    for (size_t i = 0; i < std::size(FaderIds); ++i)
        faders_[i] = Adopt<ComboFader>(FaderIds[i]);
    for (size_t i = 0; i < std::size(SwitchIds); ++i)
        switches_[i] = Adopt<OV::VGX::SwitchControl>(SwitchIds[i]);
    rateMenu_ = Adopt<OV::VGX::ButtonMenu>(RateMenuId);
    latencyMenu_ = Adopt<OV::VGX::ButtonMenu>(LatencyMenuId);
    display_ = Adopt<IRWaveFormSubFormCtrl>(DisplayId);
    for (int32_t id : {NameLabelId, LengthLabelId, BitsLabelId, ChannelsLabelId, MismatchLabelId, DropHintId,
                       MissingLabelId})
        if (OV::VGX::Control* label = FindControl(id))
            label->focusable = false;
    if (knobs_[Return] != nullptr)
        knobs_[Return]->SetAuxTargetMenu();
    if (knobs_[PreDelay] != nullptr)
        knobs_[PreDelay]->SetCaption(MillisecondMark);
    if (knobs_[Size] != nullptr)
        knobs_[Size]->SetCaption(PercentMark);
    for (KnobIndex filter : {LowPass, HighPass})
        if (knobs_[filter] != nullptr)
            knobs_[filter]->SetCaption(HertzMark);
    // Every panel starts on the late page, whose parameters the form binds.
    if (switches_[Early] != nullptr && switches_[Late] != nullptr) {
        // Set directly and not through SelectPage, which would also bind the knobs and refresh the
        // panel.
        switches_[Early]->SetValue(0);
        switches_[Late]->SetValue(1);
        switches_[Early]->SetFont(OtherPageFont);
        switches_[Late]->SetFont(ChosenPageFont);
    }
    ShowControl(FindControl(MissingLabelId), !IsConvolutionExtensionLoaded());
    if (IRWaveFormForm* form = GetWaveForm()) {
        form->owner = this;
        const OV::UIA::Size size{display_->GetRect().Width(), display_->GetRect().Height()};
        display_->ForwardToForm(&size);
    }
    // The return knob in the send chain, the dry and return faders elsewhere.
    if (GetPanelMode() > 0) {
        ShowControl(knobs_[Return], false);
    } else {
        ShowControl(faders_[0], false);
        ShowControl(faders_[1], false);
    }
}

// Copies the slot's state into the controls. The lock is held to the end of the method, so the
// helpers that read the slot work under it as well.
void IRCModule::Refresh()
{
    EffectPanel::Refresh();
    if (IsRefreshPending())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    IRWaveFormForm* form = GetWaveForm();
    // Comes before the test for a convolution, so the waveform is also brought up to date when the
    // slot holds another effect.
    if (form != nullptr) {
        form->UpdateWaveform();
        ShowControl(form->GetEnvelope(), GetParameterValue(EnvelopeActiveParameter).AsFlag() != 0);
    }
    if (!HoldsConvolution())
        return;
    ShowImpulseFile();
    FillMenus();
    ShowEnvelope();
    // Has to follow FillMenus, which removes the items and their check marks with them.
    MarkMenus();
    for (ComboKnob* knob : knobs_)
        if (knob != nullptr)
            UpdateComboKnob(knob);
    for (SwitchIndex s : {Reverse, AutoGain, EnvelopeSwitch})
        if (switches_[s] != nullptr)
            UpdateSwitch(switches_[s]);
    for (ComboFader* fader : faders_)
        if (fader != nullptr)
            UpdateComboKnobValue(fader);
    // The knob's target is a parameter apart from the value the knob shows, so it is read on its
    // own.
    if (knobs_[Return] != nullptr)
        knobs_[Return]->SetAuxTarget(GetParameterValue(ReturnTargetId).AsInteger());
}

void IRCModule::ShowImpulseFile()
{
    const Target target = GetTarget();
    Path path;
    target.engine->GetLoadedImpulseResponsePath(path, target.address, target.slot, target.insert);
    OV::VGX::Control* name = FindControl(NameLabelId);
    OV::VGX::Control* length = FindControl(LengthLabelId);
    OV::VGX::Control* bits = FindControl(BitsLabelId);
    OV::VGX::Control* channels = FindControl(ChannelsLabelId);
    if (path.IsEmpty()) {
        ShowControl(FindControl(DropHintId), true);
        for (OV::VGX::Control* label : {name, length, bits, channels})
            SetLabel(label, " - ");
        return;
    }
    ShowControl(FindControl(DropHintId), false);
    SetDirtyFlag();
    const int32_t components = path.GetComponentCount();
    // The last component is the file's own name; the whole path is left to the hint that Tick
    // shows.
    SetLabel(name, components > 0 ? path.GetComponentName(components - 1).Text() : "");
    Sample header;
    // Done at each refresh and not remembered, so the labels tell the state of the file now and
    // not when the engine loaded it.
    if (header.Load(path, 0, true, 0) != SampleLoadOk) {
        for (OV::VGX::Control* label : {length, bits, channels})
            SetLabel(label, "???");
        return;
    }
    // The length at the engine's rate, at which the convolution runs.
    const float rate = target.engine->sampleRate;
    String duration;
    // 88200 frames at an engine rate of 44100 give 2 seconds. A rate of 0 gives a length of 0
    // instead of a division by zero.
    duration.FormatDuration(rate > 0.0f ? float(double(header.frameCount) / double(rate)) : 0.0f);
    SetLabel(length, duration.Text());
    // Enough for any 32-bit number, which takes at most 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(header.channelCount));
    SetLabel(channels, text);
    std::snprintf(text, sizeof text, "%d", int(header.bitsPerSample));
    SetLabel(bits, text);
}

// Built anew at each refresh, because the texts contain values worked out from the engine's sample
// rate. The ids given here are what MarkMenus, OnRateChosen and OnLatencyChosen go by.
void IRCModule::FillMenus()
{
    const float rate = GetEngine()->sampleRate;
    if (rateMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = rateMenu_->GetMenu();
        menu.RemoveAllItems();
        for (int32_t i = 0; i < int32_t(std::size(Divisors)); ++i) {
            const float divisor = Divisors[i];
            // Taken out before the division below, which would print a negative rate for this
            // entry.
            if (divisor < 0.0f) {
                menu.AppendItem("auto", "auto", i);
                continue;
            }
            char text[64], shortText[32];
            // At 44100 Hz the divisor 1.5 reads 1 / 1.5 (29400 Hz). The format drops trailing
            // zeros, so 2.0 appears as 2, and the cast cuts off a fraction of a hertz.
            std::snprintf(text, sizeof text, "1 / %g (%d Hz)", double(divisor), int(rate / divisor));
            std::snprintf(shortText, sizeof shortText, "1 / %g", double(divisor));
            menu.AppendItem(text, shortText, i);
        }
        menu.AppendSeparator();
        // The id must differ from each index of Divisors, as the items are told apart by id alone.
        menu.AppendItem("preserve length", nullptr, PreserveLengthItem);
    }
    if (latencyMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = latencyMenu_->GetMenu();
        menu.RemoveAllItems();
        for (int32_t size : BlockSizes) {
            char text[32];
            // A block of 512 samples at 44100 Hz reads 11.6ms; an engine rate of 0 reads 0.0ms.
            std::snprintf(text, sizeof text, "%.1fms", rate > 0.0f ? double(size) / double(rate) * 1000.0 : 0.0);
            menu.AppendItem(text, nullptr, size);
        }
        menu.AppendSeparator();
        menu.AppendItem("disable compensation", nullptr, NoCompensationItem);
    }
}

// Sets the check marks from the parameters, so they show what the engine holds and not what was
// clicked. It changes flags only and needs the items FillMenus made.
void IRCModule::MarkMenus()
{
    // An id without an item is passed over. Off is written as ItemCheckable, so the entry remains
    // one that can be checked.
    auto mark = [](OV::VGX::PopupMenu& menu, int32_t id, bool on) {
        const int32_t index = menu.FindItemById(id);
        if (index >= 0)
            menu.SetItemFlags(index, on ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
    };
    if (rateMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = rateMenu_->GetMenu();
        const float divisor = GetParameterValue(RateDivisorParameter).AsFloat();
        // Comparing floats exactly works because the menu sends values of this same table, and
        // whole and half numbers are exact in a float. A divisor that is not in the table leaves
        // all entries unmarked.
        for (int32_t i = 0; i < int32_t(std::size(Divisors)); ++i)
            mark(menu, i, Divisors[i] == divisor);
        mark(menu, PreserveLengthItem, GetParameterValue(PreserveLengthParameter).AsFlag() != 0);
    }
    if (latencyMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = latencyMenu_->GetMenu();
        const int32_t blockSize = GetParameterValue(BlockSizeParameter).AsInteger();
        for (int32_t size : BlockSizes)
            mark(menu, size, size == blockSize);
        mark(menu, NoCompensationItem, GetParameterValue(NoCompensationParameter).AsFlag() != 0);
    }
}

// Copies the envelope points from the slot to the curve, which is then redrawn. The slot is read
// directly, so the caller must hold the load lock, as Refresh does.
void IRCModule::ShowEnvelope()
{
    IRWaveFormForm* form = GetWaveForm();
    IREnvelope* envelope = form != nullptr ? form->GetEnvelope() : nullptr;
    const EffectSlot* slot = FindEffectSlot();
    if (envelope == nullptr || slot == nullptr)
        return;
    for (int32_t i = 0; i < IREnvelope::PointCount; ++i) {
        envelope->times[size_t(i)] = slot->irc.envTime[i];
        // Maps decibels to a height: -96 gives 0, -48 gives 0.5 and 0 gives 1. Levels outside this
        // range are not clamped here.
        envelope->levels[size_t(i)] = (slot->irc.envLevel[i] + EnvelopeRangeDb) * (1.0f / EnvelopeRangeDb);
    }
    envelope->Invalidate(0);
}

// Makes the two page switches act as a pair and points three knobs at the chosen page's
// parameters. Both switches are set, as a click changes only the one under the pointer. The
// closing Refresh brings in the values of the newly bound parameters.
void IRCModule::SelectPage(bool late)
{
    late_ = late;
    if (switches_[Early] != nullptr && switches_[Late] != nullptr) {
        switches_[Early]->SetValue(late ? 0 : 1);
        switches_[Late]->SetValue(late ? 1 : 0);
        switches_[Early]->SetFont(late ? OtherPageFont : ChosenPageFont);
        switches_[Late]->SetFont(late ? ChosenPageFont : OtherPageFont);
    }
    const int32_t* parameters = late ? LateParameters : EarlyParameters;
    // In the order of the parameter tables, not of KnobIndex. On the early page size gets 130, low
    // pass 131 and high pass 132; a swap here would exchange the two filters.
    const KnobIndex page[3] = {Size, LowPass, HighPass};
    for (int32_t i = 0; i < 3; ++i)
        if (knobs_[page[i]] != nullptr)
            knobs_[page[i]]->BindParameter(parameters[i], true);
    Refresh();
}

// Has the engine take over changed settings and then redraws the waveform, in this order so that
// the display shows the result. The wait cursor ends with its block, before the redraw.
void IRCModule::Commit(bool waitCursor)
{
    const Target target = GetTarget();
    if (target.engine == nullptr)
        return;
    if (waitCursor) {
        const CursorScope wait(CursorWait);
        target.engine->CommitConvolutionChanges(target.address, target.slot, target.insert);
    } else {
        target.engine->CommitConvolutionChanges(target.address, target.slot, target.insert);
    }
    if (IRWaveFormForm* form = GetWaveForm())
        form->UpdateWaveform();
}

// Sets one of two parameters. The preserve length item carries a flag; any other id is an index
// into Divisors, checked against its bounds before use, so id 4 sends 3.0.
void IRCModule::OnRateChosen()
{
    if (rateMenu_ == nullptr)
        return;
    OV::VGX::PopupMenu& menu = rateMenu_->GetMenu();
    const OV::VGX::PopupMenuItem* item = menu.GetItem(menu.GetSelectedIndex());
    if (item == nullptr)
        return;
    if (item->id == PreserveLengthItem)
        SetParameter(PreserveLengthParameter, ParameterValue::Flag(item->checkState == OV::VGX::ItemChecked));
    else if (item->id >= 0 && item->id < int32_t(std::size(Divisors)))
        SetParameter(RateDivisorParameter, ParameterValue::Float(Divisors[item->id]));
}

// Apart from the compensation item, the id is itself the block size and is sent on without a
// lookup.
void IRCModule::OnLatencyChosen()
{
    if (latencyMenu_ == nullptr)
        return;
    OV::VGX::PopupMenu& menu = latencyMenu_->GetMenu();
    const OV::VGX::PopupMenuItem* item = menu.GetItem(menu.GetSelectedIndex());
    if (item == nullptr)
        return;
    if (item->id == NoCompensationItem)
        SetParameter(NoCompensationParameter, ParameterValue::Flag(item->checkState == OV::VGX::ItemChecked));
    else
        SetParameter(BlockSizeParameter, ParameterValue::Integer(item->id));
}

// The base sees each message first, and what it takes is not handled again here. Faders,
// pre-delay, return and auto gain only set their parameter; size, filters, reverse and the
// envelope switch are followed by a commit.
bool IRCModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (EffectPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    const Target target = GetTarget();
    switch (id) {
    case DryFaderId:
    case ReturnFaderId:
        // The record is cast by id and read at once, so fader and knob messages must bring one of
        // the matching type.
        OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
        return true;
    case PreDelayKnobId:
    case ReturnKnobId:
        OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
        return true;
    case HighPassKnobId:
    case LowPassKnobId:
    case SizeKnobId: {
        const auto& event = *static_cast<const ComboEvent*>(record);
        OnComboKnobEvent(event);
        // Only the final value of a knob movement is committed, so dragging does not start the
        // work at each step.
        if (event.kind == ComboValueChanged && event.final)
            Commit(true);
        return true;
    }
    case ReverseId:
        OnSwitchEvent(switches_[Reverse]);
        Commit(true);
        return true;
    case EnvelopeId:
        // Followed by a whole Refresh and not just a new waveform, because the switch also decides
        // whether the envelope curve is shown.
        OnSwitchEvent(switches_[EnvelopeSwitch]);
        if (target.engine != nullptr)
            target.engine->CommitConvolutionChanges(target.address, target.slot, target.insert);
        Refresh();
        return true;
    case AutoGainId:
        OnSwitchEvent(switches_[AutoGain]);
        return true;
    case PreviousId:
    case NextId:
        if (target.engine != nullptr)
            target.engine->StepImpulseResponseFile(target.address, target.slot, target.insert, id == NextId);
        // The engine may now hold another file, so name, length and format are read again.
        Refresh();
        return true;
    case EarlyId:
        // The state the click left decides: early at 0 selects the late page, just as late at 1
        // does. Switching the chosen page off thus turns to the other one, and one page stays
        // chosen.
        SelectPage(switches_[Early]->GetState() == 0);
        return true;
    case LateId:
        SelectPage(switches_[Late]->GetState() != 0);
        return true;
    case RateMenuId:
    case LatencyMenuId:
        if (id == RateMenuId)
            OnRateChosen();
        else
            OnLatencyChosen();
        // Moves the check mark from the entry chosen before to the new one, after the parameter
        // was written.
        MarkMenus();
        if (IRWaveFormForm* form = GetWaveForm())
            form->UpdateWaveform();
        return true;
    default:
        return false;
    }
}

// Gives the first usable file of a drag, from the shell or from the program's own browser, and an
// empty path when there is none. It runs while the drag hovers as well as on the drop, so it must
// stay free of side effects.
Path IRCModule::DroppedImpulse(const OV::UIA::DragEvent& drag) const
{
    if (drag.data == nullptr)
        return {};
    if (drag.format == OV::UIA::ShellFileFormat) {
        const auto& files = *static_cast<const OV::GP::FileList*>(drag.data);
        OV::GP::Path file;
        size_t position = 0;
        // The position carries the search on to the next file when one passes the type filter but
        // is not recognised as audio.
        while (files.FindNextOfType(OV::GP::GetFileTypeFilter(1), position, file) != 0) {
            Path path = EditorPath(file);
            if (GetAudioFileType(path, false))
                return path;
        }
    } else if (drag.format != 0 && drag.format == GetFileDragFormat()) {
        // Items are judged by their kind alone; the first within the range wins.
        for (const BrowserDragItem& item : *static_cast<const BrowserDragItems*>(drag.data))
            if (item.kind >= FirstSampleKind && item.kind <= LastSampleKind)
                return item.path;
    }
    return {};
}

bool IRCModule::InDisplay(int32_t x, int32_t y)
{
    return display_ != nullptr && Holds(display_->GetRect(), x, y);
}

// Starts and ends the wait for the hint. hover_ is 0 off the name label, runs from 1 to HintDelay
// while waiting, and stands at HintDelay + 1 when the wait is over. Moves within the label do not
// restart a running count.
void IRCModule::OnPointer(int32_t x, int32_t y)
{
    const OV::VGX::Control* name = FindControl(NameLabelId);
    if (name != nullptr && Holds(name->GetRect(), x, y)) {
        if (hover_ == 0)
            hover_ = 1;
        return;
    }
    // A hint can be up only in this last state, so other moves do not ask the owner to hide one.
    if (hover_ == HintDelay + 1)
        if (GuiContext* context = GetContext(); context != nullptr && context->GetOwner() != nullptr)
            context->GetOwner()->HideHint();
    hover_ = 0;
}

// Counts towards the hint, shows or hides the mismatch label and polls the engine's flag bits. The
// last two need an engine and an address that is not negative.
void IRCModule::Tick()
{
    const Target target = GetTarget();
    // The count is raised inside the condition, so the body runs on the one tick that passes the
    // limit. With a HintDelay of 5, hover_ would go from 1 to 6 in five ticks, and the range test
    // then stops it. The tests after the increment do not hold up the count.
    if (hover_ >= 1 && hover_ <= HintDelay && ++hover_ == HintDelay + 1 && target.engine != nullptr &&
        HoldsConvolution()) {
        Path path;
        target.engine->GetLoadedImpulseResponsePath(path, target.address, target.slot, target.insert);
        GuiContext* context = GetContext();
        const OV::VGX::Control* name = FindControl(NameLabelId);
        if (!path.IsEmpty() && name != nullptr && context != nullptr && context->GetOwner() != nullptr) {
            // A copy, so the conversion to window coordinates does not move the label itself.
            OV::UIA::Rect at = name->GetRect();
            RectToWindow(at);
            context->GetOwner()->ShowHint({at.left, at.top - HintRise}, HintMinimum, path.GetDisplayText().Text());
        }
    }
    if (target.engine == nullptr || target.address < 0)
        return;
    ShowControl(FindControl(MismatchLabelId),
                target.engine->GetImpulseResponseMismatch(target.address, target.slot, target.insert) != 0);
    if (target.engine->TestFlagBit(target.address, RefreshRequestBit))
        Refresh();
    // The bits for size and filters have the numbers of their parameters, 130 to 135. One redraw
    // covers any number of changes, so the loop ends at the first bit found.
    for (int32_t bit = FirstShapeBit; bit <= LastShapeBit; ++bit)
        if (target.engine->TestFlagBit(target.address, bit)) {
            if (IRWaveFormForm* form = GetWaveForm())
                form->UpdateWaveform();
            break;
        }
}

// Only an accepted drag-over returns true and ends here; other events, a handled drop among them,
// go on to the base.
bool IRCModule::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventDragOver: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        if (drag != nullptr && InDisplay(drag->x, drag->y) && !DroppedImpulse(*drag).IsEmpty()) {
            drag->accepting = this;
            return true;
        }
        break;
    }
    case OV::UIA::EventDrop: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        if (drag == nullptr)
            break;
        // The panel's own corner in window coordinates, taken off the drop position before it is
        // tested: with the corner at x = 100, a drop at 130 is tested as 30.
        OV::UIA::Point origin{0, 0};
        PointToWindow(origin);
        const Target target = GetTarget();
        const Path impulse = DroppedImpulse(*drag);
        if (InDisplay(drag->x - origin.x, drag->y - origin.y) && !impulse.IsEmpty() && target.engine != nullptr) {
            target.engine->SetImpulseResponseFile(target.address, impulse, target.slot, target.insert, false);
            PostNotification(nullptr, true);
        }
        break;
    }
    case OV::UIA::EventMouseMove: {
        OV::UIA::MouseMoveEvent move;
        // Copying the bytes makes no demand on the alignment of data, which must point to a whole
        // MouseMoveEvent.
        std::memcpy(&move, data, sizeof move);
        OnPointer(move.x, move.y);
        break;
    }
    case OV::UIA::EventTimerTick:
        Tick();
        break;
    default:
        break;
    }
    return EffectPanel::OnEvent(code, data);
}
