// The zone map under the mouse and the timer: selecting by click, modifier
// click and rubber band, moving zones and dragging their borders and fade
// edges, the hover cursors, the double click and the held keys.
#include "VantrelUI/controls/ZoneMap.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/PixelMath.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlCursor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The record order of a zone's drag origins.
enum Origin : int32_t {
    // These values index both the values array in BeginDrag and each zone's dragOrigin, so the
    // order here and the order of that array must stay the same.
    OriginLowKey,
    OriginHighKey,
    OriginLowVelocity,
    OriginHighVelocity,
    OriginRootKey,
    OriginLowKeyFade,
    OriginHighKeyFade,
    OriginLowVelocityFade,
    OriginHighVelocityFade,
};

// The engine's value codes.
constexpr int32_t LowKeyCode = 0, HighKeyCode = 1, LowVelocityCode = 2, HighVelocityCode = 3, RootKeyCode = 4,
                  LowKeyFadeCode = 5, HighKeyFadeCode = 6, LowVelocityFadeCode = 7, HighVelocityFadeCode = 8;
constexpr int32_t MapEditUndo = 13;

// The hover cursor of each handle.
int32_t CursorOf(int32_t part)
{
    switch (part) {
    case ZoneMap::HandleLeft:
    case ZoneMap::HandleRight:
        return CursorSizeWe;
    case ZoneMap::HandleTop:
    case ZoneMap::HandleBottom:
        return CursorSizeNs;
    case ZoneMap::HandleLowKeyFade:
    case ZoneMap::HandleHighKeyFade:
        return CursorModule500;
    case ZoneMap::HandleHighVelocityFade:
    case ZoneMap::HandleLowVelocityFade:
        return CursorModule501;
    default:
        // The inside of a zone keeps the arrow as well; DragTo shows the move cursor once whole
        // zones are being dragged.
        return CursorArrow;
    }
}

} // namespace

// Sends one record to the listeners, any of which may delete the map. A false result means the map
// is gone, and the caller must return without touching a member.
bool ZoneMap::Notify(int32_t message, void* event, int32_t code, int32_t x, int32_t y)
{
    OV::VGX::DeletionWatch watch(watchable_);
    ZoneMapNotification record{message, event, code, x, y};
    NotifyListeners(OV::VGX::MessageCommitted, &record, false);
    return !watch.Deleted();
}

void ZoneMap::ShowCursor(int32_t kind)
{
    cursorKind_ = kind;
    OV::VGX::SetControlCursor(kind, this);
}

// Runs the handler for the event first and tells the listeners afterwards, from the flags and the
// notice the handler left behind. The base control gets the event only when nothing here handled
// it and it has not been asked already.
bool ZoneMap::OnEvent(int32_t code, void* data)
{
    bool handled = false, askedBase = false;
    int32_t notice = 0, noticeX = 0, noticeY = 0;
    const OV::UIA::Rect& rect = GetRect();
    switch (code) {
    case OV::VGX::EventCaptureCancelled:
        CancelTracking();
        handled = true;
        break;
    case OV::UIA::EventTimerTick:
        // False comes back only when a listener deleted the map, so the event ends here without
        // reading any member.
        if (!OnTimerTick(data))
            return true;
        handled = true;
        break;
    case OV::UIA::EventMouseButton: {
        // The base takes the form's focus away from other controls; the
        // button itself is the map's.
        Control::OnEvent(code, data);
        askedBase = true;
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // Read before OnMouseButton, since the release clears the drag start and the drag could no
        // longer be recognised.
        bool ending = mouse.action == 2 && IsDragging();
        handled = OnMouseButton(mouse);
        // OnMouseRelease sets this flag. The notice therefore goes out after the engine has
        // rebuilt its zone maps and recorded the undo step.
        if (ending && dragCommitted_) {
            dragCommitted_ = false;
            notice = CodeDragEnded;
            noticeX = mouse.x - rect.left;
            noticeY = mouse.y - rect.top;
        }
        break;
    }
    case OV::UIA::EventMouseMove: {
        const auto& move = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        bool banding = IsBanding(), dragging = IsDragging();
        handled = OnMouseMove(move.x - rect.left, move.y - rect.top, (move.modifiers & OV::UIA::ModifierCtrl) != 0);
        // A hover also counts as handled, so the band or drag state decides whether the move is
        // announced.
        if (handled && (banding || dragging)) {
            notice = banding ? CodeBand : CodeDragged;
            noticeX = move.x - rect.left;
            noticeY = move.y - rect.top;
        }
        break;
    }
    default:
        break;
    }
    if (notice != 0 && !Notify(code, data, notice, noticeX, noticeY))
        return true;
    // Cleared before the listeners run, because the map may not exist after the call.
    if (selectionChanged_) {
        selectionChanged_ = false;
        if (!Notify(code, data, CodeSelection, 0, 0))
            return true;
    }
    return handled || (!askedBase && Control::OnEvent(code, data));
}

