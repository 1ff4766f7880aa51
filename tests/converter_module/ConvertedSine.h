#pragma once
// A SoundFont made in the test that plays a looped sine, and the pitch of
// what the engine plays of it.

#include "tests/converter/SoundFontBuilder.h"
#include "tests/converter_module/ConvertedBank.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SineRate = 44100;
constexpr int32_t SinePeriod = 100; // 441 Hz
constexpr int32_t SineRoot = 69;

// One preset over one instrument zone with the generators, playing a
// second of the sine at its root key, looped over whole periods so that
// the loop goes round without a seam.
std::string LoopedSine(std::vector<SfGenerator> generators);
// The same bank before it is built, for a test to add to.
SfFile LoopedSineFile(std::vector<SfGenerator> generators);

// The frequency of a channel of interleaved pairs over frames first ..
// last - 1: rising zero crossings placed between frames by the straight
// line through the two frames round each. 0 without two crossings.
double SineFrequency(const std::vector<float>& pairs, int64_t first, int64_t last);

// The level in dB of the period of the sine in both outputs of
// interleaved pairs that starts at the frame.
double SineDecibels(const std::vector<float>& pairs, int64_t frame);

// The level in dB of both outputs of interleaved pairs over frames
// first .. last - 1.
double PairDecibels(const std::vector<float>& pairs, int64_t first, int64_t last);

// The little-endian floats a render beside the peer wrote to the file.
std::vector<float> ReadFloats(const std::string& path);

// The pitch in cents from the root's 441 Hz over each window of three
// periods from frame first on, one window a period, while it ends before
// last.
std::vector<double> SinePitchTrack(const std::vector<float>& pairs, int64_t first, int64_t last);

// The rate in Hz of a vibrato on the sine over frames first .. last - 1:
// the rising crossings of the pitch track through the root's pitch, one a
// period, over the time between the first and the last. A crossing counts
// once the track has been 10 cents below the root since the last, so that
// the small jolt of a loop's seam makes none. 0 without two.
double VibratoHertz(const std::vector<float>& pairs, int64_t first, int64_t last);

// The level (dB) of a note at velocity 127, window by window (10 ms each)
// over the seconds from the note-on, held past the last; the events (a
// controller's value) come at the note-on's frame, before it.
std::vector<double> WindowDecibels(const std::string& patch, int key, double seconds,
                                   const std::vector<ConvertedMidiEvent>& before = {});

// The cutoff (Hz) at which the two-pole Butterworth low-pass lowers a sine
// of the frequency by the decibels (below 0).
double ButterworthCutoff(double hertz, double decibels);
