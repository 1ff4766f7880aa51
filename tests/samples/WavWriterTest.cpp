// The WAV writer: its files are read by libsndfile without complaint and
// give back the data and loops, in every stored format and written depth.

#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

// The complaints sndfile-info makes about a file: lines it marks with
// asterisks or "should". libsndfile also says that a data chunk of odd size
// "should be an even number of bytes", although RIFF counts the pad byte
// outside the chunk (and libsndfile writes such chunks itself); for odd data
// that one line is expected.
std::vector<std::string> SndfileComplaints(const std::string& file, bool oddData)
{
    std::string info = RunCommand("sndfile-info '" + file + "'");
    std::vector<std::string> complaints;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("***") == std::string::npos && line.find("should") == std::string::npos)
            continue;
        if (oddData && line == "*** 'data' chunk should be an even number of bytes in length.")
            continue;
        complaints.push_back(line);
    }
    return complaints;
}

// The loops libsndfile finds in the smpl chunk: start and end of each, from
// its lines "Cue ID : 0  Type : 0  Start : 100  End : 300 ...".
std::vector<std::pair<int, int>> SndfileLoops(const std::string& file)
{
    std::string info = RunCommand("sndfile-info '" + file + "'");
    std::vector<std::pair<int, int>> loops;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find("Start :"), end = line.find("End :");
        if (start != std::string::npos && end != std::string::npos)
            loops.emplace_back(std::stoi(line.substr(start + 7)), std::stoi(line.substr(end + 5)));
    }
    return loops;
}

TEST(WavWriter, WritesEveryDepthForLibsndfile)
{
    const struct {
        const char* source; // sox options of the source
        int32_t bits;       // written depth, 0 for the file's
        const char* subtype;
        int32_t channels;
    } cases[] = {
        {"-b 16 -c 2", 0, "PCM_16", 2},   {"-b 16 -c 1", 24, "PCM_24", 1},   {"-b 16 -c 2", 32, "FLOAT", 2},
        {"-b 24 -c 4", 0, "PCM_24", 4},   {"-b 24 -c 1", 16, "PCM_16", 1},   {"-b 24 -c 6", 32, "FLOAT", 6},
        {"-e floating-point -b 32 -c 2", 0, "FLOAT", 2}, {"-e floating-point -b 32 -c 3", 16, "PCM_16", 3},
        {"-e floating-point -b 32 -c 1", 24, "PCM_24", 1}, {"-b 8 -c 1", 0, "PCM_16", 1},
    };
    ScratchFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        std::string source = folder / ("in" + std::to_string(n) + ".wav");
        std::string target = folder / ("out" + std::to_string(n++) + ".wav");
        SCOPED_TRACE(std::string(c.source) + " to " + c.subtype);
        // An odd frame count, so that mono 24-bit data needs its pad byte.
        Sox(std::string(c.source) + " " + source + " synth 1001s sine 440 whitenoise sine 300 gain -1");
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(source), 0, false, 0), SampleLoadOk);
        SampleLoop loops[Sample::FileLoopCount];
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
        loops[0] = {100, 201, 0, false, SampleLoopUntilRelease, 0, 1.0f, 0, SampleLoop::CurrentVersion};
        loops[1] = {5, 50, 0, false, SampleLoopOneShot, 0, 1.0f, 0, SampleLoop::CurrentVersion};
        loops[2] = {600, 400, 3, false, SampleLoopUntilEnd, 0, 1.0f, 0, SampleLoop::CurrentVersion};
        ASSERT_EQ(sample.WriteWav(NativePath(target), c.bits, loops, true), SampleLoadOk);
        EXPECT_TRUE(sample.filePath.Equals(NativePath(target)));

        std::string info = RunFixturePython("i = sf.info('" + target + "')\nprint(i.subtype, i.channels, i.frames, "
                                     "i.samplerate)\n");
        EXPECT_EQ(info, std::string(c.subtype) + " " + std::to_string(c.channels) + " 1001 44100\n");
        bool odd = c.channels * 1001 * (std::string(c.subtype) == "PCM_24" ? 3 : 2) % 2 == 1;
        EXPECT_EQ(SndfileComplaints(target, odd), std::vector<std::string>{});
        EXPECT_EQ(SndfileLoops(target), (std::vector<std::pair<int, int>>{{100, 300}, {600, 999}}));

        // Read back by our reader, too: the loops behind a pad byte
        // included.
        Sample back;
        ASSERT_EQ(back.Load(NativePath(target), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(back.frameCount, 1001);
        EXPECT_EQ(back.fileLoops[0].loopStart, 100);
        EXPECT_EQ(back.fileLoops[0].loopLength, 201);
        EXPECT_EQ(back.fileLoops[1].loopStart, 600);
        EXPECT_EQ(back.fileLoops[1].loopLength, 400);
        EXPECT_EQ(StoredValues(back), LibsndfileValues(target));

        // What the conversion must give, from the source's values.
        std::vector<double> in = StoredValues(sample), out = StoredValues(back);
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < in.size(); ++i) {
            double v = in[i], expected = v;
            if (sample.format == SampleFormatInt16 && back.format == SampleFormatInt24)
                expected = v * 256;
            else if (sample.format == SampleFormatInt24 && back.format == SampleFormatInt16)
                expected = std::floor(v / 256);
            else if (sample.format != SampleFormatFloat && back.format == SampleFormatFloat)
                expected = float(v / (sample.format == SampleFormatInt16 ? 32768.0 : 8388608.0));
            else if (sample.format == SampleFormatFloat && back.format != SampleFormatFloat)
                expected = std::trunc(std::clamp(v, -1.0, 1.0) *
                                      (back.format == SampleFormatInt16 ? 32767.0 : 8388607.0));
            ASSERT_EQ(out[i], expected) << "value " << i;
        }
    }
}