// Handles button 1 only: action 1 is a press, 2 a release and 3 a double click. Positions are made
// relative to the map's own rectangle before they are passed on.
bool ZoneMap::OnMouseButton(const OV::UIA::MouseButtonEvent& mouse)
{
    if (mouse.button != 1)
        return false;
    const OV::UIA::Rect& rect = GetRect();
    const bool shift = (mouse.modifiers & OV::UIA::ModifierShift) != 0;
    const bool control = (mouse.modifiers & OV::UIA::ModifierCtrl) != 0;
    if (mouse.action == 1)
        return OnMousePress(mouse.x - rect.left, mouse.y - rect.top, shift, control);
    if (mouse.action == 3) {
        // The second click of a double click is first treated as a press, so that the zone under
        // the pointer becomes selected. With Shift or Ctrl it stays an ordinary modifier press.
        bool handled = OnMousePress(mouse.x - rect.left, mouse.y - rect.top, shift, control);
        if (shift || control)
            return handled;
        // The press may have begun a drag or a band. It is dropped here before any move, so there
        // is no undo step to record.
        CancelTracking();
        // OnTimerTick counts this down: the first tick takes it from 2 to 1, the second sends the
        // double-click notice and leaves 0.
        doubleClickCountdown_ = 2;
        return true;
    }
    if (mouse.action == 2) {
        // Taken before OnMouseRelease, which gives up the capture and ends the band or drag.
        bool tracking = IsDragging() || IsBanding() || HasMouseCapture();
        OnMouseRelease();
        return tracking;
    }
    return false;
}

void ZoneMap::StartBand(int32_t x, int32_t y)
{
    CaptureMouse();
    bandAnchorX_ = x;
    bandAnchorY_ = y;
    band_ = {-1, -1, -1, -1};
    // SelectInBand compares against this count, so the first move that catches a zone reports a
    // changed selection.
    bandCount_ = 0;
}

void ZoneMap::EndBand()
{
    if (!IsBanding())
        return;
    bandAnchorX_ = bandAnchorY_ = -1;
    Invalidate(0);
}

void ZoneMap::EndDrag()
{
    if (!IsDragging())
        return;
    dragStartX_ = dragStartY_ = -1;
    Invalidate(0);
    ShowCursor(CursorArrow);
}

// Each step checks its own state first, so a call with nothing in progress changes nothing.
void ZoneMap::CancelTracking()
{
    if (HasMouseCapture())
        ReleaseMouse();
    EndBand();
    EndDrag();
}

