#pragma once
// Start-up and shut-down of the widget library. Its control types, forms,
// pictures and fonts arrive with the library itself; until then the
// start-up checks the versions.

#include <cstdint>

namespace OV::VGX {

constexpr uint32_t LibraryVersion = 0x03030000;
constexpr uint32_t LibraryBuild = 0x00060031;
// The library version whose record layouts the resource writers produce:
// newer than every version, so writers that still know older layouts
// always write their newest one.
constexpr uint32_t ResourceTargetVersion = 0x7FFFF000;

uint32_t GetResourceTargetVersion();

} // namespace OV::VGX

// Fatal when the caller was built against another version.
bool Init_VGX(uint32_t version, uint32_t build);
// Empties the form-class registry, then the control registry.
void Shutdown_VGX();
