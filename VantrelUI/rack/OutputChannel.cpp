/*
 * Ties the controls of one channel strip to one output of the engine. Realize looks the controls
 * up by id and keeps pointers to them, Refresh copies the engine's values into them, and
 * OnControlMessage carries the user's changes back. The engine holds the values; the strip itself
 * remembers only control pointers, a margin and the state of the hover hint. Layout works from the
 * meters' places and visibility, so Realize, and Refresh after a change of the channel count, have
 * to come before it. Timer ticks drive the meters, the hint's delay and the check for changed host
 * outputs.
 */
#include "VantrelUI/rack/OutputChannel.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/OutputConfigDialog.h"
#include "VantrelUI/rack/OutputNotifications.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/core/OutputPeaks.h"
#include "engine/model/InstrumentRack.h"
#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The one message OnControlMessage acts on; it returns false for the others.
constexpr int32_t ValueChanged = 100001;
constexpr int32_t LeftButton = 1;
constexpr int32_t DoubleClick = 3;

// The meters' scale: a peak's cube root, as the other meters of the editor.
constexpr float MeterExponent = 0.33333f;

// Enabling goes with visibility, so a hidden control is also disabled. Null is accepted because a
// lookup or cast in Realize can leave a pointer empty.
void Show(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetEnabled(shown);
    control->SetVisible(shown);
}

// The right and bottom edges lie outside: with left 10 and right 20, x = 10 is in and x = 20 is
// not. Two slots that share an edge therefore never both claim a point.
bool Contains(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

// A level of 4.0 gives 6 * ln 4 / ln 2 = "+12.0", 1.0 gives "+0.0" and 0.5 gives "-6.0". The lower
// bound is tested first, so the logarithm never sees zero or a negative level.
std::string OutputLevelText(float level, int32_t channels)
{
    const char* suffix = channels >= 4 ? " dB" : "";
    char text[32];
    if (level < 0.000001f)
        std::snprintf(text, sizeof text, "-oo%s", suffix);
    else
        std::snprintf(text, sizeof text, "%+4.1f%s", 6.0 * std::log(double(level)) / std::log(2.0), suffix);
    return text;
}

// The factor is the cube root of 1/4, which undoes the "* 4" of OutputFaderToLevel: level 0.5 has
// the cube root 0.794 and lands at position 0.5. Negative levels are raised to 0 first, since cbrt
// would turn them into a negative position.
float OutputLevelToFader(float level)
{
    return float(std::cbrt(double(std::max(level, 0.0f))) * 0.6299605249474365);
}

// Position 0.5 gives 0.125 * 4 = 0.5, which is -6 dB. Change this curve only together with
// OutputLevelToFader and UnityPosition, or the fader will jump on the next Refresh.
float OutputFaderToLevel(float position) { return position * position * position * 4.0f; }

void OutputChannel::Realize()
{
    // A second pass would add this strip as a listener of the same controls again.
    if (IsRealized())
        return;
    FormController::Realize();
    // Zero without an engine or with a channel out of range; the loop below then hides all the
    // meters and marks.
    const int32_t n = ChannelCount();
    for (int32_t k = 0; k < MeterCount; ++k) {
        // Meter k has the id 7 + k and mark k the id 1001 + k, so the array index is also the
        // channel's number within the output.
        meters_[k] = FindControl(FirstMeter + k);
        if (auto* meter = dynamic_cast<LevelMeter*>(meters_[k]))
            if (LevelMeterForm* form = meter->GetTypedForm())
                form->SetVertical(true);
        marks_[k] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(FirstMark + k));
    }
    for (int32_t k = n; k < MeterCount; ++k) {
        Show(meters_[k], false);
        Show(marks_[k], false);
    }
    if (HasInsertRows()) {
        for (int32_t i = 0; i < SlotCount; ++i) {
            slotSwitches_[i] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(SlotSwitches[i]));
            slotMenus_[i] = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(SlotMenus[i]));
            slotRows_[i] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(SlotRows[i]));
            // The casts give both pointers the common base type that the braced list needs. A null
            // pointer stays null through the cast and is skipped below.
            for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(slotSwitches_[i]),
                                              static_cast<OV::VGX::Control*>(slotMenus_[i])})
                if (control != nullptr) {
                    control->AddListener(this);
                    control->focusable = false;
                }
            if (slotRows_[i] != nullptr)
                slotRows_[i]->focusable = false;
            if (slotMenus_[i] != nullptr)
                FillInsertEffectMenu(&slotMenus_[i]->GetMenu());
        }
        // Measured once, while the form still has its loaded width. Layout keeps this gap when it
        // changes the width: on a form 100 wide with the row ending at 94 the margin is 6, and a
        // strip of 62 then ends its rows at 56.
        if (slotRows_[0] != nullptr)
            rightMargin_ = GetSize().width - slotRows_[0]->GetRect().right;
    }
    meterPanel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(MeterPanel));
    fader_ = dynamic_cast<ComboFader*>(FindControl(Fader));
    if (fader_ != nullptr) {
        fader_->SetVertical(true);
        fader_->SetDefaultValue(UnityPosition);
        fader_->controller = this;
    }
    name_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    if (name_ != nullptr)
        name_->focusable = false;
    level_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(LevelLabel));
    config_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(ConfigSwitch));
    configPanel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ConfigPanel));
    // Their messages all arrive in OnControlMessage, which tells the controls apart by id.
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(fader_), static_cast<OV::VGX::Control*>(name_),
                                      static_cast<OV::VGX::Control*>(config_)})
        if (control != nullptr)
            control->AddListener(this);
    const int32_t form = GetResourceId();
    if (form == MainInsertsForm || form == MainPlainForm) {
        EnableSelectionFrame(true);
        SetSelectionFrameRect(-7, 1, 7, -2);
    }
}

