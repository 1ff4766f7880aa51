// Splitting interleaved frames and reversing sample bytes, against the
// byte-by-byte definition, over every depth, channel counts with and without
// a vector path, and frame counts around the vector widths.
#include "samples/files/InterleavedFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes the low eight bits of each random number. The same count and seed give the same bytes, so
// a failing case can be repeated.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

TEST(InterleavedFrames, SplitGivesEachChannelItsSamplesInLittleEndianOrder)
{
    for (int32_t bytes : {2, 3, 4})
        for (int32_t channels : {1, 2, 3, 6, 16})
            for (int64_t frames : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 1001})
                for (bool bigEndian : {false, true}) {
                    SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(channels) + " channels, " +
                                 std::to_string(frames) + " frames" + (bigEndian ? ", big-endian" : ""));
                    const size_t sampleCount = size_t(frames) * size_t(channels);
                    // The seed depends on the frame and channel counts, so different shapes get
                    // different data. With 0 frames the input is empty and just the guard bytes
                    // are left to compare.
                    auto in = RandomBytes(sampleCount * size_t(bytes), uint32_t(frames * 131 + channels));
                    // One guard byte after each channel's samples shows any write past them.
                    std::vector<std::vector<uint8_t>> out(size_t(channels),
                                                          std::vector<uint8_t>(size_t(frames * bytes) + 1, 0xEE));
                    std::vector<uint8_t*> pointers;
                    for (auto& channel : out)
                        pointers.push_back(channel.data());
                    SplitInterleavedFrames(in.data(), frames, channels, bytes, bigEndian, pointers.data());
                    for (int32_t c = 0; c < channels; ++c) {
                        // Starts out as the guard value throughout, so comparing whole vectors
                        // checks the guard byte along with the samples.
                        std::vector<uint8_t> expected(size_t(frames * bytes) + 1, 0xEE);
                        // The output is little-endian, so big-endian input is read from the last
                        // byte of each sample backwards. With 3 bytes and 2 channels, byte 0 of
                        // frame 1 in channel 1 goes to place 3 and comes from input byte (1 × 2 +
                        // 1) × 3 + 2 = 11.
                        for (int64_t f = 0; f < frames; ++f)
                            for (int32_t k = 0; k < bytes; ++k)
                                expected[size_t(f * bytes + k)] =
                                    in[size_t((f * channels + c) * bytes + (bigEndian ? bytes - 1 - k : k))];
                        ASSERT_EQ(out[size_t(c)], expected) << "channel " << c;
                    }
                }
}

TEST(InterleavedFrames, SwapReversesWholeSamplesInPlaceAndLeavesAPartialOne)
{
    for (int32_t bytes : {2, 3, 4})
        for (int64_t count : {0, 1, 2, 3, 5, 16, 17, 31, 32, 33, 35, 999}) {
            // The count is in bytes, not samples, so many of these lengths end in the middle of a
            // sample.
            SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(count) + " long");
            auto data = RandomBytes(size_t(count), uint32_t(count * 7 + bytes));
            auto expected = data;
            // Built from the data before the call below overwrites it. A sample is reversed only
            // if it fits whole: 35 bytes at 4 per sample make 8 samples, and the last 3 bytes must
            // stay as they are.
            for (int64_t at = 0; at + bytes <= count; at += bytes)
                for (int32_t k = 0; k < bytes; ++k)
                    expected[size_t(at + k)] = data[size_t(at + bytes - 1 - k)];
            SwapSampleBytes(data.data(), count, bytes);
            ASSERT_EQ(data, expected);
        }
}

} // namespace
