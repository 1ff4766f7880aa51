#include "voice/DfdRenderer.h"

#include "engine/kernels/BlockKernels.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "voice/LoopSeam.h"
#include "voice/RingKernel.h"
#include "voice/SincTable.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Passes in a row that render nothing before a call gives up and leaves the
// rest of the block silent.
constexpr int32_t MaxIdlePasses = 32;

int32_t RingIndex(int64_t position, int32_t offset, int32_t ringLength)
{
    int64_t x = (position + offset) % ringLength;
    return int32_t(x < 0 ? x + ringLength : x);
}

// The half that holds a ring index (an odd ring's last frame counts to the
// second half).
int32_t HalfOf(int32_t index, int32_t half) { return std::min(index / half, 1); }

// The frames an interpolating read reaches ahead of and behind its
// position: 8 for the 4-point read; with sinc tables the wing of the
// filter of the step.
int32_t ReadMargin(const Voice& voice, float step)
{
    const SincTable* down = voice.interpolationTables[0];
    const SincTable* up = voice.interpolationTables[1];
    if (down == nullptr || up == nullptr)
        return 8;
    if (step > 1.0f)
        return int32_t(float((down->zeroCrossings - 1) >> 1) * step + 1.0f);
    return (up->zeroCrossings - 1) >> 1;
}


template <typename Format>
void ViewRing(ChannelSegment<Format>& segment, int32_t pass, void* ring, int32_t ringLength)
{
    auto* frame0 = static_cast<uint8_t*>(ring);
    segment.dataBase[pass] = frame0 - ChannelSegment<Format>::GuardSamples * Format::BytesPerSample;
    segment.readPointer[pass] = frame0;
    segment.frameCount[pass] = ringLength;
    segment.position[pass] = 0;
    segment.wrappedPosition[pass] = 0;
}

template <typename Format>
void ViewHead(ChannelSegment<Format>& segment, int32_t pass)
{
    uint8_t* frame0 = segment.GetFramePointer();
    segment.dataBase[pass] = frame0 - ChannelSegment<Format>::GuardSamples * Format::BytesPerSample;
    segment.readPointer[pass] = frame0;
    segment.frameCount[pass] = segment.FrameCount();
    segment.position[pass] = 0;
    segment.wrappedPosition[pass] = 0;
    segment.startFlag[pass] = 1;
}

// A half whose first part ends at the end of the loop (start, length) and
// whose second part holds the loop from its start and frames after its
// end: a voice that goes on past the loop end finds those frames a loop
// length into the second part.
bool ContinuesInSecondPart(const SegmentDescriptor& held, int32_t halfLength, int32_t loopStart, int32_t loopLength)
{
    return held.firstLength > 0 && int64_t(held.firstStart) + held.firstLength == int64_t(loopStart) + loopLength &&
           held.secondStart == loopStart && int64_t(held.firstLength) + loopLength < halfLength;
}

// The voice went on past the end of the loop (start, length) from the
// first part of a half that ends there: it reads on in the second part, a
// loop length in, when that part holds the loop and frames after it.
void ReadOnPastLoopEnd(Voice& voice, int32_t loopStart, int32_t loopLength)
{
    DfdStream& d = voice.dfd;
    const int32_t r = d.ringLength;
    const int32_t half = r / 2;
    const int32_t endIndex = RingIndex(int64_t(loopStart) + loopLength, d.ringOffset, r);
    const int32_t h = HalfOf(endIndex, half);
    const SegmentDescriptor held = d.requested[h].Load(std::memory_order_relaxed);
    if (endIndex % half == held.firstLength &&
        ContinuesInSecondPart(held, h == 0 ? half : r - half, loopStart, loopLength))
        d.ringOffset = int32_t((int64_t(d.ringOffset) + loopLength) % r);
}

// Crosses the end of a loop that lies behind the position, every jump back
// at once and each counted pass used up, as memory play crosses it. The
// rings hold no jump there: the ring offset stays.
void JumpBackToLoopBehind(Voice& voice)
{
    const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
    int64_t jumps = (voice.position - loopEnd) / voice.loopLength + 1;
    bool lastPass = false;
    if (voice.loopCount > 0) {
        jumps = std::min<int64_t>(jumps, voice.loopCount);
        voice.loopCount -= int32_t(jumps);
        lastPass = voice.loopCount == 0;
    }
    voice.loopWrapped = 1;
    voice.positionBeforeJump = int32_t(voice.position - (jumps - 1) * voice.loopLength);
    voice.position = voice.positionBeforeJump - voice.loopLength;
    if (lastPass) {
        voice.dfd.releasePass = 0;
        voice.AdvanceToNextLoop();
    }
}

// The sample frame a half's content puts at index i of the half.
int64_t FrameAt(const SegmentDescriptor& content, int32_t i)
{
    return content.firstLength > 0 && i >= content.firstLength
               ? int64_t(content.secondStart) + i - content.firstLength
               : int64_t(content.firstStart) + i;
}

