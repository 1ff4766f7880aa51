#pragma once
// The registration of the library's built-in control types that the
// global start-up runs after the GUI's own registration (which registers
// the scope first), each type followed by its alias names.

namespace OV::VGX {

void RegisterBuiltinControlTypes();

} // namespace OV::VGX