// Decides what a press starts: a band on empty ground or with Shift, a step through stacked zones
// with Ctrl, otherwise a drag of the selection. The load lock is held throughout, so that the zone
// indices found at the start still fit the instrument when they are used.
bool ZoneMap::OnMousePress(int32_t x, int32_t y, bool shift, bool control)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Target target = Resolve();
    if (target.instrument == nullptr)
        return false;
    Engine& engine = *target.engine;
    Instrument& instrument = *target.instrument;
    const int32_t hit = ZoneAt(x, y);
    // A locked map offers no handles, but its zones can still be selected by clicking.
    int32_t part = instrument.mapEditLocked ? int32_t(HandleNone) : HitHandle(x, y, control);

    if (hit < 0 && part == HandleNone) {
        engine.DeselectZones(target.address);
        selectionChanged_ = true;
        StartBand(x, y);
        return true;
    }
    bool plain = true;
    if (shift) {
        if (hit >= 0)
            engine.ToggleZoneSelection(target.address, hit);
        StartBand(x, y);
        plain = false;
    } else if (control && part == HandleInside && rowHeight <= 0) {
        // Control cycles through the zones stacked under the pointer.
        Metrics metrics = GetMetrics();
        std::vector<int32_t> under;
        for (int32_t z : EligibleZones(instrument)) {
            OV::UIA::Rect r = ZoneRect(instrument, z, metrics);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                under.push_back(z);
        }
        auto first = std::find_if(under.begin(), under.end(),
                                  [&](int32_t z) { return instrument.GetZone(z)->selected; });
        // With zones 4, 7 and 9 under the pointer and 7 selected, i is 1 and 9 comes next; from 9
        // the remainder wraps round to 4. When none of them is selected the press goes on as a
        // plain one.
        if (first != under.end()) {
            size_t i = size_t(first - under.begin());
            int32_t next = under[(i + 1) % under.size()];
            engine.ToggleZoneSelection(target.address, *first);
            engine.SelectSingleZone(target.address, next);
            plain = false;
        }
    }
    if (plain) {
        if (part == HandleNone)
            part = HandleInside;
        // A zone that is already selected leaves the selection as it is, so several selected zones
        // can be dragged together by any one of them.
        if (hit >= 0 && part == HandleInside && !instrument.GetZone(hit)->selected)
            engine.SelectSingleZone(target.address, hit);
        // A map too small to measure keys or velocities by drags nothing.
        if (!instrument.mapEditLocked && GetMetrics().Measurable()) {
            CaptureMouse();
            dragStartX_ = x;
            dragStartY_ = y;
            BeginDrag(target, part);
        }
    }
    Invalidate(0);
    selectionChanged_ = true;
    return true;
}

// Notes, for each selected zone, the values this drag will change, as they stand at the press. An
// origin of -1 marks a value the drag must leave alone, and DragTo relies on that for every value
// it sets.
void ZoneMap::BeginDrag(const Target& target, int32_t part)
{
    // Indexed by the handle, so the rows must follow the order of the handle codes. Only the first
    // column is read.
    static constexpr int32_t Dragged[][2] = {
        {-1, -1},
        {-1, -1}, // the whole zone, below
        {OriginLowKey, 0},
        {OriginHighKey, 0},
        {OriginHighVelocity, 0},
        {OriginLowVelocity, 0},
        {OriginLowKeyFade, 0},
        {OriginHighKeyFade, 0},
        {OriginHighVelocityFade, 0},
        {OriginLowVelocityFade, 0},
    };
    for (Zone* zone : target.instrument->zones) {
        // Unselected zones are cleared too, so no origin survives from an earlier drag.
        std::fill(std::begin(zone->dragOrigin), std::end(zone->dragOrigin), int16_t(-1));
        if (!zone->selected)
            continue;
        const int16_t values[Zone::DragValueCount] = {zone->lowKey,     zone->highKey,      zone->lowVelocity,
                                                      zone->highVelocity, zone->rootKey,    zone->fadeLowKey,
                                                      zone->fadeHighKey, zone->fadeLowVelo, zone->fadeHighVelo};
        // The fades stay at -1 here, so moving a whole zone leaves its fade values unchanged.
        if (part == HandleInside) {
            for (int32_t o : {OriginLowKey, OriginHighKey, OriginLowVelocity, OriginHighVelocity, OriginRootKey})
                zone->dragOrigin[o] = values[o];
        } else if (part > HandleInside && part <= HandleLowVelocityFade) {
            int32_t o = Dragged[part][0];
            zone->dragOrigin[o] = values[o];
        }
    }
}

bool ZoneMap::OnMouseMove(int32_t x, int32_t y, bool control)
{
    // A band or a drag edits the zones; a hover only reads them, and while
    // a load holds the lock it skips its turn rather than wait for the load.
    std::unique_lock<std::recursive_mutex> loading;
    if (IsBanding() || IsDragging()) {
        loading = LockLoads();
    } else {
        loading = TryLockLoads();
        if (LoadHeld(loading))
            return false;
    }
    Target target = Resolve();
    if (target.engine == nullptr || target.address < 0 || target.address >= InstrumentRack::AddressLimit ||
        !target.engine->HasInstrument(target.address) || target.instrument == nullptr)
        return false;
    if (IsBanding()) {
        // Sorting the corners lets the band grow in any direction: an anchor of 50, 40 and a
        // pointer at 20, 60 give the box 20, 40, 50, 60.
        band_ = {std::min(bandAnchorX_, x), std::min(bandAnchorY_, y), std::max(bandAnchorX_, x),
                 std::max(bandAnchorY_, y)};
        SelectInBand(target);
        Invalidate(0);
        return true;
    }
    if (IsDragging()) {
        DragTo(target, x, y);
        Invalidate(0);
        return true;
    }
    if (target.instrument->mapEditLocked)
        return false;
    ShowCursor(CursorOf(HitHandle(x, y, control)));
    return true;
}

