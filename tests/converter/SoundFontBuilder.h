#pragma once
// SoundFont 2 files made in the test, chunk by chunk, with ways to break
// them: raw sample positions, bag indexes and chunk sizes, left-out chunks.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct SfGenerator {
    uint16_t number = 0;
    int16_t amount = 0;
};
inline SfGenerator SfRange(uint16_t number, int low, int high)
{
    return {number, static_cast<int16_t>(low | (high << 8))};
}

// A modulator record: source, destination, amount, amount source and
// transform, as the file holds them.
struct SfModulator {
    uint16_t source = 0, destination = 0;
    int16_t amount = 0;
    uint16_t amountSource = 0, transform = 0;
};

struct SfZone {
    std::vector<SfGenerator> generators;
    std::vector<SfModulator> modulators;
    // Replaces the modulator index the builder would write into the bag.
    std::optional<uint16_t> modulatorIndex;
};

// A preset or an instrument.
struct SfItem {
    std::string name;
    std::vector<SfZone> zones;
    uint16_t bank = 0, program = 0;
    // Replaces the bag index the builder would write.
    std::optional<uint16_t> bagIndex;
};

struct SfSample {
    std::string name;
    std::vector<int16_t> points;
    // Loop points relative to the sample's first point.
    uint32_t loopStart = 0, loopEnd = 0;
    uint32_t rate = 44100;
    uint8_t pitch = 60;
    int8_t correction = 0;
    uint16_t link = 0;
    uint16_t type = 1;
    // Replace the absolute positions the builder would write.
    std::optional<uint32_t> start, end, startLoop, endLoop;
    // Low bytes of 24-bit data, one per point, when the file has "sm24".
    std::vector<uint8_t> lowBytes;
};

struct SfFile {
    std::vector<SfItem> presets;
    std::vector<SfItem> instruments;
    std::vector<SfSample> samples;
    bool sm24 = false;
    // Low bytes left off the end of the "sm24" chunk.
    std::size_t sm24Shortfall = 0;
    // Chunks ("phdr", "sdta", ...) that are left out.
    std::set<std::string> omit;
    // Added to the size a chunk states.
    std::map<std::string, int32_t> sizeDelta;
};

// The file's bytes.
std::string BuildSoundFont(const SfFile& file);

// A mono sample of n points of a ramp, with the loop given.
SfSample SfRamp(const std::string& name, int n, uint32_t loopStart, uint32_t loopEnd);
