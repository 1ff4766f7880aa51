// A patch loader gives the slot it loads into its output again, which
// reshapes the chains, send rings and delay line of every instrument of the
// slot at the output's count, and then rebuilds the loaded instrument's
// chains. Another instrument of the slot may be rebuilding its chain at the
// same time (an editor's insert edit, the worker's impulse-response load):
// the load and the rebuilds take turns. Each reader loads into the second
// program of the rig's slot while the output's count changes from round to
// round, as a layout read over the rack's leaves it.
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLoading.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "gp/src/Files/File.h"
#include "tests/engine/ChainRebuildRace.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr int32_t LoadedAddress = 1;

std::string InstrumentFile()
{
    auto source = MakeEngine();
    Instrument* instrument = AddInstrument(*source, 0);
    instrument->EnsureGroup();
    const std::string text = XmlDeclaration + WrittenText([&](File& file) {
                                 WriteXml(*source->rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
                             });
    return PatchImage({}, text);
}

std::string FirstGenerationFile()
{
    const std::string text =
        "<?xml version=\"1.0\"?>\n<OvSS_Program index=\"0\" name=\"p\" version=\"0.80\"><Parameters>"
        "<V name=\"masterVolume\" value=\"0.5\"/></Parameters><Polyphony><VoiceGroup index=\"0\" version=\"0.60\">"
        "<V name=\"maxNumVoices\" value=\"8\"/></VoiceGroup></Polyphony><FXDelay version=\"1.0\"/>"
        "<FXChorus version=\"1.0\"/><FXFlanger version=\"1.0\"/><FXPhaser version=\"1.0\"/>"
        "<FXReverb version=\"1.0\"/><Groups><OvSS_Group index=\"0\" name=\"g\" version=\"0.80\"><Parameters>"
        "<V name=\"volume\" value=\"0.5\"/></Parameters><PlayPosOffset version=\"1.0\"/>"
        "<LoopOffset version=\"1.0\"/><SendLevels version=\"1.0\"/><Grain version=\"1.0\"/>"
        "<Filter version=\"1.0\"/><FXCompressor version=\"1.0\"/><FXLoFi version=\"1.0\"/>"
        "<FXShaper version=\"1.0\"/><FXStereo version=\"1.0\"/><FXDistortion version=\"1.0\"/>"
        "<IntModulators/><ExtModulators/></OvSS_Group></Groups><Zones/></OvSS_Program>\n";
    std::string header(LegacyPatchLoader::HeaderSize, '\0');
    for (int i = 0; i < 4; ++i)
        header[size_t(i)] = char(LegacyPatchLoader::InstrumentMagic >> (8 * i));
    header[8] = char(0x80);
    return header + Compress(text);
}

std::string KitFile()
{
    return "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"Rock\" version=\"3.3\">\n"
           "<SampleSlot index=\"0\" label=\"k\"><Sample file=\"a.wav\" lowVelo=\"0\" highVelo=\"127\" "
           "layerVolume=\"1.0\"/></SampleSlot>\n</PercivoPatch>\n";
}

struct LoaderCase {
    const char* name;
    // The file's name and bytes; none for the default instrument.
    const char* fileName;
    std::function<std::string()> bytes;
};

TEST(LoaderOutputThreads, ALoadsOutputResetAndARebuildOfAnotherProgramTakeTurns)
{
    const LoaderCase cases[] = {
        {"an instrument file", "i.vqi", InstrumentFile},
        {"a first-generation instrument", "old.vqi", FirstGenerationFile},
        {"a kit", "Rock.kit", KitFile},
        {"the default instrument", nullptr, nullptr},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChainRig rig;
        Engine& engine = *rig.engine;
        std::string file;
        if (c.fileName != nullptr) {
            file = rig.folder + "/" + c.fileName;
            WriteBytes(file, c.bytes());
            std::filesystem::create_directories(rig.folder + "/Rock Samples");
            WriteTestWav(rig.folder + "/Rock Samples/a.wav", 44100, 1, {8000, -8000, 4000, 0});
        }
        ChainRebuildRace race(rig);
        race.Run(100, [&](int32_t round) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                engine.rack.outputs[0].numChannels = round % 2 == 0 ? 4 : 2;
            }
            if (c.fileName == nullptr) {
                engine.CreateDefaultInstrument(LoadedAddress);
            } else {
                ASSERT_EQ(PatchLoaded,
                          engine.LoadPatchFile(LoadedAddress, NativePath(file), true, false, false, false, false, nullptr));
            }
            ASSERT_NE(nullptr, engine.rack.GetInstrument(LoadedAddress));
        });
        if (testing::Test::HasFailure())
            return;
    }
}

} // namespace
