// Feeds arbitrary bytes to Engine::LoadState, as a host would hand back a
// state chunk. A chunk that is not a sound multi must leave the rack as it
// was; one that loads must give a state that restores into another engine
// as the same multi.

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "formats/elements/MultiElement.h"
#include "formats/PatchFileLayer.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/PatchHeader.h"
#include "programs/startup/EngineStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Fuzzing {
    Fuzzing()
    {
        StartEngineServices();
        InstallPatchFileServices();
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        again = std::make_unique<Engine>();
        again->SetSampleRate(44100);
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<Engine> again;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Fuzzing& state = State();
    Engine& engine = *state.engine;
    // A rack with something in it, so that a refusal that empties it shows.
    engine.rack.Reset();
    engine.rack.CreateInstrument(3 * 128, false);
    engine.rack.GetInstrument(3 * 128)->EnsureGroup();
    engine.MissingSamples().clear();
    std::string before = Written(engine);

    // A first-generation chunk is read as it is parsed: whatever it does to
    // the rack, it must do it safely.
    if (size >= PatchFileHeader::Size && PatchFileHeader::IsFirstGeneration(data)) {
        engine.LoadState(data, int32_t(size));
        return 0;
    }
    std::vector<Path> missing;
    XmlPatchLoader scanner(engine);
    bool sound = size >= 170 && scanner.CollectMemoryReferences(data, uint32_t(size), missing) == LoadOk;
    engine.LoadState(data, int32_t(size));
    if (!sound || !missing.empty()) {
        Check(Written(engine) == before);
        return 0;
    }
    const uint8_t* image = nullptr;
    int32_t length = engine.WriteStateStream(-1, image);
    Check(length > 0 && image != nullptr);
    std::string copy(reinterpret_cast<const char*>(image), std::size_t(length));
    state.again->rack.Reset();
    state.again->LoadState(reinterpret_cast<const uint8_t*>(copy.data()), length);
    Check(Written(*state.again) == Written(engine));
    return 0;
}
