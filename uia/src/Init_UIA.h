#pragma once
// Start-up and shut-down of the window layer: the version checks, then the
// shared drawing set; the shut-down releases what the start-up made, also
// after a partial start-up, and does nothing the second time.

#include <cstdint>

namespace OV::UIA {

constexpr uint32_t LibraryVersion = 0x02030001;
constexpr uint32_t LibraryBuild = 0x00060031;

// Fatal when the caller was built against another version.
void Init_UIA(uint32_t version, uint32_t build);

} // namespace OV::UIA

bool InitWindowLayer(uint32_t version, uint32_t build);
void WindowLayerShutdown();
