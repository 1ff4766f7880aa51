#pragma once
// The waveform display's request for peaks (Engine::GetZoneWaveformPeaks).

#include <cstdint>

struct WaveformPeakRequest {
    int32_t address = 0;
    int32_t zone = 0;
    // The frame at the left edge, the columns and the wanted frames per
    // column.
    int32_t firstFrame = 0;
    int32_t columns = 0;
    int32_t framesPerColumn = 1;
    // Set by the operation: the zoom it used.
    int32_t usedFramesPerColumn = 0;
    // Fold every channel's peaks into channel 0.
    bool mergeChannels = false;
    // (minimum, maximum) pairs, pair channel × columns + column, with room
    // for every channel of the sample.
    float* peaks = nullptr;
    // Set by the operation: columns written per channel, and channels.
    int32_t columnsDone = 0;
    int32_t channelsDone = 0;
};
