#pragma once
// The state of the tuning tone and the metronome click on output 0.

#include <cstdint>

struct ReferenceSignals {
    // The key and tuning the tone coefficient was computed for.
    int32_t toneKey = -1;
    float toneTuning = 0.0f;
    double toneCoefficient = 0.0;
    double toneSine = 0.0;
    double toneCosine = 1.0;
    float toneLevel = 0.0f;
    // -1000: not computed yet.
    double clickCoefficient = -1000.0;
    double clickSine = 0.0;
    double clickCosine = 1.0;
    float clickLevel = 0.0f;
    float clickEnvelope = 1.0f;
    float clickStep = 0.0f;
    // The tempo the countdown was computed for, and the frames to the next
    // click.
    float tempo = 120.0f;
    double framesToNextClick = 0.0;
    // Set to 3 at every click; the editor counts it down.
    int16_t beatDisplay = 0;
};
