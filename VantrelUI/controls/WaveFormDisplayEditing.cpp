// The waveform display's mouse: hit tests of the markers and loop bands,
// the drags of markers and loops, a new loop drawn with the right button,
// the slice tools, and the notices to the display's listeners.
#include "VantrelUI/controls/WaveFormDisplay.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/core/Sample.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr uint32_t ShiftKey = 0x10000000;
// Shift drags at a quarter of the speed.
constexpr double FineFactor = 0.25;

// Undo action codes of the display's edits.
constexpr int32_t UndoLoopStart = 1, UndoLoopLength = 2, UndoSlices = 6, UndoSampleStart = 8, UndoSampleEnd = 9,
                  UndoNewLoop = 12;

// A right-button drag of fewer pixels draws no loop; a loop moves only
// once the mouse has gone this far.
constexpr int64_t NewLoopDistance = 4, MoveLoopDistance = 5;
// The shortest loop a drag of its ends leaves.
constexpr int64_t ShortestLoop = 4;

// The order in which pending notices go out.
constexpr int32_t NoticeOrder[] = {WaveFormDisplay::NoticeLoopMoved, WaveFormDisplay::NoticeMarkerMoved,
                                   WaveFormDisplay::NoticePress, WaveFormDisplay::NoticeLoopDone,
                                   WaveFormDisplay::NoticeMarkerDone};

int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool InBand(int64_t value, int64_t from, int64_t to) { return value >= from && value < to; }

// Sets the zone's loop-snap mode for one call and puts it back afterwards.
class SnapScope {
public:
    SnapScope(Zone& zone, bool off) : zone_(zone), kept_(zone.snapMode)
    {
        if (off)
            zone.snapMode = 0;
    }
    ~SnapScope() { zone_.snapMode = kept_; }
    SnapScope(const SnapScope&) = delete;
    SnapScope& operator=(const SnapScope&) = delete;

private:
    Zone& zone_;
    int16_t kept_;
};

} // namespace

WaveFormDisplay::Hit WaveFormDisplay::HitTest(int32_t x, int32_t y) const
{
    Hit hit;
    WaveZone wave;
    if (!ResolveWaveZone(source, wave) || wave.InLoopView())
        return hit;
    const OV::UIA::Rect& rect = GetRect();
    const int64_t px = int64_t(x) - rect.left;
    const int64_t a = wave.PixelOf(wave.zone->playStart);
    const int64_t d = wave.PixelOf(int64_t(wave.zone->sampleEnd) + wave.sample->frameCount - 1);
    const int64_t t = int64_t(rect.top) + waveOffset;
    if (InBand(px, a, a + 8) && InBand(y, t, t + 8))
        return {-1, DragSampleStart};
    if (InBand(y, t + waveHeight - 8, t + waveHeight) && InBand(px, d - 8, d))
        return {-1, DragSampleEnd};
    if (!InBand(y, rect.top, rect.bottom))
        return hit;
    for (int32_t i = 0; i < Zone::LoopCount; ++i) {
        const SampleLoop& loop = wave.zone->loops[i];
        if (loop.mode <= 2)
            continue;
        const int64_t p = wave.PixelOf(loop.loopStart);
        const int64_t e = wave.PixelOf(int64_t(loop.loopStart) + loop.loopLength);
        int64_t middleFrom = p + 4, middleTo = e - 4;
        if (middleTo - middleFrom < 4) {
            const int64_t shift = int64_t(std::floor(double(4 - (e - p - 8)) / 2.0));
            middleFrom = p + 4 - shift;
            middleTo = p + 8 - shift;
        }
        if (InBand(px, middleFrom, middleTo))
            return {i, DragLoopMove};
        const int64_t startShift = e - p < 8 ? p + 8 - e : 0;
        if (InBand(px, p - 4 + startShift, p + 4 + startShift))
            return {i, DragLoopStart};
        if (InBand(px, e - 4, e + 4))
            return {i, DragLoopEnd};
    }
    return hit;
}

