#pragma once
// A voice group of an instrument: how many voices may play at once and which
// are stolen first. Voice group 0 stands for the instrument as a whole.

#include "gp/src/Text/String.h"

#include <cstdint>

enum VoiceStealingMode : int16_t {
    VoiceKillAny = 0,
    VoiceKillOldest = 1,
    VoiceKillNewest = 2,
    VoiceKillHighest = 3,
    VoiceKillLowest = 4,
};

class VoiceGroup {
public:
    static constexpr uint16_t CurrentVersion = 96;
    static constexpr int32_t InstrumentVoiceLimit = 32;

    VoiceGroup() { SetDefaults(); }

    void SetDefaults();
    // The defaults of voice group 0: 32 voices, named "<instrument>".
    void SetInstrumentDefaults();

    String name;
    int32_t maxNumVoices;
    int16_t mode;
    bool preferReleased;
    int32_t msFadeTime;
    // -1 none.
    int32_t exclusionGroup;
    uint16_t version;
    // Voices of the group now sounding; not stored.
    int32_t voiceCount = 0;
};
