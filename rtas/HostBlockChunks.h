#pragma once
// How a host block of frames (at least 1) is split for the engine: the
// fewest chunks of at most Engine::MaxBlockFrames frames are counted, and
// every chunk but the last takes that share of the block, rounded up; the
// last takes what is left. Computed without overflow for every length up
// to INT32_MAX, as an offline host may give.

#include <cstdint>

int32_t HostChunkFrames(int32_t frames);