int32_t WaveFormDisplay::SliceAt(int32_t x, int32_t y) const
{
    WaveZone wave;
    if (!ResolveWaveZone(source, wave) || wave.InLoopView())
        return -1;
    const SliceList& list = wave.zone->slices.markers;
    const int64_t t = int64_t(GetRect().top) + waveOffset;
    if (!InBand(y, t, t + 16))
        return -1;
    const int64_t px = int64_t(x) - GetRect().left;
    const int64_t sampleStart = wave.zone->playStart;
    const int64_t sampleEnd = int64_t(wave.zone->sampleEnd) + wave.sample->frameCount;
    const int32_t count = list.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t position = list.GetPosition(i);
        if ((list.GetValue(i) & 2) != 0 || position == sampleStart || position == sampleEnd)
            continue;
        const int64_t u = wave.PixelOf(position);
        if (InBand(px, u - 6, u + 4))
            return i;
    }
    return -1;
}

void WaveFormDisplay::TakeFocus()
{
    if (GetOwner() != nullptr && !HasMouseCapture())
        CaptureMouse();
}

void WaveFormDisplay::GiveFocusBack()
{
    if (HasMouseCapture())
        ReleaseMouse();
}

bool WaveFormDisplay::OnLeftPress(const OV::UIA::MouseButtonEvent& mouse)
{
    // A press grabs a handle of the zone and selects its loop: the zone
    // must not be freed meanwhile by a load on another thread (a script's,
    // on the worker).
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(WaveEngine(source));
    WaveZone wave;
    if (!ResolveWaveZone(source, wave))
        return false;
    Engine& engine = *wave.engine;
    const bool toolApplies = (sliceTool == SliceToolAdd && pendingSlice_ >= 0) ||
                             ((sliceTool == SliceToolRemove || sliceTool == SliceToolFlag) && hoveredSlice_ >= 0);
    if (toolApplies) {
        if (sliceTool == SliceToolAdd) {
            engine.AddZoneSlice(wave.address, wave.zoneIndex, pendingSlice_);
        } else if (sliceTool == SliceToolRemove) {
            engine.RemoveZoneSlice(wave.address, wave.zoneIndex, hoveredSlice_);
            hoveredSlice_ = -1;
        } else {
            engine.ToggleZoneSliceFlag(wave.address, wave.zoneIndex, hoveredSlice_);
        }
        engine.RecordUndoStep(wave.address, UndoSlices, wave.zoneIndex, 0);
        Invalidate(0);
        return true;
    }
    pendingNotices_ |= 1u << NoticePress;
    Invalidate(0);
    // The loop view shows the current loop's seam: a press there grabs
    // nothing and keeps the loop, and with it the view.
    if (wave.InLoopView())
        return true;
    const Hit hit = HitTest(mouse.x, mouse.y);
    wave.zone->selectedLoopIdx = -1;
    if (hit.mode == DragNone)
        return true;
    wave.zone->selectedLoopIdx = int16_t(hit.loop);
    pressX_ = mouse.x;
    pressY_ = mouse.y;
    dragMode_ = hit.mode;
    const SampleLoop* loop = wave.zone->GetLoop(hit.loop);
    loopStartAtPress_ = loop != nullptr ? loop->loopStart : 0;
    loopLengthAtPress_ = loop != nullptr ? loop->loopLength : 0;
    sampleStartAtPress_ = wave.zone->playStart;
    sampleEndAtPress_ = Hold(int64_t(wave.zone->sampleEnd) + wave.sample->frameCount);
    newLoop_ = false;
    loopMoving_ = false;
    TakeFocus();
    return true;
}

bool WaveFormDisplay::OnRightPress(const OV::UIA::MouseButtonEvent& mouse)
{
    if (dragMode_ != DragNone)
        return EndDrag(mouse.x, mouse.y, (mouse.modifiers & ShiftKey) != 0);
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(WaveEngine(source));
    WaveZone wave;
    if (!ResolveWaveZone(source, wave))
        return false;
    pressX_ = mouse.x;
    pressY_ = mouse.y;
    // The loop view's pixels are no positions of the sample: no loop is
    // drawn there.
    if (wave.InLoopView())
        return true;
    contextLoop_ = wave.zone->GetLoop(wave.zone->selectedLoopIdx) != nullptr ? wave.zone->selectedLoopIdx : -1;
    if (contextLoop_ < 0)
        for (int32_t i = 0; i < Zone::LoopCount && contextLoop_ < 0; ++i)
            if (wave.zone->loops[i].mode != SampleLoopOneShot && wave.zone->loops[i].mode <= 2)
                contextLoop_ = i;
    return true;
}

