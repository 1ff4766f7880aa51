/*
 * Keeps a voice's playback state and decides which loop is in force and where playback goes at
 * that loop's end. Stored loop records are read through CurrentLoopRecord, turned into direction
 * coordinates by BoundsOf, and copied by ApplyCurrentLoop into the active loop fields, which
 * IsLooping and LoopEndTarget then work from. LoopEndTarget predicts the jump for the last pass,
 * and AdvanceToNextLoop makes the matching change of loop, so their conditions have to agree.
 * Fades are only requested here, by setting the state, offset and time.
 */
#include "voice/Voice.h"

#include "script/EventRecords.h"
#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "voice/SourceCursor.h"

#include <algorithm>
#include <iterator>

namespace {

// The loop that stands for none: off, and every other field at its default.
constexpr SampleLoop NoLoopRecord{0, 0, 0, false, SampleLoopOff, 0, 1.0f, 0, SampleLoop::CurrentVersion};

// The fade time a fade-out or fade-in takes: at least the minimum, and the
// minimum for NaN.
float FadeTime(float fadeMs) { return fadeMs >= Voice::MinimumFadeMs ? fadeMs : Voice::MinimumFadeMs; }

} // namespace

void Voice::Init(int32_t index)
{
    InitTrailer(index);
    // Reset touches neither of these two fields, so a voice that only goes through Reset keeps its
    // ring length and pending flag.
    dfd.ringLength = 0;
    streamingPending = 0;
    Reset();
}

void Voice::Reset()
{
    inUse = 0;
    renderedEarly = 0;
    releaseDelayPending = 0;
    releaseDelay = 0;
    releaseVelocity = 0;
    key = -1;
    stealPriority = 1;
    part = -1;
    renderTime = 0.0;
    preview = 0;
    // A voice's start chooses its tables; a preview plays without.
    interpolationTables[0] = interpolationTables[1] = nullptr;
    outputOverride = -1;
    age = 0;
    fadeGain = 1.0f;
    stopAfterFade = false;
    fadeSamplesLeft = -1;
    // A start has to set this again, or NextLoopIndex passes over until-release loops.
    keyHeld = 0;
    sample = nullptr;
    loopTable = nullptr;
    // The active loop's count, start and length keep their old values until ApplyCurrentLoop runs.
    currentLoop = NoLoop;
    position = 0;
    playFraction = 0.0f;
    direction = 1;
    startDelay = 0;
    pitchFactor = 1.0f;
    volume = 1.0f;
    pan = 0.0f;
    tuneFactor = 1.0f;
    currentVolume = 1.0f;
    plainPlayback = 0;
    modulatorCount = 0;
    playCursor = nullptr;
    std::fill(std::begin(insertModules), std::end(insertModules), nullptr);
    voiceGroup = -1;
    note = nullptr;
    noteId = 0;
    eventMarks = 0;
    exclusionGroup = -1;
    instrument = nullptr;
    group = nullptr;
    zone = nullptr;
    instrumentAddress = -1;
    zoneIndex = -1;
    groupIndex = -1;
    channelCount = 0;
    finished = 0;
    framesAfterFade = 0;
    endBound = 0;
    startBound = 0;
    crossfading = 0;
    crossfadeStart = NoFadeStart;
    crossfadePosition = 0.0f;
    loopSnapToZero = 0;
    zeroCrossings = nullptr;
    startCrossingHint = 0;
    endCrossingHint = 0;
    snappedWindow = {};
    tickCounter = 0;
    loopStartEntry = loopLengthEntry = 0.0f;
    loopEntryKinds = 0;
}

void Voice::Release(int32_t offset, float fadeMs, bool tellNote)
{
    if (state == VoiceFinished)
        return;
    fadeStartOffset = offset;
    fadeTimeMs = FadeTime(fadeMs);
    state = VoiceFadingOut;
    fadeSamplesLeft = -1;
    // A later call replaces the running fade, this choice included, but a note already marked
    // released stays marked.
    stopAfterFade = tellNote;
    if (tellNote && note != nullptr)
        note->SetFlag(NoteReleased, true);
}

void Voice::FadeIn(int32_t offset, float fadeMs, bool fromSilence)
{
    if (state == VoiceFinished)
        return;
    fadeStartOffset = offset;
    fadeTimeMs = FadeTime(fadeMs);
    state = VoiceFadingIn;
    fadeSamplesLeft = -1;
    // A fade-in during a release cancels the ending of the voice.
    stopAfterFade = false;
    if (fromSilence)
        fadeGain = 0.0f;
}