// The insert controls are looked up on these two forms only. On the others the slot arrays stay
// null, which is why the code that loops over the slots tests each pointer.
bool OutputChannel::HasInsertRows() const
{
    return GetResourceId() == MainInsertsForm || GetResourceId() == AuxInsertsForm;
}

// An output counts as an aux channel when it has an aux index of 0 or more. The range test has to
// come before the array access, as channel starts out at -1.
bool OutputChannel::IsAuxChannel() const
{
    Engine* engine = GetEngine();
    return engine != nullptr && channel >= 0 && channel < InstrumentRack::OutputCount &&
           engine->rack.outputs[channel].auxIdx >= 0;
}

// The count is used to index meters_, so it is held to 0..16 whatever the engine reports: 20
// channels give 16, a negative count gives 0.
int32_t OutputChannel::ChannelCount() const
{
    Engine* engine = GetEngine();
    if (engine == nullptr || channel < 0 || channel >= InstrumentRack::OutputCount)
        return 0;
    return std::clamp<int32_t>(engine->rack.outputs[channel].numChannels, 0, MeterCount);
}

// Flat channels number the channels of all outputs in a row. With 2, 0 and 6 channels on outputs 0
// to 2, output 3 starts at 8. The counts are summed without the upper limit of ChannelCount,
// because the meters beyond 16 are not shown but their channels still take up numbers.
int32_t OutputChannel::FirstFlatChannel() const
{
    Engine* engine = GetEngine();
    int32_t first = 0;
    for (int32_t i = 0; engine != nullptr && i < channel && i < InstrumentRack::OutputCount; ++i)
        first += std::max<int32_t>(engine->rack.outputs[i].numChannels, 0);
    return first;
}

// Counts up to the first missing or hidden meter. It tells what the strip shows, which lags behind
// the engine's count until the next Refresh.
int32_t OutputChannel::GetShownChannelCount() const
{
    int32_t shown = 0;
    while (shown < MeterCount && meters_[shown] != nullptr && meters_[shown]->IsVisible())
        ++shown;
    return shown;
}