// The new loop runs from the press point to the mouse. Its values at press
// are the loop as the press point alone, so the drag of its end (or start)
// that follows in the same event sets its length to the distance dragged,
// and later moves keep measuring from the press point.
void WaveFormDisplay::CreateContextLoop(const WaveZone& wave, int32_t x, double factor)
{
    const int64_t distance = wave.PositionsOf(int64_t(x) - pressX_, factor);
    const int64_t origin = wave.PositionsOf(int64_t(pressX_) - GetRect().left, 1.0);
    SampleLoop record;
    record.SetDefaults();
    record.mode = SampleLoopUntilEnd;
    record.version = 0x60;
    if (distance >= 1) {
        record.loopStart = Hold(origin);
        record.loopLength = Hold(distance);
        dragMode_ = DragLoopEnd;
    } else {
        record.loopStart = Hold(origin + distance);
        record.loopLength = Hold(-distance);
        dragMode_ = DragLoopStart;
    }
    wave.engine->SetZoneLoop(wave.address, wave.zoneIndex, contextLoop_, record);
    loopStartAtPress_ = Hold(origin);
    loopLengthAtPress_ = 0;
    sampleStartAtPress_ = wave.zone->playStart;
    sampleEndAtPress_ = Hold(int64_t(wave.zone->sampleEnd) + wave.sample->frameCount);
    newLoop_ = true;
    wave.zone->selectedLoopIdx = int16_t(contextLoop_);
    contextLoop_ = -1;
    Invalidate(0);
    TakeFocus();
}

bool WaveFormDisplay::OnMouseMove(int32_t x, int32_t y, bool shift)
{
    // A drag's every step (and the loop a right drag draws) writes into the
    // zone, which a load on another thread (a script's, on the worker) may
    // free meanwhile. A hover only reads it: while a load holds the lock it
    // skips its turn rather than wait for the load.
    std::unique_lock<std::recursive_mutex> loading;
    if (dragMode_ != DragNone || contextLoop_ >= 0) {
        loading = LockLoadsOf(WaveEngine(source));
    } else {
        loading = TryLockLoadsOf(WaveEngine(source));
        if (LoadHeld(loading)) {
            // The slice under the mouse is not known this turn: a press
            // before the next move must not act on the one it has left.
            if (hoveredSlice_ >= 0 || pendingSlice_ >= 0)
                OnMouseLeave();
            return false;
        }
    }
    WaveZone wave;
    if (!ResolveWaveZone(source, wave))
        return false;
    // The form let go of the mouse without a word (the display was hidden
    // or disabled): the drag is over as if the focus had been taken.
    if (dragMode_ != DragNone && GetOwner() != nullptr && !HasMouseCapture())
        CancelDrag();
    const double factor = shift ? FineFactor : 1.0;
    if (sliceTool == SliceToolRemove || sliceTool == SliceToolFlag) {
        const int32_t slice = SliceAt(x, y);
        if (slice != hoveredSlice_) {
            hoveredSlice_ = slice;
            Invalidate(0);
        }
    } else if (sliceTool == SliceToolAdd) {
        // The loop view shows no slices: nothing can be added there.
        pendingSlice_ = wave.InLoopView() ? -1 : Hold(wave.PositionsOf(int64_t(x) - GetRect().left, 1.0));
        Invalidate(0);
        return true;
    }
    if (contextLoop_ >= 0 && std::llabs(int64_t(x) - pressX_) >= NewLoopDistance)
        CreateContextLoop(wave, x, factor);
    if (dragMode_ >= DragLoopMove && dragMode_ <= DragLoopEnd) {
        const bool applied = DragLoop(wave, x, factor, true);
        const int32_t cursor = !applied ? CursorArrow : dragMode_ == DragLoopMove ? CursorSizeAll : CursorSizeWe;
        OV::VGX::SetControlCursor(cursor, this);
        pendingNotices_ |= 1u << NoticeLoopMoved;
    } else if (dragMode_ == DragSampleStart || dragMode_ == DragSampleEnd) {
        DragSampleMarker(wave, x, factor, true);
        pendingNotices_ |= 1u << NoticeMarkerMoved;
    } else {
        const int32_t mode = HitTest(x, y).mode;
        const bool sizing = mode == DragLoopStart || mode == DragLoopEnd || mode == DragSampleStart ||
                            mode == DragSampleEnd;
        OV::VGX::SetControlCursor(sizing ? CursorSizeWe : CursorArrow, this);
        return false;
    }
    Invalidate(0);
    return true;
}

