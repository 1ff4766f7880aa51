#pragma once
// Impulse-response files for the convolution tests: 16-bit PCM WAV files
// written byte by byte (channel values are multiples of 2^-15 to stay
// exact), and the folders of the test-built convolution libraries.

#include "samples/core/SampleFiles.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

inline std::string ConvolutionFakeFolder(const char* name) { return std::string(VANTREL_IRC_FAKES) + "/" + name; }

inline void AppendLittleEndian(std::string& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// channels[c][n], every channel of one length.
inline void WriteImpulseWav(const std::string& file, int32_t rate, const std::vector<std::vector<float>>& channels)
{
    const uint32_t count = uint32_t(channels.size());
    const uint32_t frames = count == 0 ? 0 : uint32_t(channels[0].size());
    const uint32_t dataBytes = frames * count * 2;
    std::string bytes = "RIFF";
    AppendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    AppendLittleEndian(bytes, 16, 4);
    AppendLittleEndian(bytes, 1, 2);
    AppendLittleEndian(bytes, count, 2);
    AppendLittleEndian(bytes, uint32_t(rate), 4);
    AppendLittleEndian(bytes, uint32_t(rate) * count * 2, 4);
    AppendLittleEndian(bytes, count * 2, 2);
    AppendLittleEndian(bytes, 16, 2);
    bytes += "data";
    AppendLittleEndian(bytes, dataBytes, 4);
    for (uint32_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < count; ++c)
            AppendLittleEndian(bytes, uint32_t(uint16_t(int16_t(std::lround(channels[c][n] * 32768.0f)))), 2);
    WriteBytes(file, bytes);
}

// Tests that load response files: the module's file start-up, and a folder
// of their own.
class ImpulseFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SampleFilesStartup(); }
    static void TearDownTestSuite() { SampleFilesShutdown(); }
    void SetUp() override
    {
        folder_ = ::testing::TempDir() + "irc_" + std::to_string(::getpid());
        RunCommand("mkdir -p '" + folder_ + "'");
    }
    void TearDown() override { RunCommand("rm -rf '" + folder_ + "'"); }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};
