#pragma once
// The browser's sample preview as the engine plays it.

#include <cstdint>

class Sample;
struct SampleLoop;

struct PreviewSettings {
    Sample* sample = nullptr;
    int32_t start = 0;
    int32_t endOffset = 0;
    // The loops to play, the engine's own copy in previewLoops (null: none),
    // and the first to consider.
    SampleLoop* loops = nullptr;
    int32_t firstLoop = 0;
    int32_t output = 0;
};