bool WaveFormDisplay::DragLoop(const WaveZone& wave, int32_t x, double factor, bool live)
{
    const int32_t index = wave.zone->selectedLoopIdx;
    const SampleLoop* loop = wave.zone->GetLoop(index);
    if (loop == nullptr)
        return false;
    Engine& engine = *wave.engine;
    const int32_t address = wave.address, z = wave.zoneIndex;
    const int64_t distance = int64_t(x) - pressX_;
    int64_t w = wave.PositionsOf(distance, factor);
    int32_t undo = 0;
    switch (dragMode_) {
    case DragLoopEnd:
        w = std::max<int64_t>(w, ShortestLoop - loopLengthAtPress_);
        engine.SetZoneLoopLength(address, z, index, Hold(loopLengthAtPress_ + w), w > 0, live);
        undo = UndoLoopLength;
        break;
    case DragLoopStart: {
        w = std::min<int64_t>(w, int64_t(loopLengthAtPress_) - ShortestLoop);
        const int64_t end = int64_t(loop->loopStart) + loop->loopLength;
        engine.SetZoneLoopStart(address, z, index, Hold(loopStartAtPress_ + w), w > 0, live);
        if (!live)
            engine.RecordUndoStep(address, newLoop_ ? UndoNewLoop : UndoLoopStart, z, index);
        SnapScope snap(*wave.zone, true);
        engine.SetZoneLoopLength(address, z, index, Hold(end - loop->loopStart), false, live);
        break;
    }
    case DragLoopMove:
        // Once it moves, the loop follows the mouse all the way back.
        loopMoving_ = loopMoving_ || std::llabs(distance) >= MoveLoopDistance;
        if (loopMoving_) {
            w = std::min<int64_t>(w, int64_t(wave.sample->frameCount) - loopStartAtPress_ - loopLengthAtPress_);
            SnapScope snap(*wave.zone, wave.zone->snapMode == 2);
            engine.SetZoneLoopStart(address, z, index, Hold(loopStartAtPress_ + w), w > 0, live);
        }
        undo = UndoLoopStart;
        break;
    default:
        return false;
    }
    if (!live) {
        if (dragMode_ == DragLoopEnd)
            engine.RecordUndoStep(address, newLoop_ ? UndoNewLoop : undo, z, index);
        else if (dragMode_ == DragLoopMove)
            engine.RecordUndoStep(address, undo, z, index);
        newLoop_ = false;
    }
    return true;
}

void WaveFormDisplay::DragSampleMarker(const WaveZone& wave, int32_t x, double factor, bool live)
{
    const int64_t d = wave.PositionsOf(int64_t(x) - pressX_, factor);
    Engine& engine = *wave.engine;
    if (dragMode_ == DragSampleStart) {
        engine.SetZoneSampleStart(wave.address, wave.zoneIndex, Hold(sampleStartAtPress_ + d), live);
        if (!live)
            engine.RecordUndoStep(wave.address, UndoSampleStart, wave.zoneIndex, 0);
    } else if (dragMode_ == DragSampleEnd) {
        engine.SetZoneSampleEnd(wave.address, wave.zoneIndex,
                                Hold(sampleEndAtPress_ + d - int64_t(wave.sample->frameCount)), live);
        if (!live)
            engine.RecordUndoStep(wave.address, UndoSampleEnd, wave.zoneIndex, 0);
    }
}

bool WaveFormDisplay::EndDrag(int32_t x, int32_t, bool shift)
{
    if (dragMode_ == DragNone)
        return false;
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(WaveEngine(source));
    WaveZone wave;
    if (ResolveWaveZone(source, wave)) {
        const double factor = shift ? FineFactor : 1.0;
        if (dragMode_ <= DragLoopEnd) {
            DragLoop(wave, x, factor, false);
            pendingNotices_ |= 1u << NoticeLoopDone;
        } else {
            DragSampleMarker(wave, x, factor, false);
            pendingNotices_ |= 1u << NoticeMarkerDone;
        }
        Invalidate(0);
    }
    dragMode_ = DragNone;
    newLoop_ = false;
    GiveFocusBack();
    return true;
}

