#pragma once
// Start-up and shut-down of the resampling-filter library and the version
// check of its callers.

#include <cstdint>

namespace OV::DSP {

constexpr uint32_t LibraryVersion = 0x00070002;
constexpr uint32_t LibraryBuild = 0x00060031;

// Asserts that the caller was built against this library.
void CheckVersion(uint32_t version, uint32_t build);

} // namespace OV::DSP

// Checks the base library's and the caller's versions (fatal on a mismatch
// or a second start-up) and marks the library started. Answers 1.
int Init_DSP(uint32_t version, uint32_t build);
// Marks the library stopped.
void Exit_DSP();
bool IsDspInitialised();