TEST(WavWriter, LaysTheHeaderOut)
{
    ScratchFolder folder;
    Sample stereo;
    ASSERT_EQ(stereo.AllocateData(SampleFormatInt16, 2, 10), SampleLoadOk);
    stereo.bitsPerSample = 16;
    stereo.sampleRate = 44100;
    ASSERT_EQ(stereo.WriteWav(NativePath(folder / "s.wav"), 0, nullptr, false), SampleLoadOk);
    EXPECT_TRUE(stereo.filePath.IsEmpty());
    std::string bytes = ReadBytes(folder / "s.wav");
    // RIFF header 12, fmt 8 + 20, data header 8.
    ASSERT_EQ(bytes.size(), 48u + 40);
    EXPECT_EQ(bytes.substr(40, 4), "data");
    EXPECT_EQ(uint8_t(bytes[4]), 40 + 40);
    EXPECT_EQ(uint8_t(bytes[16]), 20);

    Sample quad;
    ASSERT_EQ(quad.AllocateData(SampleFormatInt24, 4, 3), SampleLoadOk);
    quad.bitsPerSample = 24;
    quad.sampleRate = 48000;
    ASSERT_EQ(quad.WriteWav(NativePath(folder / "q.wav"), 0, nullptr, false), SampleLoadOk);
    std::string info = RunFixturePython("import struct\nb = open('" + folder / "q.wav" + "', 'rb').read()\n"
                                 "print(struct.unpack('<4sIHHIIHHHHI', b[12:44]), b[44:60].hex())\n");
    EXPECT_EQ(info, "(b'fmt ', 40, 65534, 4, 48000, 576000, 12, 24, 22, 24, 15) "
                    "0100000000001000800000aa00389b71\n");

    // Loops of modes other than 3 and 4 are not written.
    Sample looped;
    ASSERT_EQ(looped.AllocateData(SampleFormatFloat, 1, 100), SampleLoadOk);
    looped.bitsPerSample = 32;
    looped.sampleRate = 44100;
    looped.SetSampleValue(0, 0, 1.5f);
    looped.SetSampleValue(1, 0, -1.0f);
    looped.fileLoops[0] = {10, 20, 0, false, SampleLoopUntilRelease, 0, 1.0f, 0, SampleLoop::CurrentVersion};
    looped.fileLoops[1].mode = SampleLoopOneShot;
    ASSERT_EQ(looped.WriteWav(NativePath(folder / "l.wav"), 16, nullptr, false), SampleLoadOk);
    std::string smpl = RunFixturePython("import struct\nb = open('" + folder / "l.wav" + "', 'rb').read()\n"
                                 "i = b.index(b'smpl')\n"
                                 "print(struct.unpack('<I', b[i + 4:i + 8])[0], struct.unpack('<I', b[i + 8 + 28:i + 40])[0],"
                                 " struct.unpack('<I', b[i + 16:i + 20])[0])\n"
                                 "print(*sf.read('" + folder / "l.wav" + "', dtype='int16')[0][:2])\n");
    EXPECT_EQ(smpl, "60 1 22675\n32767 -32767\n");
}

TEST(WavWriter, RefusesWhatItCannotWrite)
{
    ScratchFolder folder;
    Sample streamed;
    ASSERT_EQ(streamed.AllocateData(SampleFormatInt16, 1, 10), SampleLoadOk);
    streamed.streamed = 1;
    EXPECT_EQ(streamed.WriteWav(NativePath(folder / "s.wav"), 0, nullptr, true), SampleLoadNotForStreamed);
    EXPECT_FALSE(std::filesystem::exists(folder / "s.wav"));

    Sample empty;
    EXPECT_EQ(empty.WriteWav(NativePath(folder / "e.wav"), 0, nullptr, true), SampleLoadCannotOpen);

    // A file that cannot be made leaves what was there.
    Sample sample;
    ASSERT_EQ(sample.AllocateData(SampleFormatInt16, 1, 10), SampleLoadOk);
    sample.sampleRate = 44100;
    EXPECT_EQ(sample.WriteWav(NativePath(folder / "missing/x.wav"), 0, nullptr, true), SampleLoadCannotOpen);
    WriteBytes(folder / "keep.wav", "previous");
    std::filesystem::create_directory(folder / "keep.wav.dir");
    EXPECT_EQ(sample.WriteWav(NativePath(folder / "keep.wav.dir"), 0, nullptr, true), SampleLoadCannotOpen);
    EXPECT_EQ(ReadBytes(folder / "keep.wav"), "previous");
    EXPECT_EQ(sample.WriteWav(NativePath(folder / "keep.wav"), 0, nullptr, true), SampleLoadOk);
    EXPECT_EQ(ReadBytes(folder / "keep.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

} // namespace
