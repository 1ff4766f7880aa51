/*
 * Keeps the zoom and scroll numbers stored in the current zone in step with the rectangles of the
 * sample display and ruler and with the scroll view. UpdateFromZone is the path from zone to
 * screen; scrolling and zooming write to the zone and then go through it. The zone is used under
 * the engine's load lock, and a layout or scroll that finds a load holding it sets a flag, which
 * OnEvent works off on a timer tick. Realize has to find the controls before a layout can happen,
 * and without an owner there is no zone. The control at the end fits the form to its own
 * rectangle.
 */
#include "VantrelUI/panels/WaveFormForm.h"

#include "VantrelUI/controls/SampleTimeScale.h"
#include "VantrelUI/forms/FormController.h"
#include "dsp/src/SaturatingCast.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t PicturePanel = 3, ButtonPictureMode = 2;
constexpr int32_t VerticalTrackPicture = 470, VerticalThumbPicture = 471;
constexpr int32_t HorizontalTrackPicture = 472, HorizontalThumbPicture = 473;
// Buttons 1 to 4: plus and minus of the horizontal bar, then of the
// vertical one.
constexpr int32_t ButtonPictures[] = {397, 396, 399, 398};
constexpr int32_t BarThickness = 15, PlusMinusButtons = 2, BarAlways = 2;
constexpr int32_t DisplayFont = 1, RulerFont = 12;
// The second factor is the reciprocal of the first, 1 / 1.75 = 0.5714286, so a step in and a step
// out cancel apart from rounding.
constexpr float ZoomYStep = 1.75f, ZoomYStepBack = 0.5714286f;

// Saturates where a plain cast would wrap: the pixel sums below are made in 64 bits and may leave
// the int32_t range.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The display and the ruler call this with the form as context, so an owner set after Realize is
// picked up on the next call. The context has to be the WaveFormForm pointer itself: the class has
// two bases, and a cast from void* cannot adjust a base pointer.
Engine* OwnerEngine(void* context)
{
    FormController* owner = static_cast<WaveFormForm*>(context)->owner;
    return owner != nullptr ? owner->GetEngine() : nullptr;
}

int32_t OwnerAddress(void* context)
{
    FormController* owner = static_cast<WaveFormForm*>(context)->owner;
    return owner != nullptr ? owner->GetEditAddress() : -1;
}

// The sample's length in display frames, trunc(frames × rate factor); 0
// for a rate factor that scales nothing.
int64_t DisplayLength(const Sample& sample)
{
    const double rate = sample.fileFramesPerStoredFrame;
    // A NaN is not <= 0.0, so the finite test is what stops it. For a valid factor, 1001 frames at
    // 1.5 give 1501.5, cut to 1501.
    if (!std::isfinite(rate) || rate <= 0.0)
        return 0;
    return int64_t(SaturatingTruncate(double(uint32_t(sample.frameCount)) * rate));
}

} // namespace

void WaveFormForm::Realize()
{
    // Later calls go to the base only, so the bars, the sources and the listener are set up once.
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalThumbPicture(VerticalThumbPicture);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalTrackPicture(VerticalTrackPicture);
    view.SetHorizontalThumbMode(PicturePanel);
    view.SetHorizontalThumbPicture(HorizontalThumbPicture);
    view.SetHorizontalTrackMode(PicturePanel);
    view.SetHorizontalTrackPicture(HorizontalTrackPicture);
    view.SetButton1Mode(ButtonPictureMode);
    view.SetButton2Mode(ButtonPictureMode);
    view.SetButton3Mode(ButtonPictureMode);
    view.SetButton4Mode(ButtonPictureMode);
    view.SetButton1Picture(ButtonPictures[0]);
    view.SetButton2Picture(ButtonPictures[1]);
    view.SetButton3Picture(ButtonPictures[2]);
    view.SetButton4Picture(ButtonPictures[3]);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(PlusMinusButtons);
    view.SetVerticalBarMode(BarAlways);
    view.SetHorizontalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();

    display_ = dynamic_cast<WaveFormDisplay*>(FindControl(DisplayId));
    ruler_ = dynamic_cast<SampleTimeScale*>(FindControl(RulerId));
    notice_ = FindControl(NoticeId);
    if (display_ != nullptr) {
        display_->SetColumnCapacity(ViewWidth());
        display_->source = {this, &OwnerEngine, &OwnerAddress};
        display_->SetFontId(DisplayFont);
        display_->AddListener(this);
    }
    if (ruler_ != nullptr) {
        ruler_->source = {this, &OwnerEngine, &OwnerAddress};
        ruler_->SetFontId(RulerFont);
    }
    if (notice_ != nullptr)
        notice_->SetVisible(false);
}

