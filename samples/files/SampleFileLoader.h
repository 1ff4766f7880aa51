#pragma once
// The sample loader of the engine's sample pools: loads through the sample
// file readers.

#include "samples/core/SampleLoader.h"

class SampleFileLoader final : public SampleLoader {
public:
    int32_t Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                 int32_t streamStart) override;
};
