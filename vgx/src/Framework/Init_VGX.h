#pragma once
// Start-up and shut-down of the widget library: the start-up checks the
// versions the caller, the library and the layers below were built
// against, takes a use of the regions' node pool and builds the scroll
// views' default style; the shut-down empties the registries, frees the
// style and gives the use back.

#include <cstdint>

namespace OV::VGX {

constexpr uint32_t LibraryVersion = 0x03030000;
constexpr uint32_t LibraryBuild = 0x00060031;
// The library version whose record layouts the resource writers produce:
// newer than every version, so writers that still know older layouts
// always write their newest one.
constexpr uint32_t ResourceTargetVersion = 0x7FFFF000;

uint32_t GetResourceTargetVersion();
bool IsInitialised();

} // namespace OV::VGX

// Fatal when the caller was built against another version, and when the
// library is started already; false (and shut down) when the node pool
// cannot be had.
bool Init_VGX(uint32_t version, uint32_t build);
// Empties the form-class registry, then the control registry; safe
// without a start-up and twice.
void Shutdown_VGX();
