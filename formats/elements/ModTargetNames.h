#pragma once
// The names under which modulator targets are stored: patch documents name
// the parameter a modulator acts on instead of storing its tag. Tags 2..128
// are named (some not); reading also accepts a few older aliases.

#include <cstdint>

// The name of a target tag; null for a tag without one.
const char* GetModTargetName(int32_t tag);
// The tag of a stored name or alias (exact comparison); false, and tag left
// unchanged, for any other name.
bool FindModTargetId(const char* name, int32_t& tag);
// Whether a target of that tag is written with the index of the object that
// owns the parameter (modulator, filter, insert effect and send parameters).
bool ModTargetHasObjectIndex(int32_t tag);
