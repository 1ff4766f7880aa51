// The waveform overview of a sample and its cache file beside the sample
// file: built from the file's values per block of 128 frames as numpy and
// libsndfile read them, written as python's struct lays the cache out, read
// back in either byte order, and ignored when it is stale, foreign, cut
// short or of an unknown version.
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The cache file as python makes it from the sample file: the header in the
// byte order given, the extension, then per block and channel the minimum
// and the maximum of the file's values as 16-bit integers (24-bit values by
// their upper 16 bits, floats clamped and scaled by 32767, truncated), a
// block past the end holding 32767 and -32768.
const char* const OverviewOracle = R"PY(
import struct, math
def overview(path, order='<', version=272, extension=None):
    info = sf.info(path)
    if info.subtype == 'FLOAT':
        data = np.trunc(np.clip(sf.read(path, dtype='float32', always_2d=True)[0], -1, 1) * 32767).astype(int)
    else:
        data = sf.read(path, dtype='int32', always_2d=True)[0] >> 16
    n, channels = data.shape
    blocks = int(n / 128.0 + 0.5) + (1 if n % 128 else 0)
    out = struct.pack(order + 'IIiiifi', 0x0040179F, version, 16, channels, blocks, 44100.0, 128)
    if version == 272:
        out += (path.rsplit('.', 1)[1] if extension is None else extension).encode().ljust(8, b'\0')
    for b in range(blocks):
        for c in range(channels):
            block = data[b * 128:(b + 1) * 128, c]
            out += struct.pack(order + 'hh', int(block.min()) if len(block) else 32767,
                               int(block.max()) if len(block) else -32768)
    return out
)PY";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

Sample* LoadedSample(const std::string& file)
{
    auto* sample = new Sample;
    sample->targetRate = 44100;
    EXPECT_EQ(sample->Load(NativePath(file), 0, false, 0), SampleLoadOk) << file;
    return sample;
}

// The entries of an overview as python prints its minima and maxima.
std::string EntriesText(const WaveformOverview& overview)
{
    std::string text;
    for (uint32_t i = 0; i < overview.entries.GetCount(); ++i) {
        uint32_t entry = *overview.entries.GetElement(i);
        text += std::to_string(WaveformOverview::Minimum(entry)) + " " +
                std::to_string(WaveformOverview::Maximum(entry)) + "\n";
    }
    return text;
}