// The form took the mouse away: the drag ends where it began, with its
// undo step, and nobody is told.
void WaveFormDisplay::CancelDrag()
{
    if (dragMode_ != DragNone) {
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(WaveEngine(source));
        WaveZone wave;
        if (ResolveWaveZone(source, wave)) {
            if (dragMode_ <= DragLoopEnd)
                DragLoop(wave, pressX_, 1.0, false);
            else
                DragSampleMarker(wave, pressX_, 1.0, false);
            Invalidate(0);
        }
    }
    dragMode_ = DragNone;
    newLoop_ = false;
    GiveFocusBack();
}

void WaveFormDisplay::OnMouseLeave()
{
    hoveredSlice_ = -1;
    pendingSlice_ = -1;
    Invalidate(0);
}

void WaveFormDisplay::OnTimerTick(int32_t code, void* data)
{
    if (doubleClickCountdown_ > 1) {
        --doubleClickCountdown_;
    } else if (doubleClickCountdown_ == 1) {
        // The listeners open the editor of the zone shown, which a load on
        // another thread may free: while a load holds the lock the notice
        // waits for the next tick.
        std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(WaveEngine(source));
        if (LoadHeld(loading))
            return;
        doubleClickCountdown_ = 0;
        WaveFormNotice notice{code, data, NoticeDoubleClick, 0, 0};
        NotifyListeners(OV::VGX::MessageCommitted, &notice, false);
    }
}

void WaveFormDisplay::SendPendingNotices(int32_t code, void* data, int32_t x, int32_t y)
{
    const uint32_t pending = pendingNotices_;
    if (pending == 0)
        return;
    pendingNotices_ = 0;
    // The listeners read the zone the press or drag edited, which a load on
    // another thread may free once the press has let the lock go: they take
    // their turn under it, as the press did.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(WaveEngine(source));
    OV::VGX::DeletionWatch watch(watchable_);
    for (int32_t kind : NoticeOrder) {
        if ((pending & (1u << kind)) == 0)
            continue;
        WaveFormNotice notice{code, data, kind, x, y};
        NotifyListeners(OV::VGX::MessageCommitted, &notice, false);
        if (watch.Deleted())
            return;
    }
}

bool WaveFormDisplay::OnEvent(int32_t code, void* data)
{
    bool handled = false;
    int32_t x = 0, y = 0;
    OV::VGX::DeletionWatch watch(watchable_);
    switch (code) {
    case OV::UIA::EventMouseMove: {
        const auto& move = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        x = move.x;
        y = move.y;
        handled = OnMouseMove(move.x, move.y, (move.modifiers & ShiftKey) != 0);
        break;
    }
    case OV::UIA::EventMouseButton: {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        x = mouse.x;
        y = mouse.y;
        const bool shift = (mouse.modifiers & ShiftKey) != 0;
        const bool down = mouse.action == 1 || mouse.action == 3;
        if (mouse.button == 1 && down) {
            handled = OnLeftPress(mouse);
            if (mouse.action == 3) {
                doubleClickCountdown_ = 2;
                handled = true;
            }
        } else if (mouse.button == 1 && mouse.action == 2) {
            handled = EndDrag(mouse.x, mouse.y, shift);
        } else if (mouse.button == 2 && down) {
            handled = OnRightPress(mouse);
        } else if (mouse.button == 2 && mouse.action == 2) {
            contextLoop_ = -1;
            EndDrag(mouse.x, mouse.y, shift);
        }
        break;
    }
    case OV::VGX::EventMouseLeft:
        OnMouseLeave();
        break;
    case OV::VGX::EventCaptureCancelled:
        CancelDrag();
        handled = true;
        break;
    case OV::UIA::EventTimerTick:
        OnTimerTick(code, data);
        break;
    default:
        break;
    }
    if (watch.Deleted())
        return handled;
    SendPendingNotices(code, data, x, y);
    if (watch.Deleted())
        return handled;
    if (!handled)
        handled = Control::OnEvent(code, data);
    return handled;
}
