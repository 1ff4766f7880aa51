// Feeds arbitrary bytes to the first-generation reader through each of its
// entries. The first byte chooses the entry: a file loaded as an
// instrument, as a multi or appended to the rack, a ".kit" file (plain
// text), a module preset into a group's slot or an instrument's insert
// chain, a memory block (the state chunk's load), and the two scans; the
// rest is the file or the block. A scan never changes the rack, and no
// entry leaves the engine's load progress set.

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/elements/MultiElement.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "programs/startup/EngineStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Fuzzing {
    Fuzzing()
    {
        StartEngineServices();
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        folder = std::filesystem::temp_directory_path() / ("legacy-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    ~Fuzzing()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<Engine> engine;
    std::filesystem::path folder;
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

std::string Written(Engine& engine)
{
    CompressedMemoryStream stream;
    stream.OpenMemory(nullptr, 0, true);
    WriteXml(engine.rack, stream, 0, 0, Path(), false);
    stream.Close();
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

Path WriteInput(const std::filesystem::path& file, const uint8_t* data, std::size_t size)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));
    Path path;
    path.SetFromNativeText(file.string().c_str());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Fuzzing& state = State();
    Engine& engine = *state.engine;
    engine.rack.Reset();
    engine.rack.CreateInstrument(3 * 128, false);
    engine.rack.GetInstrument(3 * 128)->EnsureGroup();
    const int entry = data[0] % 9;
    ++data;
    --size;
    static const char* const names[] = {"f.vqi", "f.vqm", "f.vqm", "f.kit", "f.vqp", "f.vqp", "", "f.vqm", "f.kit"};
    Path path = entry == 6 ? Path() : WriteInput(state.folder / names[entry], data, size);
    LegacyPatchLoader loader(engine);
    switch (entry) {
    case 0: loader.LoadPatch(path, false, 3 * 128 + 1, nullptr, false, false, false); break;
    case 1: loader.LoadPatch(path, true, -1, nullptr, false, false, false); break;
    case 2: loader.LoadPatch(path, true, -1, nullptr, false, false, true); break;
    case 3: loader.LoadPatch(path, false, -1, nullptr, false, false, false); break;
    case 4: loader.LoadModulePreset(path, 3 * 128, 0, int32_t(size % 20) - 2, false); break;
    case 5: loader.LoadModulePreset(path, 3 * 128, -1, int32_t(size % 10) - 1, true); break;
    case 6: {
        std::vector<Path> missing;
        loader.ScanMemory(data, uint32_t(size), missing);
        loader.LoadMemory(data, uint32_t(size), -1, false);
        break;
    }
    default: {
        std::string before = Written(engine);
        std::vector<Path> found;
        loader.ScanPatch(path, found, entry == 7);
        Check(Written(engine) == before);
        break;
    }
    }
    Check(engine.loadProgress == -1.0f);
    return 0;
}
