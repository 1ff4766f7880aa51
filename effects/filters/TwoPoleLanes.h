#pragma once
// Up to eight mono two-pole filters (the low- and high-pass: one
// second-order section each) filtered side by side in the lanes of two SSE
// vectors, each lane with its own filter's state, its own signal and the
// coefficients its own plan gives each stretch. A filter's recursion waits
// on its last output every sample, so the second vector's four filters run
// in the time the first's wait. A lane takes the same
// operations in the same order as the filter's one-channel kernel, so every
// filter's output and state come out bit for bit as its own Process would
// have left them; the lanes' stretches and lengths need not agree.

#include "effects/filters/FilterSections.h"

#include <cstdint>

// A filter with the plan PlanBlock made of its block: the lane filters
// frames 0 .. the plan's end of its channel 0, from input[0] into
// output[0] (which may be one buffer), replacing.
struct TwoPoleLane {
    TwoPoleFilterDsp* filter;
    const FilterPlan* plan;
};

constexpr int32_t TwoPoleLaneCount = 8;

// count: 1 .. TwoPoleLaneCount lanes, each a different filter with one
// input channel whose buffers are set.
void RunTwoPoleLanes(const TwoPoleLane* lanes, int32_t count);
