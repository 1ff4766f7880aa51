// Loading a large instrument file (4,096 zones in 64 groups playing 16 WAV
// files, every group with two modulators, an automation object and two
// insert effects, and the instrument full insert and send chains) into an
// engine, whole: header, inflating, the parse and its record,
// applying it, and the samples. Two of them: every zone with one loop and
// the zones of one group in four with 8 slices each; and every zone with two
// loops and 8 slices. And the parse alone of the second one's text, against
// libxml2's SAX parser over it. Saving the second one as a patch file
// (writing its text, compressing it, the safe write of the file) against
// zlib's own deflate of the same text at the same level.
#include "bench/BenchFolder.h"
#include "bench/formats/ParseOnlyReceiver.h"
#include "bench/formats/PatchLoadFiles.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedFile.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Groups = 64;
constexpr int ZonesPerGroup = 64;
constexpr int SampleFiles = 16;
constexpr int SampleFrames = 44100;

// Every group has an LFO on its volume, a velocity source with its table on
// its pan, and its volume on a MIDI controller.
void AddGroupModules(Group& group)
{
    IntMod* lfo = ProvideIntMod(group.intMods[0]);
    lfo->kind = IntModLfo;
    lfo->targetCount = 1;
    lfo->targets[0] = {2, -1, 0.5f};
    ExtMod* velocity = ProvideExtMod(group.extMods[0]);
    velocity->active = 1;
    velocity->source = ExtModSourceVelocity;
    velocity->targetCount = 1;
    velocity->targets[0] = {3, -1, 0.25f};
    velocity->useModTable = 1;
    velocity->ResetModTable(false);
    group.automation.SetCount(1);
    AutObj& automation = *group.automation.GetElement(0);
    automation.adressMode = AutObjAddressMidiController;
    automation.adress = 7;
    automation.parTag = 138;
}

struct Fixture {
    Fixture()
    {
        StartEngineServices();
        folder = MakeBenchFolder("formats_bench");
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        for (int i = 0; i < SampleFiles; ++i)
            WriteMonoWav(folder + "/tone" + std::to_string(i) + ".wav", SampleFrames,
                         [i](int n) { return int16_t(10000 * std::sin(0.01 * (i + 1) * n)); });
        patchPaths[0] = BuildInstrument(false, "/usual");
        patchPaths[1] = BuildInstrument(true, "/heavy");
    }
    ~Fixture() { engine.reset(); }

