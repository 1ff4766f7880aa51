// The zone operations that keep a zone's slices and loops consistent with its
// sample: loop clamping, boundary slices at the zone's start and end, loop
// snapping and slice detection from the sample's level envelope.
#include "effects/filters/SampleEnvelope.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Modes 3 "until_end" and 4 "until_release"; the mode byte is read signed.
bool LoopPlays(const SampleLoop& loop) { return int8_t(loop.mode) > 2; }

int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Slice detection: the envelope's window and corner, the window of the
// running average, the gain of the rise test, the frames an onset holds the
// test off, the first frame that may hold an onset and the most onsets.
constexpr int32_t EnvelopeWindow = 240;
constexpr float EnvelopeCorner = 2000.0f;
constexpr int32_t AverageWindow = 800;
constexpr double RiseGain = 40.0;
constexpr int32_t HoldOff = 499;
constexpr int32_t FirstOnsetFrame = 240;
constexpr int32_t MostPositions = 256;
constexpr double InitialSum = 0.000001;

// The envelope of the sample sliced last, shared by every engine of the
// process so that slicing it again costs nothing; engines on two threads
// take turns with it.
std::mutex envelopeLock;
SampleEnvelope sharedEnvelope;

} // namespace

int32_t Zone::GetEndPosition() const
{
    return Clamp32(int64_t(sampleEnd) + (sample ? sample->frameCount : 0));
}

void Zone::ClampLoopsToSample()
{
    if (!sample)
        return;
    // A loop starting past the end would be left with a negative length:
    // every playing loop ends inside the sample, as a loaded one does.
    for (int i = 0; i < LoopCount; ++i)
        if (LoopPlays(loops[i]))
            loops[i].ClampToLength(sample->frameCount);
}

void Zone::AlignSlicesToSampleStart()
{
    SliceList& list = slices.markers;
    if (!list.Exists() || !sample)
        return;
    bool existed = false;
    int32_t k = list.InsertSlice(sampleStart, existed, true);
    if (k >= 0) {
        if (!existed)
            list.SetSliceFlags(k, SliceBoundary);
        slices.startSlice = k;
    }
    k = list.InsertSlice(GetEndPosition(), existed, false);
    if (k >= 0) {
        if (!existed)
            list.SetSliceFlags(k, SliceBoundary);
        slices.endSlice = k;
    }
}

void Zone::SnapLoopsToSlices()
{
    const SliceList& list = slices.markers;
    if (!list.Exists() || !sample)
        return;
    int32_t n = list.GetCount();
    int64_t end = GetEndPosition();
    for (int i = 0; i < LoopCount; ++i) {
        SampleLoop& loop = loops[i];
        if (!LoopPlays(loop))
            continue;
        if (int64_t(loop.loopStart) + loop.loopLength > end)
            loop.loopLength = Clamp32(end - loop.loopStart);
        bool startMoved = false;
        for (int32_t j = 0; j < n; ++j) {
            int32_t p = list.GetPosition(j);
            if (!startMoved) {
                if (p < loop.loopStart)
                    continue;
                int64_t oldEnd = int64_t(loop.loopStart) + loop.loopLength;
                int32_t start = p;
                if (j > 0) {
                    int32_t q = list.GetPosition(j - 1);
                    // On a tie, and from the last slice, the start goes down.
                    if (!(j < n - 1 && int64_t(p) - loop.loopStart < int64_t(loop.loopStart) - q))
                        start = q;
                }
                loop.loopStart = start;
                loop.loopLength = Clamp32(std::max<int64_t>(oldEnd - start, 4));
                startMoved = true;
            }
            int64_t loopEnd = int64_t(loop.loopStart) + loop.loopLength;
            if (p < loopEnd)
                continue;
            int64_t snapped = p;
            if (j > 0) {
                int32_t q = list.GetPosition(j - 1);
                if (loopEnd - q < p - loopEnd && q > loop.loopStart)
                    snapped = q;
            }
            loop.loopLength = Clamp32(snapped - loop.loopStart);
            break;
        }
        // Slices need not lie inside the sample, nor the loop the walk left:
        // what plays stays inside the sample.
        loop.ClampToLength(sample->frameCount);
    }
    slices.BuildSliceLoops(loops);
}

int32_t Zone::DetectSlices(float sensitivity)
{
    if (!sample)
        return 0;
    SliceList& list = slices.markers;
    if (sample->streamed) {
        list.Reset(0, sample->frameCount);
        AlignSlicesToSampleStart();
        SnapLoopsToSlices();
        return 0;
    }
    slicerSens = sensitivity;
    double threshold = std::exp((1.0 - double(sensitivity)) * std::log(128.0));
    std::lock_guard<std::mutex> guard(envelopeLock);
    if (!sharedEnvelope.Compute(sample, EnvelopeWindow, EnvelopeCorner))
        return 0;
    const std::vector<float>& e = sharedEnvelope.Values();
    auto frames = int32_t(e.size());

    // The slices the user kept survive the detection.
    SliceList kept;
    std::vector<int32_t> keptIndexes;
    for (int32_t k = 0; k < list.GetCount(); ++k)
        if (list.GetValue(k) & SliceKept)
            keptIndexes.push_back(k);
    if (!keptIndexes.empty() && kept.Reset(int32_t(keptIndexes.size()), list.GetFrameCount()))
        for (std::size_t k = 0; k < keptIndexes.size(); ++k) {
            kept.SetSlicePosition(int32_t(k), list.GetPosition(keptIndexes[k]));
            kept.SetSliceFlags(int32_t(k), list.GetValue(keptIndexes[k]));
        }

    slices.Restart();

    // The scan covers the zone's frames whose envelope window lies inside
    // the sample. The running average covers only frames the scan has
    // summed, so a zone that starts late never divides by a sum from which
    // frames it never added were taken away.
    std::vector<int32_t> positions{sampleStart};
    int32_t scanStart = std::clamp(sampleStart, 0, frames);
    int64_t scanEnd = std::min<int64_t>(int64_t(sampleEnd) + frames - EnvelopeWindow, frames - EnvelopeWindow);
    double sum = InitialSum;
    int32_t hold = 0;
    for (int64_t i = int64_t(scanStart) + 1; i < scanEnd; ++i) {
        double v = e[std::size_t(i)];
        sum += v;
        int64_t summed = i - scanStart;
        double average;
        if (summed < AverageWindow) {
            average = sum / double(summed);
        } else {
            sum -= e[std::size_t(i - AverageWindow)];
            average = sum / double(AverageWindow);
        }
        if ((v - e[std::size_t(i - 1)]) / average * RiseGain > threshold && hold == 0) {
            if (i > FirstOnsetFrame) {
                positions.push_back(int32_t(i));
                if (int32_t(positions.size()) > MostPositions - 1)
                    break;
            }
            hold = HoldOff;
        } else if (hold > 0) {
            --hold;
        }
    }
    int32_t last = GetEndPosition();
    if (positions.back() > last)
        positions.back() = last;
    else if (positions.back() < last)
        positions.push_back(last);

    auto m = int32_t(positions.size());
    if (list.Reset(m, frames)) {
        for (int32_t k = 0; k < m; ++k)
            list.SetSlicePosition(k, positions[std::size_t(k)]);
        if (kept.Exists())
            list.MergeSlices(kept, true);
    }
    AlignSlicesToSampleStart();
    SnapLoopsToSlices();
    return m;
}