void OutputChannel::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    Engine* engine = GetEngine();
    if (engine == nullptr || channel < 0 || channel >= InstrumentRack::OutputCount)
        return;
    // A readout of the output, whose name and channels a multi load on
    // another thread writes anew: while it holds the lock the strip skips
    // its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    // The lock object lives until the function returns, so a lock it holds also covers the two
    // update methods called at the end.
    if (LoadHeld(loading))
        return;
    const EngineOutputChannel& output = engine->rack.outputs[channel];
    // A name without text is shown as an empty field.
    if (name_ != nullptr)
        name_->SetText(output.name.Text() != nullptr ? output.name.Text() : "");
    const int32_t n = ChannelCount();
    const int32_t first = FirstFlatChannel();
    for (int32_t k = 0; k < MeterCount; ++k) {
        // Starts as true so that channels beyond the count show no mark. On a stereo output only
        // marks 0 and 1 can appear.
        bool connected = true;
        if (k < n) {
            // Outputs read from a file can add up to more flat channels than
            // the table holds: those reach no host output.
            const int32_t flat = first + k;
            const int32_t host = flat < InstrumentRack::MixChannelCount ? engine->rack.hostRouting[flat]
                                                                         : InstrumentRack::Unrouted;
            // The range tests come first because they guard the index into outputActive. A channel
            // routed to a host output that exists but is not active is marked as well.
            connected = host >= 0 && host < Engine::GetHostOutputCount() && engine->outputActive[host] != 0;
        }
        Show(marks_[k], !connected);
        Show(meters_[k], k < n);
    }
    if (fader_ != nullptr)
        fader_->SetValue(OutputLevelToFader(output.volume));
    UpdateLevelText();
    UpdateInsertSlots();
    SetDirtyFlag();
}

// Reads the volume back from the engine instead of the fader, so the text shows what the engine
// has stored.
void OutputChannel::UpdateLevelText()
{
    Engine* engine = GetEngine();
    if (level_ == nullptr || engine == nullptr || channel < 0 || channel >= InstrumentRack::OutputCount)
        return;
    level_->SetTextString(OutputLevelText(engine->rack.outputs[channel].volume, ChannelCount()));
}

void OutputChannel::Layout()
{
    SetResizable(true, {20, 20});
    const int32_t n = ChannelCount();
    // The last channel's meter sets the width. With no channels, or when that meter is missing,
    // the strip keeps its present size.
    OV::VGX::Control* last = n > 0 ? meters_[n - 1] : nullptr;
    if (last == nullptr)
        return;
    // The strip ends 12 past this edge and the panels 5 past it: with the meter's right edge at 50
    // the strip is 62 wide and the panels end at 55.
    const int32_t a = last->GetRect().right;
    const OV::UIA::Size size{a + 12, GetSize().height};
    SetSize(size);
    // The host control keeps its top left corner and only takes over the new size.
    if (host != nullptr) {
        const OV::UIA::Rect place = host->GetRect();
        host->SetRect({place.left, place.top, place.left + size.width, place.top + size.height});
    }
    const int32_t form = GetResourceId();
    if (form == MainInsertsForm || form == MainPlainForm)
        SetSelectionFrameRect(-7, 1, 7, -2);
    for (int32_t i = 0; i < SlotCount; ++i) {
        if (slotRows_[i] == nullptr || slotSwitches_[i] == nullptr || slotMenus_[i] == nullptr)
            continue;
        OV::UIA::Rect row = slotRows_[i]->GetRect();
        row.right = size.width - rightMargin_;
        slotRows_[i]->SetRect(row);
        // The menu button keeps its width and the switch takes the rest, both 2 inside the row. A
        // row from 4 to 54 with a menu 12 wide puts the switch at 6..40 and the menu at 40..52.
        const int32_t menuWidth = slotMenus_[i]->GetRect().Width();
        const OV::UIA::Rect slot{row.left + 2, row.top + 2, row.right - 2 - menuWidth, row.bottom - 2};
        slotSwitches_[i]->SetRect(slot);
        slotMenus_[i]->SetRect({slot.right, slot.top, row.right - 2, slot.bottom});
    }
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(meterPanel_),
                                      static_cast<OV::VGX::Control*>(name_), static_cast<OV::VGX::Control*>(level_),
                                      static_cast<OV::VGX::Control*>(configPanel_)})
        if (control != nullptr) {
            OV::UIA::Rect rect = control->GetRect();
            rect.right = a + 5;
            control->SetRect(rect);
        }
    if (config_ != nullptr && configPanel_ != nullptr) {
        // Read after the loop above has moved the panel's right edge, since the switch is fitted
        // inside the panel.
        const OV::UIA::Rect panel = configPanel_->GetRect();
        config_->SetRect({panel.left + 2, panel.top + 2, panel.right - 2, panel.bottom - 2});
        // The caption goes by the meters shown, not by the engine's count, so the meters have to
        // be shown or hidden for a new count before Layout runs.
        config_->SetText(GetShownChannelCount() <= 2 ? "Conf." : "Config");
    }
    SetDirtyFlag();
}

