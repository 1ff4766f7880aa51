#pragma once
// One of the rack's 64 output channels: a stereo pair, a surround bus or an
// aux bus, with up to 4 insert effects. The outputs in use form a packed list
// from output 0 whose channel counts add up to at most 64.

#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Text/String.h"

#include <cstdint>

class EngineServices;

class EngineOutputChannel {
public:
    static constexpr int InsertCount = 4;
    static constexpr uint16_t CurrentVersion = 96;

    EngineOutputChannel();
    EngineOutputChannel(const EngineOutputChannel&) = delete;
    EngineOutputChannel& operator=(const EngineOutputChannel&) = delete;

    // Every default but the name and the running objects.
    void Reset();
    // Takes every field of the other record, its running insert objects
    // included: they change owner, never are two records holding one. Objects
    // this record held are released first; the other record is left with
    // none and with empty impulse-response paths.
    void MoveFrom(EngineOutputChannel& other);
    // Brings the 4 running insert objects in line with their records and
    // sums their latency. With rebuildAll every object is made anew.
    // lockParameterUpdate is not needed: a transfer into an object in use
    // always goes through the engine lock.
    void SyncInsertEffects(EngineServices& engine, bool lockParameterUpdate, bool rebuildAll, bool forceApply);

    // 0 for an output not in use.
    int16_t numChannels;
    // The aux bus 0..3 of an aux output, -1 for others.
    int16_t auxIdx;
    String name;
    float volume;
    float secondLevel;
    EffectSlot effects[InsertCount];
    DspSlot modules[InsertCount];
    int32_t latency;
    uint16_t version;
};