// The ring index of the voice's position holds its frame, readable: what
// the half there was asked for puts that frame there, and it has arrived.
bool RingHoldsPosition(const Voice& voice)
{
    const DfdStream& d = voice.dfd;
    const int32_t r = d.ringLength;
    const int32_t half = r / 2;
    const int32_t index = RingIndex(voice.position, d.ringOffset, r);
    const int32_t h = HalfOf(index, half);
    const int32_t j = index - h * half;
    const SegmentDescriptor held = d.requested[h].Load(std::memory_order_relaxed);
    const int64_t frame = held.firstLength > 0 && j >= held.firstLength ? int64_t(held.secondStart) + j - held.firstLength
                                                                         : int64_t(held.firstStart) + j;
    return held.firstStart >= 0 && frame == voice.position && d.ReadableFrames(h, h == 0 ? half : r - half) > j;
}

// A loop held across both halves (between a half and a ring long) plays
// from the ring indices between the two jumps. The reads reach past them:
// behind the loop's start they must find the frames before its end (or
// before its start), ahead of its end the frames from its start (or from
// its end). A jump near a half's end leaves too few of those before the
// other half's older frames: the voice then streams on as before.
bool HoldCoversReads(const DfdStream& d, int32_t loopStart, int32_t loopLength, int32_t reach)
{
    const int32_t r = d.ringLength;
    const int32_t half = r / 2;
    const int32_t start = RingIndex(loopStart, d.ringOffset, r);
    const SegmentDescriptor held[2] = {d.requested[0].Load(std::memory_order_relaxed),
                                       d.requested[1].Load(std::memory_order_relaxed)};
    const auto frameAt = [&](int64_t index) {
        const int32_t i = RingIndex(index, 0, r);
        const int32_t h = HalfOf(i, half);
        return FrameAt(held[h], i - h * half);
    };
    const int64_t loopEnd = int64_t(loopStart) + loopLength;
    for (int32_t k = 1; k <= reach; ++k) {
        const int64_t behind = frameAt(int64_t(start) - k);
        const int64_t ahead = frameAt(int64_t(start) + loopLength - 1 + k);
        if ((behind != loopEnd - k && behind != int64_t(loopStart) - k) ||
            (ahead != int64_t(loopStart) - 1 + k && ahead != loopEnd - 1 + k))
            return false;
    }
    return true;
}

// Frames [from, to) of a half, by index within it.
struct HalfRange {
    int32_t from, to;
};

// The run of consecutive frames of a half's content around index i.
HalfRange RunAround(const SegmentDescriptor& content, int32_t i, int32_t halfLength)
{
    if (content.firstLength <= 0 || content.firstLength >= halfLength)
        return {0, halfLength};
    return i < content.firstLength ? HalfRange{0, content.firstLength} : HalfRange{content.firstLength, halfLength};
}

// Leaves out of `range` (consecutive frames, frame = index + shift) the
// indices of the sample frames [from, to), keeping the side of `at`.
HalfRange LeaveOut(HalfRange range, int64_t shift, int32_t from, int32_t to, int32_t at)
{
    const int64_t first = int64_t(from) - shift, last = int64_t(to) - shift;
    if (from >= to || last <= range.from || first >= range.to)
        return range;
    if (at >= first && at < last)
        return {0, 0};
    if (at < first)
        range.to = int32_t(first);
    else
        range.from = int32_t(last);
    return range;
}

// The cross-faded frames [from, to) the service makes of the loop's last
// frames while the voice loops with a cross-fade (none otherwise).
HalfRange FadedFrames(const DfdStream& d)
{
    const int32_t x = d.serviceFadeLength.load(std::memory_order_relaxed);
    const int32_t end = d.serviceFadeLoopEnd.load(std::memory_order_relaxed);
    return x > 0 ? HalfRange{end - x, end} : HalfRange{0, 0};
}

// The frames around index `at` of half h that it already surely holds and
// that `content`, with the cross-faded frames `faded`, holds alike (never
// cross-faded ones, in either): what a request for that content can keep.
HalfRange KeptRange(const DfdStream& d, int32_t h, const SegmentDescriptor& content, HalfRange faded, int32_t at)
{
    const int32_t r = d.ringLength;
    const int32_t halfLength = h == 0 ? r / 2 : r - r / 2;
    const SegmentDescriptor old = d.requested[h].Load(std::memory_order_relaxed);
    if (at < 0 || at >= halfLength || old.firstStart < 0 || FrameAt(old, at) < 0 ||
        FrameAt(old, at) != FrameAt(content, at))
        return {0, 0};
    // What the half surely holds: all of the old content once it has
    // arrived, else what the old request kept.
    const bool arrived = d.loaded[h].Load(std::memory_order_acquire).SameAs(old);
    const HalfRange known = arrived ? HalfRange{0, halfLength}
                                    : HalfRange{d.keepFrom[h].load(std::memory_order_relaxed),
                                                d.keepTo[h].load(std::memory_order_relaxed)};
    const HalfRange a = RunAround(old, at, halfLength), b = RunAround(content, at, halfLength);
    HalfRange keep{std::max({a.from, b.from, known.from}), std::min({a.to, b.to, known.to})};
    const int64_t shift = FrameAt(old, at) - at;
    const HalfRange current = FadedFrames(d);
    keep = LeaveOut(keep, shift, d.fadedFrom[h], d.fadedTo[h], at);
    keep = LeaveOut(keep, shift, current.from, current.to, at);
    keep = LeaveOut(keep, shift, faded.from, faded.to, at);
    return at >= keep.from && at < keep.to ? keep : HalfRange{0, 0};
}

