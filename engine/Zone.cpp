#include "engine/Zone.h"

#include "samples/Sample.h"

#include <algorithm>

namespace {

// Modes 3 "until_end" and 4 "until_release"; the mode byte is read signed.
bool LoopPlays(const SampleLoop& loop) { return int8_t(loop.mode) > 2; }

} // namespace

Zone::Zone()
{
    for (SampleLoop& loop : loops)
        loop.SetDefaults();
}

void Zone::UpdateSampleRateRatio(float engineRate)
{
    if (!sample)
        return;
    sample->targetRate = int32_t(engineRate);
    sample->playbackRatio =
        engineRate != 0.0f && sample->sampleRate != 0 ? double(sample->sampleRate) / double(engineRate) : 1.0;
}

void Zone::ClampLoopsToSample()
{
    if (!sample)
        return;
    for (int i = 0; i < LoopCount; ++i) {
        SampleLoop& loop = loops[i];
        if (!LoopPlays(loop))
            continue;
        loop.loopStart = std::max(loop.loopStart, 0);
        if (int64_t(loop.loopStart) + loop.loopLength > sample->frameCount)
            loop.loopLength = sample->frameCount - loop.loopStart;
    }
}
