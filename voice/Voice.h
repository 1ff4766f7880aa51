#pragma once
// A pooled playing voice: the fields its fade envelope, its block of the
// voice module heap and the engine's active-voice list use.

#include <cstdint>

class DspModule;
class Modulator;
class PlayCursor;

enum VoiceState : uint8_t {
    VoicePlaying = 0,
    VoiceFadingOut = 1,
    VoiceFadingIn = 2,
    VoiceFinished = 3,
};

struct Voice {
    static constexpr int32_t MaxModulators = 48;
    static constexpr int32_t InsertSlots = 8;

    // Fade: the state, the frames before the fade begins, its time and
    // current gain, whether the voice ends with it, the gain step per frame,
    // the frames left (−1: not computed yet) and, once finished, the frames
    // of the block that followed the end of the fade.
    uint8_t state = VoicePlaying;
    int32_t fadeStartOffset = 0;
    float fadeTimeMs = 0.0f;
    float fadeGain = 1.0f;
    bool stopAfterFade = false;
    float fadeStep = 0.0f;
    int32_t fadeSamplesLeft = -1;
    int32_t framesAfterFade = 0;

    // The voice's block of the voice module heap, which holds its own copies
    // of its modulators, its group's source module and its insert modules;
    // every pointer below points into it.
    void* moduleBlock = nullptr;
    int32_t moduleBlockBytes = 0;
    uint8_t modulatorCount = 0;
    Modulator* modulators[MaxModulators] = {};
    PlayCursor* playCursor = nullptr;
    DspModule* insertModules[InsertSlots] = {};

    // Links of the engine's active-voice list.
    Voice* previous = nullptr;
    Voice* next = nullptr;
};