int32_t WaveFormForm::ViewWidth() const
{
    // The cast only serves to reach GetScrollView from a const method; the view is read, not
    // changed.
    return std::max(const_cast<WaveFormForm*>(this)->GetScrollView().GetViewRect().Width(), 1);
}

int32_t WaveFormForm::ViewHeight() const
{
    return std::max(const_cast<WaveFormForm*>(this)->GetScrollView().GetViewRect().Height(), 1);
}

// z is -1 unless a zone is returned, so callers can store it without testing the result. The
// pointer holds only as long as the caller keeps the load lock.
Zone* WaveFormForm::CurrentZone(int32_t& z) const
{
    z = -1;
    Engine* engine = owner != nullptr ? owner->GetEngine() : nullptr;
    const int32_t address = owner != nullptr ? owner->GetEditAddress() : -1;
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit || !engine->HasInstrument(address))
        return nullptr;
    Instrument* instrument = engine->rack.GetInstrument(address);
    const int32_t index = instrument->masterZoneIdx;
    Zone* zone = index >= 0 && index < instrument->GetZoneCount() ? instrument->GetZone(index) : nullptr;
    if (zone == nullptr || zone->sample == nullptr)
        return nullptr;
    z = index;
    return zone;
}

// Without a reachable instrument the answer is the same as for ordinary editing, so callers need
// no test of their own.
bool WaveFormForm::InLoopEditMode() const
{
    Engine* engine = owner != nullptr ? owner->GetEngine() : nullptr;
    const int32_t address = owner != nullptr ? owner->GetEditAddress() : -1;
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit || !engine->HasInstrument(address))
        return false;
    return engine->rack.GetInstrument(address)->loopEditMode;
}

void WaveFormForm::UpdateFromZone()
{
    if (display_ == nullptr || ruler_ == nullptr)
        return;
    // The view's layout is kept in the zone, which a load on another thread
    // may free: while a load holds the lock, the form's next tick lays the
    // view out again.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(OwnerEngine(this));
    if (LoadHeld(loading)) {
        layOutOnTick_ = true;
        return;
    }
    // Whichever call gets the lock first does the layout that was owed, so the next tick need not
    // repeat it.
    layOutOnTick_ = false;
    // While this is set, a SetScrollPosition that comes back in during the layout moves the view
    // but neither stores nor lays out again. Each return below has to clear it, or scrolls would
    // no longer reach the zone.
    updating_ = true;
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    const int32_t previous = shownZone_;
    shownZone_ = z;
    if (zone == nullptr) {
        shownSamplePath_ = Path();
        display_->Invalidate(0);
        updating_ = false;
        return;
    }
    // The path is compared along with the index, because another instrument may have a different
    // sample under the same zone index.
    const bool changed = z != previous || !zone->sample->filePath.Equals(shownSamplePath_);
    shownSamplePath_ = zone->sample->filePath;
    const int64_t length = DisplayLength(*zone->sample);
    const int32_t viewWidth = ViewWidth(), viewHeight = ViewHeight();
    if (changed) {
        if (zone->waveViewInitialised == 0) {
            zone->waveViewInitialised = 1;
            // The + 1 makes the whole sample fit: 44100 display frames in an 800 pixel view give
            // 55.125 + 1, cut to 56, and 44100 / 56 = 787 pixels. A scale of 55 would need 801.
            zone->fitZoomScaleX = Hold(SaturatingTruncate(double(length) * (1.0 / viewWidth) + 1.0));
            zone->zoomScaleX = zone->fitZoomScaleX;
            zone->zoomScaleY = 1.0f;
        }
        display_->Invalidate(0);
    }
    // The zooms divide: held to where they mean something.
    zone->fitZoomScaleX = std::max(zone->fitZoomScaleX, 1);
    // The fit scale is raised to 1 first, since std::clamp requires an upper bound no lower than
    // the lower one.
    zone->zoomScaleX = std::clamp(zone->zoomScaleX, 1, zone->fitZoomScaleX);
    // Written as a negated >= so that a NaN, which fails each comparison, also falls back to 1.0.
    if (!(zone->zoomScaleY >= 1.0f) || !std::isfinite(zone->zoomScaleY))
        zone->zoomScaleY = 1.0f;

    const int32_t rulerHeight = ruler_->GetRect().Height();
    // One pixel stands for zoomScaleX display frames: 44100 frames at scale 10 are 4410 pixels
    // wide. In the loop edit mode the width is the view's own, whatever the scale.
    const int32_t width = InLoopEditMode() ? viewWidth : Hold(length / zone->zoomScaleX);
    const int32_t height = Hold(SaturatingTruncate(double(viewHeight) * double(zone->zoomScaleY) - rulerHeight));
    display_->SetRect({0, rulerHeight, width, Hold(int64_t(rulerHeight) + height)});
    SetSize({width, height});
    // Rounded: a truncated product of the single-precision fraction would
    // move the view back a pixel each time it is laid out.
    ScrollForm::SetScrollPosition(SaturatingTruncate(std::round(double(width) * -double(zone->waveScrollX))),
                                  SaturatingTruncate(std::round(double(height) * -double(zone->waveScrollY))), false);
    // Read back instead of reusing the values passed in, as the view may have limited them.
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    display_->waveHeight = viewHeight - rulerHeight;
    display_->waveOffset = -scroll.y;
    // Cancels the vertical scroll for the ruler: at a scroll of -120 its top lies at content y =
    // 120, which is the top edge of the view, so it stays put while the wave moves.
    ruler_->SetRect({0, -scroll.y, width, Hold(int64_t(rulerHeight) - scroll.y)});
    ruler_->referenceWidth = viewWidth;
    SetDirtyFlag();
    updating_ = false;
}

