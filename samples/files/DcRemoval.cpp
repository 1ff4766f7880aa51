// DC removal: a zero-phase high-pass around 8 Hz, run forward over the
// sample and then backward over the result. An in-memory sample is changed
// where it lies; a streamed sample is filtered in a copy loaded into memory,
// written beside its file as "<name>_noDC.wav", and loaded again from there.

#include "samples/files/DcRemovalFilter.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SampleSegments.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t TailFrames = 1024;

// Process-wide, used under SampleFilesLock.
DcRemovalFilter dcRemovalFilter;
float tailBlock[DcRemovalFilter::MaxChannels][TailFrames];

// Filters every frame from first towards last (either direction), reading
// the stored values and storing the results in their place.
void FilterPass(Sample& sample, int32_t first, int32_t last)
{
    const int32_t channels = sample.channelCount;
    const int32_t step = first <= last ? 1 : -1;
    float frame[DcRemovalFilter::MaxChannels];
    for (int32_t f = first;; f += step) {
        for (int32_t c = 0; c < channels; ++c)
            frame[c] = sample.GetSampleFloat(f, c, false);
        dcRemovalFilter.ProcessFrame(frame, channels);
        for (int32_t c = 0; c < channels; ++c)
            sample.SetSampleValue(f, c, frame[c]);
        if (f == last)
            break;
    }
}

// Continues the forward pass over silence past the end and runs that tail
// backward from a clean state, so that the backward pass starts from the
// state the end of the sample leads into.
void PrimeBackwardPass(int32_t channels)
{
    float frame[DcRemovalFilter::MaxChannels] = {};
    for (int32_t k = 0; k < TailFrames; ++k) {
        std::fill(frame, frame + channels, 0.0f);
        dcRemovalFilter.ProcessFrame(frame, channels);
        for (int32_t c = 0; c < channels; ++c)
            tailBlock[c][TailFrames - 1 - k] = frame[c];
    }
    dcRemovalFilter.Reset();
    for (int32_t k = 0; k < TailFrames; ++k) {
        for (int32_t c = 0; c < channels; ++c)
            frame[c] = tailBlock[c][k];
        dcRemovalFilter.ProcessFrame(frame, channels);
    }
}

void RemoveOffset(Sample& sample)
{
    if (sample.frameCount < 1 || sample.channelCount < 1)
        return;
    // The rate of the data: the target rate once converted on load, the
    // file's rate when no target was set.
    dcRemovalFilter.SetSampleRate(double(sample.sampleRate));
    FilterPass(sample, 0, sample.frameCount - 1);
    PrimeBackwardPass(std::min(sample.channelCount, DcRemovalFilter::MaxChannels));
    FilterPass(sample, sample.frameCount - 1, 0);
}

} // namespace

void Sample::RemoveDcOffset()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    int32_t held;
    if (inContainer || !GetChannelFrames(*this, 0, held))
        return;
    if (!streamed) {
        RemoveOffset(*this);
        return;
    }

    auto copy = std::make_unique<Sample>();
    copy->targetRate = targetRate;
    if (copy->Load(filePath, channelCount, false, 0) != SampleLoadOk)
        return;
    RemoveOffset(*copy);
    Path target = filePath.WithoutExtension();
    target.AddToLastName("_noDC", true);
    target.AppendExtension(String("wav"), 0);
    CloseStreamFile();
    copy->WriteWav(target, 0, nullptr, true);
    Load(target, channelCount, false, streamStart);
}
