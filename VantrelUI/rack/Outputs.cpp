/*
 * Keeps the row of channel strips in step with the engine's outputs. Rebuild drives it: it
 * compares the strips with the outputs, makes them all anew if the channel counts or the insert
 * rows differ, places them side by side and refreshes each one. The strips array is indexed by
 * output number, with null for an output not in use. The engine is reached through the owning
 * section, so nothing is built before the owner is set. Mouse presses are turned into selection
 * frames on the strips, which the section reads to find the output to act on.
 */
#include "VantrelUI/rack/Outputs.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "VantrelUI/rack/OutputModule.h"
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "uia/src/windows/EventCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t RowBackground = 0xFF000000;
constexpr uint32_t PicturePanel = 3;
constexpr int32_t ThumbPicture = 473;
constexpr int32_t TrackPicture = 472;
constexpr int32_t BarThickness = 14;
constexpr int32_t BarAlways = 2;
constexpr int32_t NoButtons = 0;
constexpr int32_t BarNever = 0;
constexpr int32_t MinimumSide = 10;

// The channel count of output k as the strips go by it: 0 for an output
// not in use.
int32_t ChannelCount(const Engine& engine, int32_t k)
{
    const int32_t count = engine.rack.outputs[k].numChannels;
    return count > 0 ? count : 0;
}

} // namespace

// A negative aux index marks a main output; zero and above select the aux forms.
int32_t StripFormFor(int32_t auxIndex, bool insertsVisible)
{
    if (auxIndex < 0)
        return insertsVisible ? OutputChannel::MainInsertsForm : OutputChannel::MainPlainForm;
    return insertsVisible ? OutputChannel::AuxInsertsForm : OutputChannel::AuxPlainForm;
}

// The strip learns its output number and its hosting control here, because the form is created
// without either.
OV::VGX::Form* OutputChannelSubFormCtrl::CreateForm()
{
    SetFormClassName("OutputChannel");
    OV::VGX::Form* form = SubFormCtrl<OutputChannel>::CreateForm();
    if (auto* strip = dynamic_cast<OutputChannel*>(form)) {
        strip->channel = channel_;
        strip->host = this;
    }
    return form;
}

OV::VGX::Form* OutputsSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<Outputs>::CreateForm();
    form->SetResizable(true, {MinimumSide, MinimumSide});
    return form;
}

Engine* Outputs::GetEngine() const { return owner != nullptr ? owner->GetEngine() : nullptr; }

// Null for a number out of range as well as for an output without a strip.
OutputChannelSubFormCtrl* Outputs::GetStrip(int32_t channel) const
{
    return channel >= 0 && channel < StripCount ? strips_[channel] : nullptr;
}

void Outputs::Realize()
{
    // The bar settings are made once, before the first base realization; later calls only pass on
    // to the base.
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    SetBackgroundColor(RowBackground);
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetHorizontalThumbMode(PicturePanel);
    view.SetHorizontalThumbPicture(ThumbPicture);
    view.SetHorizontalTrackMode(PicturePanel);
    view.SetHorizontalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetHorizontalBarMode(BarAlways);
    // The strips fill the row's height: it only scrolls sideways.
    view.SetVerticalBarMode(BarNever);
    view.SetThumbMargin(0, 0);
    view.SetButtonMode(NoButtons);
    ScrollForm::Realize();
}

bool Outputs::NeedsNewStrips(const Engine& engine, bool insertsVisible) const
{
    // One strip can speak for the others, since CreateStrips gives them all the same insert
    // setting.
    if (const OutputChannelSubFormCtrl* first = strips_[0]) {
        const int32_t form = first->GetFormId();
        const bool withInserts = form == OutputChannel::MainInsertsForm || form == OutputChannel::AuxInsertsForm;
        if (withInserts != insertsVisible)
            return true;
    }
    for (int32_t i = 0; i < StripCount; ++i) {
        const OutputChannel* strip = strips_[i] != nullptr ? strips_[i]->GetTypedForm() : nullptr;
        // A missing strip counts as 0 channels, so one test covers outputs added, removed and
        // resized: an output going from 2 channels to 0 differs just as one going from 0 to 2.
        const int32_t shown = strip != nullptr ? strip->GetShownChannelCount() : 0;
        if (shown != ChannelCount(engine, i))
            return true;
    }
    return false;
}