void WaveFormForm::SetScrollPosition(int32_t x, int32_t y, bool unclamped)
{
    ScrollForm::SetScrollPosition(x, y, unclamped);
    if (updating_)
        return;
    // The scroll is stored in the zone, which a load on another thread may
    // free. A held scroll arrow repeats the scroll on the editor's tick,
    // where waiting for the load would deadlock with a load that waits for
    // the editor: while a load holds the lock, the view moves, and the next
    // tick that finds the lock free stores where it is and lays it out.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(OwnerEngine(this));
    if (LoadHeld(loading)) {
        scrollOnTick_ = true;
        return;
    }
    scrollOnTick_ = false;
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    // Only into the zone shown: a scroll stored on a later tick may find a
    // load's new zone in its place.
    if (zone != nullptr && z == shownZone_ && zone->sample->filePath.Equals(shownSamplePath_)) {
        // Taken after the move, so the zone gets the position the view really has. Content 2000
        // wide at -500 stores 0.25, which UpdateFromZone turns back into -500; as a fraction it
        // also suits another width. The lower bound of 1 avoids dividing by an empty size.
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        const OV::UIA::Size content = Form::GetSize();
        zone->waveScrollX = -float(scroll.x) * (1.0f / float(std::max(content.width, 1)));
        zone->waveScrollY = -float(scroll.y) * (1.0f / float(std::max(content.height, 1)));
    }
    // Runs even if nothing was stored, so a zone that has taken the place of the shown one
    // appears.
    UpdateFromZone();
}

void WaveFormForm::ResizeTo(OV::UIA::Size size)
{
    // The base goes first, so that ViewWidth already gives the new width to the display and the
    // layout.
    ScrollForm::ResizeTo(size);
    if (display_ != nullptr)
        display_->SetColumnCapacity(ViewWidth());
    UpdateFromZone();
}

bool WaveFormForm::ZoomHorizontal(bool in)
{
    // Kept to the end, because zone is read once more for the result. The calls in between try the
    // lock again and get it, the mutex being recursive.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(OwnerEngine(this));
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr || InLoopEditMode())
        return false;
    const int32_t viewWidth = ViewWidth();
    const int64_t scrollable = int64_t(Form::GetSize().width) - viewWidth;
    // The share of the scrollable range left of the view, 0 to 1, is carried over to the new
    // width. View 800, content 2400, scroll -400: 400 / 1600 = 0.25; at twice the width the range
    // is 4000 and the scroll becomes -1000.
    const double fraction = scrollable > 0 ? -double(GetScrollView().GetScrollPosition().x) / double(scrollable) : 0.0;
    const int32_t before = zone->zoomScaleX;
    if (in && zone->zoomScaleX > 1)
        zone->zoomScaleX = SaturatingTruncate(zone->zoomScaleX * 0.5);
    else if (!in && zone->zoomScaleX < zone->fitZoomScaleX)
        zone->zoomScaleX = std::min(SaturatingTruncate(zone->zoomScaleX * 2.0), zone->fitZoomScaleX);
    UpdateFromZone();
    const int64_t newScrollable = int64_t(Form::GetSize().width) - viewWidth;
    SetScrollPosition(-SaturatingTruncate(fraction * double(newScrollable)), GetScrollView().GetScrollPosition().y,
                      true);
    return zone->zoomScaleX != before;
}

