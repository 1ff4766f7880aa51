#pragma once
// Start-up and shut-down of the audio-block layer, which starts and stops
// the resampling-filter library with it.

#include <cstdint>

namespace OV::AB {

constexpr uint32_t LibraryVersion = 0x01030003;
constexpr uint32_t LibraryBuild = 0x00060031;

} // namespace OV::AB

// Fatal on version mismatches and a second start-up; false (layer stopped
// again) when the filter library cannot start.
bool Init_AB(uint32_t version, uint32_t build);
void Exit_AB();
bool IsAbInitialised();