// Selects exactly the eligible zones the band overlaps now, so a zone is dropped again when the
// band shrinks away from it.
void ZoneMap::SelectInBand(const Target& target)
{
    Instrument& instrument = *target.instrument;
    Metrics metrics = GetMetrics();
    int32_t count = 0;
    {
        // The audition of selected zones reads these flags on the audio
        // thread.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(target.engine->GetEngineLock());
        int32_t current = -1;
        for (int32_t z : EligibleZones(instrument)) {
            OV::UIA::Rect r = ZoneRect(instrument, z, metrics);
            // The comparisons are strict: a band whose right edge is 20 does not catch a zone
            // whose left edge is 20.
            bool inside = r.left < band_.right && band_.left < r.right && r.top < band_.bottom && band_.top < r.bottom;
            instrument.GetZone(z)->selected = inside;
            if (inside) {
                current = z;
                ++count;
            }
        }
        // The last zone caught, in the order of EligibleZones, becomes the master zone; an empty
        // band leaves none.
        if (count > 0)
            instrument.masterZoneIdx = current;
        else
            instrument.masterZoneIdx = -1;
    }
    if (count != bandCount_) {
        bandCount_ = count;
        selectionChanged_ = true;
    }
}

// Applies the distance from the press to the recorded origins, not to the current values, so
// rounding does not add up over many moves. One common step serves all selected zones and keeps
// their layout. The high fades take that step with the opposite sign.
void ZoneMap::DragTo(const Target& target, int32_t x, int32_t y)
{
    Metrics metrics = GetMetrics();
    if (!metrics.Measurable())
        return;
    const bool mapView = rowHeight <= 0;
    // The 64-bit difference cannot overflow. Part of a key is cut off: 20 pixels over keys 8 wide
    // make a step of 2.
    int32_t dKey = int32_t((int64_t(x) - dragStartX_) / metrics.keyWidth);
    // Pixel rows count downwards while velocity rises upwards, hence start minus y. The list view
    // has no velocity axis, so its step is 0.
    int32_t dVel = mapView ? SaturatingTruncate((double(dragStartY_) - y) / metrics.velStep) : 0;
    // Every bound below fits easily: the origins are 16-bit values and the
    // steps are clamped back into 0..127 before they are used.
    dKey = std::clamp(dKey, -32768, 32767);
    dVel = std::clamp(dVel, -32768, 32767);

    // These starting values lie on the harmless side of the limit checks below, so a bound that no
    // zone drags causes no correction.
    int32_t lowestKey = 128, lowestVelocity = 128, highestKey = -1, highestVelocity = -1;
    bool whole = true, any = false;
    for (const Zone* zone : target.instrument->zones) {
        if (!zone->selected)
            continue;
        const int16_t* o = zone->dragOrigin;
        bool all = true;
        for (int32_t i : {OriginLowKey, OriginHighKey, OriginLowVelocity, OriginHighVelocity}) {
            all = all && o[i] >= 0;
            any = any || o[i] >= 0;
        }
        whole = whole && all;
        if (o[OriginLowKey] >= 0)
            lowestKey = std::min(lowestKey, o[OriginLowKey] + dKey);
        if (o[OriginLowVelocity] >= 0)
            lowestVelocity = std::min(lowestVelocity, o[OriginLowVelocity] + dVel);
        if (o[OriginHighKey] >= 0)
            highestKey = std::max(highestKey, o[OriginHighKey] + dKey);
        if (o[OriginHighVelocity] >= 0)
            highestVelocity = std::max(highestVelocity, o[OriginHighVelocity] + dVel);
    }
    // Without a selected zone, whole would still be true; any rules that out.
    whole = whole && any;
    if (whole)
        ShowCursor(CursorSizeAll);
    // The step is shortened so that the outermost bound stops at the limit: a lowest key of 5 with
    // a step of -8 reaches -3, and the step becomes -5.
    if (lowestKey < 0)
        dKey -= lowestKey;
    // Velocity stops at 1, not 0: an origin of 10 with a step of -15 reaches -5, and adding 6
    // gives a step of -9.
    if (lowestVelocity < 1)
        dVel += 1 - lowestVelocity;
    if (highestKey > 127)
        dKey -= highestKey - 127;
    if (highestVelocity > 127)
        dVel -= highestVelocity - 127;

    Engine& engine = *target.engine;
    const int32_t address = target.address;
    // The root key follows only when whole zones move, never when a single border is dragged.
    const bool moveRoot = whole && GetPreferences().autoMoveRootKey;
    for (int32_t z = 0; z < target.instrument->GetZoneCount(); ++z) {
        const Zone& zone = *target.instrument->GetZone(z);
        if (!zone.selected)
            continue;
        const int16_t* o = zone.dragOrigin;
        auto set = [&](int32_t origin, int32_t code, int32_t value) {
            if (o[origin] >= 0)
                engine.SetZoneRangeValue(address, z, code, float(value), false);
        };
        // Each bound is held by the other one, so a pair that moves up
        // takes its upper bound first: the lower one would otherwise stop
        // at the old upper bound when the move is wider than the zone.
        auto pair = [&](int32_t low, int32_t lowCode, int32_t high, int32_t highCode, int32_t step, int32_t upper) {
            // A zone at 60 to 64 moving up by 10 wants a low key of 70, above 64, so 74 is set
            // first. Moving down by 10, it sets 50 first and then 54.
            if (o[low] >= 0 && o[low] + step > upper) {
                set(high, highCode, o[high] + step);
                set(low, lowCode, o[low] + step);
            } else {
                set(low, lowCode, o[low] + step);
                set(high, highCode, o[high] + step);
            }
        };
        // The upper bound passed is the zone's present one, since earlier moves of the same drag
        // have already changed it from its origin.
        pair(OriginLowKey, LowKeyCode, OriginHighKey, HighKeyCode, dKey, zone.highKey);
        pair(OriginLowVelocity, LowVelocityCode, OriginHighVelocity, HighVelocityCode, dVel, zone.highVelocity);
        set(OriginLowKeyFade, LowKeyFadeCode, o[OriginLowKeyFade] + dKey);
        set(OriginHighKeyFade, HighKeyFadeCode, o[OriginHighKeyFade] - dKey);
        set(OriginLowVelocityFade, LowVelocityFadeCode, o[OriginLowVelocityFade] + dVel);
        set(OriginHighVelocityFade, HighVelocityFadeCode, o[OriginHighVelocityFade] - dVel);
        if (moveRoot)
            set(OriginRootKey, RootKeyCode, o[OriginRootKey] + dKey);
    }
}

