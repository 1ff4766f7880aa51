#include "engine/model/Zone.h"

#include "gp/src/Memory/MemorySystem.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The shortest played range, in frames.
constexpr int64_t MinimumRange = 4;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The factor a position is multiplied by, or 0 when positions stay.
double ScaleFactor(double factor, bool multiply)
{
    if (factor > 0.99999 && factor < 1.000001)
        return 0.0;
    return multiply ? factor : 1.0 / factor;
}

// Rounded half away from zero, so that a negative position (the end
// offset) scaled there and back comes back as it was, as a positive one does.
int32_t Scaled(int32_t position, double f)
{
    double v = std::round(double(position) * f);
    if (!(v > double(INT32_MIN)))
        return INT32_MIN;
    return v < double(INT32_MAX) ? int32_t(v) : INT32_MAX;
}

} // namespace

Zone::Zone()
{
    for (SampleLoop& loop : loops)
        loop.SetDefaults();
    // Zones come from the engine memory heap; their slices, a few entries
    // each, too, rather than a mapping of their own from the system.
    slices.markers.SetHeap(ModelHeap);
}

void Zone::UpdateSampleRateRatio(float engineRate)
{
    if (!sample)
        return;
    sample->targetRate = int32_t(engineRate);
    double rateRatio =
        engineRate != 0.0f && sample->sampleRate != 0 ? double(sample->sampleRate) / double(engineRate) : 1.0;
    sample->playbackRatio = rateRatio * sample->tuneRatio;
}

void Zone::SetSampleStart(int32_t start)
{
    sampleStart = std::max(start, 0);
    if (sample != nullptr) {
        int64_t last = int64_t(sample->frameCount) + sampleEnd - MinimumRange;
        if (int64_t(sampleStart) + MinimumRange >= int64_t(sample->frameCount) + sampleEnd)
            sampleStart = Clamp32(std::max<int64_t>(last, 0));
    }
    playStart = sampleStart;
}

void Zone::SetSampleEnd(int32_t end)
{
    sampleEnd = std::min(end, 0);
    if (sample != nullptr && int64_t(sample->frameCount) + sampleEnd < int64_t(sampleStart) + MinimumRange)
        sampleEnd = Clamp32(std::min<int64_t>(int64_t(sampleStart) - sample->frameCount + MinimumRange, 0));
}

void Zone::ScaleSamplePositions(double factor, bool multiply)
{
    double f = ScaleFactor(factor, multiply);
    if (f == 0.0)
        return;
    playStart = Scaled(playStart, f);
    sampleStart = Scaled(sampleStart, f);
    sampleEnd = Scaled(sampleEnd, f);
}

void Zone::FollowReloadedSample(double was)
{
    if (sample == nullptr)
        return;
    const double now = sample->fileFramesPerStoredFrame;
    if (was != now) {
        ScaleSamplePositions(was, true);
        ScaleLoopPositions(was, true);
        ScaleSlicePositions(was, true);
        ScaleSamplePositions(now, false);
        ScaleLoopPositions(now, false);
        ScaleSlicePositions(now, false);
    }
    SetSampleStart(sampleStart);
    SetSampleEnd(sampleEnd);
    for (SampleLoop& loop : loops)
        loop.ClampToLength(sample->frameCount);
}

int32_t Zone::FilePosition(int32_t loadedPosition) const
{
    double f = sample != nullptr ? ScaleFactor(sample->fileFramesPerStoredFrame, true) : 0.0;
    if (f == 0.0)
        return loadedPosition;
    // Rounded to the nearest frame on either side of 0, so that the end
    // offset (negative) comes back as loading gives it.
    return Clamp32(std::llround(std::clamp(double(loadedPosition) * f, double(INT32_MIN), double(INT32_MAX))));
}

int32_t Zone::FileFramePosition(int64_t position, int64_t low, int64_t high) const
{
    if (low > high)
        return Clamp32(position);
    const int32_t wanted = Clamp32(std::clamp(position, low, high));
    if (sample == nullptr || ScaleFactor(sample->fileFramesPerStoredFrame, false) == 0.0)
        return wanted;
    // The nearest file frame loads as the nearest such position; where that
    // lies past a bound, the next file frame inwards, which lies at most one
    // spacing of file frames away.
    int64_t file = FilePosition(wanted);
    for (int step = 0; step < 3; ++step) {
        const int32_t loaded = StoredPosition(Clamp32(file));
        if (loaded < low)
            ++file;
        else if (loaded > high)
            --file;
        else
            return loaded;
    }
    return wanted;
}

int32_t Zone::StoredPosition(int32_t filePosition) const
{
    const double f = sample != nullptr ? ScaleFactor(sample->fileFramesPerStoredFrame, false) : 0.0;
    return f == 0.0 ? filePosition : Scaled(filePosition, f);
}

void Zone::FitLoopToFileFrames(SampleLoop& loop) const
{
    if (sample == nullptr)
        return;
    const int64_t frames = sample->frameCount;
    const int64_t start = loop.loopStart;
    const int64_t length = loop.loopLength;
    const int32_t fitted = FileFramePosition(start, std::min<int64_t>(start, 0),
                                             std::max<int64_t>(start, frames - MinimumRange));
    const int64_t longest = start + length <= frames ? frames - fitted : INT32_MAX;
    loop.loopLength = FileFramePosition(length, std::min(length, MinimumRange), longest);
    loop.loopStart = fitted;
}

void Zone::ScaleLoopPositions(double factor, bool multiply)
{
    double f = ScaleFactor(factor, multiply);
    if (f == 0.0)
        return;
    for (int i = 0; i < LoopCount; ++i) {
        loops[i].loopStart = Scaled(loops[i].loopStart, f);
        loops[i].loopLength = Scaled(loops[i].loopLength, f);
    }
}

void Zone::ScaleSlicePositions(double factor, bool multiply)
{
    const double f = ScaleFactor(factor, multiply);
    if (f == 0.0)
        return;
    SliceList& list = slices.markers;
    for (int32_t k = 0; k < list.GetCount(); ++k)
        list.SetSlicePosition(k, Scaled(list.GetPosition(k), f));
}
