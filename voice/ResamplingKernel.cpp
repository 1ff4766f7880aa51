#include "voice/ResamplingKernel.h"

#include "engine/kernels/BlockKernels.h"
#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "voice/LoopSeam.h"
#include "voice/LoopWindow.h"
#include "voice/Voice.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <cmath>

namespace {

// Segments in a row that render no frame before a call gives up and leaves
// the rest of the block silent. Playback needs a few of them at most (one
// per loop it moves on through); a word without a body in a loop would run
// on for ever.
constexpr int32_t MaxEmptySegments = 32;

// The segment's step, held, and the variant word of its channels.
struct SegmentChoice {
    float step;
    uint32_t word;
};

SegmentChoice ChooseVariant(Voice& voice, float step, bool pitchModulated, const float* pitchFactors)
{
    voice.effectiveStep = step;
    uint32_t word = voice.direction < 0 ? uint32_t(VariantBackward) : 0;
    if (std::fabs(step - 1.0f) > UnityTolerance)
        word |= VariantResample;
    if (pitchModulated)
        word |= VariantResample | (pitchFactors != nullptr ? uint32_t(VariantPitchModulated) : 0u);
    if (voice.interpolationTables[0] != nullptr)
        word |= VariantHighQuality;
    if (voice.crossfading)
        word |= VariantCrossfading;
    return {step, word};
}

using LoopRefresh = void (*)(Voice&, const float*, const float*, int32_t, int32_t);

// The refresh of the call's loop modulation, with its variant bits.
template <typename Format>
std::pair<LoopRefresh, uint32_t> LoopModulationOf(const ResampleCall<Format>& call)
{
    if (call.loopStartEntries != nullptr && call.loopLengthEntries != nullptr)
        return {&RefreshLoop<LoopMod::Window>, VariantLoopStartModulated | VariantLoopLengthModulated};
    if (call.loopStartEntries != nullptr)
        return {&RefreshLoop<LoopMod::Start>, VariantLoopStartModulated};
    if (call.loopLengthEntries != nullptr)
        return {&RefreshLoop<LoopMod::Length>, VariantLoopLengthModulated};
    return {nullptr, 0};
}

// Whether the tick at block frame at brings the loop modulation entries in
// force again: it then places the window they placed, and changes nothing.
template <typename Format>
bool BringsEntriesInForce(const ResampleCall<Format>& call, const Voice& voice, int32_t at)
{
    const int32_t entry = at / LoopModPeriod;
    return (call.loopStartEntries == nullptr || call.loopStartEntries[entry] == voice.loopStartEntry) &&
           (call.loopLengthEntries == nullptr || call.loopLengthEntries[entry] == voice.loopLengthEntry);
}

// The frames before the loop end over which the loop fades into the frames
// one loop length earlier, so that the jump back lands where the output
// already is: none for a loop that does not loop or alternates, and never
// more than the loop itself or than the frames before it, so that the
// partner read never lies before the first frame (in either direction).
// looping: whether the voice's loop is in force.
int32_t FadeLength(const Voice& voice, bool looping)
{
    if (!looping || voice.CurrentLoopRecord().alternatingLoop)
        return 0;
    return std::max(0, std::min({voice.CurrentLoopRecord().xfadeLength, voice.loopStart, voice.loopLength}));
}


// A segment's own frames and the channel's held frames as a seam's source.
template <typename Format>
SeamSource SeamSourceOf(const ChannelSegment<Format>& segment, int32_t pass, const uint8_t* held)
{
    return {segment.dataBase[pass] + ChannelSegment<Format>::GuardSamples * Format::BytesPerSample, 0,
            segment.frameCount[pass], held};
}

// The loop as its seam continues it. A forward voice playing the loop of a
// file converted on load takes the frames the conversion made for that
// loop going round, where the file's frames after the loop do not continue
// it.
SeamLoop SeamLoopOf(const Voice& voice, int64_t loopEnd, int32_t frames)
{
    SeamLoop loop{voice.loopStart, loopEnd, voice.loopWrapped != 0, voice.loopCount != 1, frames};
    const LoopSeamFrames* held = voice.sample->loopSeam.Get();
    if (voice.direction > 0 && held != nullptr && held->Continues(voice.loopStart, voice.loopLength)) {
        loop.held = held->from;
        loop.heldEnd = std::min<int64_t>(held->to, loopEnd);
    }
    return loop;
}

// A channel's frames held for the loop's seam; null when the sample holds
// none (nothing is then read from them: the loop has no held positions).
const uint8_t* HeldFrames(const Sample& sample, int32_t channel)
{
    const LoopSeamFrames* held = sample.loopSeam.Get();
    return held != nullptr ? held->frames[channel] : nullptr;
}

// Whether the reads round the loop's wrap take its seam: a voice in a plain
// loop (no fade, no turn, no moving window) that interpolates, or that
// copies frames of which the loop holds some for going round.
bool SeamApplies(const Voice& voice, bool looping, uint32_t word, int32_t fade, bool modulated, const SeamLoop& loop)
{
    return ((word & VariantResample) != 0 || loop.held < loop.heldEnd) && looping && fade == 0 &&
           !modulated && !voice.CurrentLoopRecord().alternatingLoop && voice.loopLength > 0;
}

// Crosses the end of the loop in force: the loop has wrapped, a counted
// pass is used up, and the voice jumps back by the loop's length or, in an
// alternating loop, turns round and plays the loop back from the frame it
// reached last. A position still at or past the loop end after one jump
// (a voice that starts beyond its loop) takes every further jump at once,
// as the empty segments between them would. When the passes run out the
// next loop takes over; a turn that ends with no loop in force is undone, so
// that playback goes on past the loop end in the direction it had.
void CrossLoopEnd(Voice& voice, int32_t frames)
{
    const SampleLoop& loop = voice.CurrentLoopRecord();
    bool alternating = loop.alternatingLoop;
    int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
    voice.crossfading = 0;
    voice.loopWrapped = 1;
    int64_t jumps = 1;
    if (!alternating && voice.loopLength > 0 && voice.position >= loopEnd)
        jumps = (voice.position - loopEnd) / voice.loopLength + 1;
    bool usedUp = false;
    if (voice.loopCount > 0) {
        jumps = std::min<int64_t>(jumps, voice.loopCount);
        voice.loopCount -= int32_t(jumps);
        usedUp = voice.loopCount == 0;
    }
    if (alternating) {
        voice.positionBeforeJump = voice.position;
        voice.MirrorDirection();
        voice.loopStart = frames - int32_t(loopEnd);
        voice.position = frames - voice.position + 1;
    } else {
        voice.positionBeforeJump = int32_t(voice.position - (jumps - 1) * voice.loopLength);
        voice.position = voice.positionBeforeJump - voice.loopLength;
    }
    voice.loopTurned = alternating;
    if (usedUp) {
        voice.AdvanceToNextLoop();
        if (alternating && !voice.preview && !voice.IsLooping()) {
            voice.MirrorDirection();
            voice.ApplyCurrentLoop();
        }
    }
    // The jump carries the voice on through the loop as playing does: a
    // fade it lands in (one as long as the loop) rises from its start.
    voice.crossfadeStart =
        int32_t(int64_t(voice.loopStart) + voice.loopLength - FadeLength(voice, voice.IsLooping()));
}

// Points the read slot of a segment at the voice's position in its
// direction: forward at frame position, backward at frame count − 1 −
// position, so that a backward read is the exact reverse of a forward one.
template <typename Format>
const uint8_t* PlaceReadPointer(ChannelSegment<Format>& segment, int32_t pass, int32_t position, int32_t direction)
{
    int32_t p = std::max(position, -ChannelSegment<Format>::GuardSamples);
    int64_t frame = direction < 0 ? int64_t(segment.frameCount[pass]) - 1 - p : p;
    segment.position[pass] = p;
    segment.readPointer[pass] =
        segment.dataBase[pass] + (frame + ChannelSegment<Format>::GuardSamples) * Format::BytesPerSample;
    return segment.readPointer[pass];
}

} // namespace

