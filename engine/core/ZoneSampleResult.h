#pragma once
// What loading a zone's sample came to.

#include <cstdint>

enum ZoneSampleResult : int32_t {
    ZoneSampleLoaded = 0,
    // Not loaded and nothing asked: no path, or a failure without a message.
    ZoneSampleMissing = 1,
    // Not loaded, and the user chose to go on: no memory block large enough,
    // the wrong channel count for the group, a file that cannot be read.
    ZoneSampleNoMemory = 2,
    ZoneSampleWrongChannels = 3,
    ZoneSampleUnreadable = 4,
    // Not loaded, and the user chose to stop (or nobody could be asked).
    ZoneSampleStop = 5,
};
