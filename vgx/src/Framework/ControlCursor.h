#pragma once
// A widget's cursor by kind: shown while the mouse is over the control.

#include <cstdint>

namespace OV::VGX {

class Control;

// Kinds 1 to 11; others are ignored.
void SetControlCursor(int32_t kind, Control* control);

} // namespace OV::VGX
