#pragma once
// The process-wide table of form classes, by which a sub-form control
// names the form it embeds. Names compare exactly; the first registration
// of a name is the one found.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {

class Form;

using FormCreator = Form* (*)();

// Appends an entry with a copy of the name; answers 0.
int32_t RegisterFormClass(const char* className, FormCreator creator);
// What the creator of the first entry with the name makes; null when none
// has it.
Form* CreateFormByClassName(const char* className);
// The entries' names in registration order.
std::vector<std::string> GetFormClassNames();
void ClearFormRegistry();

} // namespace OV::VGX