TEST(WaveformOverview, BuildComputesEveryBlockOfEveryChannelAndCachesIt)
{
    ScratchFolder scratch;
    struct Case {
        const char* name;
        int frames, channels;
        const char* subtype;
        int32_t blocks;
        int rate = 44100;
    };
    // 200 frames give 3 blocks (200 / 128 + 0.5 truncates to 2, plus one
    // for the remainder), the last at its start values; 256 give 2, 300
    // give 3, 64 give 2. A 48 kHz file is converted to the 44.1 kHz rate as
    // it loads, and its overview is still one of the file's 48000 frames:
    // 375 whole blocks, none left over.
    const Case cases[] = {
        {"s200.wav", 200, 1, "PCM_16", 3}, {"s256.wav", 256, 2, "PCM_16", 2},
        {"s300.aif", 300, 2, "PCM_24", 3}, {"s64.wav", 64, 1, "FLOAT", 2},
        {"long.wav", 300000, 2, "PCM_16", 2345}, {"r48k.wav", 48000, 1, "PCM_16", 375, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch / c.name;
        RunFixturePython("rng = np.random.default_rng(5)\n"
                         "sf.write(" + Quoted(file) + ", rng.uniform(-1.2, 1.2, (" + std::to_string(c.frames) + ", " +
                         std::to_string(c.channels) + ")), " + std::to_string(c.rate) + ", subtype='" + c.subtype + "', format='" +
                         (file.back() == 'f' ? "AIFF" : "WAV") + "')\n");
        std::unique_ptr<Sample> sample(LoadedSample(file));
        sample->BuildWaveformOverview();
        const WaveformOverview& o = sample->overview;
        EXPECT_EQ(o.blockCount, c.blocks);
        EXPECT_EQ(o.channelCount, c.channels);
        EXPECT_FALSE(o.loaded) << "built, not read";
        std::string cache = file.substr(0, file.rfind('.')) + ".vqo";
        EXPECT_EQ(RunFixturePython(std::string(OverviewOracle) + "print(open(" + Quoted(cache) +
                                   ", 'rb').read() == overview(" + Quoted(file) + "))\n"),
                  "True\n");
        // The cache is read back as it was computed.
        Sample again;
        again.filePath = NativePath(file);
        ASSERT_TRUE(again.overview.Read(NativePath(file), 0));
        EXPECT_TRUE(again.overview.loaded);
        EXPECT_EQ(EntriesText(again.overview), EntriesText(o));
    }
}

// A .wav and an .aif of one name share one cache file name: the extension
// stored in it keeps either from drawing the other's overview, and each
// build computes its own and writes it over the other's.
TEST(WaveformOverview, FilesOfOneNameAndTwoExtensionsDoNotShareAnOverview)
{
    ScratchFolder scratch;
    const std::string wav = scratch / "x.wav";
    const std::string aif = scratch / "x.aif";
    const std::string cache = scratch / "x.vqo";
    RunFixturePython("sf.write(" + Quoted(wav) + ", np.linspace(-0.9, 0.7, 1000), 44100, subtype='PCM_16')\n"
                     "sf.write(" + Quoted(aif) + ", np.linspace(0.5, -0.2, 700), 44100, subtype='PCM_16', "
                     "format='AIFF')\n");
    for (const std::string& file : {wav, aif, wav}) {
        SCOPED_TRACE(file);
        std::unique_ptr<Sample> sample(LoadedSample(file));
        sample->BuildWaveformOverview();
        EXPECT_FALSE(sample->overview.loaded) << "computed, not read from the other file's cache";
        EXPECT_EQ(RunFixturePython(std::string(OverviewOracle) + "print(open(" + Quoted(cache) +
                                   ", 'rb').read() == overview(" + Quoted(file) + "))\n"),
                  "True\n");
        // Built again, the file's own cache is read.
        sample->overview.Clear();
        sample->BuildWaveformOverview();
        EXPECT_TRUE(sample->overview.loaded);
    }
}

TEST(WaveformOverview, ReadTakesBothByteOrdersAndRefusesCachesThatDoNotFit)
{
    ScratchFolder scratch;
    const std::string file = scratch / "x.wav";
    const std::string cache = scratch / "x.vqo";
    RunFixturePython("sf.write(" + Quoted(file) + ", np.linspace(-0.9, 0.7, 1000), 44100, subtype='PCM_16')\n");
    std::unique_ptr<Sample> sample(LoadedSample(file));
    sample->BuildWaveformOverview();
    const std::string expected = EntriesText(sample->overview);
    const std::string oracle = std::string(OverviewOracle) + "import os\npath, cache = " + Quoted(file) + ", " +
                               Quoted(cache) + "\n";
    struct Case {
        const char* name;
        const char* write;
        int64_t offset;
        bool read;
    };
    const Case cases[] = {
        {"little-endian", "open(cache, 'wb').write(overview(path))", 0, true},
        {"big-endian", "open(cache, 'wb').write(overview(path, '>'))", 0, true},
        {"older than the sample file",
         "open(cache, 'wb').write(overview(path))\nt = os.stat(path).st_mtime_ns\n"
         "os.utime(cache, ns=(t - 10 ** 9, t - 10 ** 9))",
         0, false},
        {"of another extension", "open(cache, 'wb').write(overview(path, extension='aif'))", 0, false},
        {"extension in another case", "open(cache, 'wb').write(overview(path, extension='WAV'))", 0, true},
        {"version 256 beside the file", "open(cache, 'wb').write(overview(path, version=256))", 0, false},
        {"version 256 inside a container", "open(cache, 'wb').write(bytes(100) + overview(path, version=256))", 100,
         true},
        {"an unknown version", "open(cache, 'wb').write(overview(path, version=273))", 0, false},
        {"entries cut short", "open(cache, 'wb').write(overview(path)[:-2])", 0, false},
        {"counts beyond the file",
         "d = bytearray(overview(path))\nd[16:20] = struct.pack('<i', 2 ** 30)\nopen(cache, 'wb').write(d)", 0,
         false},
        {"no magic", "open(cache, 'wb').write(bytes(4) + overview(path)[4:])", 0, false},
        {"a header cut short", "open(cache, 'wb').write(overview(path)[:20])", 0, false},
        {"an extension cut short", "open(cache, 'wb').write(overview(path)[:32])", 0, false},
        {"a negative channel count",
         "d = bytearray(overview(path))\nd[12:16] = struct.pack('<i', -1)\nopen(cache, 'wb').write(d)", 0, false},
        {"no blocks", "d = bytearray(overview(path))\nd[16:20] = struct.pack('<i', 0)\nopen(cache, 'wb').write(d)",
         0, false},
        {"counts whose product passes 32 bits",
         "d = bytearray(overview(path))\nd[12:20] = struct.pack('<ii', 65536, 65537)\nopen(cache, 'wb').write(d)", 0,
         false},
        {"big-endian counts beyond the file",
         "d = bytearray(overview(path, '>'))\nd[12:16] = struct.pack('>i', 2 ** 24)\nopen(cache, 'wb').write(d)", 0,
         false},
        {"a record offset past the end of its file", "open(cache, 'wb').write(overview(path))", 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixturePython(oracle + c.write + "\n");
        WaveformOverview overview;
        // With an offset the path is the file that holds the record.
        EXPECT_EQ(overview.Read(NativePath(c.offset > 0 ? cache : file), c.offset), c.read);
        EXPECT_EQ(overview.loaded, c.read);
        EXPECT_EQ(EntriesText(overview), c.read ? expected : "");
    }

    // A build reads a current cache, whatever it holds, and recomputes a
    // stale one in its place.
    RunFixturePython(oracle + "d = bytearray(overview(path))\nd[36:40] = struct.pack('<hh', -7, 7)\n"
                              "open(cache, 'wb').write(d)\n");
    sample->overview.Clear();
    sample->BuildWaveformOverview();
    EXPECT_TRUE(sample->overview.loaded);
    EXPECT_EQ(EntriesText(sample->overview).substr(0, 5), "-7 7\n");
    RunFixturePython(oracle + "t = os.stat(path).st_mtime_ns\nos.utime(cache, ns=(t - 10 ** 9, t - 10 ** 9))\n");
    sample->overview.Clear();
    sample->BuildWaveformOverview();
    EXPECT_FALSE(sample->overview.loaded);
    EXPECT_EQ(EntriesText(sample->overview), expected);
    EXPECT_EQ(RunFixturePython(oracle + "print(open(cache, 'rb').read() == overview(path))\n"), "True\n");
}

} // namespace
