#pragma once
// The converter's one numbering of modulation sources and destinations, and
// its mappings from first-generation parameter names and from the numeric
// codes of foreign formats. Anything not listed maps to 0 (none).
#include <string_view>

int ModDestinationFromName(std::u16string_view name);
// "midiCC" gives 2 for controller 1, 15 for controller 2 and 256 + the
// controller otherwise; the one-argument form asks for controller 0.
int ModSourceFromName(std::u16string_view name, int controller);
int ModSourceFromName(std::u16string_view name);
// fileType names the foreign format: a file-type code, or 1 and 2 for the
// two formats whose mappers pass their own selector.
int MapModDestinationCode(int code, int fileType);
// The flag some callers pass changes no result.
int MapModSourceCode(int code, int fileType, int flag = 0);
// A source the player moves: velocity, a controller, aftertouch, the key.
bool IsPerformanceSource(int source);
