#pragma once
// The kind code the first-generation parser attaches to each finished
// element: which element it is, whatever owns it.

#include <cstdint>

enum LegacyElementKind : int32_t {
    LegacyKindParameters = 0,
    LegacyKindSendLevels = 1,
    LegacyKindSample = 2,
    LegacyKindLoop = 3,
    LegacyKindPlayPosOffset = 4,
    LegacyKindLoopOffset = 5,
    LegacyKindFilter = 6,
    LegacyKindGrain = 7,
    LegacyKindStartCriteria = 8,
    LegacyKindCompressor = 9,
    LegacyKindInverter = 10,
    LegacyKindLoFi = 11,
    LegacyKindShaper = 12,
    LegacyKindStereo = 13,
    LegacyKindDistortion = 14,
    LegacyKindFxFilter = 15,
    LegacyKindDelay = 16,
    LegacyKindChorus = 17,
    LegacyKindFlanger = 18,
    LegacyKindPhaser = 19,
    LegacyKindReverb = 20,
    LegacyKindIntMod = 21,
    LegacyKindExtMod = 22,
    LegacyKindStatMod = 23,
    LegacyKindVoiceGroup = 24,
    LegacyKindModTable = 25,
};
