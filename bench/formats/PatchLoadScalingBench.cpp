// How the load of an instrument file grows with its samples: 256, 1,024,
// 2,048 and 4,096 zones (the limit of one instrument), every zone playing a
// WAV file of its own, loaded whole into a fresh engine slot (header,
// inflating, the parse, applying it, and every sample read from its file);
// beside libxml2's SAX parser over the same text at each size, beside our
// parser alone over that text (applying nothing), and beside the floor of
// the file work alone: a plain loop that opens, stats, reads whole and
// closes each of the zones' WAV files. The parse alone and the file work
// alone together are the floor of the whole load. The time per zone should
// stay flat: the ratio of two sizes' times over the ratio of their zones
// gives the exponent.
#include "bench/BenchFolder.h"
#include "bench/formats/ParseOnlyReceiver.h"
#include "bench/formats/PatchLoadFiles.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/CompressedFile.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ZonesPerGroup = 64;
constexpr int SampleFrames = 256;

// One instrument file of a size, its text and its path.
struct SizedInstrument {
    std::string text;
    std::string path;
};

struct Fixture {
    Fixture()
    {
        StartEngineServices();
        folder = MakeBenchFolder("formats_scaling_bench");
    }

    // The instrument of the size, written at the first call.
    const SizedInstrument& Of(int zones)
    {
        auto known = instruments.find(zones);
        if (known != instruments.end())
            return known->second;
        for (; samplesWritten < zones; ++samplesWritten)
            WriteMonoWav(SamplePath(samplesWritten), SampleFrames, [number = samplesWritten](int n) {
                return int16_t((n * (number % 97 + 1)) % 20000 - 10000);
            });
        Engine writer;
        writer.SetSampleRate(44100);
        writer.rack.CreateInstrument(0, false);
        Instrument& in = *writer.rack.GetInstrument(0);
        in.name = String("scaling");
        for (int g = 0; g * ZonesPerGroup < zones; ++g) {
            in.AddGroup(-1);
            for (int z = 0; z < ZonesPerGroup && g * ZonesPerGroup + z < zones; ++z) {
                int32_t index = in.AddZone(g);
                writer.LoadZoneSample(0, index, NativePath(SamplePath(index)), Path(), false, true, true);
                Zone& zone = *in.GetZone(index);
                zone.lowKey = zone.highKey = int16_t(z);
                zone.lowVelocity = zone.highVelocity = int16_t(1 + g % 127);
            }
        }
        SizedInstrument& sized = instruments[zones];
        const std::string name = folder + "/scaling" + std::to_string(zones);
        File file;
        file.Open(NativePath(name + ".xml"), true, true, false, NoFileType);
        Stream::WriteIndentedLine(file, 0, "<?xml version=\"1.0\"?>");
        WriteXml(*writer.rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
        file.Close();
        FILE* written = std::fopen((name + ".xml").c_str(), "rb");
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, written)) > 0)
            sized.text.append(chunk, n);
        std::fclose(written);

        ContainerFileHeader header;
        header.InitInstrument();
        header.instrumentCount = 1;
        unsigned char bytes[ContainerFileHeader::Size];
        header.Write(bytes);
        sized.path = name + ".vqi";
        CompressedFile patch;
        patch.Open(NativePath(sized.path), true, true, false, NoFileType);
        patch.FinishAndWriteRaw(bytes, sizeof bytes);
        patch.Write(sized.text.data(), uint32_t(sized.text.size()));
        patch.Close();
        return sized;
    }

    std::string SamplePath(int number) const { return folder + "/s" + std::to_string(number) + ".wav"; }

    std::string folder;
    int samplesWritten = 0;
    std::map<int, SizedInstrument> instruments;
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadZonesWithOwnSamples(benchmark::State& state)
{
    const int zones = int(state.range(0));
    const SizedInstrument& sized = Get().Of(zones);
    for (auto _ : state) {
        // A fresh engine each time, so that every sample is read and every
        // acquire meets a pool of the samples loaded before it.
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        state.ResumeTiming();
        XmlPatchLoader loader(*engine);
        if (loader.LoadFile(NativePath(sized.path), LoadInstrument, 0, nullptr, 0, false) != LoadOk)
            state.SkipWithError("the instrument did not load");
        state.PauseTiming();
        Instrument* loaded = engine->rack.GetInstrument(0);
        if (loaded == nullptr || loaded->GetZoneCount() != zones)
            state.SkipWithError("not every zone loaded");
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["per zone"] = benchmark::Counter(double(zones) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadZonesWithOwnSamples)->Arg(256)->Arg(1024)->Arg(2048)->Arg(Instrument::ListLimit)
    ->Unit(benchmark::kMillisecond);

void CountElement(void* context, const xmlChar*, const xmlChar** attributes)
{
    auto* count = static_cast<int64_t*>(context);
    for (; attributes != nullptr && *attributes != nullptr; attributes += 2)
        ++*count;
}

void BM_ParseZonesLibxml2Sax(benchmark::State& state)
{
    const int zones = int(state.range(0));
    const SizedInstrument& sized = Get().Of(zones);
    xmlSAXHandler handler = {};
    handler.startElement = &CountElement;
    for (auto _ : state) {
        int64_t count = 0;
        if (xmlSAXUserParseMemory(&handler, &count, sized.text.data(), int(sized.text.size())) != 0)
            state.SkipWithError("libxml2 refused the document");
        benchmark::DoNotOptimize(count);
    }
    state.counters["per zone"] = benchmark::Counter(double(zones) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseZonesLibxml2Sax)->Arg(256)->Arg(1024)->Arg(2048)->Arg(Instrument::ListLimit)
    ->Unit(benchmark::kMillisecond);

void BM_ParseZonesOurs(benchmark::State& state)
{
    const int zones = int(state.range(0));
    const SizedInstrument& sized = Get().Of(zones);
    for (auto _ : state) {
        ParseOnly receiver(sized.text);
        if (receiver.Parse() != 0 || receiver.failed)
            state.SkipWithError("our parser refused the document");
        benchmark::DoNotOptimize(receiver.elements);
    }
    state.counters["per zone"] = benchmark::Counter(double(zones) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseZonesOurs)->Arg(256)->Arg(1024)->Arg(2048)->Arg(Instrument::ListLimit)
    ->Unit(benchmark::kMillisecond);

void BM_ReadZoneFilesPlain(benchmark::State& state)
{
    const int zones = int(state.range(0));
    Get().Of(zones);
    std::vector<std::string> paths;
    for (int z = 0; z < zones; ++z)
        paths.push_back(Get().SamplePath(z));
    std::vector<char> bytes(65536);
    for (auto _ : state) {
        int64_t read = 0;
        for (const std::string& path : paths) {
            int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status;
            if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
                state.SkipWithError("a sample file did not open");
                break;
            }
            read += ::read(descriptor, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t(status.st_size)));
            ::close(descriptor);
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["per zone"] = benchmark::Counter(double(zones) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadZoneFilesPlain)->Arg(256)->Arg(1024)->Arg(2048)->Arg(Instrument::ListLimit)
    ->Unit(benchmark::kMillisecond);

} // namespace
