#pragma once
// The names under which automation targets are stored: every automatable
// parameter tag that patches name, and older names read as the tags that
// replaced them.

#include <cstdint>

// The name of a tag; null for a tag without one.
const char* GetParameterTagName(int32_t tag);
// The tag of a name or older name (exact comparison); 0 for any other text.
int32_t GetParameterTagByName(const char* name);
