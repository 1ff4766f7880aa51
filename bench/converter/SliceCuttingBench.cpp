// Cutting a 10-minute stereo 24-bit ACID WAV file into its 1,000 slices,
// each written as a WAV file of its own, against libsndfile reading the
// same slices from the same file and writing them as 24-bit WAV files.
// Both move the same bytes; the slice reader walks the chunks once.
#include "bench/BenchFolder.h"
#include "converter/files/OsPath.h"
#include "converter/readers/slices/SliceFiles.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a loop of random samples with a strc chunk listing 1,000 slice starts, once, on first use
// of the fixture. One benchmark hands that file to ReadSliceFile; the other opens it with
// libsndfile, then seeks, reads and writes each slice by the starts the fixture kept. Those slices
// cover the file without gaps, and both benchmarks count the file's audio bytes once per
// iteration.
constexpr int Rate = 44100;
constexpr int64_t Frames = int64_t(600) * Rate;
constexpr int Slices = 1000;
constexpr int FrameBytes = 6;

// Appends the low size bytes of value, least significant first, as RIFF fields need them: 44100 in
// four bytes becomes 44 AC 00 00. size must not exceed 4, the width of value.
void Put(std::string& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

struct SliceFixture {
    std::string root;
    std::string source;
    std::vector<int64_t> starts;

    SliceFixture()
    {
        root = MakeBenchFolder("vconvert-bench");
        setenv("VANTREL_HOST_FOLDER", (root + "/").c_str(), 1);
        std::filesystem::create_directories(root + "/ours");
        std::filesystem::create_directories(root + "/sndfile");
        source = root + "/loop.wav";
        std::mt19937 random(7);
        // Slices start 26,460 frames apart plus up to 199 random frames, the first at 0. The shift
        // is far smaller than the spacing, so the starts stay ascending and the lengths lie
        // between 26,261 and 26,659 frames.
        for (int k = 0; k < Slices; ++k)
            starts.push_back(Frames * k / Slices + (k ? int64_t(random() % 200) : 0));
        std::string head = "RIFF";
        const int64_t data = Frames * FrameBytes;
        // The strc body has 36 bytes ahead of the entries (two 4-byte values and 28 zeros) and 32
        // per slice, 32,036 in all. A change to the fields written below must change this sum too,
        // as the RIFF size is built on it.
        const int64_t strc = 36 + 32 * int64_t(Slices);
        Put(head, static_cast<uint32_t>(4 + 8 + 16 + 8 + strc + 8 + data), 4);
        head += "WAVEfmt ";
        Put(head, 16, 4), Put(head, 1, 2), Put(head, 2, 2), Put(head, Rate, 4), Put(head, Rate * FrameBytes, 4);
        Put(head, FrameBytes, 2), Put(head, 24, 2);
        head += "strc";
        Put(head, static_cast<uint32_t>(strc), 4), Put(head, 0, 4), Put(head, Slices, 4);
        head.append(28, '\0');
        for (const int64_t start : starts) {
            Put(head, static_cast<uint32_t>(start), 4);
            head.append(28, '\0');
        }
        head += "data";
        Put(head, static_cast<uint32_t>(data), 4);
        std::ofstream out(source, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        std::vector<char> block(1 << 20);
        // The last block is cut short so that the file ends at the announced size: 151 full
        // blocks, then 425,024 bytes.
        for (int64_t written = 0; written < data; written += int64_t(block.size())) {
            for (char& c : block)
                c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(int64_t(block.size()), data - written)));
        }
    }
};

SliceFixture& Fixture()
{
    static SliceFixture fixture;
    return fixture;
}

void BM_AcidSliceCut(benchmark::State& state)
{
    SliceFixture& fixture = Fixture();
    for (auto _ : state) {
        SliceReading reading;
        FileType type = -1;
        // Success takes one entry more in the list than there are slices, 1,001 here.
        if (ReadSliceFile(FromOsPath(fixture.source), FromOsPath(fixture.root + "/ours"), type, 198, true, reading) !=
                SlicesFound ||
            reading.sliceFiles.size() != Slices + 1)
            state.SkipWithError("slices not cut");
    }
    state.SetBytesProcessed(state.iterations() * Frames * FrameBytes);
}
BENCHMARK(BM_AcidSliceCut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibsndfileSliceCut(benchmark::State& state)
{
    SliceFixture& fixture = Fixture();
    std::vector<int> frames;
    for (auto _ : state) {
        SF_INFO format{};
        SNDFILE* in = sf_open(fixture.source.c_str(), SFM_READ, &format);
        if (!in) {
            state.SkipWithError("libsndfile cannot read the loop");
            break;
        }
        for (int k = 0; k < Slices; ++k) {
            const int64_t start = fixture.starts[static_cast<std::size_t>(k)];
            // The last slice has no successor and runs to the end of the file.
            const int64_t next = k + 1 < Slices ? fixture.starts[static_cast<std::size_t>(k + 1)] : Frames;
            frames.resize(static_cast<std::size_t>((next - start) * 2));
            sf_seek(in, start, SEEK_SET);
            // The count is in frames, each of them two ints. libsndfile scales 24-bit samples up
            // to the full int and the 24-bit write scales them back, so no bits are lost.
            sf_readf_int(in, frames.data(), next - start);
            SF_INFO slice{};
            slice.samplerate = Rate;
            slice.channels = 2;
            slice.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
            const std::string path = fixture.root + "/sndfile/loop Slice " + std::to_string(k + 1) + ".wav";
            SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &slice);
            if (!out || sf_writef_int(out, frames.data(), next - start) != next - start)
                state.SkipWithError("libsndfile failed");
            sf_close(out);
        }
        sf_close(in);
    }
    state.SetBytesProcessed(state.iterations() * Frames * FrameBytes);
}
BENCHMARK(BM_LibsndfileSliceCut)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
