/*
 * Shows the levels of the occupied send slots packed into consecutive positions, without gaps for
 * empty slots. Realize collects the knobs, meters and markers, Refresh binds and titles them,
 * timer ticks feed the meters, and committed knob edits go to the shared combo knob handler.
 * Refresh and OnEvent walk the slots separately but must count positions by the same rule, or a
 * meter would show another send than the knob beside it. Both try the load lock before they touch
 * the instrument.
 */
#include "VantrelUI/panels/SendLevelsModule.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/panels/EffectKindPanel.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>

namespace {

// Entry i here and in MarkerIds belongs to position i, as does meter 200 + i. The ids do not
// ascend, so the order of the entries is what places the sends.
constexpr int32_t KnobIds[SendLevelsModule::Positions] = {1, 2, 3, 4, 14, 13, 12, 8};
constexpr int32_t FirstMeterId = 200;
constexpr int32_t MarkerIds[SendLevelsModule::Positions] = {18, 17, 19, 15, 20, 24, 21, 23};
constexpr int32_t SmallFormPositions = 4;
// "Level 1" .. "Level 8": the level of send slot j is parameter 79 + j.
constexpr int32_t FirstSendLevel = 79;
constexpr int32_t SendSlots = 8;

// Null without an engine or with a negative edit address. Callers try the load lock first, because
// a load may free the instrument behind the returned pointer.
const Instrument* InstrumentAt(EffectPanel& panel)
{
    Engine* engine = panel.GetEngine();
    const int32_t address = panel.GetEditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

} // namespace

void SendLevelsModule::Realize()
{
    const bool first = !IsRealized();
    EffectPanel::Realize();
    if (!first)
        return;
    // On the small form positions 4 to 7 are never adopted and stay null, which is why later code
    // tests the pointers.
    const int32_t positions = GetResourceId() == LargeFormId ? Positions : SmallFormPositions;
    for (int32_t i = 0; i < positions; ++i) {
        knobs_[size_t(i)] = Adopt<ComboKnob>(KnobIds[i]);
        meters_[size_t(i)] = Adopt<LevelMeter>(FirstMeterId + i);
        markers_[size_t(i)] = Adopt<OV::VGX::LabelControl>(MarkerIds[i]);
        if (knobs_[size_t(i)] != nullptr)
            knobs_[size_t(i)]->SetCaption(DecibelMark);
    }
}

void SendLevelsModule::Refresh()
{
    EffectPanel::Refresh();
    if (IsRefreshPending())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    const EffectSlot* own = FindEffectSlot();
    const Instrument* instrument = InstrumentAt(*this);
    // If the slot is gone or holds another effect type, the controls keep what they last showed.
    if (own == nullptr || own->effectType != EffectSendLevels || instrument == nullptr)
        return;
    int32_t position = 0;
    for (int32_t j = 0; j < SendSlots && position < Positions; ++j) {
        const EffectSlot* send = instrument->GetSendEffect(j);
        if (send == nullptr || send->IsEmpty())
            continue;
        // Counted before the null check, so a send whose position has no controls still uses it
        // up, exactly as in OnEvent.
        const size_t i = size_t(position++);
        ComboKnob* knob = knobs_[i];
        if (knob == nullptr || meters_[i] == nullptr || markers_[i] == nullptr)
            continue;
        // The parameter follows the slot, not the position: with only slots 0 and 3 occupied,
        // position 1 is bound to 79 + 3 = 82.
        knob->BindParameter(FirstSendLevel + j, false);
        UpdateComboKnob(knob);
        ShowControl(knob, true);
        ShowControl(meters_[i], true);
        ShowControl(markers_[i], true);
        knob->SetTitle(GetModuleTypeName(send->GetModuleClassId(), true));
    }
    for (size_t i = size_t(position); i < size_t(Positions); ++i) {
        ShowControl(knobs_[i], false);
        ShowControl(meters_[i], false);
        ShowControl(markers_[i], false);
    }
}

bool SendLevelsModule::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    // The meters read the instrument's sends; while a load on another thread
    // holds the lock (it may free the instrument) the tick skips its turn,
    // and the next tick shows the levels.
    std::unique_lock<std::recursive_mutex> loading;
    if (code == OV::UIA::EventTimerTick)
        loading = TryLockLoadsOf(engine);
    // The lock is tried on timer ticks only, so for other events this is null and they go straight
    // to the base handler.
    const Instrument* instrument = loading.owns_lock() ? InstrumentAt(*this) : nullptr;
    if (code == OV::UIA::EventTimerTick && engine != nullptr && instrument != nullptr) {
        float levels[SendSlots] = {};
        if (GetModuleIndex() >= 0)
            engine->ReadSendMeters(levels);
        else
            engine->ReadSendMeters2(levels);
        int32_t position = 0;
        for (int32_t j = 0; j < SendSlots && position < Positions; ++j) {
            const EffectSlot* send = instrument->GetSendEffect(j);
            if (send == nullptr || send->IsEmpty())
                continue;
            // Meters go by position but levels by slot: with slots 0 and 3 occupied, meters_[1]
            // takes levels[3].
            LevelMeter* meter = meters_[size_t(position++)];
            LevelMeterForm* form = meter != nullptr ? meter->GetTypedForm() : nullptr;
            if (form == nullptr)
                continue;
            form->SetLevel(levels[j]);
            if (levels[j] >= 1.0f)
                form->RestartHold();
        }
    }
    // Ticks reach the base class too, whether or not the meters were updated.
    return EffectPanel::OnEvent(code, data);
}

bool SendLevelsModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (EffectPanel::OnControlMessage(id, message, record))
        return true;
    // The cast below relies on this test: only a committed message from one of the knobs is taken
    // to carry a ComboEvent.
    if (message != OV::VGX::MessageCommitted || std::find(std::begin(KnobIds), std::end(KnobIds), id) == std::end(KnobIds))
        return false;
    OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
    return true;
}
