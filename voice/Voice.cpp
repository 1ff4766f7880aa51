#include "voice/Voice.h"

#include "engine/EventRecords.h"

#include <algorithm>
#include <iterator>

void Voice::Init(int32_t index)
{
    InitTrailer(index);
    segmentLength = 0;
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
    outputOverride = -1;
    age = 0;
    fadeGain = 1.0f;
    stopAfterFade = false;
    fadeSamplesLeft = -1;
    sample = nullptr;
    loopTable = nullptr;
    currentLoop = NoLoop;
    position = 0;
    direction = 1;
    startDelay = 0;
    pitchFactor = 1.0f;
    volume = 1.0f;
    pan = 0.0f;
    tuneFactor = 1.0f;
    secondGain = 1.0f;
    modulatorCount = 0;
    playCursor = nullptr;
    std::fill(std::begin(insertModules), std::end(insertModules), nullptr);
    voiceGroup = -1;
    note = nullptr;
    noteId = 0;
    exclusionGroup = -1;
    instrument = nullptr;
    group = nullptr;
    zone = nullptr;
    instrumentAddress = -1;
    zoneIndex = -1;
    groupIndex = -1;
    finished = 0;
}

void Voice::Release(int32_t offset, float fadeMs, bool tellNote)
{
    if (state == VoiceFinished)
        return;
    fadeStartOffset = offset;
    fadeTimeMs = std::max(fadeMs, MinimumFadeMs);
    state = VoiceFadingOut;
    fadeSamplesLeft = -1;
    stopAfterFade = tellNote;
    if (tellNote && note != nullptr)
        note->SetFlag(NoteReleased, true);
}

void Voice::FadeIn(int32_t offset, float fadeMs, bool fromSilence)
{
    if (state == VoiceFinished)
        return;
    fadeStartOffset = offset;
    fadeTimeMs = std::max(fadeMs, MinimumFadeMs);
    state = VoiceFadingIn;
    fadeSamplesLeft = -1;
    stopAfterFade = false;
    if (fromSilence)
        fadeGain = 0.0f;
}
