/*
 * Holds the settings of a group and answers the questions asked about it. The settings live in
 * records for modulators and insert effects, null until first provided, while what plays are
 * separate running objects made from them by RebuildDspObjects. Questions about tempo and send
 * modulation read the records; those about channel count, channel names, active modules and sample
 * rate read the running objects, so after a record changes they answer from the old objects until
 * a rebuild. Output routing takes its one-to-one default from the resulting channel count, and
 * host automation is handled as a range of parameter numbers that can be shifted as a whole.
 */
#include "engine/model/Group.h"

#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int16_t FirstSendLevelTag = 59;
constexpr int16_t LastSendLevelTag = 66;
// Larger than any 16-bit parameter number, so the first host binding found replaces it in the
// minimum.
constexpr int32_t NoHostAutomationStart = 1000000000;
constexpr int AutomationCapacity = 16;

bool TargetsSendLevel(const ModTarget* targets, int32_t targetCount)
{
    // The count is held to the array size, so a negative or oversized one cannot lead the loop
    // outside the targets.
    int32_t n = std::clamp(targetCount, 0, ModTargetCount);
    for (int32_t i = 0; i < n; ++i)
        if (targets[i].target >= FirstSendLevelTag && targets[i].target <= LastSendLevelTag)
            return true;
    return false;
}

bool EnvelopeUsesTempoSync(const EnvelopeParams& e)
{
    // Just the note values of the envelope's own type count; a flag left enabled for another type
    // has no effect.
    switch (e.type) {
    case 0:
        return e.notevalue_attack.enabled || e.notevalue_hold.enabled || e.notevalue_decay.enabled ||
               e.notevalue_release.enabled;
    case 1: return e.notevalue_grid.enabled != 0;
    case 2: return e.notevalue_decay1.enabled || e.notevalue_decay2.enabled;
    default: return false;
    }
}

} // namespace

// "Pad" becomes "Pad #1", "Pad #9" becomes "Pad #10", and "Pad 12" becomes "Pad 12 #1" because no
// # stands before its digits. The limit applies before the suffix is added, so the result can be
// longer than NameLimit.
String MakeGroupCopyName(const String& source)
{
    std::string name = source.Text() ? source.Text() : "";
    if (name.size() > std::size_t(Group::NameLimit))
        name.resize(std::size_t(Group::NameLimit));
    std::size_t digitsStart = name.size();
    while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9')
        --digitsStart;
    if (digitsStart > 0 && name[digitsStart - 1] == '#') {
        // Long digit runs saturate rather than overflow.
        unsigned long long number = 0;
        // A name ending in a bare # leaves the number at 0 and so gets 1. Leading zeros are lost:
        // #007 is followed by #8.
        for (std::size_t i = digitsStart; i < name.size(); ++i)
            number = std::min(number * 10 + unsigned(name[i] - '0'), 999999999999999999ull);
        name.resize(digitsStart);
        name += std::to_string(number + 1);
    } else {
        name += " #1";
    }
    return String(name.c_str());
}

Group::Group()
{
    automation.SetHeap(ModelHeap);
    automation.SetDoubling(AutomationCapacity);
    InitDefaults();
}

Group::~Group()
{
    // The running objects go first, then the records they were made from.
    for (DspSlot& slot : insertObjects)
        slot.Reset();
    sourceObject.Reset();
    for (DspSlot& slot : modulatorObjects)
        slot.Reset();
    for (StaticModulation& state : modulationState)
        state.table.reset();
    for (ExtMod*& record : extMods)
        DeleteModelObjectAt(record);
    for (IntMod*& record : intMods)
        DeleteModelObjectAt(record);
    for (int i = 0; i < InsertSlotCount; ++i)
        DeleteEffectSlot(insertFx, i);
    automation.Clear();
    name = String();
}