// Needs a non-null owner, which Rebuild ensures by having got the engine through it. All old
// strips go first, because the new ones reuse the output numbers as control ids.
void Outputs::CreateStrips(const Engine& engine, bool insertsVisible)
{
    for (int32_t i = 0; i < StripCount; ++i) {
        if (strips_[i] != nullptr) {
            DeleteControl(i);
            strips_[i] = nullptr;
        }
    }
    GuiContext* context = owner->GetContext();
    if (context != nullptr)
        context->Lock();
    for (int32_t i = 0; i < StripCount; ++i) {
        if (ChannelCount(engine, i) == 0)
            continue;
        auto* strip = new OutputChannelSubFormCtrl(i);
        strip->SetId(i);
        strip->SetFormId(StripFormFor(engine.rack.outputs[i].auxIdx, insertsVisible));
        strip->SetFormClassName("OutputChannel");
        AddControl(strip);
        strips_[i] = strip;
    }
    if (context != nullptr)
        context->Unlock();
}

void Outputs::Rebuild()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    const bool insertsVisible = GetPreferences().insertsVisible;
    if (NeedsNewStrips(*engine, insertsVisible))
        CreateStrips(*engine, insertsVisible);
    Layout();
    for (OutputChannelSubFormCtrl* strip : strips_)
        if (strip != nullptr && strip->GetTypedForm() != nullptr)
            strip->GetTypedForm()->Refresh();
}

// Strips 60 and 80 wide are placed at x 0 and 60 and make the content 140 wide. If the taller one
// is 210 high, the host becomes 224 high, the extra 14 being room for the scroll bar.
void Outputs::Layout()
{
    int32_t x = 0, tallest = 0;
    for (OutputChannelSubFormCtrl* strip : strips_) {
        if (strip == nullptr)
            continue;
        // The strip arranges itself first, as its size is read right after.
        if (OutputChannel* form = strip->GetTypedForm())
            form->Layout();
        const OV::UIA::Rect rect = strip->GetRect();
        strip->Control::SetRect({x, 0, x + rect.Width(), rect.Height()});
        x += rect.Width();
        tallest = std::max(tallest, rect.Height());
    }
    // The frame keeps the bar's thickness below the content.
    const int32_t height = tallest + BarThickness;
    if (OV::VGX::SubFormControl* host = owner != nullptr ? owner->GetRowHost() : nullptr) {
        const OV::UIA::Rect rect = host->GetRect();
        if (rect.Height() != height)
            host->Control::SetRect({rect.left, rect.top, rect.right, rect.top + height});
        ResizeTo({rect.Width(), height});
        host->GetManager().SyncFormSize(this);
    }
    // The content size leaves the bar out; a content wider than the host is what makes the row
    // scroll.
    ScrollForm::SetSize({x, tallest});
    SetDirtyFlag();
}

// A press selects the strip under it and clears the others, so a press beside the strips clears
// the selection. It returns false even then, leaving the event to further handling.
bool Outputs::OnEvent(int32_t code, void* data)
{
    if (ScrollForm::OnEvent(code, data))
        return true;
    if (code != OV::UIA::EventMouseButton || data == nullptr)
        return false;
    const auto* button = static_cast<const OV::UIA::MouseButtonEvent*>(data);
    if (button->button != 1 || button->action == 2)
        return false;
    // The event's point is in frame coordinates; the strips lie on the
    // content.
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    // With the row scrolled by 100, a press at x 30 hits the content at 130.
    const int32_t x = button->x + scroll.x, y = button->y + scroll.y;
    for (OutputChannelSubFormCtrl* strip : strips_) {
        OutputChannel* form = strip != nullptr ? strip->GetTypedForm() : nullptr;
        if (form == nullptr)
            continue;
        const OV::UIA::Rect rect = strip->GetRect();
        // Right and bottom edges are excluded, so where one strip ends at 60 and the next begins
        // there, x 60 belongs to the second alone.
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        // Only strips whose state changes are updated and redrawn.
        if (inside != form->IsSelectionFrameShown()) {
            form->UpdateSelection(inside);
            strip->Invalidate(0);
        }
    }
    return false;
}