// Asks half h for `content` with the cross-faded frames `faded`, keeping
// the frames `keep` as they are.
void RequestHalf(DfdStream& d, int32_t h, const SegmentDescriptor& content, HalfRange faded, HalfRange keep)
{
    d.fadedFrom[h] = faded.from;
    d.fadedTo[h] = faded.to;
    d.Request(h, content, keep.from, keep.to);
}

// The service's cross-fade of the voice's loop, as asked with a request
// for frames across its end (length 0: none).
int32_t LoopFadeLength(const Voice& voice)
{
    const SampleLoop& loop = voice.CurrentLoopRecord();
    return loop.alternatingLoop ? 0 : std::max(0, std::min({loop.xfadeLength, voice.loopStart, voice.loopLength}));
}

// A loop that moved while the voice plays from the rings: the half it
// reads is asked anew so that it jumps where the loop now ends (or no
// longer jumps where it ended), its frames from the position to there kept
// readable. Waits while the reads still reach frames behind the position
// that the new content would not keep. Answers whether the half is
// unchanged.
bool FollowMovedLoop(Voice& voice, int64_t target, int32_t reach)
{
    DfdStream& d = voice.dfd;
    const int32_t r = d.ringLength;
    const int32_t half = r / 2;
    const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
    const int32_t index = RingIndex(voice.position, d.ringOffset, r);
    const int32_t h = HalfOf(index, half);
    const int32_t halfLength = h == 0 ? half : r - half;
    const int32_t j = index - h * half;
    const SegmentDescriptor current = d.requested[h].Load(std::memory_order_relaxed);
    if (current.firstStart < 0 || FrameAt(current, j) != voice.position || loopEnd <= voice.position)
        return true;
    const int64_t end = loopEnd - voice.position + j;  // where the loop end falls in the half
    const bool jumpAhead = current.firstLength > 0 && j < current.firstLength;
    const bool jumps = target != loopEnd;
    SegmentDescriptor content;
    if (jumps && end < halfLength) {
        if (jumpAhead && current.firstLength == end)
            return true;  // a jump at the loop end already; where to is settled elsewhere
        content = {int32_t(voice.position - j), int32_t(end), int32_t(target)};
    } else if (jumpAhead && int64_t(current.firstStart) + current.firstLength != loopEnd) {
        content = {current.firstStart, 0, -1};
    } else {
        if (jumps && !jumpAhead)
            d.halfHasWrap[h] = end == halfLength;
        return true;
    }
    const int32_t x = jumps ? LoopFadeLength(voice) : 0;
    const HalfRange faded = x > 0 ? HalfRange{int32_t(loopEnd - x), int32_t(loopEnd)} : HalfRange{0, 0};
    // The new content must keep every frame the reads still reach.
    const HalfRange keep = KeptRange(d, h, content, faded, j);
    if (keep.to <= keep.from || keep.from > std::max(j - reach, 0))
        return false;
    if (jumps) {
        d.serviceFadeLength.store(x, std::memory_order_relaxed);
        d.serviceFadeLoopLength.store(voice.loopLength, std::memory_order_relaxed);
        d.serviceFadeLoopEnd.store(int32_t(loopEnd), std::memory_order_relaxed);
    }
    RequestHalf(d, h, content, faded, keep);
    d.halfHasWrap[h] = jumps && end <= halfLength;
    return true;
}

// The loop cross-fade of a voice that reads the head, kept as memory play
// keeps it: a pass stops at the fade start (crossfadeStart while no fade
// runs), and a fade reached by playing up to it rises from its start, one
// begun with the voice further inside from where the voice is. A fade that
// runs on past the head limit rises from its start, as the rings hold the
// rest of it. Answers whether the pass mixes the fade from the head: only
// where the frames a loop length earlier, with the reads' reach, lie in it.
bool HeadFade(Voice& voice, bool streaming, int64_t headLimit, int32_t reach, int32_t headStart)
{
    const int32_t fade = voice.IsLooping() ? LoopFadeLength(voice) : 0;
    const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
    const int64_t fadeStart = loopEnd - fade;
    const int64_t position = voice.position;
    if (streaming || fade <= 0 || fadeStart >= headLimit) {
        voice.crossfading = 0;
        voice.crossfadeStart = Voice::NoFadeStart;
        return false;
    }
    const bool fading = position < loopEnd && (voice.crossfading || position >= fadeStart);
    if (!fading) {
        voice.crossfading = 0;
        voice.crossfadeStart = int32_t(fadeStart);
        return false;
    }
    if (!voice.crossfading)
        voice.crossfadeStart =
            voice.crossfadeStart == fadeStart || loopEnd > headLimit ? int32_t(fadeStart) : voice.position;
    voice.crossfading = 1;
    return position - voice.loopLength - reach >= headStart;
}

