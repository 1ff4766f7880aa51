/*
 * Passes a load on to the file readers and hands their result back unchanged, committing streaming
 * memory in between.
 */
#include "engine/core/EngineSampleLoader.h"

#include "engine/core/Engine.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

int32_t EngineSampleLoader::Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                                 int32_t streamStart)
{
    const int32_t result = files_.Load(sample, path, requiredChannels, headerOnly, streamStart);
    // A failed load commits nothing, even if the sample is marked streamed.
    if (result == SampleLoadOk && sample.streamed)
        engine_.CommitStreamingMemory();
    return result;
}
