// The host's state image: written and restored it gives the same multi;
// images that are empty, short, of another kind, cut or malformed leave the
// rack as it was.
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "engine/Zone.h"
#include "samples/Sample.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/PatchHeader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string StateImage(Engine& engine, int32_t address)
{
    const uint8_t* data = nullptr;
    int32_t size = engine.WriteStateStream(address, data);
    return size > 0 && data != nullptr ? std::string(reinterpret_cast<const char*>(data), std::size_t(size)) : "";
}

void Restore(Engine& engine, const std::string& image)
{
    engine.LoadState(reinterpret_cast<const uint8_t*>(image.data()), int32_t(image.size()));
}

TEST(StateChunk, WrittenAndRestoredGivesTheSameMulti)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = AllTextBytes();
    MessageCapture capture;
    auto source = MakeEngine();
    FillRandomMulti(*source, 3, samples, options);
    std::string image = StateImage(*source, -1);
    ASSERT_GT(image.size(), 170u);
    ContainerFileHeader header;
    ASSERT_TRUE(ContainerFileHeader::Recognise(reinterpret_cast<const unsigned char*>(image.data()), header));
    EXPECT_EQ(header.patchKind, MultiKind);
    EXPECT_EQ(header.lineCount, 0);
    EXPECT_EQ(header.minReaderVersion, 0u);
    EXPECT_EQ(header.creationTime, 0u) << "the same state gives the same bytes";
    EXPECT_EQ(header.libraryID, uint16_t(source->rack.libraryID));

    auto restored = MakeEngine();
    AddInstrument(*restored, 40 * 128)->EnsureGroup();
    Restore(*restored, image);
    EXPECT_TRUE(SameText(DumpRack(*restored), DumpRack(*source)));
    EXPECT_EQ(StateImage(*restored, -1).substr(170), image.substr(170)) << "the same text again";
    EXPECT_TRUE(capture.messages.empty());

    // One instrument's image, and that of an address without one.
    Instrument* in = AddInstrument(*source, 50 * 128 + 3);
    in->EnsureGroup();
    std::string one = StateImage(*source, 50 * 128 + 3);
    std::string none = StateImage(*source, 51 * 128);
    EXPECT_EQ(none.substr(170), Compress(XmlDeclaration));
    EXPECT_GT(one.size(), none.size());
}

TEST(StateChunk, DamagedImagesLeaveTheRackAsItWas)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 2, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto source = MakeEngine();
    FillRandomMulti(*source, 4, samples, options);
    std::string image = StateImage(*source, -1);
    std::string text = XmlDeclaration + "<V2_Multi name=\"x\" version=\"0.96\"><Parameters>";
    std::string wrongMagic = image;
    wrongMagic[10] ^= 0x40;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"shorter than its header", image.substr(0, 169)},
        {"header only", image.substr(0, 170)},
        {"wrong mark", wrongMagic},
        {"an instrument, not a multi", PatchImage({}, image.substr(170))},
        {"cut", image.substr(0, image.size() / 2)},
        {"malformed", PatchImage({.kind = MultiKind}, text)},
        {"first generation", std::string("\x01\xef\x85\xab\0\0\0\0\x64\0", 10) + std::string(200, 'x')},
    };
    MessageCapture capture;
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 9, samples, options);
    std::string before = DumpRack(*engine);
    for (const auto& [name, chunk] : cases) {
        SCOPED_TRACE(name);
        Restore(*engine, chunk);
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
        EXPECT_FALSE(engine->IsSuspended());
    }
    engine->LoadState(nullptr, 0);
    EXPECT_TRUE(SameText(DumpRack(*engine), before));
}

TEST(StateChunk, MissingSamplesWithoutAnEditorLoadNothing)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 2, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto source = MakeEngine();
    FillRandomMulti(*source, 6, samples, options);
    std::string image = StateImage(*source, -1);
    std::filesystem::remove(samples[1]);
    auto engine = MakeEngine();
    AddInstrument(*engine, 3 * 128)->EnsureGroup();
    std::string before = DumpRack(*engine);
    Restore(*engine, image);
    EXPECT_TRUE(SameText(DumpRack(*engine), before));
    EXPECT_FALSE(engine->MissingSamples().empty());
}

} // namespace

namespace {

TEST(InstrumentSnapshot, WrittenWithAbsoluteSamplePathsAndLoadedBack)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 1, 1000, 44100, 1);
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 6 * 128 + 2);
    in->EnsureGroup();
    in->name = String("snap");
    int32_t z = in->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(6 * 128 + 2, z, NativePath(samples[0]), Path(), false, true, true),
              ZoneSampleLoaded);
    std::string file = scratch / "undo.vqi";
    ASSERT_EQ(engine->WriteInstrumentFile(6 * 128 + 2, NativePath(file)), 0);
    EXPECT_EQ(engine->WriteInstrumentFile(6 * 128 + 3, NativePath(scratch / "none.vqi")), -1);
    // Loaded back elsewhere: the zone plays the same file.
    std::filesystem::create_directories(scratch / "elsewhere");
    std::filesystem::rename(file, scratch / "elsewhere/undo.vqi");
    auto other = MakeEngine();
    ASSERT_EQ(other->LoadPatchFile(2 * 128 + 1, NativePath(scratch / "elsewhere/undo.vqi"), true, false, false, false,
                                   false, nullptr),
              0);
    Instrument* back = other->rack.GetInstrument(2 * 128 + 1);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name.Text(), "snap");
    ASSERT_EQ(back->zones.size(), 1u);
    ASSERT_NE(back->zones[0]->sample, nullptr);
    EXPECT_EQ(back->zones[0]->sample->filePath.ToNativeText(), samples[0]);
}

} // namespace