bool OutputChannel::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton && data != nullptr && GetPreferences().insertsVisible) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button == LeftButton && mouse.action == DoubleClick)
            for (int32_t i = 0; i < SlotCount; ++i)
                if (slotSwitches_[i] != nullptr && Contains(slotSwitches_[i]->GetRect(), mouse.x, mouse.y)) {
                    SelectInsertSlot(i, true);
                    // Ends the handling here, so FormController does not see the same double
                    // click. Mouse moves and timer ticks do go on to it.
                    return true;
                }
    } else if (code == OV::UIA::EventMouseMove && data != nullptr && GetPreferences().insertsVisible) {
        const auto& mouse = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        OnMouseMove(mouse.x, mouse.y);
    } else if (code == OV::UIA::EventTimerTick) {
        OnTick();
    }
    return FormController::OnEvent(code, data);
}

// Keeps the state that OnTick counts on: hoveredRow_ is the row waiting for its hint, or -1, and
// hintCounter_ is 0 when idle. Each move within the same row sets the counter back to 1, so the
// delay runs from the last move.
void OutputChannel::OnMouseMove(int32_t x, int32_t y)
{
    int32_t row = -1;
    for (int32_t i = 0; i < SlotCount && row < 0; ++i)
        if (slotRows_[i] != nullptr && Contains(slotRows_[i]->GetRect(), x, y))
            row = i;
    // The row test must stay first, as the other two use the row as an array index. Rows whose
    // caption fits, and empty slots, need no hint.
    const bool counts = row >= 0 && CaptionOverflows(row) && !SlotIsEmpty(row);
    if (counts && (hoveredRow_ == -1 || hoveredRow_ == row)) {
        hoveredRow_ = row;
        hintCounter_ = 1;
        return;
    }
    // Going straight from one such row to another also ends up here: the first move clears the old
    // row, and the next one starts the count for the new row.
    if (GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr)
        owner->HideHint();
    hoveredRow_ = -1;
    hintCounter_ = 0;
}

void OutputChannel::OnTick()
{
    if (GetPreferences().insertsVisible && hoveredRow_ >= 0 && hintCounter_ >= 1 && hintCounter_ < HintDelay + 1) {
        // The counter runs from 1, so the hint appears on the 14th tick after the last move. That
        // tick also raises it to 15, which fails the range test above and keeps the hint from
        // being shown again.
        if (hintCounter_++ == HintDelay && slotRows_[hoveredRow_] != nullptr)
            if (const OV::VGX::PopupMenuItem* item = SelectedItem(hoveredRow_)) {
                const OV::UIA::Rect row = slotRows_[hoveredRow_]->GetRect();
                // The hint goes 16 above the row's top left corner, and the point is converted to
                // window coordinates before it is handed on.
                OV::UIA::Point at{row.left, row.top - 16};
                PointToWindow(at);
                if (GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr)
                    owner->ShowHint(at, {56, 22}, item->text.c_str());
            }
    }
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    const int32_t n = ChannelCount();
    const int32_t first = FirstFlatChannel();
    for (int32_t k = 0; k < n; ++k) {
        auto* meter = dynamic_cast<LevelMeter*>(meters_[k]);
        LevelMeterForm* form = meter != nullptr ? meter->GetTypedForm() : nullptr;
        if (form == nullptr)
            continue;
        const float peak = GetOutputPeak(*engine, first + k);
        // Spreads quiet signals over more of the scale: a peak of 0.125 reaches about half of the
        // meter.
        form->SetLevel(std::pow(peak, MeterExponent));
        if (peak >= 1.0f)
            form->RestartHold();
    }
    // The render callback sets the flag again for any change after this.
    if (engine->outputsChanged.exchange(false))
        NotifyEveryView();
}

