#pragma once
// The widget library's own control types in the control registry, under
// their type names and the older names that form resources still use.
// The program registers its own types first, so that a type it gives a
// built-in name is the one forms get.

namespace OV::VGX {

void RegisterBuiltInControls();

} // namespace OV::VGX