// Resets plain values only: modulator and insert records, running objects, automation and the
// engine pointer stay as they are.
void Group::InitDefaults()
{
    dspMemory = 0;
    activeVoiceCount = 0;
    selectedForEdit = 1;
    selectedInGroupEditor = 0;
    fxBeingEdited = 0;
    idxFXBeingEdited = 0;
    zonesVisibleInMapListView = 1;
    name = String("default group");
    interpQuality = 0;
    midiChannel = -1;
    outputMask = -1;
    output = 0;
    voiceGroup = -1;
    volume = 0.5f;
    pan = 0.0f;
    tune = 1.0f;
    channelCount = 0;
    outputRouting.ClearAll();
    // Each entry equal to its matrix number k means that nothing is left for CompleteStoredRouting
    // to fill in.
    routingResetSuppressed = 0;
    for (int k = 1; k <= RoutingMatrixCount; ++k)
        storedRoutingRows[k - 1] = uint8_t(k);
    keyTracking = 1;
    reverse = 0;
    releaseTrigger = 0;
    releaseTriggerNoteMonophonic = 1;
    rlsTrigCounter = 0;
    for (StartCriteria& criteria : startCriteria)
        criteria.SetDefaults();
    playPosOffset.SetDefaults();
    loopOffset.SetDefaults();
    sendLevels.SetDefaults();
    fxIdxAmpSplitPoint = 6;
    playbackMode.SetDefaults();
    dspRebuildLocked = 0;
    version = CurrentVersion;
}

void Group::CopyFrom(const Group& source)
{
    name = MakeGroupCopyName(source.name);
    tune = source.tune;
    volume = source.volume;
    pan = source.pan;
    keyTracking = source.keyTracking;
    playPosOffset = source.playPosOffset;
    loopOffset = source.loopOffset;
    std::copy(source.startCriteria, source.startCriteria + StartCriteriaCount, startCriteria);
    playbackMode = source.playbackMode;

    for (int i = 0; i < IntModCount; ++i) {
        const IntMod* from = source.intMods[i];
        // The provide call stands last, so a record is created only for a slot the source uses. If
        // it cannot be created, the slot is skipped and the copy goes on.
        if (from == nullptr || !from->IsUsed() || ProvideIntMod(intMods[i]) == nullptr)
            continue;
        intMods[i]->CopyBody(*from);
        intMods[i]->name = from->name;
        intMods[i]->version = from->version;
    }
    for (int i = 0; i < ExtModCount; ++i) {
        const ExtMod* from = source.extMods[i];
        if (from == nullptr || !from->IsUsed() || ProvideExtMod(extMods[i]) == nullptr)
            continue;
        extMods[i]->CopyBody(*from);
        extMods[i]->name = from->name;
        extMods[i]->version = from->version;
    }
    for (int i = 0; i < InsertSlotCount; ++i) {
        const EffectSlot* from = source.insertFx[i];
        if (from == nullptr || from->IsEmpty() || ProvideEffectSlot(insertFx[i]) == nullptr)
            continue;
        insertFx[i]->CopyValues(*from);
    }

    uint32_t count = source.automation.GetCount();
    // Assignment takes the instrument address and group index along, so a copied binding still
    // points at the source's group until those are set anew. If the list cannot grow to the count,
    // no binding is copied.
    if (count > 0 && automation.SetCount(count) == ResultOk) {
        for (uint32_t i = 0; i < count; ++i)
            *automation.GetElement(i) = *source.automation.GetElement(i);
    }
    // The copied records play only through the objects made from them.
    RebuildDspObjects(true);
}

EffectSlot* Group::GetInsertEffect(int i) const
{
    return i >= 0 && i < InsertSlotCount ? insertFx[i] : nullptr;
}

IntMod* Group::GetIntMod(int i) const
{
    return i >= 0 && i < IntModCount ? intMods[i] : nullptr;
}

ExtMod* Group::GetExtMod(int i) const
{
    return i >= 0 && i < ExtModCount ? extMods[i] : nullptr;
}

int32_t Group::GetOutputChannelCount() const
{
    int32_t count = channelCount;
    // There is no break, so with several active panners the last one decides the count.
    // GetChannelName picks its panner the same way, which keeps names and count in step.
    for (const DspSlot& slot : insertObjects)
        if (slot.IsActive() && slot.object->classId == SurroundPannerClassId)
            count = static_cast<const SurroundPannerDsp*>(slot.object)->speakers.count;
    return count;
}

const char* Group::GetChannelName(int32_t c) const
{
    const SurroundPannerDsp* panner = nullptr;
    for (const DspSlot& slot : insertObjects)
        if (slot.IsActive() && slot.object->classId == SurroundPannerClassId)
            panner = static_cast<const SurroundPannerDsp*>(slot.object);
    // Null means that no panner names the channels or that c is out of range; callers must handle
    // it.
    if (panner == nullptr || c < 0 || c >= panner->speakers.count || c >= SurroundSpeakerCount)
        return nullptr;
    return GetSpeakerLabel(panner->speakers.entries[c].role);
}

void Group::ResetOutputRouting()
{
    if (routingResetSuppressed)
        return;
    outputRouting.ResetToOneToOne(GetOutputChannelCount());
}