bool OutputChannel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return false;
    if (id == Fader && fader_ != nullptr) {
        // The engine has to be set before the text is updated, because UpdateLevelText reads the
        // volume from there.
        engine->SetOutputLevel(channel, OutputFaderToLevel(fader_->GetValue()), false);
        UpdateLevelText();
        return true;
    }
    if (id == NameField && name_ != nullptr) {
        engine->RenameOutput(channel, name_->GetText().c_str());
        NotifyEveryView();
        return true;
    }
    if (id == ConfigSwitch) {
        OpenConfiguration();
        return true;
    }
    for (int32_t i = 0; i < SlotCount; ++i) {
        if (id == SlotSwitches[i]) {
            // The type of causeData depends on the cause, so the cause is checked before the cast.
            // Only a left double click turns effect editing over; anything else just selects the
            // slot.
            const auto* note = static_cast<const OV::VGX::SwitchNotification*>(record);
            const auto* mouse = note != nullptr && note->cause == OV::UIA::EventMouseButton
                                    ? static_cast<const OV::UIA::MouseButtonEvent*>(note->causeData)
                                    : nullptr;
            SelectInsertSlot(i, mouse != nullptr && mouse->button == LeftButton && mouse->action == DoubleClick);
            return true;
        }
        if (id == SlotMenus[i]) {
            OnSlotMenu(i);
            return true;
        }
    }
    return false;
}

// By the time of this message the menu already holds the new selection, and SelectedItem finds it
// in the sub-menu too.
void OutputChannel::OnSlotMenu(int32_t slot)
{
    Engine* engine = GetEngine();
    const OV::VGX::PopupMenuItem* item = SelectedItem(slot);
    if (engine == nullptr || item == nullptr || item->id < -1)
        return;
    if (item->id == -1)
        engine->ClearOutputInsertEffect(channel, slot);
    else
        engine->SetOutputInsertEffect(channel, slot, (item->id >> 8) & 0xFF, item->id & 0xFF);
    PostNotification(nullptr, true);
}

void OutputChannel::SelectInsertSlot(int32_t slot, bool toggle)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // UpdateInsertSlots compares with the same packed value, so both places must change together.
    // Slot 3 of channel 2 is 0x203.
    engine->selectedOutputInsert = channel << 8 | slot;
    if (toggle)
        engine->editOutputEffect = !engine->editOutputEffect;
    PostNotification(&MultiAddress, true);
}

void OutputChannel::NotifyEveryView() { NotifyAllInstrumentsChanged(*this); }

void OutputChannel::OpenConfiguration()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    OV::VGX::ResourceContainer resources;
    // Nothing has been changed at this point, so no view needs to be told.
    if (!resources.Open(1, 1))
        return;
    // The views neither poll the engine nor hear notifications meanwhile.
    EditorBusy busy(*engine);
    {
        // The inner block destroys the dialog before the container is closed, because the dialog
        // works with a pointer to it.
        OutputConfigDialog dialog(&resources, engine, channel);
        dialog.Run(GetContext() != nullptr ? GetContext()->GetOwner() : nullptr, "Output Configuration",
                   OV::UIA::DialogNoCaption);
    }
    resources.Close();
    // What "<<", ">>" and "Ok" stored is in the engine whatever the answer.
    NotifyEveryView();
}
