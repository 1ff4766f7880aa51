#pragma once
// The host's time information for one block, as the host interface fills it
// and the plug-in instance passes it to the engine.

#include <cstdint>

namespace OV::AB {

enum TimeInfoFlag : uint32_t {
    // The transport started, stopped or changed its cycle since the last block.
    TimeInfoTransportChanged = 0x1,
    TimeInfoPlaying = 0x2,
    TimeInfoCycleActive = 0x4,
    TimeInfoPositionValid = 0x200,
    TimeInfoTempoValid = 0x400,
    TimeInfoBarStartValid = 0x800,
    TimeInfoCycleValid = 0x1000,
    TimeInfoTimeSignatureValid = 0x2000,
};

struct TimeInfo {
    // Frames since the song start.
    double samplePosition = 0.0;
    double sampleRate = 44100.0;
    double systemTimeNs = 0.0;
    // Positions in quarter notes.
    double ppqPosition = 0.0;
    // Beats per minute.
    double tempo = 120.0;
    double barStartPosition = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    int32_t timeSignatureNumerator = 4;
    int32_t timeSignatureDenominator = 4;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    int32_t framesToNextClock = 0;
    uint32_t flags = 0;
};

} // namespace OV::AB
