#pragma once
// The note display of one key: the velocity of the latest note and whether
// it was released.

#include <cstdint>

struct KeyState {
    uint8_t velocity = 0;
    uint8_t released = 0;
};
