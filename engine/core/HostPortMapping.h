#pragma once
// A host MIDI port and the engine port 0..3 it feeds (-1 none).

#include "gp/src/Text/String.h"

#include <cstdint>

struct HostPortMapping {
    String name;
    int32_t enginePort = -1;
};