void Voice::NoteOff()
{
    keyHeld = 0;
    const SampleLoop& loop = CurrentLoopRecord();
    if (loop.mode == SampleLoopUntilRelease)
        loopCount = loop.alternatingLoop && direction < 0 ? 2 : 1;
    // The source object ends its own until-release loops (the beat
    // machine's slice loops).
    if (playCursor != nullptr)
        playCursor->Release();
}

const SampleLoop& Voice::CurrentLoopRecord() const
{
    // NoLoop itself passes this test, so a table needs nine records, the last being the spare.
    if (loopTable == nullptr || currentLoop < 0 || currentLoop > NoLoop)
        return NoLoopRecord;
    return loopTable[currentLoop];
}

LoopBounds Voice::BoundsOf(const SampleLoop& loop) const
{
    int32_t frames = sample != nullptr ? sample->frameCount : 0;
    // The length is limited from the clamped start, so that a loop whose
    // stored start lies before the sample cannot reach past its end; a loop
    // may end on the sample's last frame, as loops of many files do.
    int32_t start = loop.loopStart < 0 ? 0 : loop.loopStart >= frames - 4 ? std::max(frames - 5, 0) : loop.loopStart;
    // With 1000 frames, a stored start of 998 becomes 995 and a length of 100 becomes 5. A loop at
    // 200 of length 300 starts at 500 when played backward.
    int32_t length = loop.loopLength < 0 ? 0 : std::min(loop.loopLength, frames - start);
    length = std::max(length, 4);
    return {direction == 1 ? start : frames - start - length, length};
}

bool Voice::IsLooping() const { return LoopsWith(CurrentLoopRecord(), {loopStart, loopLength}); }

bool Voice::LoopsWith(const SampleLoop& loop, const LoopBounds& bounds) const
{
    if (loop.mode != SampleLoopUntilEnd && loop.mode != SampleLoopUntilRelease)
        return false;
    return sample != nullptr && sample->frameCount >= 5 && int64_t(startBound) <= int64_t(bounds.start) + bounds.length;
}

int32_t Voice::NextLoopIndex() const
{
    // The search only moves forward: from NoLoop it finds nothing, and a negative index begins at
    // record 0.
    int64_t playbackEnd = int64_t(sample != nullptr ? sample->frameCount : 0) + endBound;
    for (int32_t i = std::max(currentLoop + 1, 0); loopTable != nullptr && i < NoLoop; ++i) {
        const SampleLoop& loop = loopTable[i];
        if (loop.mode == SampleLoopOff || (!keyHeld && loop.mode == SampleLoopUntilRelease))
            continue;
        if (BoundsOf(loop).start < playbackEnd)
            return i;
    }
    return NoLoop;
}

int64_t Voice::LoopEndTarget() const
{
    const int64_t end = int64_t(loopStart) + loopLength;
    if (loopCount != 1 || preview)
        return loopStart;
    const int32_t next = NextLoopIndex();
    if (next == NoLoop)
        return end;
    const LoopBounds bounds = BoundsOf(loopTable[next]);
    if (!LoopsWith(loopTable[next], bounds))
        return end;
    // If the loop in force starts at 1000 and the next covers 200 to 500, playback goes straight
    // to 200. If the next ends at 1000 or later, playback returns to 1000 and runs into it.
    return int64_t(bounds.start) + bounds.length < loopStart ? bounds.start : loopStart;
}

void Voice::ApplyCurrentLoop()
{
    const SampleLoop& loop = CurrentLoopRecord();
    loopWrapped = 0;
    loopTurned = 0;
    loopCount = loop.loopCount;
    LoopBounds bounds = BoundsOf(loop);
    loopStart = bounds.start;
    loopLength = bounds.length;
    crossfading = 0;
}

void Voice::AdvanceToNextLoop()
{
    if (preview) {
        currentLoop = NoLoop;
        Release(0, 10.0f, true);
        return;
    }
    // The search starts from the old index, and the bounds must be applied before IsLooping and
    // the position test read them.
    currentLoop = NextLoopIndex();
    ApplyCurrentLoop();
    // The position has already jumped back by now, so positionBeforeJump undoes that jump.
    if (!IsLooping())
        position = positionBeforeJump;
    else if (int64_t(loopStart) + loopLength < position)
        // Both directions count from the loop's first-reached point.
        position = loopStart;
}

void Voice::MirrorDirection()
{
    direction = -direction;
    // Bounds of 100 and -50 become 50 and -100; turning twice restores them.
    int32_t oldStart = startBound;
    startBound = -endBound;
    endBound = -oldStart;
}
