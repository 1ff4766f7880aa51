#pragma once
// The host's time information as the host adapter fills it for every block:
// the fields the engine reads and the defaults it starts with.

#include <cstdint>

namespace OV::AB {

// The tempo field holds the host's tempo.
constexpr uint32_t TimeInfoTempoValid = 0x400;

struct TimeInfo {
    uint32_t flags = 0;
    // Beats per minute.
    double tempo = 120.0;
    double scale = 1.0;
    double samplePosition = 0.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    int32_t cursor = -1;
};

} // namespace OV::AB
