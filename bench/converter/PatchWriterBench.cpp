// Rendering and writing a 4,096-zone program (every zone with its own
// group, loops, filters, envelopes and modulation slots) as a compressed
// patch file, against zlib deflating the same document text in memory.
#include "bench/BenchFolder.h"
#include "converter/writer/CVantrel.h"
#include "converter/files/OsPath.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds one set of zones and 16 small sample files on first use, then times two jobs for each of
// two dialects. RenderAndWrite copies the zones outside the timing and has the writer render and
// write them to disk. ZlibDeflate writes the program once, inflates the file back into its
// document text and times compress2 on that text in memory. Both report throughput over the size
// of the uncompressed text, so their rates can be compared.
constexpr int Zones = 4096;
constexpr int SampleFiles = 16;

struct Fixture {
    std::string root;
    std::vector<std::unique_ptr<CVantrelStruct>> zones;
    std::string document;

    Fixture()
    {
        root = MakeBenchFolder("vconvert-bench");
        setenv("VANTREL_HOST_FOLDER", (root + "/").c_str(), 1);
        std::filesystem::create_directories(root + "/Samples");
        for (int s = 0; s < SampleFiles; ++s)
            std::ofstream(root + "/Samples/s" + std::to_string(s) + ".wav") << std::string(1000, 'x');
        for (int i = 0; i < Zones; ++i) {
            auto zone = std::make_unique<CVantrelStruct>();
            zone->samplePath = FromOsPath(root + "/Samples/s" + std::to_string(i % SampleFiles) + ".wav");
            CWAVFileInfo& s = zone->sample;
            // Zone 300 gets key 300 % 128 = 44 and low velocity 300 / 128 % 4 * 32 = 64. Each key
            // thus carries 32 zones, whose low velocities cycle through 0, 32, 64 and 96.
            s.lowKey = s.highKey = i % 128;
            s.lowVelocity = (i / 128) % 4 * 32;
            s.highVelocity = s.lowVelocity + 31 < 120 ? 127 : s.lowVelocity + 31;
            s.loopCount = 1;
            s.loopStart = 1000 + i;
            s.loopEnd = 30000 + i;
            s.fineTune = i % 50;
            zone->filterOn = 1;
            zone->filterType = i % 4;
            zone->filterPoles = 2 + 2 * (i % 2);
            // i stays below 4096, so the modulo never wraps and the cutoffs run from 500 to 4595.
            zone->filterCutoff = 500 + i % 15000;
            zone->filterEnvOn = 1;
            zone->filterRelease = 0.0f;
            zone->voiceGroup = i % 8;
            zone->cycleMode = i % 3 == 0;
            CMod lfo;
            lfo.source = 7;
            lfo.destination = 4;
            lfo.amount = 100;
            zone->AddModulation(lfo);
            CMod wheel;
            wheel.source = 258;
            wheel.destination = 1;
            wheel.amountMin = -64;
            wheel.amountRange = 129;
            wheel.amount = 30;
            wheel.SetPoints({0, 0, 30, 60, 90, 127}, {0, 0, 64, 100, 127, 127}, {});
            zone->AddModulation(wheel);
            // Normalizing here, after both modulations are in, keeps this work out of the timed
            // part, since Copies takes the finished zones.
            zone->Normalize();
            zones.push_back(std::move(zone));
        }
    }

    // Fresh copies of the zones: the writer may change the zones it adds.
    std::vector<std::unique_ptr<CVantrelStruct>> Copies() const
    {
        std::vector<std::unique_ptr<CVantrelStruct>> copies;
        for (const auto& zone : zones) {
            copies.push_back(std::make_unique<CVantrelStruct>());
            copies.back()->CopyFrom(*zone);
        }
        return copies;
    }

    // Renders and writes the program; answers the file's path.
    std::string Write(int dialect, std::vector<std::unique_ptr<CVantrelStruct>>& copies) const
    {
        CVantrel writer;
        writer.dialect = dialect;
        for (const auto& zone : copies)
            writer.AddSample(*zone);
        TextList written;
        writer.AddProgram(FromOsPath(root + "/Out"), u"Big", false, written);
        writer.WriteFile(FromOsPath(root + "/Out"), u"Big", written);
        return written.empty() ? std::string() : ToOsPath(written[0]);
    }
};

const Fixture& SharedFixture()
{
    static const Fixture fixture;
    return fixture;
}

// Skips the header bytes, then inflates the zlib stream behind them in pieces of at most 1 MiB. A
// text of 2.5 MiB comes out as two full pieces and a half one.
std::string Inflated(const std::string& path, std::size_t header)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(bytes.data() + header);
    stream.avail_in = static_cast<uInt>(bytes.size() - header);
    std::string text;
    std::vector<char> piece(1 << 20);
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        // Any result but Z_OK ends the loop, the end of the stream as well as an error, but the
        // append below still runs, so the last piece is kept.
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(piece.data(), piece.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return text;
}

void RenderAndWrite(benchmark::State& state)
{
    const Fixture& fixture = SharedFixture();
    int dialect = static_cast<int>(state.range(0));
    std::string path;
    for (auto _ : state) {
        // Copying the zones is the caller's work, not the writer's.
        state.PauseTiming();
        auto copies = fixture.Copies();
        state.ResumeTiming();
        path = fixture.Write(dialect, copies);
        state.PauseTiming();
        // Clearing here frees the zones while the clock is stopped; left to the end of the scope,
        // it would be timed.
        copies.clear();
        state.ResumeTiming();
    }
    std::string text = Inflated(path, dialect == CurrentDialect ? 170 : 36);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(RenderAndWrite)->Arg(FirstGenerationDialect)->Arg(CurrentDialect)->Unit(benchmark::kMillisecond);

void ZlibDeflate(benchmark::State& state)
{
    const Fixture& fixture = SharedFixture();
    int dialect = static_cast<int>(state.range(0));
    auto copies = fixture.Copies();
    std::string text = Inflated(fixture.Write(dialect, copies), dialect == CurrentDialect ? 170 : 36);
    std::vector<Bytef> out(compressBound(static_cast<uLong>(text.size())));
    for (auto _ : state) {
        // compress2 reads this as the buffer's capacity and overwrites it with the compressed
        // length, so it is set again each pass.
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ZlibDeflate)->Arg(FirstGenerationDialect)->Arg(CurrentDialect)->Unit(benchmark::kMillisecond);

} // namespace
