#pragma once
// Speaker and source positions of the surround panner: up to 16 entries of
// a position on the plane (x, y) and a role, and the count in use.

#include <cstdint>

struct SpeakerEntry {
    float x;
    float y;
    uint8_t role;
};

constexpr int SurroundSpeakerCount = 16;

struct SpeakerLayout {
    SpeakerEntry entries[SurroundSpeakerCount] = {};
    int32_t count = 0;
};