// How far past the voice's position the rest of the block may read: its
// frames at the largest step they take, and the interpolation's reach
// ahead of the last of them.
template <typename Format>
int64_t BlockReach(const DfdCall<Format>& call, int32_t done, int32_t framesLeft, float step, int32_t history)
{
    float largest = step;
    if (call.pitchModulated && call.pitchFactors != nullptr)
        for (int32_t i = done; i < done + framesLeft; ++i)
            largest = std::max(largest, HoldStep(step * call.pitchFactors[i]));
    return int64_t(std::ceil(double(largest) * framesLeft)) + (history > 0 ? history + 1 : 0);
}

// The interpolation history of a voice that leaves the head for the rings:
// the head's last `count` frames go to the ring indices the ring offset
// gives them now (after loop jumps in the head it is no longer the one the
// head's end started at). A frame that a half was asked to hold at its
// index is left to the service, which delivers it there: writing it would
// race the service.
template <typename Format>
void CopyHeadHistory(const DfdCall<Format>& call, int32_t channels, int32_t head, int32_t count)
{
    const DfdStream& d = call.voice->dfd;
    const int32_t r = d.ringLength;
    const int32_t half = r / 2;
    const int32_t headStart = call.voice->sample->streamStart;
    const SegmentDescriptor held[2] = {d.requested[0].Load(std::memory_order_relaxed),
                                       d.requested[1].Load(std::memory_order_relaxed)};
    for (int32_t k = head - count; k < head; ++k) {
        const int64_t frame = int64_t(headStart) + k;
        const int32_t index = RingIndex(frame, d.ringOffset, r);
        const int32_t h = HalfOf(index, half);
        if (held[h].firstStart >= 0 && FrameAt(held[h], index - h * half) == frame)
            continue;
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(static_cast<uint8_t*>(call.voice->streamBuffers[c]) + int64_t(index) * Format::BytesPerSample,
                        call.segments[c].GetFramePointer() + int64_t(k) * Format::BytesPerSample,
                        size_t(Format::BytesPerSample));
    }
}

} // namespace

int32_t StreamHeadFrames(const Sample& sample)
{
    return sample.WithBufferSet(
        [](const auto& set) { return set.GetCount() > 0 ? set.GetElement(0)->FrameCount() : 0; }, 0);
}

int32_t Voice::GetStreamReadIndex() const
{
    const int32_t head = sample != nullptr ? StreamHeadFrames(*sample) : 0;
    const int32_t headStart = sample != nullptr ? sample->streamStart : 0;
    if (!dfd.streamingActive && position < int64_t(head) + headStart)
        return position - headStart;
    return dfd.ringLength > 0 ? RingIndex(position, dfd.ringOffset, dfd.ringLength) : 0;
}

void Voice::OnStreamLoopWrap(int32_t jump, bool lastPass)
{
    DfdStream& d = dfd;
    const int32_t r = d.ringLength;
    if (r < 2)
        return;
    const int32_t half = r / 2;
    // The half that held the frames before the jump.
    const int32_t h = HalfOf(RingIndex(int64_t(positionBeforeJump) - 1, d.ringOffset, r), half);
    const bool both = d.halfHasWrap[0] && d.halfHasWrap[1];
    if (!d.holdRequests) {
        d.ringOffset = int32_t(((int64_t(d.ringOffset) + jump) % r + r) % r);
        d.halfHasWrap[h] = 0;
    }
    const SegmentDescriptor request = d.requested[h].Load(std::memory_order_relaxed);
    if (!lastPass && half - (int64_t(loopStart) + loopLength - request.firstStart) > loopLength)
        d.holdRequests = HoldInOneHalf;
    if (!lastPass && both && !d.holdRequests)
        d.holdRequests = HoldAcrossHalves;
    if (lastPass)
        d.holdRequests = 0;
    d.holdLoopStart = loopStart;
    d.holdLoopLength = loopLength;
}

