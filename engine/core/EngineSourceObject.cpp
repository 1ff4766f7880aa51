// A group's source object: the play cursor of its playback mode, set from the
// group's playback-mode settings, copied into every voice the group starts
// and bound there to the marks it walks.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "samples/core/Sample.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"
#include "voice/Voice.h"

#include <algorithm>

namespace {

// Frames of a time in milliseconds at a rate, truncated and held.
int32_t MillisecondsToFrames(float ms, float rate) { return SaturatingFrames(double(ms) * 0.001 * double(rate)); }

// min(smooth × 100/99, 1).
float SmoothingOf(float smooth) { return float(std::min(double(smooth) * 1.0101010101010102, 1.0)); }

} // namespace

bool Engine::FindGroupAddress(const Group& group, int32_t& address, int32_t& index)
{
    for (int32_t slot = 0; slot < InstrumentRack::SlotCount; ++slot) {
        const InstrumentSlot* rackSlot = rack.GetSlot(slot);
        if (rackSlot == nullptr)
            continue;
        for (int32_t program : rackSlot->usedPrograms) {
            const int32_t candidate = slot * InstrumentRack::ProgramCount + program;
            const Instrument* instrument = rack.GetInstrument(candidate);
            for (int32_t g = 0; instrument != nullptr && g < instrument->GetGroupCount(); ++g) {
                if (instrument->GetGroup(g) == &group) {
                    address = candidate;
                    index = g;
                    return true;
                }
            }
        }
    }
    return false;
}

float Engine::GetZoneSampleLengthMs(int32_t address, int32_t group)
{
    Instrument* instrument = rack.GetInstrument(address);
    const Group* owner = instrument != nullptr ? instrument->GetGroup(group) : nullptr;
    if (owner == nullptr)
        return 1.0f;
    // The group's only zone, or the zone whose slices a sliced group plays.
    const Zone* zone = nullptr;
    for (const Zone* candidate : instrument->zones) {
        if (candidate->groupIndex == group && (owner->zoneCount == 1 || candidate->isReferenceZone)) {
            zone = candidate;
            break;
        }
    }
    const Sample* sample = zone != nullptr ? zone->sample : nullptr;
    if (sample == nullptr || !(sample->sampleRate > 0))
        return 1.0f;
    return float((double(sample->frameCount) + double(zone->sampleEnd) - double(zone->sampleStart)) /
                 double(sample->sampleRate) * 1000.0);
}

void Group::ApplySourceSettings(const PlaybackMode& mode, DspObject& object) const
{
    auto* core = dynamic_cast<Engine*>(engine);
    if (core == nullptr)
        return;
    float sampleLength = 1.0f;
    int32_t address = -1, index = -1;
    if (core->FindGroupAddress(*this, address, index))
        sampleLength = core->GetZoneSampleLengthMs(address, index);
    auto& cursor = static_cast<SourceCursor&>(object);
    cursor.SetRateBase(mode.noteValue_speed.ConvertWithSampleLength(mode.speed, core->tempo, sampleLength, 0.0f, 8.0f));
    const float rate = core->sampleRate;
    if (mode.type == PlaybackSliceMachine) {
        auto& slices = static_cast<SliceCursor&>(cursor);
        slices.fadeInLength = MillisecondsToFrames(mode.sliceAttack, rate);
        slices.fadeOutLength = MillisecondsToFrames(mode.sliceRelease, rate);
    } else if (mode.type == PlaybackToneMachine) {
        auto& tones = static_cast<ToneMachineSource&>(cursor);
        tones.smoothing = SmoothingOf(mode.smooth);
        tones.formantRateBase = mode.formantShift;
        tones.dcFilterOn = mode.dcFilter != 0;
    } else if (mode.type == PlaybackTimeMachine) {
        auto& grains = static_cast<TimeMachineSource&>(cursor);
        grains.SetGrainSize(mode.grainLength);
        grains.grainLengthFactor = SmoothingOf(mode.smooth);
        grains.sliceGrains = mode.hiQuality != 0;
        grains.fadeInSourceFrames = mode.smooth >= 0.991f;
    } else if (mode.type == PlaybackTimeMachine2) {
        auto& grains = static_cast<TimeMachine2Cursor&>(cursor);
        grains.transientSize = mode.transientSize;
        grains.transientCopy = mode.transientCopy != 0;
    }
}

void Engine::StartPlayCursor(Voice& voice)
{
    SourceCursor* cursor = voice.playCursor;
    if (cursor == nullptr || voice.sample == nullptr || voice.sample->IsPurged())
        return;
    const int32_t mode = cursor->GetMode();
    if (mode == PlaybackSliceMachine && voice.zone != nullptr) {
        cursor->sliceSource = &voice.zone->slices;
        static_cast<SliceCursor*>(cursor)->gridScale =
            voice.sample->playbackRatio > 0.0 ? 1.0 / voice.sample->playbackRatio : 1.0;
    } else if (mode == PlaybackToneMachine || mode == PlaybackTimeMachine) {
        cursor->sliceSource = &voice.sample->grains;
    } else if (mode == PlaybackTimeMachine2) {
        cursor->sliceSource = &voice.sample->slices;
    }
    cursor->SetPosition(voice.position > 0 ? double(voice.position) : 0.0);
    // With legato the voice goes on in step with the newest sounding voice
    // of its instrument with the same kind of source instead of starting the
    // sample over. That voice's cursor stands where it will be once its own
    // start delay has passed; this voice's will have moved on by its delay.
    if (mode == PlaybackSliceMachine || voice.group == nullptr || voice.group->playbackMode.legato == 0)
        return;
    for (const Voice* other = voicePool.GetTail(); other != nullptr; other = other->previous) {
        if (other != &voice && other->state != VoiceFinished && other->instrumentAddress == voice.instrumentAddress &&
            other->playCursor != nullptr && other->playCursor->classId == cursor->classId) {
            double position = other->playCursor->GetPosition() - double(other->startDelay) + double(voice.startDelay);
            cursor->SetPosition(position > 0.0 ? position : 0.0);
            return;
        }
    }
}