template <typename Format>
void ResampleVoice(const ResampleCall<Format>& call)
{
    Voice& voice = *call.voice;
    const Sample& sample = *voice.sample;
    const int32_t frames = sample.frameCount;
    const int32_t channels = std::min(sample.channelCount, Sample::MaxChannels);
    int32_t framesLeft = std::max(call.frames, 0);
    int32_t emptySegments = 0;
    const auto [refresh, modulationBits] = LoopModulationOf(call);
    // The step changes only where the voice crosses its loop end (the loop's
    // tuning once it has wrapped, another loop taken up): the segments
    // between two crossings, at ticks and fade starts, take it as it was.
    float step = 0.0f;
    bool stepKnown = false;
    if (refresh == nullptr)
        voice.loopEntryKinds = 0;

    for (;;) {
        // Segment start: the position inside the sample, an edited loop
        // taken up, a wrapped voice held inside its loop.
        int32_t position = std::clamp(voice.position, 0, frames);
        if (!voice.crossfading && voice.CurrentLoopRecord().changed) {
            LoopBounds bounds = voice.BoundsOf(voice.CurrentLoopRecord());
            voice.loopStart = bounds.start;
            voice.loopLength = bounds.length;
        }
        // Loop modulation moves a window in force, except during a fade. It
        // ticks once per period of the frames the voice plays modulated,
        // counted across blocks: a tick due where the segment starts takes
        // the entries of the block's period it falls in, and the segment
        // ends at the next tick that brings other entries, so that each
        // window bounds playback from its own tick on, however the blocks
        // fall. Between ticks the window is placed from the entries in
        // force, which changes it only where something else has (a loop
        // taken up or edited, a fade ended). Modulation taken up between
        // ticks (a kind joining, or coming back after blocks without it)
        // has no entries in force: it takes the entries of the block's
        // period it begins in. A window the entries move out of effect
        // leaves the voice playing on as without a loop, unmodulated. The
        // hold below takes the window just placed.
        const int32_t done = std::max(call.frames, 0) - framesLeft;
        bool modulated = refresh != nullptr && voice.IsLooping();
        int32_t segmentFrames = framesLeft;
        if (modulated && framesLeft > 0) {
            const int32_t phase = int32_t(uint32_t(voice.tickCounter) % uint32_t(LoopModPeriod));
            if (phase == 0 || voice.loopEntryKinds != modulationBits) {
                if (call.loopStartEntries != nullptr)
                    voice.loopStartEntry = call.loopStartEntries[done / LoopModPeriod];
                if (call.loopLengthEntries != nullptr)
                    voice.loopLengthEntry = call.loopLengthEntries[done / LoopModPeriod];
                voice.loopEntryKinds = modulationBits;
            }
            if (!voice.crossfading) {
                const float startEntry = voice.loopStartEntry, lengthEntry = voice.loopLengthEntry;
                refresh(voice, &startEntry, &lengthEntry, 0, 1);
            }
            modulated = voice.IsLooping();
            int32_t reach = LoopModPeriod - phase;
            while (modulated && reach < framesLeft && BringsEntriesInForce(call, voice, done + reach))
                reach += LoopModPeriod;
            if (modulated)
                segmentFrames = std::min(framesLeft, reach);
        }
        // The window stays as it is now until the segment ends.
        const bool looping = modulated || voice.IsLooping();
        // A wrapped voice is held inside its window. In an alternating loop
        // the window moved by an offset lies elsewhere for each direction, so
        // a turn can leave the voice past the end of its new window, and it
        // would turn round for ever without playing: it too is held to the
        // start. A voice that a tick's window left behind without a turn
        // turns round where it is, as at any loop end.
        const bool pastTurn = modulated && voice.CurrentLoopRecord().alternatingLoop && voice.loopTurned &&
                              int64_t(position) >= int64_t(voice.loopStart) + voice.loopLength;
        if (!voice.crossfading && voice.loopWrapped && (position < voice.loopStart || pastTurn)) {
            position = std::min(voice.loopStart, frames);
            voice.loopTurned = 0;
        }
        voice.position = position;

        // A fade runs from the last fade frames before the loop end to the
        // loop end, its weight rising to 1 there. Reached by playing up to
        // it, it rises from 0 at the fade start, whatever part of a step the
        // voice went past it by, so that its weights are those of the loop's
        // frames alone; begun with the voice further inside (started there,
        // or the window moved onto it), it rises from 0 where the voice is,
        // so the output never jumps into the middle of a fade. Once begun it
        // runs on to the loop end, the window staying as it is.
        const int32_t fade = FadeLength(voice, looping);
        const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
        const int64_t fadeStart = loopEnd - fade;
        const bool fading = fade > 0 && position < loopEnd && (voice.crossfading || position >= fadeStart);
        if (fading && !voice.crossfading)
            voice.crossfadeStart = voice.crossfadeStart == fadeStart ? int32_t(fadeStart) : position;
        voice.crossfading = fading;

        if (!stepKnown) {
            step = StepOfRate(VoiceStep(voice, call.pitchFactor));
            stepKnown = true;
        }
        SegmentChoice choice = ChooseVariant(voice, step, call.pitchModulated, call.pitchFactors);
        if (modulated)
            choice.word |= modulationBits;
        // The boundary: the fade start ahead, the loop end, or the end of the
        // playable range; never past the sample's last frame, so no read
        // leaves the guard frames.
        int64_t boundary = !looping                                    ? int64_t(frames) + voice.endBound
                           : !voice.crossfading && position < fadeStart ? fadeStart
                                                                        : loopEnd;
        // Near the wrap the reads take the loop's seam: a run that reads the
        // sample stops where the seamed positions begin, and a seamed run
        // where they end.
        const SeamReach reach = ReadReach(voice.interpolationTables[0], voice.interpolationTables[1]);
        const SeamLoop seamLoop = SeamLoopOf(voice, loopEnd, frames);
        SeamRange seam{position, position, boundary};
        if (SeamApplies(voice, looping, choice.word, fade, modulated, seamLoop) &&
            LoopSeam<Format>::Fits(reach, seamLoop))
            seam = SeamRangeAt(seamLoop, reach, position);
        const bool seamed = seam.from < seam.to;
        boundary = std::min({boundary, seam.stop, int64_t(frames)});
        // Field by field: a braced list would have the compiler clear the
        // whole record, padding and all, before it stores every field.
        RunInputs in;
        in.readPointer = nullptr;
        in.output = nullptr;
        in.pitchFactors = call.pitchModulated && call.pitchFactors != nullptr ? call.pitchFactors + done : nullptr;
        in.step = SplitStep(_mm_set_ss(choice.step));
        in.stepFactor = choice.step;
        in.limit = int32_t(std::max<int64_t>(boundary - position + 1, 0));
        in.partnerDistance = voice.loopLength;
        in.fadeBase = voice.crossfading ? position - voice.crossfadeStart - 1 : 0;
        in.fadeLength = voice.crossfading ? float(loopEnd - voice.crossfadeStart) : 0.0f;
        in.sinc = {voice.interpolationTables[0], voice.interpolationTables[1], -position, frames - position};
        in.sincRing = call.sincRing;

        RunState start{segmentFrames, 1, 1.0f};
        if (choice.word & VariantResample) {
            float first = 1.0f + voice.playFraction;
            int32_t whole = int32_t(first);
            start.index = whole;
            start.phase = first - float(whole - 1);
        }
        KernelBody body = choice.word < VariantTableSize ? VariantTable<Format>[choice.word] : nullptr;
        RunState run = start;
        LoopSeam<Format> window;
        if (seamed)
            LoopSeam<Format>::Bound(in.sinc, seam, reach, position);
        for (int32_t c = 0; c < channels; ++c) {
            in.readPointer = PlaceReadPointer(call.segments[c], call.pass, position, voice.direction);
            if (seamed)
                in.readPointer = window.Fill(SeamSourceOf(call.segments[c], call.pass, HeldFrames(sample, c)),
                                             voice.direction, seamLoop, seam, reach, position);
            in.output = call.outputs[c] + done;
            run = start;
            if (body != nullptr)
                body(in, run);
        }

        // Segment end: the voice moves on by what the channels rendered.
        voice.position = position + run.index - 1;
        voice.playFraction = (choice.word & VariantResample) ? run.phase - 1.0f : 0.0f;
        const int32_t played = segmentFrames - run.framesLeft;
        const bool rendered = played != 0;
        if (rendered)
            voice.loopTurned = 0;
        framesLeft -= played;
        if (modulated)
            voice.tickCounter = int32_t(uint32_t(voice.tickCounter) + uint32_t(played));
        if (voice.crossfading) {
            voice.crossfadePosition = std::clamp((float(voice.position - voice.crossfadeStart) + voice.playFraction) /
                                                     float(loopEnd - voice.crossfadeStart),
                                                 0.0f, 1.0f);
        } else {
            // The fade start this segment played towards, as the window had
            // it before the next tick can move it.
            voice.crossfadeStart = int32_t(fadeStart);
        }
        // The segment ended at the boundary it began with, at a tick or at
        // the end of the block.
        if (!looping)
            break;
        if (voice.position < std::min<int64_t>(int64_t(voice.loopStart) + voice.loopLength, frames)) {
            // Stopped short of the loop end: at the fade start, the fade
            // following in the next segment, or at a tick, whose window the
            // next segment takes (a wrapped voice it moved on past held to
            // its new start, any other playing on towards it).
            emptySegments = rendered ? 0 : emptySegments + 1;
            if (framesLeft <= 0 || emptySegments >= MaxEmptySegments)
                break;
            continue;
        }
        // At the loop end it is crossed now, also where the block ends
        // there, as the next segment would cross it before rendering
        // anything, so that the overshoot is carried into the loop however
        // the blocks fall.
        CrossLoopEnd(voice, frames);
        stepKnown = false;
        if (framesLeft <= 0)
            break;
        emptySegments = rendered ? 0 : emptySegments + 1;
        if (emptySegments >= MaxEmptySegments)
            break;
    }

    if (!voice.IsLooping() && voice.position >= int64_t(frames) + voice.endBound)
        voice.state = VoiceFinished;
    // A step past the end of the data leaves nothing to carry.
    voice.position = std::min(voice.position, frames);
    if (framesLeft > 0) {
        const int32_t done = std::max(call.frames, 0) - framesLeft;
        for (int32_t c = 0; c < channels; ++c)
            ZeroFill(call.outputs[c] + done, framesLeft * int32_t(sizeof(float)));
    }
}

template void ResampleVoice<Int16Samples>(const ResampleCall<Int16Samples>&);
template void ResampleVoice<Int24Samples>(const ResampleCall<Int24Samples>&);
template void ResampleVoice<FloatSamples>(const ResampleCall<FloatSamples>&);