bool RequestDfdSegments(Voice& voice, std::atomic<bool>* requestFlag, int32_t reach, int64_t ahead)
{
    DfdStream& d = voice.dfd;
    const int32_t r = d.ringLength;
    if (r < 2 || voice.sample == nullptr)
        return true;
    const int32_t half = r / 2;
    const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;
    // A released until-release loop that would go on past its end: when a
    // half still jumps back there and the end lies within the block's reads,
    // the frames after it cannot arrive in time; the voice plays one more
    // pass from the rings (as while the key was held), and the frames after
    // the end are asked for during that pass.
    if (d.releasePass == 0 && d.streamingActive && !voice.keyHeld && voice.loopCount == 1 && voice.IsLooping() &&
        voice.CurrentLoopRecord().mode == SampleLoopUntilRelease && voice.LoopEndTarget() == loopEnd) {
        bool jumpsBack = false;
        for (int32_t k = 0; k < 2; ++k) {
            const SegmentDescriptor held = d.requested[k].Load(std::memory_order_relaxed);
            jumpsBack = jumpsBack ||
                        (d.halfHasWrap[k] && held.firstLength > 0 && held.secondStart != loopEnd &&
                         int64_t(held.firstStart) + held.firstLength == loopEnd &&
                         !ContinuesInSecondPart(held, k == 0 ? half : r - half, voice.loopStart, voice.loopLength));
        }
        d.releasePass = jumpsBack && loopEnd - voice.position <= ahead ? 2 : 1;
    }
    const int64_t target = !voice.IsLooping() ? loopEnd : d.releasePass == 2 ? voice.loopStart : voice.LoopEndTarget();
    // A jump ahead inside a half whose target changed (the key was
    // released, the passes ran out): the part after it is requested anew,
    // the part before it stays readable. Also in hold mode, whose loop end
    // lies in such a half. Not when the voice now goes on past the loop end
    // and the part after the jump holds the loop and frames after it: the
    // voice reads on there (Voice::OnStreamLoopWrap), and a part read anew
    // could not arrive before the voice reaches it.
    for (int32_t k = 0; k < 2; ++k) {
        SegmentDescriptor held = d.requested[k].Load(std::memory_order_relaxed);
        if (d.halfHasWrap[k] && held.firstLength > 0 && held.secondStart != target &&
            !(target == loopEnd && ContinuesInSecondPart(held, k == 0 ? half : r - half, voice.loopStart, voice.loopLength)) &&
            int64_t(held.firstStart) + held.firstLength == loopEnd) {
            held.secondStart = int32_t(target);
            const int32_t index = RingIndex(voice.position, d.ringOffset, r);
            const int32_t at = HalfOf(index, half) == k ? index - k * half : 0;
            const HalfRange faded = FadedFrames(d);
            RequestHalf(d, k, held, faded, KeptRange(d, k, held, faded, at));
            d.halfHasWrap[k] = target != loopEnd;
        }
    }
    if (d.holdRequests && (voice.loopStart != d.holdLoopStart || voice.loopLength != d.holdLoopLength))
        d.holdRequests = 0;
    if (d.holdRequests == HoldAcrossHalves &&
        !HoldCoversReads(d, voice.loopStart, voice.loopLength, reach > 0 ? reach + 1 : 0))
        d.holdRequests = 0;
    if (d.streamingActive && !d.holdRequests && voice.IsLooping())
        FollowMovedLoop(voice, target, reach);
    const int64_t p = voice.position;
    int64_t o = d.ringOffset;
    const int64_t x = p + o;
    const int32_t index = RingIndex(p, int32_t(o), r);
    int32_t h = HalfOf(index, half);
    int64_t hs = (x / half) * half - o;
    const int64_t headEnd = int64_t(StreamHeadFrames(*voice.sample)) + voice.sample->streamStart;
    if (d.holdRequests) {
        // The loop in force plays from the rings: nothing further to read.
    } else if (headEnd >= hs + 2 * half) {
        SegmentDescriptor current = d.requested[h].Load(std::memory_order_relaxed);
        current.firstStart = int32_t(hs + 2 * half);
        current.firstLength = 0;
        RequestHalf(d, h, current, FadedFrames(d), {0, 0});
    } else if (index % half >= reach) {
        // The reads have left the other half: it may take its next content.
        const SegmentDescriptor current = d.requested[h].Load(std::memory_order_relaxed);
        // Before a jump inside the half, or at its end, the next content
        // follows in the coordinates after the jump.
        if (d.halfHasWrap[h] && (current.firstLength <= 0 || index % half < current.firstLength)) {
            const int64_t o2 = ((o + loopEnd - target) % r + r) % r;
            const int64_t x2 = p - (loopEnd - target) + o2;
            h = HalfOf(RingIndex(x2, 0, r), half);
            hs = (x2 >= 0 ? x2 / half : -((-x2 + half - 1) / half)) * half - o2;
        }
        const int32_t g = 1 - h;
        SegmentDescriptor next{int32_t(hs + half), 0, d.requested[g].Load(std::memory_order_relaxed).secondStart};
        uint8_t wrap = 0;
        int32_t fade = 0, fadeLoopLength = 0, fadeLoopEnd = 0;
        if (target != loopEnd) {
            const int64_t distance = loopEnd - next.firstStart;
            if (distance > 0 && distance <= half) {
                wrap = 1;
                if (distance < half) {
                    next.firstLength = int32_t(distance);
                    next.secondStart = int32_t(target);
                }
            }
            const SampleLoop& loop = voice.CurrentLoopRecord();
            fade = loop.alternatingLoop ? 0 : std::max(0, std::min({loop.xfadeLength, voice.loopStart, voice.loopLength}));
            fadeLoopLength = voice.loopLength;
            fadeLoopEnd = int32_t(loopEnd);
        }
        const SegmentDescriptor pending = d.requested[g].Load(std::memory_order_relaxed);
        // Frames on past the loop end into a half that jumped there: the
        // same frames as its first part and, after it, the loop end on;
        // asked for so, the first part stays readable.
        if (target == loopEnd && next.firstLength <= 0 && pending.firstLength > 0 &&
            pending.firstStart == next.firstStart && int64_t(pending.firstStart) + pending.firstLength == loopEnd)
            next = {pending.firstStart, pending.firstLength, int32_t(loopEnd)};
        if (!next.SameAs(pending) || fade != d.serviceFadeLength.load(std::memory_order_relaxed)) {
            d.serviceFadeLength.store(fade, std::memory_order_relaxed);
            d.serviceFadeLoopLength.store(fadeLoopLength, std::memory_order_relaxed);
            d.serviceFadeLoopEnd.store(fadeLoopEnd, std::memory_order_relaxed);
            const HalfRange faded = fade > 0 ? HalfRange{fadeLoopEnd - fade, fadeLoopEnd} : HalfRange{0, 0};
            RequestHalf(d, g, next, faded, KeptRange(d, g, next, faded, 0));
        }
        d.halfHasWrap[g] = wrap;
    }
    if (d.IsSegmentUnchanged(0) && d.IsSegmentUnchanged(1))
        return true;
    d.StampRequest(ReadHighResolutionCounter());
    if (requestFlag != nullptr)
        requestFlag->store(true, std::memory_order_release);
    return false;
}

