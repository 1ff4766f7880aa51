// The render code's questions about the editor's focus: the instrument the
// editor shows (the rack's edited address) and its edited group.
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"

namespace {

// The edited group of the voice's instrument when the editor shows that
// instrument and the voice plays that group; else null.
Group* FocusedGroup(const InstrumentRack& rack, const Voice& voice)
{
    if (rack.editedAddress < 0 || voice.instrumentAddress != rack.editedAddress)
        return nullptr;
    Instrument* instrument = rack.GetInstrument(voice.instrumentAddress);
    if (instrument == nullptr || voice.groupIndex != instrument->activeGroupIdx)
        return nullptr;
    return instrument->GetGroup(voice.groupIndex);
}

// The edited group's insert slot being edited holds an effect of that type.
bool EditedInsertIs(const Group* group, int32_t type)
{
    if (group == nullptr || !group->fxBeingEdited)
        return false;
    const EffectSlot* slot = group->GetInsertEffect(group->idxFXBeingEdited);
    return slot != nullptr && slot->effectType == type;
}

} // namespace

FocusMonitor* Engine::GetFocusMonitor(const Voice& voice)
{
    int32_t address = focusMonitor.instrumentAddress.load(std::memory_order_acquire);
    if (address < 0 || voice.instrumentAddress != address ||
        voice.groupIndex != focusMonitor.groupIndex.load(std::memory_order_relaxed))
        return nullptr;
    return &focusMonitor;
}

bool Engine::IsVoiceInFocus(const Voice& voice)
{
    // The voice meters show the group's channels in the up/down-mix view
    // only.
    if (FocusedGroup(rack, voice) == nullptr)
        return false;
    const Instrument* instrument = rack.GetInstrument(voice.instrumentAddress);
    return instrument != nullptr && instrument->upDownMixOpenGroup;
}

void Engine::AdvanceMeterHistories()
{
    EngineBase::AdvanceMeterHistories();
    for (PeakMeter& meter : meterHistories)
        meter.Advance();
}

bool Engine::IsSendLevelsInFocus(const Voice& voice)
{
    return EditedInsertIs(FocusedGroup(rack, voice), EffectSendLevels);
}

bool Engine::IsPannerInFocus(const Voice& voice)
{
    return EditedInsertIs(FocusedGroup(rack, voice), EffectSurroundPanner);
}
