/*
 * Sets up a zone's sample loops and derives its sample's playback ratio, such as 0.5 for 48000 at
 * 96000.
 */
#include "engine/Zone.h"

#include "samples/Sample.h"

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
