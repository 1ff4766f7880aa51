#pragma once
// The help text of a module the user can add (filter, effect, internal
// modulator, external modulation source): a page of user documentation kept
// as a "TEXT" resource of the module, UTF-16 little-endian behind a
// byte-order mark, shown by the module browser's information box.

#include "gp/src/Text/String.h"

#include <cstdint>

// The class id's help text in the program's narrow code page, read whole;
// the empty string when the id has no topic, the resource is absent or it
// holds no text.
String GetModuleHelpText(int32_t classId);
