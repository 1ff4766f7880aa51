#pragma once
// The loader of the engine's sample pool. Loads through the sample file
// readers; a streamed sample has the engine's streaming memory backed, on
// the loading thread and before any voice can play the sample, so that an
// engine whose instruments stream nothing keeps that memory unbacked.

#include "samples/core/SampleLoader.h"
#include "samples/files/SampleFileLoader.h"

class Engine;

class EngineSampleLoader final : public SampleLoader {
public:
    explicit EngineSampleLoader(Engine& engine) : engine_(engine) {}

    int32_t Load(Sample& sample, const Path& path, int32_t requiredChannels, bool headerOnly,
                 int32_t streamStart) override;

private:
    Engine& engine_;
    SampleFileLoader files_;
};
