// Feeds arbitrary bytes to the patch loader: as a whole patch image (header
// and compressed text) of a multi in memory, and as the text of a multi, an
// instrument file and a bank file behind a valid header, loaded and
// collected. Whatever loads must write out again as a document that loads,
// and a refused document must leave the rack as it was.

#include "engine/Engine.h"
#include "engine/Instrument.h"
#include "formats/MultiElement.h"
#include "formats/XmlPatchLoader.h"
#include "gp/src/Common/CompressedMemoryStream.h"
#include "gp/src/Common/PatchHeader.h"
#include "tests/support/EngineServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Fuzzing {
    Fuzzing()
    {
        StartEngineServices();
        char pattern[] = "/tmp/patch_xml_fuzz-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        again = std::make_unique<Engine>();
        again->SetSampleRate(44100);
        presets = std::make_unique<Engine>();
        presets->SetSampleRate(44100);
    }
    // Every run (the test build replays the seeds in each test run) leaves
    // no scratch folder behind.
    ~Fuzzing()
    {
        engine.reset();
        again.reset();
        presets.reset();
        if (folder != "/tmp")
            std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Engine> again;
    // A small rack the input is applied to as a module preset.
    std::unique_ptr<Engine> presets;
};

Fuzzing& State()
{
    static Fuzzing state;
    return state;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Image(uint16_t kind, const std::string& text)
{
    ContainerFileHeader header;
    header.InitInstrument();
    header.patchKind = kind;
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    CompressedMemoryStream stream;
    stream.OpenMemory(nullptr, 0, true);
    if (!text.empty())
        stream.Write(text.data(), uint32_t(text.size()));
    stream.Close();
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes) +
           std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

// The multi as written, compressed (the same text gives the same bytes).
std::string Written(Engine& engine)
{
    CompressedMemoryStream stream;
    stream.OpenMemory(nullptr, 0, true);
    Stream::WriteIndentedLine(stream, 0, "<?xml version=\"1.0\"?>");
    WriteXml(engine.rack, stream, 0, 0, Path(), false);
    stream.Close();
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

// The image as the scratch input file; the empty path when it cannot be
// written.
Path InputFile(const std::string& image)
{
    std::string path = State().folder + "/input.vqi";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return Path();
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
    Path native;
    native.SetFromNativeText(path.c_str());
    return native;
}

int32_t LoadFromFile(Engine& engine, const std::string& image, int32_t mode, int32_t target)
{
    Path native = InputFile(image);
    if (native.IsEmpty())
        return -1;
    XmlPatchLoader loader(engine);
    return loader.LoadFile(native, mode, target, nullptr, 0, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Fuzzing& state = State();
    Engine& engine = *state.engine;
    engine.rack.Reset();
    engine.rack.ResetOutputChannels();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Whole images, and texts behind headers of each kind; a refused load
    // changes nothing.
    struct Load {
        std::string image;
        int32_t mode;
        int32_t target;
    } loads[] = {
        {bytes, LoadMulti, -1},
        {Image(MultiKind, bytes), LoadMulti, -1},
        {Image(InstrumentKind, bytes), LoadInstrument, 5},
        {Image(BankKind, bytes), LoadRackSlot, 7},
    };
    for (const Load& load : loads) {
        std::string before = Written(engine);
        int32_t result;
        if (load.mode == LoadMulti) {
            XmlPatchLoader loader(engine);
            result = loader.LoadMultiFromMemory(load.image.data(), uint32_t(load.image.size()), 0);
        } else {
            result = LoadFromFile(engine, load.image, load.mode, load.target);
        }
        if (result != LoadOk && result != LoadStopped)
            Check(Written(engine) == before);
    }

    // The text as a module preset of every kind, applied to a group, an
    // instrument and an output of a small rack: a refused one leaves the
    // rack as it was.
    Path preset = InputFile(Image(ModulePresetKind, bytes));
    Engine& target = *state.presets;
    target.rack.Reset();
    target.rack.SetDefaultOutputs();
    target.rack.CreateInstrument(3, false);
    Instrument* instrument = target.rack.GetInstrument(3);
    if (!preset.IsEmpty() && instrument != nullptr && instrument->AddGroup(-1) == 0) {
        for (int32_t kind = 0; kind < 9; ++kind) {
            // The ninth load is an insert effect of an output.
            const bool output = kind == 8;
            const bool groupModule = kind != 1 && kind != 6 && kind != 7 && !output;
            std::string before = Written(target);
            XmlPatchLoader loader(target);
            if (loader.LoadPreset(preset, output ? 8192 + 2 : 3, groupModule ? 0 : -1, 1, output ? 0 : kind) == 1)
                Check(Written(target) == before);
        }
    }

    // What loaded writes out as a document that loads and writes the same.
    std::string written = Written(engine);
    unsigned char header[ContainerFileHeader::Size];
    ContainerFileHeader multi;
    multi.InitMulti();
    multi.Write(header);
    std::string image = std::string(reinterpret_cast<char*>(header), sizeof header) + written;
    state.again->rack.Reset();
    XmlPatchLoader reload(*state.again);
    Check(reload.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0) == LoadOk);
    Check(Written(*state.again) == written);

    std::vector<Path> references;
    XmlPatchLoader collector(engine);
    std::string collected = Image(MultiKind, bytes);
    collector.CollectMemoryReferences(collected.data(), uint32_t(collected.size()), references);
    return 0;
}
