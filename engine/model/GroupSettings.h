#pragma once
// The plain settings records inside a group: its source playback mode, its
// four start criteria and its play-position and loop offsets.

#include "effects/base/TempoSync.h"

#include <cstdint>

enum PlaybackModeType : int32_t {
    PlaybackSampler = 0,
    PlaybackToneMachine = 1,
    PlaybackTimeMachine = 2,
    PlaybackStreaming = 3,
    PlaybackSliceMachine = 4,
    PlaybackTimeMachine2 = 5,
};

struct PlaybackMode {
    static constexpr uint16_t CurrentVersion = 0x90;

    int32_t type;
    float smooth;
    float speed;
    TempoSync noteValue_speed;
    uint8_t hiQuality;
    uint8_t dcFilter;
    float formantShift;
    float grainLength;
    uint8_t legato;
    float sliceAttack;
    float sliceRelease;
    uint8_t sliceAutoPlay;
    uint8_t transientCopy;
    int32_t transientSize;
    int32_t analysisGrainSize;
    uint16_t version;

    void SetDefaults();
    // The modes that play at a speed of their own: tone and time machines
    // and the slice machine.
    bool HasSpeed() const
    {
        return type == PlaybackToneMachine || type == PlaybackTimeMachine || type == PlaybackSliceMachine ||
               type == PlaybackTimeMachine2;
    }
    // The modes with a smoothing, formant shift and grain length.
    bool IsToneOrTimeMachine() const { return type == PlaybackToneMachine || type == PlaybackTimeMachine; }
};

enum StartCriteriaMode : int32_t {
    StartCriteriaNone = 0,
    StartCriteriaOnKey = 1,
    StartCriteriaOnController = 2,
    StartCriteriaCycleRoundRobin = 3,
    StartCriteriaCycleRandom = 4,
    StartCriteriaSliceTrigger = 5,
};

struct StartCriteria {
    static constexpr uint16_t CurrentVersion = 0x70;

    int32_t mode;
    int32_t key_min;
    int32_t key_max;
    int32_t controller;
    int32_t cc_min;
    int32_t cc_max;
    int32_t sliceZoneIdx;
    int32_t sliceZoneSliceIdx;
    uint8_t sequencerOnly;
    int32_t cycleClass;
    // 0 and, 1 and_not, 2 or.
    int32_t nextCriteria;
    uint16_t version;

    void SetDefaults();
};

constexpr int StartCriteriaCount = 4;

struct PlayPosOffset {
    static constexpr uint16_t CurrentVersion = 0x50;

    uint8_t snapToZero;
    float offset;
    TempoSync noteValue_offset;
    uint16_t version;

    void SetDefaults();
};

struct LoopOffset {
    static constexpr uint16_t CurrentVersion = 0x50;

    uint8_t snapToZero;
    float offsetLoopStart;
    float offsetLoopLength;
    TempoSync noteValue_offsetLoopStart;
    TempoSync noteValue_offsetLoopLength;
    uint16_t version;

    void SetDefaults();
};