template <typename Format>
void RenderVoiceDfd(const DfdCall<Format>& call)
{
    Voice& voice = *call.voice;
    const Sample& sample = *voice.sample;
    DfdStream& d = voice.dfd;
    const int32_t frames = sample.frameCount;
    const int32_t channels = std::min(sample.channelCount, Voice::StreamChannels);
    const int32_t total = std::max(call.frames, 0);
    const int32_t head = call.segments[0].FrameCount();
    const int32_t headStart = sample.streamStart;
    const int32_t ringLength = d.ringLength;
    const int32_t half = ringLength / 2;
    int32_t framesLeft = total;
    int32_t idle = 0;
    bool switched = false;
    bool underrun = ringLength < 2;
    // The position jumped back at a loop end since the last reads.
    bool jumped = false;

    while (framesLeft > 0 && !underrun) {
        const int32_t done = total - framesLeft;
        const float step = StepOfRate(VoiceStep(voice, call.pitchFactor));
        voice.effectiveStep = step;
        const bool resample = std::fabs(step - 1.0f) > UnityTolerance || call.pitchModulated;
        const bool sinc = resample && voice.interpolationTables[0] != nullptr;
        const int32_t margin = resample ? ReadMargin(voice, step) : 0;
        // The frames interpolation reads behind and ahead of the position:
        // a per-frame step may take the sinc filter's wing wider than the
        // block's step does.
        const int32_t history = sinc && call.pitchModulated ? 4 * margin : margin;
        const int64_t headLimit = int64_t(head) - history + headStart;

        if (voice.CurrentLoopRecord().changed) {
            const LoopBounds bounds = voice.BoundsOf(voice.CurrentLoopRecord());
            voice.loopStart = bounds.start;
            voice.loopLength = bounds.length;
        }
        // A loop that lies behind the position (at the voice's start, or
        // moved there while it played) is crossed before anything is read.
        if (voice.IsLooping() && voice.loopLength > 0 &&
            int64_t(voice.position) >= int64_t(voice.loopStart) + voice.loopLength) {
            JumpBackToLoopBehind(voice);
            voice.crossfading = 0;
            voice.crossfadeStart = int32_t(int64_t(voice.loopStart) + voice.loopLength - LoopFadeLength(voice));
            jumped = true;
        }
        // A loop moved ahead of a voice that has wrapped: it plays on from
        // the loop's start, which the rings must hold as after any jump.
        if (voice.IsLooping() && voice.loopWrapped && voice.position < voice.loopStart) {
            voice.position = std::min(voice.loopStart, frames);
            jumped = true;
        }

        const bool headFade = HeadFade(voice, d.streamingActive, headLimit, history + 2, headStart);
        // The block's reach matters only once a release has to be placed.
        const bool placeRelease = d.releasePass == 0 && !voice.keyHeld && voice.loopCount == 1;
        RequestDfdSegments(voice, call.requestFlag, resample ? history : 0,
                           placeRelease ? BlockReach(call, done, framesLeft, step, history) : 0);
        if (headLimit <= voice.position || d.streamingActive) {
            for (int32_t c = 0; c < channels; ++c)
                ViewRing(call.segments[c], call.pass, voice.streamBuffers[c], ringLength);
            if (!d.streamingActive && resample && head - 2 * history >= 0 && ringLength - 2 * history >= 0)
                CopyHeadHistory(call, channels, head, 2 * history);
            d.linearReads = 0;
            d.streamingActive = 1;
            switched = true;
        }
        if (jumped && d.streamingActive && !RingHoldsPosition(voice)) {
            // The rings were never asked for the frames after the jump (the
            // loop moved after they were): late data.
            underrun = true;
            break;
        }
        jumped = false;
        const bool looping = voice.IsLooping();
        const int32_t position = voice.position;
        const int64_t loopEnd = int64_t(voice.loopStart) + voice.loopLength;

        int64_t boundary = looping ? loopEnd : int64_t(frames) + voice.endBound;
        boundary = std::min<int64_t>(boundary, frames);
        if (!d.streamingActive) {
            boundary = std::min(boundary, headLimit);
            // A fade the head holds begins a pass of its own.
            if (looping && !voice.crossfading && voice.crossfadeStart != Voice::NoFadeStart &&
                position < voice.crossfadeStart)
                boundary = std::min<int64_t>(boundary, voice.crossfadeStart);
        } else {
            // Only published halves are read: the one at the position, and
            // the next one once the reads reach it.
            const int32_t index = RingIndex(position, d.ringOffset, ringLength);
            const int32_t h = HalfOf(index, half);
            const int32_t halfLength = h == 0 ? half : ringLength - half;
            // The next half counts with the part of it that is there (its
            // first part, while only the part after its jump is asked anew).
            int32_t readable = d.ReadableFrames(h, halfLength);
            const int32_t nextLength = ringLength - halfLength;
            const int32_t nextReadable = readable == halfLength ? d.ReadableFrames(1 - h, nextLength) : 0;
            if (readable < halfLength || nextReadable < nextLength) {
                readable += nextReadable;
                const int32_t ahead = resample ? history + 1 : 0;
                boundary = std::min<int64_t>(boundary, int64_t(position) + (h * half + readable - index) - ahead);
                if (boundary <= position) {
                    underrun = true;
                    break;
                }
            }
        }

        // In the head, the reads round the wrap of a loop that the head
        // holds with their reach take the loop's seam, as memory play takes
        // it; the rings lay the loop's start after its end themselves.
        const SeamReach reach = ReadReach(voice.interpolationTables[0], voice.interpolationTables[1]);
        const SeamLoop seamLoop{voice.loopStart, loopEnd, voice.loopWrapped != 0,
                                voice.loopCount != 1 || d.releasePass == 2, frames};
        SeamRange seam{position, position, boundary};
        if (!d.streamingActive && looping && resample && !headFade && LoopFadeLength(voice) == 0 &&
            !voice.CurrentLoopRecord().alternatingLoop && LoopSeam<Format>::Fits(reach, seamLoop) &&
            int64_t(voice.loopStart) - reach.before >= headStart && loopEnd + reach.after <= int64_t(head) + headStart)
            seam = SeamRangeAt(seamLoop, reach, position);
        const bool seamed = seam.from < seam.to;
        boundary = std::min(boundary, seam.stop);

        RunState start{framesLeft, 1, 1.0f};
        if (resample) {
            const float first = 1.0f + voice.playFraction;
            const int32_t whole = int32_t(first);
            start.index = whole;
            start.phase = first - float(whole - 1);
        }
        const RingBody<Format> body = RingBodyOf<Format>(resample, call.pitchModulated, sinc);
        // In the head, only its frames (and the guard frames around them)
        // are there to read.
        const int32_t firstRead = d.streamingActive ? 0 : headStart;
        RingCall<Format> ring{{call.pass, nullptr, nullptr, call.pitchModulated ? call.pitchFactors + done : nullptr, step},
                              int32_t(std::max<int64_t>(boundary - position + 1, 0)),
                              {voice.interpolationTables[0], voice.interpolationTables[1], firstRead - position,
                               int32_t(std::min<int64_t>(frames, d.streamingActive ? frames : int64_t(head) + headStart) -
                                       position)},
                              call.sincRing,
                              margin};
        // The head's frames are the file's: a fade in them is mixed here,
        // as memory play mixes it (the service mixes the rings' fades).
        const KernelBody fadeBody =
            headFade ? VariantTable<Format>[(resample ? VariantResample : 0u) |
                                            (call.pitchModulated ? VariantResample | VariantPitchModulated : 0u) |
                                            (sinc ? VariantHighQuality : 0u) | VariantCrossfading]
                     : nullptr;
        const KernelBody seamBody =
            seamed ? VariantTable<Format>[VariantResample | (call.pitchModulated ? VariantPitchModulated : 0u) |
                                          (sinc ? VariantHighQuality : 0u)]
                   : nullptr;
        SincSource seamSinc = ring.sinc;
        if (seamed)
            LoopSeam<Format>::Bound(seamSinc, seam, reach, position);
        LoopSeam<Format> window;
        RunState run = start;
        const int32_t readIndex = std::max(voice.GetStreamReadIndex(), -ChannelSegment<Format>::GuardSamples);
        for (int32_t c = 0; c < channels; ++c) {
            ChannelSegment<Format>& segment = call.segments[c];
            segment.position[call.pass] = readIndex;
            segment.wrappedPosition[call.pass] = readIndex % segment.frameCount[call.pass];
            segment.readPointer[call.pass] =
                segment.dataBase[call.pass] + ChannelSegment<Format>::GuardSamples * Format::BytesPerSample;
            segment.startFlag[call.pass] = d.streamingActive ? d.linearReads : 1;
            ring.run.segment = &segment;
            ring.run.output = call.outputs[c] + done;
            run = start;
            if (seamBody != nullptr) {
                const SeamSource source{segment.GetFramePointer(), headStart, int64_t(head) + headStart};
                RunInputs in{window.Fill(source, 1, seamLoop, seam, reach, position),
                             ring.run.output,
                             ring.run.factors,
                             SplitStep(_mm_set_ss(step)),
                             step,
                             ring.limit,
                             0,
                             0,
                             0.0f,
                             seamSinc,
                             call.sincRing};
                seamBody(in, run);
            } else if (fadeBody != nullptr) {
                RunInputs in{segment.readPointer[call.pass] + int64_t(readIndex) * Format::BytesPerSample,
                             ring.run.output,
                             ring.run.factors,
                             SplitStep(_mm_set_ss(step)),
                             step,
                             ring.limit,
                             voice.loopLength,
                             position - voice.crossfadeStart - 1,
                             float(loopEnd - voice.crossfadeStart),
                             ring.sinc,
                             call.sincRing};
                fadeBody(in, run);
            } else {
                body(ring, run);
            }
        }

        // A position past the data (a start beyond the sample) reads
        // nothing and stays where it is.
        voice.position = int32_t(int64_t(position) + run.index - 1);
        voice.playFraction = resample ? run.phase - 1.0f : 0.0f;
        const bool rendered = run.framesLeft != framesLeft;
        framesLeft = run.framesLeft;

        if (looping && voice.position >= loopEnd) {
            // The loop end: back by the loop length, or on past it when the
            // loop's passes ran out and no loop follows. A fade the jump
            // lands in rises from its start, as playing into it does.
            voice.loopWrapped = 1;
            voice.crossfading = 0;
            bool lastPass = false;
            if (voice.loopCount == 1 && d.releasePass == 2) {
                // One more pass before the loop is left.
                d.releasePass = 1;
            } else if (voice.loopCount > 0) {
                --voice.loopCount;
                lastPass = voice.loopCount < 1;
            }
            if (lastPass)
                d.releasePass = 0;
            voice.positionBeforeJump = voice.position;
            voice.position -= voice.loopLength;
            const int32_t passStart = voice.loopStart, passLength = voice.loopLength;
            if (lastPass)
                voice.AdvanceToNextLoop();
            voice.OnStreamLoopWrap(voice.positionBeforeJump - voice.position, lastPass);
            voice.crossfadeStart = int32_t(int64_t(voice.loopStart) + voice.loopLength - LoopFadeLength(voice));
            if (lastPass && voice.position == voice.positionBeforeJump && d.streamingActive)
                ReadOnPastLoopEnd(voice, passStart, passLength);
            jumped = true;
            idle = 0;
            continue;
        }
        if (!looping && int64_t(voice.position) >= int64_t(frames) + voice.endBound) {
            voice.state = VoiceFinished;
            break;
        }
        idle = rendered ? 0 : idle + 1;
        if (idle >= MaxIdlePasses)
            break;
    }

    // A step past the end of the data leaves nothing to carry.
    voice.position = std::min(voice.position, frames);
    if (underrun && ringLength >= 2) {
        // The frames needed next are late: the voice ends with a fade over
        // the block, and the rest of the block is silent.
        if (call.underrunFlag != nullptr)
            call.underrunFlag->store(true, std::memory_order_relaxed);
        voice.state = VoiceFinished;
        const int32_t done = total - framesLeft;
        for (int32_t c = 0; c < channels; ++c) {
            float g = 1.0f;
            for (int32_t i = 0; i < done; ++i, g -= 1.0f / float(total))
                call.outputs[c][i] *= g;
        }
    }
    if (framesLeft > 0) {
        const int32_t done = total - framesLeft;
        for (int32_t c = 0; c < channels; ++c)
            ZeroFill(call.outputs[c] + done, framesLeft * int32_t(sizeof(float)));
    }
    if (switched)
        for (int32_t c = 0; c < channels; ++c)
            ViewHead(call.segments[c], call.pass);
}

template void RenderVoiceDfd<Int16Samples>(const DfdCall<Int16Samples>&);
template void RenderVoiceDfd<Int24Samples>(const DfdCall<Int24Samples>&);
template void RenderVoiceDfd<FloatSamples>(const DfdCall<FloatSamples>&);