void Group::CompleteStoredRouting()
{
    // The defaults are built for the present channel count, so the insert objects must already be
    // running for a panner to be counted.
    OutputRoutingMatrices reset;
    reset.ResetToOneToOne(GetOutputChannelCount());
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        if (storedRoutingRows[k - 1] < k)
            outputRouting.CopyRows(k, storedRoutingRows[k - 1], reset);
        // Marking the matrix complete makes a second call copy nothing, so later routing edits are
        // not overwritten.
        storedRoutingRows[k - 1] = uint8_t(k);
    }
}

bool Group::UsesTempoSync() const
{
    for (const IntMod* m : intMods) {
        if (m == nullptr || !m->IsUsed())
            continue;
        if (m->noteValue_frequency.enabled)
            return true;
        if (m->kind == IntModEnvelope && EnvelopeUsesTempoSync(m->envelope))
            return true;
        if (m->kind == IntModGlide && m->glide.notevalue_coef.enabled)
            return true;
    }
    return playbackMode.noteValue_speed.enabled || playPosOffset.noteValue_offset.enabled ||
           loopOffset.noteValue_offsetLoopStart.enabled || loopOffset.noteValue_offsetLoopLength.enabled;
}

// Adds the insert effects to what UsesTempoSync covers, namely modulators, playback speed and the
// play position and loop offsets.
bool Group::IsTempoSynchronised() const
{
    if (UsesTempoSync())
        return true;
    for (const EffectSlot* slot : insertFx)
        if (slot != nullptr && slot->UsesTempoSync())
            return true;
    return false;
}

bool Group::HasActiveModules() const
{
    if (sourceObject.IsActive())
        return true;
    for (const DspSlot& slot : modulatorObjects)
        if (slot.IsActive())
            return true;
    for (const DspSlot& slot : insertObjects)
        if (slot.IsActive())
            return true;
    return false;
}

bool Group::ModulatesSendLevels() const
{
    for (const IntMod* m : intMods)
        if (m != nullptr && m->IsUsed() && TargetsSendLevel(m->targets, m->targetCount))
            return true;
    for (const ExtMod* m : extMods)
        if (m != nullptr && m->IsUsed() && TargetsSendLevel(m->targets, m->targetCount))
            return true;
    return false;
}

// Moves used criteria ahead of empty ones and keeps their order. With modes none, A, none, B the
// first pass gives A, none, B, none and the second A, B, none, none.
void Group::CompactStartCriteria()
{
    for (;;) {
        int i = 1;
        // Stops at the first used criterion that directly follows an empty one; reaching the end
        // means no such gap is left.
        while (i < StartCriteriaCount &&
               !(startCriteria[i].mode != StartCriteriaNone && startCriteria[i - 1].mode == StartCriteriaNone))
            ++i;
        if (i == StartCriteriaCount)
            return;
        for (int k = i - 1; k + 1 < StartCriteriaCount; ++k)
            startCriteria[k] = startCriteria[k + 1];
        // The shift leaves the last entry duplicated, so it is emptied. Each pass thus moves a
        // used entry forward, which ensures that the loop ends.
        startCriteria[StartCriteriaCount - 1].mode = StartCriteriaNone;
    }
}

void Group::UpdateDspRate()
{
    if (engine == nullptr)
        return;
    float rate = engine->GetSampleRate();
    auto update = [rate](DspSlot& slot) {
        if (slot.IsActive())
            slot.object->SetRate(rate);
    };
    for (DspSlot& slot : modulatorObjects)
        update(slot);
    update(sourceObject);
    for (DspSlot& slot : insertObjects)
        update(slot);
}

// One past the highest host parameter number, or 0 without host bindings. Numbers 5 and 9 give a
// start of 5 and an end of 10; without any, the start lies far above the end.
int32_t Group::GetHostAutomationEnd() const
{
    int32_t end = 0;
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        const AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            end = std::max(end, int32_t(a.adress) + 1);
    }
    return end;
}

int32_t Group::GetHostAutomationStart() const
{
    int32_t start = NoHostAutomationStart;
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        const AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            start = std::min(start, int32_t(a.adress));
    }
    return start;
}

// MIDI controller bindings keep their numbers. A shift below 0 wraps in 16 bits and ends at the
// limit: 3 shifted by -5 becomes 65534 and is held at 512.
void Group::ShiftHostAutomation(int32_t d)
{
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        AutObj& a = *automation.GetElement(i);
        if (a.IsHostParameter())
            a.ShiftHostParameter(d);
    }
}
