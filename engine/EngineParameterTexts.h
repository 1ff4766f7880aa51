#pragma once
// The names and value texts of engine parameters as the host sees them.
// The engine-parameter table does not exist yet: parameters have no names
// and no units, and values show as plain numbers.

#include <cstdint>

// The display name of a parameter tag; "" for a tag without a table row.
const char* GetEngineParameterName(int32_t tag);
// The unit text shown after a value.
const char* GetEngineParameterUnit(int32_t tag);
// The value (normalised, 0..1) of a parameter as text.
void FormatEngineParameterValue(int32_t tag, float value, char* text, int32_t capacity);
