/*
 * Forwards a load request to Sample::Load, passing the arguments and the result code through
 * unchanged.
 */
#include "samples/files/SampleFileLoader.h"

#include "samples/core/Sample.h"

int32_t SampleFileLoader::Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                               int32_t streamStart)
{
    return sample.Load(path, requiredChannels, headerOnly, streamStart);
}