bool WaveFormForm::ZoomVertical(bool in)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(OwnerEngine(this));
    int32_t z = -1;
    Zone* zone = CurrentZone(z);
    if (zone == nullptr)
        return false;
    const float before = zone->zoomScaleY;
    // The limit is tested before the step, so the zoom can end above it: seven steps from 1.0 give
    // about 50.3, still below 64, and the eighth gives about 88.
    if (in && zone->zoomScaleY < MostZoomY)
        zone->zoomScaleY *= ZoomYStep;
    else if (!in && zone->zoomScaleY > 1.0f)
        zone->zoomScaleY = std::max(zone->zoomScaleY * ZoomYStepBack, 1.0f);
    UpdateFromZone();
    // Each vertical step centres the view again, wherever it was scrolled: view 300 and content
    // 505 give -102. Content lower than the view stays at 0.
    const int32_t centred = std::min((ViewHeight() - Form::GetSize().height) / 2, 0);
    SetScrollPosition(GetScrollView().GetScrollPosition().x, centred, true);
    return zone->zoomScaleY != before;
}

bool WaveFormForm::ZoomOutHorizontal() { return ZoomHorizontal(false); }
bool WaveFormForm::ZoomInHorizontal() { return ZoomHorizontal(true); }
bool WaveFormForm::ZoomOutVertical() { return ZoomVertical(false); }
bool WaveFormForm::ZoomInVertical() { return ZoomVertical(true); }

// A 1 means that the zoom changed; at a limit or without a zone the answer is 0, as for an unknown
// button.
int32_t WaveFormForm::OnScrollButton(int32_t index)
{
    switch (index) {
    case 1: return ZoomInHorizontal() ? 1 : 0;
    case 2: return ZoomOutHorizontal() ? 1 : 0;
    case 3: return ZoomInVertical() ? 1 : 0;
    case 4: return ZoomOutVertical() ? 1 : 0;
    default: return 0;
    }
}

bool WaveFormForm::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (id != DisplayId || message != OV::VGX::MessageCommitted || record == nullptr)
        return false;
    // Copied, because the callback runs before kind and x are read below.
    const WaveFormNotice notice = *static_cast<const WaveFormNotice*>(record);
    if (eventCallback != nullptr)
        eventCallback(notice, eventContext);
    if (notice.kind != WaveFormDisplay::NoticeLoopMoved && notice.kind != WaveFormDisplay::NoticeMarkerMoved)
        return false;
    // The dragged marker stays in view.
    const int32_t p = notice.x;
    OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    // scroll.x + p is the marker's place in the view. A marker at 300 with a scroll of -350 lies
    // at -50, so the scroll becomes -300 and the marker sits on the left edge.
    if (int64_t(scroll.x) + p < 0)
        SetScrollPosition(Hold(-int64_t(p)), scroll.y, false);
    scroll = GetScrollView().GetScrollPosition();
    // The same for the right edge: view 800, scroll -100 and marker 950 give -50, so the scroll
    // moves to -150.
    const int64_t beyond = int64_t(ViewWidth()) - scroll.x - p;
    if (beyond < 0)
        SetScrollPosition(Hold(scroll.x + beyond), scroll.y, false);
    return false;
}

bool WaveFormForm::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton)
        ShowUpdatedNotice(false);
    // Passing the view its own position stores the scroll that was put off. That call also ends in
    // UpdateFromZone, so a layout owed at the same time is done with it and needs no branch of its
    // own.
    if (code == OV::UIA::EventTimerTick && scrollOnTick_) {
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        SetScrollPosition(scroll.x, scroll.y, false);
    } else if (code == OV::UIA::EventTimerTick && layOutOnTick_) {
        UpdateFromZone();
    }
    return ScrollForm::OnEvent(code, data);
}

void WaveFormForm::ShowUpdatedNotice(bool show)
{
    if (notice_ == nullptr)
        return;
    // Placed only when it goes from hidden to shown, and in the middle of the content, not of the
    // visible part: content 1000 wide and a notice of 200 put its left edge at 400.
    if (show && !notice_->IsVisible()) {
        const OV::UIA::Size content = Form::GetSize();
        const OV::UIA::Rect& rect = notice_->GetRect();
        const int32_t left = content.width / 2 - rect.Width() / 2, top = content.height / 2 - rect.Height() / 2;
        notice_->SetRect({left, top, left + rect.Width(), top + rect.Height()});
    }
    notice_->SetVisible(show);
    notice_->SetEnabled(show);
}

void WaveFormSubFormCtrl::Attach(OV::VGX::Form* form)
{
    // Saved before the base attaches the form and set again afterwards, so that SetRect runs with
    // the form in place and resizes it.
    const OV::UIA::Rect designed = GetRect();
    SubFormCtrl<WaveFormForm>::Attach(form);
    SetRect(designed);
}

void WaveFormSubFormCtrl::SetRect(const OV::UIA::Rect& rect)
{
    OV::VGX::Control::SetRect(rect);
    if (OV::VGX::Form* form = GetForm()) {
        // Reaches WaveFormForm::ResizeTo, which lays the wave out again for the new size.
        form->ResizeTo({rect.Width(), rect.Height()});
        form->SetDirtyFlag();
        GetManager().SyncFormSize(form);
    }
}
