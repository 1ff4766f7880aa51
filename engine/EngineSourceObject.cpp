// A group's source object: the play cursor of its playback mode, built from
// the group's playback-mode settings, copied into every voice the group
// starts and bound there to the marks it walks.
#include "engine/Engine.h"
#include "engine/Group.h"
#include "engine/GroupSettings.h"
#include "engine/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "samples/Sample.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/Voice.h"

namespace {

// Frames of a time in milliseconds at a rate, truncated and held.
int32_t MillisecondsToFrames(float ms, float rate) { return SaturatingFrames(double(ms) * 0.001 * double(rate)); }

// The casts hold only while the cursor's class matches mode.type; RebuildGroupSource sees to that
// by replacing an object of another class id before it calls this. Other modes get the rate base
// alone.
void ApplySourceSettings(SourceCursor& cursor, const PlaybackMode& mode, float sampleRate)
{
    cursor.SetRateBase(mode.speed);
    if (mode.type == PlaybackSliceMachine) {
        auto& slices = static_cast<SliceCursor&>(cursor);
        // 1.5 ms at 44100 Hz is 66.15 frames, kept as 66.
        slices.fadeInLength = MillisecondsToFrames(mode.sliceAttack, sampleRate);
        slices.fadeOutLength = MillisecondsToFrames(mode.sliceRelease, sampleRate);
    } else if (mode.type == PlaybackTimeMachine) {
        auto& grains = static_cast<TimeMachineSource&>(cursor);
        grains.SetGrainSize(mode.grainLength);
        grains.grainLengthFactor = mode.smooth;
        grains.sliceGrains = mode.hiQuality != 0;
    } else if (mode.type == PlaybackTimeMachine2) {
        auto& grains = static_cast<TimeMachine2Cursor&>(cursor);
        grains.transientSize = mode.transientSize;
        grains.transientCopy = mode.transientCopy != 0;
    }
}

} // namespace

// Brings the group's prototype cursor in line with its playback mode: an object of the right class
// is kept and only gets new settings, any other is dropped or replaced. Voices already sounding
// play copies, so new settings reach only voices started later.
void Engine::RebuildGroupSource(Group& group)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    const PlaybackMode& mode = group.playbackMode;
    const int32_t classId = SourceCursorClassId(mode.type, mode.dcFilter != 0);
    DspSlot& slot = group.sourceObject;
    if (slot.HoldsObject() && slot.object->classId != classId) {
        // Sounding voices play their own copies: they drop them with the
        // prototype they came from.
        for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next)
            if (voice->group == &group)
                voice->playCursor = nullptr;
        slot.Clear();
    }
    if (!slot.HoldsObject()) {
        if (mode.type == PlaybackSliceMachine)
            CreateDspObject<SliceCursor>(slot);
        else if (mode.type == PlaybackTimeMachine)
            CreateDspObject<TimeMachineSource>(slot);
        else if (mode.type == PlaybackTimeMachine2)
            CreateDspObject<TimeMachine2Cursor>(slot);
        else
            return;
        // A failed creation leaves the group without a source object, so voices started from it
        // get no play cursor.
        if (slot.object == nullptr) {
            slot.Clear();
            return;
        }
        slot.object->index = NewDspObjectSerial();
        slot.object->classId = classId;
        slot.object->SetSampleRate(sampleRate);
        static_cast<SourceCursor*>(slot.object)->SetScratchBuffers(sourceScratch);
        slot.inUse = true;
    }
    ApplySourceSettings(static_cast<SourceCursor&>(*slot.object), mode, sampleRate);
}

// Ties a freshly copied cursor to the voice it plays in. SetUpVoiceModules calls this right after
// the copy; without a usable sample the cursor stays unbound.
void Engine::StartPlayCursor(Voice& voice)
{
    SourceCursor* cursor = voice.playCursor;
    if (cursor == nullptr || voice.sample == nullptr || voice.sample->IsPurged())
        return;
    const int32_t mode = cursor->GetMode();
    if (mode == PlaybackSliceMachine && voice.zone != nullptr) {
        // The cursor borrows the marks by pointer, so the zone has to outlive it.
        cursor->sliceSource = &voice.zone->slices;
        // A ratio of 2.0 gives 0.5; zero or less gives 1.0 instead of a division by zero.
        static_cast<SliceCursor*>(cursor)->gridScale =
            voice.sample->playbackRatio > 0.0 ? 1.0 / voice.sample->playbackRatio : 1.0;
    } else if (mode == PlaybackToneMachine || mode == PlaybackTimeMachine) {
        cursor->sliceSource = &voice.sample->grains;
    } else if (mode == PlaybackTimeMachine2) {
        cursor->sliceSource = &voice.sample->slices;
    }
    // A negative position starts at 0.0.
    cursor->SetPosition(voice.position > 0 ? double(voice.position) : 0.0);
}