    // Writes the instrument file; answers its path. The text is kept.
    std::string BuildInstrument(bool heavy, const std::string& name)
    {
        engine->rack.CreateInstrument(0, false);
        Instrument& in = *engine->rack.GetInstrument(0);
        in.name = String("large");
        for (int g = 0; g < Groups; ++g) {
            in.AddGroup(-1);
            AddGroupModules(*in.GetGroup(g));
            bool sliced = heavy || g % 4 == 0;
            for (int z = 0; z < ZonesPerGroup; ++z) {
                int32_t index = in.AddZone(g);
                std::string wav = folder + "/tone" + std::to_string(index % SampleFiles) + ".wav";
                engine->LoadZoneSample(0, index, NativePath(wav), Path(), false, true, true);
                Zone& zone = *in.GetZone(index);
                zone.lowKey = zone.highKey = int16_t(z);
                zone.lowVelocity = int16_t(1 + g);
                zone.highVelocity = int16_t(1 + g);
                for (int l = 0; l < (heavy ? 2 : 1); ++l) {
                    zone.loops[l].mode = SampleLoopUntilEnd;
                    zone.loops[l].loopStart = 1000 + 5000 * l;
                    zone.loops[l].loopLength = 4000;
                }
                if (!sliced)
                    continue;
                zone.slices.markers.Reset(8, SampleFrames);
                for (int s = 0; s < 8; ++s)
                    zone.slices.markers.SetSlicePosition(s, 5000 * s);
            }
        }
        // Effects: a filter and a compressor in every group; eight inserts
        // (one of them a surround panner) and eight sends on the instrument.
        auto place = [](EffectSlot*& slot, int32_t type) {
            ProvideEffectSlot(slot)->effectType = type;
            slot->filter.type = 19;
        };
        for (Group* group : in.groups) {
            place(group->insertFx[0], EffectFilter);
            place(group->insertFx[1], EffectCompressor);
        }
        const int32_t inserts[] = {EffectSurroundPanner, EffectFilter, EffectLoFi, EffectDistortion,
                                   EffectStereoModeller, EffectLimiter, EffectSaturation, EffectSendLevels};
        const int32_t sends[] = {EffectPhaser, EffectFlanger, EffectChorus, EffectReverb,
                                 EffectDelay,  EffectGainer,  EffectReverb, EffectDelay};
        for (int i = 0; i < 8; ++i) {
            place(in.insertEffects[i], inserts[i]);
            place(in.sendEffects[i], sends[i]);
        }
        // The text as the instrument file holds it.
        std::string textPath = folder + name + ".xml";
        File file;
        file.Open(NativePath(textPath), true, true, false, NoFileType);
        Stream::WriteIndentedLine(file, 0, "<?xml version=\"1.0\"?>");
        WriteXml(*engine->rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
        file.Close();
        text.clear();
        FILE* written = std::fopen(textPath.c_str(), "rb");
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, written)) > 0)
            text.append(chunk, n);
        std::fclose(written);

        ContainerFileHeader header;
        header.InitInstrument();
        header.instrumentCount = 1;
        unsigned char bytes[ContainerFileHeader::Size];
        header.Write(bytes);
        std::string patchPath = folder + name + ".vqi";
        CompressedFile patch;
        patch.Open(NativePath(patchPath), true, true, false, NoFileType);
        patch.FinishAndWriteRaw(bytes, sizeof bytes);
        patch.Write(text.data(), uint32_t(text.size()));
        patch.Close();
        textBytes.push_back(double(text.size()));
        return patchPath;
    }

    std::string folder;
    std::unique_ptr<Engine> engine;
    // The text of the last instrument written, and each one's size.
    std::string text;
    std::vector<double> textBytes;
    std::string patchPaths[2];
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// Argument 0: the usual instrument; 1: the heavy one.
void BM_LoadInstrument4096Zones(benchmark::State& state)
{
    Fixture& f = Get();
    const std::string& path = f.patchPaths[state.range(0)];
    for (auto _ : state) {
        XmlPatchLoader loader(*f.engine);
        if (loader.LoadFile(NativePath(path), LoadInstrument, 128, nullptr, 0, false) != LoadOk)
            state.SkipWithError("the instrument did not load");
    }
    Instrument* loaded = f.engine->rack.GetInstrument(128);
    if (loaded == nullptr || loaded->GetZoneCount() != Groups * ZonesPerGroup)
        state.SkipWithError("not every zone loaded");
    state.counters["text MB"] = f.textBytes[std::size_t(state.range(0))] / 1e6;
}
BENCHMARK(BM_LoadInstrument4096Zones)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The parse alone of the second text.
void BM_ParseOurs(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state) {
        ParseOnly receiver(f.text);
        if (receiver.Parse() != 0 || receiver.failed)
            state.SkipWithError("our parser refused the document");
        benchmark::DoNotOptimize(receiver.elements);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);

void BM_SaveInstrument4096Zones(benchmark::State& state)
{
    Fixture& f = Get();
    Path target = NativePath(f.folder + "/saved.vqi");
    for (auto _ : state) {
        if (f.engine->SavePatchFile(0, target, Path(), 0, false, true, 0, false) != 0)
            state.SkipWithError("the instrument was not saved");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_SaveInstrument4096Zones)->Unit(benchmark::kMillisecond);

// compress2 sets up its stream as our compressed streams do (deflateInit at
// the default level: 15-bit window, memory level 8, default strategy), so
// both produce the same bytes from the same text.
void BM_DeflateZlib(benchmark::State& state)
{
    Fixture& f = Get();
    std::vector<Bytef> out(compressBound(uLong(f.text.size())));
    for (auto _ : state) {
        uLongf length = uLongf(out.size());
        if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(f.text.data()), uLong(f.text.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            state.SkipWithError("zlib refused the text");
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond);

void CountStart(void* context, const xmlChar*, const xmlChar** attributes)
{
    auto* count = static_cast<int64_t*>(context);
    for (; attributes != nullptr && *attributes != nullptr; attributes += 2)
        ++*count;
}

void BM_ParseLibxml2Sax(benchmark::State& state)
{
    Fixture& f = Get();
    xmlSAXHandler handler = {};
    handler.startElement = &CountStart;
    for (auto _ : state) {
        int64_t count = 0;
        if (xmlSAXUserParseMemory(&handler, &count, f.text.data(), int(f.text.size())) != 0)
            state.SkipWithError("libxml2 refused the document");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_ParseLibxml2Sax)->Unit(benchmark::kMillisecond);

} // namespace
