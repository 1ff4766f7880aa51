#pragma once
// The window system's word that a volume was mounted or unmounted, passed
// on as the base library's drive change, so that every drive listener
// (the browser's views among them) hears of it from the one watch.

#include "platform/window/WindowEvent.h"

namespace OV::UIA {

// Passes a VolumeArrived or VolumeRemoved event on to the drive listeners;
// false (nothing done) for any other event.
bool ReportVolumeChange(const window::Event& event);

} // namespace OV::UIA
