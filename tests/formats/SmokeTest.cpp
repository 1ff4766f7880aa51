/*
 * Takes patches through XmlPatchLoader from end to end, once as a bare multi held in memory and
 * once as an instrument that is written, wrapped in a patch image, saved and read back into
 * another address. The round trip compares the two written texts and not the instruments
 * themselves, so a value the writer leaves out goes unnoticed. In both tests a MessageCapture is
 * set up before the load and must still be empty at the end.
 */
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/Zone.h"
#include "formats/InstrumentElement.h"
#include "formats/XmlPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

namespace {

TEST(Smoke, MinimalMulti)
{
    auto engine = MakeEngine();
    MessageCapture capture;
    std::string text = "<?xml version=\"1.0\"?>\n<V2_Bank name=\"m\" version=\"0.60\">\n<Parameters/>\n<Outputs/>\n<Slots/>\n</V2_Bank>\n";
    std::string image = PatchImage({.kind = MultiKind}, text);
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0), 0);
    EXPECT_STREQ(engine->rack.name.Text(), "m");
    EXPECT_TRUE(capture.messages.empty());
}

TEST(Smoke, InstrumentRoundTrip)
{
    ScratchFolder scratch;
    auto wavs = WriteTestWavs(scratch.Path(), 2, 1000, 44100, 1);
    auto engine = MakeEngine();
    MessageCapture capture;
    Instrument* in = AddInstrument(*engine, 5);
    in->EnsureGroup();
    // The name holds a quote, the characters XML has to escape, a line break and a single byte
    // above ASCII, so escaping that loses one of them shows up in the comparison.
    in->groups[0]->name = String("G\"&<>\n\xe9");
    int z = in->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(5, z, NativePath(wavs[0]), Path(), false, true, true), 0);
    in->GetZone(z)->loops[2].mode = 3;
    in->GetZone(z)->loops[2].loopStart = 100;
    in->GetZone(z)->loops[2].loopLength = 200;
    std::string text = WrittenText([&](File& f) { WriteXml(*in, f, 0, 0, 0, Path(), false); });
    std::string image = PatchImage({}, "<?xml version=\"1.0\"?>\n" + text);
    WriteBytes(scratch / "i.vqi", image);
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "i.vqi"), LoadInstrument, 7, nullptr, 0, false), 0);
    Instrument* back = engine->rack.GetInstrument(7);
    ASSERT_NE(back, nullptr);
    std::string again = WrittenText([&](File& f) { WriteXml(*back, f, 0, 0, 0, Path(), false); });
    EXPECT_EQ(text, again);
    EXPECT_TRUE(capture.messages.empty()) << (capture.messages.empty() ? "" : capture.messages[0]);
    std::cout << text.substr(0, 3000);
}

} // namespace
