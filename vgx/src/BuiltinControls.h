#pragma once
// The registration of the library's built-in control types, each type
// followed by its alias names. A type registered earlier under one of
// these names keeps answering to it.

namespace OV::VGX {

void RegisterBuiltinControlTypes();

} // namespace OV::VGX
