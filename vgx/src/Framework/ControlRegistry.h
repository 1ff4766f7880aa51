#pragma once
// The process-wide table that turns the type names of form resources into
// controls. Names compare exactly (length and bytes, case matters); a name
// registered twice keeps answering with its first registration, so a type
// the program registers before the library's own is the one found.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {

class Control;

using ControlCreator = Control* (*)();
using ControlTypeNameGetter = const char* (*)();

// Appends an entry with a copy of the name; answers 0.
int32_t RegisterControlType(const char* typeName, ControlCreator creator);
// Registers the name the getter answers.
int32_t RegisterControlTypeFromGetter(ControlTypeNameGetter getter, ControlCreator creator);
// A new control of the first entry with the name, its typeName set to that
// name; null when no entry has it (or its creator made nothing).
Control* CreateControlByTypeName(const char* typeName);
bool IsControlTypeRegistered(const char* typeName);
// The entries' names in registration order.
std::vector<std::string> GetControlTypeNames();
void ClearControlRegistry();

} // namespace OV::VGX
