// Feeds arbitrary bytes to the offline host's MIDI file reader. It must never
// read past the bytes, and what it accepts must be consistent: events in
// time order with data bytes below 128, a positive division, no tempo of
// 0, times that the tempo map turns into finite seconds that never go
// back.

#include "programs/host/MidiFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    MidiFile file;
    std::string error;
    if (!file.Read(data, size, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (file.GetTicksPerQuarter() <= 0 || file.GetFormat() > 1)
        std::abort();
    uint64_t previous = 0;
    double previousSeconds = 0.0;
    for (const MidiFileEvent& event : file.GetEvents()) {
        if (event.tick < previous || event.tick > file.GetEndTick() || event.bytes[0] < 0x80 || event.length < 2)
            std::abort();
        for (int b = 1; b < event.length; ++b)
            if (event.bytes[b] >= 0x80)
                std::abort();
        const double seconds = file.TickToSeconds(event.tick);
        if (!(seconds >= previousSeconds) || file.TempoAt(event.tick) == 0)
            std::abort();
        previous = event.tick;
        previousSeconds = seconds;
    }
    if (!std::isfinite(file.GetLengthSeconds()))
        std::abort();
    return 0;
}
