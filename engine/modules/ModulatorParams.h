#pragma once
// The settings blocks of the internal modulator kinds. Every IntMod record
// holds all five side by side; only the block of its kind is in effect, and
// the block's type is the record's subtype.

#include "effects/base/TempoSync.h"

#include <cstdint>

struct LfoParams {
    static constexpr uint16_t CurrentVersion = 0x50;
    // 0 sine, 1 rectangle, 2 triangle, 3 sawtooth, 4 random, 5 multi.
    int32_t type;
    float delay;
    TempoSync noteValue_delay;
    // The mix levels of the multi waveform.
    float levelSine;
    float levelRectangle;
    float levelTriangle;
    float levelSawtooth;
    float levelRandom;
    uint16_t version;

    void SetDefaults();
};

struct EnvelopeParams {
    static constexpr uint16_t CurrentVersion = 0x70;
    static constexpr int StageCount = 32;
    // 0 ahdsr, 1 zf3 (multi-stage), 2 dbd.
    int32_t type;
    float sustain;
    float attack;
    float hold;
    float decay;
    float release;
    float atkCurving;
    TempoSync notevalue_attack;
    TempoSync notevalue_hold;
    TempoSync notevalue_decay;
    TempoSync notevalue_release;
    float level[StageCount];
    float time[StageCount];
    float slope[StageCount];
    int32_t loopEnd;
    int32_t loopStart;
    int32_t releaseEnd;
    TempoSync notevalue_grid;
    float dbd_break;
    float decay1;
    float decay2;
    TempoSync notevalue_decay1;
    TempoSync notevalue_decay2;
    uint16_t version;

    // Sets stages 0..2 of the stage lists only.
    void SetDefaults();
};

struct StepModParams {
    static constexpr uint16_t CurrentVersion = 0x70;
    static constexpr int StepCount = 32;
    int32_t type;
    int32_t numSteps;
    float steps[StepCount];
    uint8_t singleTrigger;
    uint8_t snapTo12;
    uint16_t version;

    void SetDefaults();
};

struct EnvFollowParams {
    static constexpr uint16_t CurrentVersion = 0x50;
    // 0 typeA, 1 typeB.
    int32_t type;
    float attack;
    float decay;
    float gain;
    float adaptionSpeed;
    uint16_t version;

    void SetDefaults();
};

struct GlideParams {
    static constexpr uint16_t CurrentVersion = 0x50;
    // 0 speed, 1 time.
    int32_t type;
    float coef;
    TempoSync notevalue_coef;
    uint16_t version;

    void SetDefaults();
};
