#pragma once
// The widget library's own control types, registered by name after the
// program's GUI has registered its own, so that a program type of the same
// name is the one forms get.

namespace OV::VGX {

// Each built-in type under its name and, for some, an older alias, in the
// library's fixed order.
void RegisterBuiltinControlTypes();

} // namespace OV::VGX
