#pragma once
// The ids of the modulation source menus. An id is built like a module
// class id: category << 16 | kind << 8 | subtype. New internal modulators
// carry their class id (category 1), external sources only their source
// number, and a group's existing modulator in slot s category 5 with s as
// the kind. The items that open sub-menus carry -1.

#include "effects/base/ModuleClassId.h"

#include <cstdint>

constexpr int32_t ModulationGroupItemId = -1;
constexpr int32_t ExistingModulatorCategory = 5;

constexpr int32_t ExistingModulatorId(int32_t slot) { return MakeModuleClassId(ExistingModulatorCategory, slot, 0); }
