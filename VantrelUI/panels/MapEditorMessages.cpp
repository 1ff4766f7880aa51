// The mapping editor's timer, pointer and key messages: learned key and
// velocity ranges, zones selected by the notes played, the sample path's
// hint and the Edit menu at the pointer.
#include "VantrelUI/panels/MapEditorModule.h"

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/controls/ZoneList.h"
#include "VantrelUI/panels/ZoneMapForm.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cstring>

namespace {

// The counter is 0 while the pointer is off the sample label, 1 to 14 while the hint is pending
// and 15 once its time has come.
constexpr int32_t HintShown = 15;
constexpr int32_t ZoneFieldsUndo = 13;
constexpr int32_t RightButton = 2, Release = 2;
constexpr int32_t LowKeyCode = 0, HighKeyCode = 1, LowVelocityCode = 2, HighVelocityCode = 3;

} // namespace

bool MapEditorModule::OnEvent(int32_t code, void* data)
{
    // Other codes go to the base at once, without the load lock being touched.
    const bool ours = code == OV::UIA::EventTimerTick || code == OV::UIA::EventMouseButton ||
                      code == OV::UIA::EventMouseMove || code == OV::UIA::EventKeyDown;
    if (!ours)
        return ModulePanel::OnEvent(code, data);
    // A load on another thread may free the instrument read here. The tick
    // and the pointer take their turn only when no load holds the lock, and
    // the next tick does what this one skipped; a click waits for the load.
    Engine* engine = GetEngine();
    std::unique_lock<std::recursive_mutex> loading =
        code == OV::UIA::EventMouseButton ? LockLoadsOf(engine) : TryLockLoadsOf(engine);
    if (LoadHeld(loading))
        return ModulePanel::OnEvent(code, data);
    Instrument* instrument = EditedInstrument();
    // A hidden panel, or one without an instrument, ends here, and the base does not see the
    // event.
    if (!IsShown() || instrument == nullptr)
        return false;
    switch (code) {
    case OV::UIA::EventTimerTick:
        if (ZoneMapForm* map = GetMapForm(); map != nullptr && scrollOnTick_)
            KeepScrollPosition(map->GetScrollView().GetScrollPosition());
        // True only when the tick changed a zone or the selection, so an idle tick causes no
        // repaint and no announcement.
        if (OnTimerTick(*instrument)) {
            SetDirtyFlag();
            if (GetZoneList() != nullptr)
                GetZoneList()->Invalidate(0);
            if (OV::VGX::Control* map = FindControl(MapArea))
                map->Invalidate(0);
            RefreshZoneFields();
            AnnounceZoneChange();
        }
        break;
    case OV::UIA::EventMouseMove: {
        OV::UIA::MouseMoveEvent move;
        // The event is copied out of the untyped pointer, which must point to the structure that
        // belongs to the code.
        std::memcpy(&move, data, sizeof move);
        OnPointerMoved(move.x, move.y);
        break;
    }
    case OV::UIA::EventMouseButton: {
        OV::UIA::MouseButtonEvent button;
        std::memcpy(&button, data, sizeof button);
        if (button.button == RightButton && button.action == Release && GetEditMenu() != nullptr) {
            // The menu is shown without the lock; its commands take it and
            // look the instrument up again.
            loading.unlock();
            GetEditMenu()->Popup(button.x, button.y, this, true, true);
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Unlocking a unique_lock that owns nothing throws, hence the test. The base handler then runs
    // without the lock held here.
    if (loading.owns_lock())
        loading.unlock();
    return ModulePanel::OnEvent(code, data);
}

// Starts and ends the wait for the sample path's hint; OnTimerTick does the counting in between.
void MapEditorModule::OnPointerMoved(int32_t x, int32_t y)
{
    const auto* label = FindControl(SampleLabel);
    if (label == nullptr)
        return;
    const OV::UIA::Rect rect = label->GetRect();
    // The right and bottom edges do not belong to the label, so a pointer at x == rect.right
    // counts as outside.
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
        // Only a counter at 0 is started, so moving about inside the label neither restarts the
        // wait nor brings the hint up again.
        if (hintCounter_ == 0)
            hintCounter_ = 1;
        return;
    }
    // Only a counter that has run to its end can have a hint on screen; a wait broken off earlier
    // is simply forgotten.
    if (hintCounter_ == HintShown && GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
        GetContext()->GetOwner()->HideHint();
    hintCounter_ = 0;
}

bool MapEditorModule::OnTimerTick(Instrument& instrument)
{
    // The pointer sets the counter to 1 and each tick adds one, so the fourteenth tick reaches 15
    // and enters the block. After that the counter no longer rises, so the hint is tried once per
    // visit, even when there was no sample to name.
    if (hintCounter_ > 0 && hintCounter_ < HintShown && ++hintCounter_ == HintShown) {
        const Zone* zone = instrument.GetZone(instrument.masterZoneIdx);
        const OV::VGX::Control* label = FindControl(SampleLabel);
        GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
        if (zone != nullptr && zone->sample != nullptr && label != nullptr && owner != nullptr) {
            // The point lies 16 above the label's top edge and is converted to window coordinates
            // before the hint is placed.
            OV::UIA::Point at{label->GetRect().left, label->GetRect().top - 16};
            PointToWindow(at);
            String text = zone->sample->filePath.GetDisplayText();
            owner->ShowHint(at, {56, 22}, text.Text() != nullptr ? text.Text() : "");
        }
    }
    // The switches follow the instrument's flags on every tick. ApplyLearnedRange clears its flags
    // after this loop, so those switches go off on the next tick.
    for (auto [id, on] : {std::pair{LearnKeySwitch, instrument.learnKeyRange},
                          std::pair{LearnVelocitySwitch, instrument.learnVelocityRange},
                          std::pair{SelectViaMidiSwitch, instrument.selectZoneViaMidi}})
        if (OV::VGX::SwitchControl* control = GetSwitch(id))
            control->SetValue(on ? 1 : 0);
    // A range needs two learned notes. When one was applied, selecting zones by played keys is
    // left to the next tick.
    bool changed = instrument.midiLearnCount == 2 && ApplyLearnedRange(instrument);
    if (!changed && instrument.selectZoneViaMidi)
        changed = SelectZonesOfPlayedKeys(instrument);
    return changed;
}

// Gives the master zone the key range, the velocity range or both, as the two flags ask, then
// clears those flags and starts learning again.
bool MapEditorModule::ApplyLearnedRange(Instrument& instrument)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    bool changed = false;
    struct Learn {
        // A reference, so that clearing it below clears the instrument's own flag.
        bool& flag;
        const int16_t* pair;
        int32_t lowCode, highCode, lowest;
    };
    for (Learn learn : {Learn{instrument.learnKeyRange, instrument.learnedKeys, LowKeyCode, HighKeyCode, 0},
                        Learn{instrument.learnVelocityRange, instrument.learnedVelocities, LowVelocityCode,
                              HighVelocityCode, 1}}) {
        if (!learn.flag)
            continue;
        const int32_t z = instrument.masterZoneIdx;
        // Without a master zone the learned pair is dropped, but the flag is still cleared and
        // counted as a change.
        if (instrument.GetZone(z) != nullptr) {
            // The notes may come in either order: 72 followed by 60 still gives 60 to 72.
            const int32_t low = std::min(learn.pair[0], learn.pair[1]);
            const int32_t high = std::max(learn.pair[0], learn.pair[1]);
            // Opened wide first, so that neither bound stops the other.
            engine->SetZoneRangeValue(address, z, learn.lowCode, float(learn.lowest), false);
            // For a zone at 60 to 72 that learns 80 to 90, a low key of 80 set at once would lie
            // above the old high key; after opening to 0 to 127 both new bounds fit.
            engine->SetZoneRangeValue(address, z, learn.highCode, 127.0f, false);
            engine->SetZoneRangeValue(address, z, learn.lowCode, float(low), false);
            engine->SetZoneRangeValue(address, z, learn.highCode, float(high), true);
            engine->RecordUndoStep(address, ZoneFieldsUndo, 0, 0);
        }
        learn.flag = false;
        changed = true;
    }
    // Reached even when neither flag was on, since a count left at 2 would bring the next tick
    // straight back here.
    engine->StartMidiLearn(address, 2);
    return changed;
}

// Lets each key press select zones once. The latch of a key is set on the first tick that finds it
// held and cleared on the first that finds it up, so a long note does not select again and undo a
// choice made by hand meanwhile.
bool MapEditorModule::SelectZonesOfPlayedKeys(Instrument& instrument)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    uint8_t held[128] = {};
    engine->GetKeyStates(held, true);
    bool changed = false;
    for (int32_t k = 0; k < 128; ++k) {
        // Serves both as the key's state, with 0 for up, and as the velocity compared with the
        // zones' ranges.
        const int32_t v = held[k];
        if (keyLatch_[k] != 0) {
            if (v <= 0)
                keyLatch_[k] = 0;
            continue;
        }
        if (v <= 0)
            continue;
        keyLatch_[k] = 1;
        for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
            const Zone& zone = *instrument.GetZone(z);
            // With selectedGroupsOnly set, zones outside the active group do not react to the
            // keys.
            if (instrument.selectedGroupsOnly && zone.groupIndex != instrument.activeGroupIdx)
                continue;
            // Both ranges include their ends: key 72 at velocity 100 matches a zone with keys 60
            // to 72 and velocities 1 to 100. A zone already selected is left alone, so playing it
            // again reports no change.
            if (zone.lowVelocity <= v && v <= zone.highVelocity && zone.lowKey <= k && k <= zone.highKey &&
                !zone.selected) {
                engine->SelectSingleZone(address, z);
                changed = true;
            }
        }
    }
    return changed;
}