// Ends a band or commits a drag. The zone maps are rebuilt and the undo step recorded once here,
// so a drag of many moves is undone as one.
void ZoneMap::OnMouseRelease()
{
    if (HasMouseCapture())
        ReleaseMouse();
    EndBand();
    if (!IsDragging())
        return;
    dragCommitted_ = true;
    dragStartX_ = dragStartY_ = -1;
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Target target = Resolve();
    if (target.instrument != nullptr) {
        target.engine->RebuildGroupZoneMaps(target.address);
        target.engine->RecordUndoStep(target.address, MapEditUndo, 0, 0);
    }
    Invalidate(0);
    ShowCursor(CursorArrow);
}

// Returns false only when a listener deleted the map during the double-click notice; a tick
// skipped for a load still returns true and leaves the countdown where it was.
bool ZoneMap::OnTimerTick(void* tick)
{
    // The target is looked up in the rack, which a load on another thread
    // changes, and a double-click opens the editor of its zone: both wait
    // for a tick that no load holds.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoads();
    if (LoadHeld(loading))
        return true;
    if (doubleClickCountdown_ > 0) {
        if (doubleClickCountdown_ == 1 && !Notify(OV::UIA::EventTimerTick, tick, CodeDoubleClick, 0, 0))
            return false;
        --doubleClickCountdown_;
    }
    Target target = Resolve();
    if (target.engine == nullptr || target.address < 0)
        return true;
    uint8_t held[128] = {};
    target.engine->GetKeyStates(held, false);
    // keyStates holds the keys as of the last change, so the map is redrawn only when a key goes
    // down or up.
    if (std::memcmp(held, keyStates, sizeof held) != 0) {
        std::memcpy(keyStates, held, sizeof held);
        Invalidate(0);
    }
    return true;
}
