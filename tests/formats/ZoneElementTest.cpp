// The zone, loop, sample reference and slice elements, and the loading of a
// zone's sample with its positions converted to the loaded sample.
#include "engine/core/GuiServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/ZoneElement.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int32_t Address = 2 * 128 + 1;

// An engine at 44100 Hz with one instrument of one group.
struct ZoneFixture {
    ZoneFixture() : engine(MakeEngine())
    {
        instrument = AddInstrument(*engine, Address);
        instrument->EnsureGroup();
    }
    Zone& NewZone() { return *instrument->GetZone(instrument->AddZone(0)); }
    int32_t LastZone() const { return instrument->GetZoneCount() - 1; }
    std::string ZoneText(const Zone& zone, int32_t mode = 0, const Path& base = Path(), bool purged = false)
    {
        return WrittenText([&](File& file) { WriteXml(zone, file, 0, 0, mode, base, 0, purged); });
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};

TEST(ZoneElement, ParametersAreClampedAndTheRangeSetAfterTheWalk)
{
    ZoneFixture f;
    Zone& zone = f.NewZone();
    EXPECT_EQ(ReadXmlParameters(zone, Pairs({{"lowVelocity", "0"}, {"highVelocity", "200"}, {"lowKey", "80"},
                                             {"highKey", "60"}, {"rootKey", "-5"}, {"sampleEnd", "12"},
                                             {"sampleStart", "-3"}, {"fadeLowKey", "300"}, {"zonePan", "7"},
                                             {"unknown", "1"}})),
              9);
    EXPECT_EQ(zone.lowVelocity, 1);
    EXPECT_EQ(zone.highVelocity, 127);
    EXPECT_EQ(zone.lowKey, 60);
    EXPECT_EQ(zone.highKey, 60);
    EXPECT_EQ(zone.rootKey, 0);
    EXPECT_EQ(zone.sampleStart, 0);
    EXPECT_EQ(zone.sampleEnd, 0);
    EXPECT_EQ(zone.fadeLowKey, 300) << "fades are not clamped";
    EXPECT_EQ(zone.zonePan, 1.0f) << "the pan is held to -1 .. 1";
    zone.sampleStart = 50;
    ReadXmlParameters(zone, Pairs({{"zoomScaleY", "0.10000000149011611938477"}}));
    EXPECT_EQ(zone.sampleStart, 0) << "a missing start sets 0";
    EXPECT_EQ(zone.zoomScaleY, 0.1f);
}

// The clamps after the walk, in their order: each low bound is raised, each
// high bound lowered, and then the low one brought down to the high one.
TEST(ZoneElement, RangesAreClampedInTheirOrder)
{
    const struct {
        const char *lowVelocity, *highVelocity, *lowKey, *highKey, *rootKey;
        int16_t lowV, highV, lowK, highK, root;
    } rows[] = {
        {"0", "200", "-7", "300", "128", 1, 127, 0, 127, 127},
        {"100", "50", "80", "60", "60", 50, 50, 60, 60, 60},
        {"127", "127", "127", "127", "127", 127, 127, 127, 127, 127},
    };
    for (const auto& r : rows) {
        ZoneFixture f;
        Zone& zone = f.NewZone();
        ReadXmlParameters(zone, Pairs({{"lowVelocity", r.lowVelocity}, {"highVelocity", r.highVelocity},
                                       {"lowKey", r.lowKey}, {"highKey", r.highKey}, {"rootKey", r.rootKey}}));
        EXPECT_EQ((std::vector<int16_t>{zone.lowVelocity, zone.highVelocity, zone.lowKey, zone.highKey, zone.rootKey}),
                  (std::vector<int16_t>{r.lowV, r.highV, r.lowK, r.highK, r.root}))
            << r.lowVelocity << " " << r.highVelocity << " " << r.lowKey << " " << r.highKey;
    }
}

TEST(ZoneElement, AZoneWithoutASampleWritesTheEmptyPathAndNoSlices)
{
    ZoneFixture f;
    Zone& zone = f.NewZone();
    std::string text = f.ZoneText(zone);
    EXPECT_EQ(text.substr(0, text.find('\n')), "<V2_Zone index=\"0\" groupIdx=\"0\" version=\"0.70\">");
    EXPECT_EQ(ParameterNames(text.substr(0, text.find("</Parameters>"))),
              (std::vector<std::string>{"sampleStart", "sampleEnd", "lowVelocity", "highVelocity", "lowKey",
                                        "highKey", "fadeLowVelo", "fadeHighVelo", "fadeLowKey", "fadeHighKey",
                                        "rootKey", "zoneVolume", "zonePan", "zoneTune", "slicerSens",
                                        "isReferenceZone", "selected", "zoomScaleX", "zoomScaleY",
                                        "selectedLoopIdx"}));
    EXPECT_TRUE(Contains(text, "</Parameters>\n  <Loops/>\n  <Sample>\n    <V name=\"file_ex2\" value=\"@\"/>\n"
                               "    <V name=\"purged\" value=\"no\"/>\n  </Sample>\n  <Slices/>\n</V2_Zone>\n"));
    // Reading it names no sample.
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 0, Pairs({{"file_ex2", "@"}}), Path(), false, true),
              ZoneSampleMissing);
    EXPECT_EQ(ReadXmlSlices(zone, Pairs({{"index", "0"}, {"pos", "5"}})), 0) << "no sample, no slices";
    EXPECT_FALSE(zone.slices.markers.Exists());
}

TEST(ZoneElement, SamplePathsUnderThePathModesAndThePurgedMark)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 2)[0];
    ZoneFixture f;
    Zone& zone = f.NewZone();
    ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), true, true, true), ZoneSampleLoaded);
    ASSERT_TRUE(zone.sample->IsPurged());
    Path base = NativeFolder("/patches/");
    auto written = [&](int32_t mode, bool purged) {
        std::string text = f.ZoneText(zone, mode, base, purged);
        Path path;
        path.SetFromStoredText(std::string_view(ValueOf(text, "file_ex2")), false);
        return path.ToNativeText() + " " + ValueOf(text, "purged");
    };
    EXPECT_EQ(written(0, false), wav + " yes");
    EXPECT_EQ(written(2, false), "/patches/tone0.wav yes") << "wherever the sample lies";
    EXPECT_EQ(written(2, true), "/patches/tone0.wav no") << "the patch did not mark it purged";
    zone.loadedPurged = true;
    EXPECT_EQ(written(2, true), "/patches/tone0.wav yes");
    // A sample saved with a patch is stored by where it was saved to.
    zone.sample->relativePath = NativePath("/elsewhere/renamed.wav");
    EXPECT_EQ(written(2, false), "/patches/renamed.wav yes");
    EXPECT_EQ(written(3, false), wav + " yes") << "no content library: the path stays";
    EXPECT_EQ(ValueOf(f.ZoneText(zone, 4, base), "file_ex2"), "@") << "no such mode: the empty path";

    // Relative to the patch's folder, the sample is found again from there;
    // the name it was saved under is the one stored.
    const Path patchFolder = NativeFolder(scratch / "patches/");
    auto resolved = [&](const Path& writtenBase) {
        return ResolveStoredPath(ValueOf(f.ZoneText(zone, 1, writtenBase), "file_ex2").c_str(), patchFolder, 0)
            .ToNativeText();
    };
    zone.sample->relativePath = Path();
    EXPECT_EQ(resolved(patchFolder), wav);
    EXPECT_EQ(resolved(NativePath(scratch / "patches/p.vqi")), wav) << "a patch's file stands for its folder";
    zone.sample->relativePath = NativePath(scratch / "saved/renamed.wav");
    EXPECT_EQ(resolved(patchFolder), scratch / "saved/renamed.wav");
}

TEST(ZoneElement, SampleReferencesResolveAgainstThePatchAndLoad)
{
    ScratchFolder scratch;
    WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1);
    ZoneFixture f;
    f.NewZone();
    Path relative;
    relative.Parse("tone0.wav", SlashSeparators);
    Pairs pairs({{"file_ex2", relative.ToStoredText().Text()}});
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 0, pairs, NativeFolder(scratch.Path() + "/"), false, true),
              ZoneSampleLoaded);
    Zone& zone = *f.instrument->GetZone(0);
    ASSERT_NE(zone.sample, nullptr);
    EXPECT_FALSE(zone.sample->IsPurged()) << "no purged mark: loaded fully";
    EXPECT_FALSE(zone.loadedPurged);
    EXPECT_EQ(f.instrument->GetGroup(0)->channelCount, 2) << "a mono sample counts as two channels";

    // A file that is missing and was never located names no sample.
    f.NewZone();
    Pairs missing({{"file_ex2", NativePath(scratch / "gone.wav").ToStoredText().Text()}, {"purged", "yes"}});
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 1, missing, Path(), false, true), ZoneSampleMissing);
    EXPECT_TRUE(f.instrument->GetZone(1)->loadedPurged);
    EXPECT_EQ(f.instrument->GetZone(1)->sample, nullptr);
    // One the user located loads from there.
    f.engine->samplePathReplacements.push_back({NativePath(scratch / "gone.wav"), NativePath(scratch / "tone0.wav")});
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 1, missing, Path(), false, true), ZoneSampleLoaded);
}

// A missing file is replaced by the file the user located whenever it is
// missing, also when a sample of its name is still loaded and when the
// zone has a sample already; a zone with one keeps it when nothing replaces
// the file. Through the load's cache a second zone of the name gets the same.
TEST(ZoneElement, MissingFilesAreReplacedWhateverThePoolAndTheZoneHold)
{
    ScratchFolder scratch;
    WriteTestWavs(scratch.Path(), 2, 2000, 44100, 1);
    std::filesystem::copy_file(scratch / "tone0.wav", scratch / "gone.wav");
    const Path gone = NativePath(scratch / "gone.wav");
    const Pairs stored({{"file_ex2", gone.ToStoredText().Text()}});
    ZoneFixture f;
    f.NewZone();
    ASSERT_EQ(ReadXmlZoneSample(*f.engine, Address, 0, stored, Path(), false, true), ZoneSampleLoaded);
    std::filesystem::remove(scratch / "gone.wav");

    // The pool still holds the sample of the gone file.
    f.NewZone();
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 1, stored, Path(), false, true), ZoneSampleMissing);
    EXPECT_EQ(f.instrument->GetZone(1)->sample, nullptr);
    f.engine->samplePathReplacements.push_back({gone, NativePath(scratch / "tone1.wav")});
    SamplePathCache cache;
    for (int32_t z : {1, 2}) {
        if (z == 2)
            f.NewZone();
        EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, z, stored, Path(), false, true, &cache), ZoneSampleLoaded);
        ASSERT_NE(f.instrument->GetZone(z)->sample, nullptr);
        EXPECT_EQ(f.instrument->GetZone(z)->sample->filePath.ToNativeText(), scratch / "tone1.wav") << "zone " << z;
    }

    // A zone that has a sample: a second Sample element of a missing file
    // that nothing replaces leaves it.
    f.engine->samplePathReplacements.clear();
    const Pairs lost({{"file_ex2", NativePath(scratch / "lost.wav").ToStoredText().Text()}});
    Sample* kept = f.instrument->GetZone(2)->sample;
    EXPECT_EQ(ReadXmlZoneSample(*f.engine, Address, 2, lost, Path(), false, true), ZoneSampleMissing);
    EXPECT_EQ(f.instrument->GetZone(2)->sample, kept);
}

// An editor that answers every question and records it.
class AnsweringGui final : public GuiServices {
public:
    bool AskYesNo(const char* text) override
    {
        questions.push_back(text);
        return answer;
    }
    bool answer = false;
    std::vector<std::string> questions;
};

TEST(ZoneSampleLoading, FailuresAskWhetherToGoOnAndStopWithoutAnEditor)
{
    ScratchFolder scratch;
    std::string mono = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    scratch.WriteFile("bad.wav", "RIFF\x04\x00\x00\x00WAVEjunk");
    ZoneFixture f;
    Group& group = *f.instrument->GetGroup(0);
    group.channelCount = 6;
    f.NewZone();
    EXPECT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(mono), Path(), false, true, true), ZoneSampleStop)
        << "no editor to ask";

    AnsweringGui gui;
    f.engine->guiServices = &gui;
    gui.answer = true;
    EXPECT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(mono), Path(), false, true, true),
              ZoneSampleWrongChannels);
    ASSERT_EQ(gui.questions.size(), 1u);
    EXPECT_EQ(gui.questions[0], "ERROR: could not load sample (wrong number of channels for this group)\n\n"
                                "tone0.wav\n\nContinue loading?");
    group.channelCount = 0;
    int32_t result = f.engine->LoadZoneSample(Address, 0, NativePath(scratch / "bad.wav"), Path(), false, true, true);
    EXPECT_TRUE(result == ZoneSampleUnreadable || result == ZoneSampleMissing) << result;
    gui.answer = false;
    EXPECT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(scratch / "none.wav"), Path(), false, true, true),
              ZoneSampleMissing)
        << "a missing file asks nothing";
    f.engine->guiServices = nullptr;
}

// The range is read before the sample is there, when only its signs are
// held; once the sample is loaded the range is fitted to it, so no voice
// starts past its end.
TEST(ZoneSampleLoading, TheRangeReadIsFittedToTheLoadedSample)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    const struct {
        const char *start, *end;
        int32_t sampleStart, sampleEnd;
    } rows[] = {
        {"5000", "0", 1996, 0},
        {"0", "-5000", 0, -1996},
        {"1000", "-500", 1000, -500},
        {"1998", "-1", 1995, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.start) + " " + r.end);
        ZoneFixture f;
        Zone& zone = f.NewZone();
        ReadXmlParameters(zone, Pairs({{"sampleStart", r.start}, {"sampleEnd", r.end}}));
        ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
        EXPECT_EQ(zone.sampleStart, r.sampleStart);
        EXPECT_EQ(zone.sampleEnd, r.sampleEnd);
        EXPECT_EQ(zone.playStart, r.sampleStart);
    }
}

// A WAV file of its "fmt " fields and a data chunk of the given size, of
// which only the header is written; the rest is a hole.
void WriteWavHeader(const std::string& path, uint16_t tag, uint16_t channels, uint16_t bits, uint32_t dataSize)
{
    std::string bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i) & 0xff);
    };
    auto u16 = [&](uint16_t v) { bytes += char(v & 0xff), bytes += char(v >> 8); };
    bytes += "RIFF";
    u32(uint32_t(std::min<uint64_t>(36ull + dataSize, 0xffffffffu)));
    bytes += "WAVEfmt ";
    u32(16);
    u16(tag);
    u16(channels);
    u32(44100);
    u32(44100u * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    bytes += "data";
    u32(dataSize);
    std::ofstream(path, std::ios::binary) << bytes;
    std::filesystem::resize_file(path, bytes.size() + dataSize);
}

// Every failure of the pool that asks: its question names the file, yes
// gives the failure's own result, no and no editor at all stop the load; the
// unasked load goes on as after a yes, and asks nothing. In every case the
// zone is left without a sample.
TEST(ZoneSampleLoading, EachPoolErrorAsksItsQuestion)
{
    ScratchFolder scratch;
    std::string mono = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    scratch.WriteFile("text.wav", "plain words, no audio in them at all");
    WriteWavHeader(scratch / "adpcm.wav", 2, 1, 4, 1000);
    WriteWavHeader(scratch / "huge.wav", 1, 1, 8, 0x90000000u);
    scratch.WriteFile("nofmt.wav", std::string("RIFF\x10\x00\x00\x00WAVEdata\x04\x00\x00\x00\x01\x02\x03\x04", 24));
    const struct {
        std::string file;
        int32_t groupChannels;
        const char* reason;
        int32_t yes;
    } cases[] = {
        {"tone0.wav", 6, "wrong number of channels for this group", ZoneSampleWrongChannels},
        {"huge.wav", 0, "no big enough memory block available", ZoneSampleNoMemory},
        {"text.wav", 0, "unsupported format", ZoneSampleUnreadable},
        {"adpcm.wav", 0, "unsupported format feature", ZoneSampleUnreadable},
        {"nofmt.wav", 0, "file seems to be corrupted", ZoneSampleUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ZoneFixture f;
        f.instrument->GetGroup(0)->channelCount = c.groupChannels;
        Zone& zone = f.NewZone();
        const Path path = NativePath(scratch / c.file);
        AnsweringGui gui;
        for (bool answer : {true, false}) {
            f.engine->guiServices = &gui;
            gui.answer = answer;
            EXPECT_EQ(f.engine->LoadZoneSample(Address, 0, path, Path(), false, true, true),
                      answer ? c.yes : int32_t(ZoneSampleStop));
            EXPECT_EQ(zone.sample, nullptr);
            f.engine->guiServices = nullptr;
        }
        EXPECT_EQ(f.engine->LoadZoneSample(Address, 0, path, Path(), false, true, true), ZoneSampleStop);
        f.engine->guiServices = &gui;
        EXPECT_EQ(f.engine->LoadZoneSampleUnasked(Address, 0, path, false, true, true), c.yes);
        EXPECT_EQ(zone.sample, nullptr);
        f.engine->guiServices = nullptr;
        const std::string question =
            std::string("ERROR: could not load sample (") + c.reason + ")\n\n" + c.file + "\n\nContinue loading?";
        EXPECT_EQ(gui.questions, (std::vector<std::string>{question, question})) << "none asked without an editor";
    }
}

TEST(ZoneSampleLoading, PositionsConvertBetweenFileAndLoadedFrames)
{
    ScratchFolder scratch;
    // 22050 Hz, loaded at the engine's 44100 Hz: twice the frames.
    std::string wav = WriteTestWavs(scratch.Path(), 1, 20000, 22050, 1)[0];
    ZoneFixture f;
    Zone& zone = f.NewZone();
    zone.sampleStart = 1000;
    zone.loops[0] = SampleLoop{};
    zone.loops[0].SetDefaults();
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = 2000;
    zone.loops[0].loopLength = 500;
    ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    EXPECT_DOUBLE_EQ(zone.sample->fileFramesPerStoredFrame, 0.5);
    EXPECT_EQ(zone.sampleStart, 2000);
    EXPECT_EQ(zone.loops[0].loopStart, 4000);
    EXPECT_EQ(zone.loops[0].loopLength, 1000);

    // Written, the file's values again, and the zone keeps its own.
    std::string text = f.ZoneText(zone);
    EXPECT_EQ(ValueOf(text, "sampleStart"), "1000");
    EXPECT_EQ(ValueOf(text, "loopStart"), "2000");
    EXPECT_EQ(ValueOf(text, "loopLength"), "500");
    EXPECT_EQ(zone.sampleStart, 2000);
    EXPECT_EQ(zone.loops[0].loopStart, 4000);

    // Slices stored at file frames read at the loaded rate.
    EXPECT_EQ(ReadXmlSlices(zone, Pairs({{"index", "0"}, {"pos", "0"}, {"flags", "0"}, {"index", "1"},
                                         {"pos", "5000"}, {"flags", "1"}, {"index", "2"}, {"pos", "10000"},
                                         {"flags", "0"}, {"index", "7"}, {"pos", "3"}})),
              11);
    const SliceList& slices = zone.slices.markers;
    ASSERT_TRUE(slices.Exists());
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < slices.GetCount(); ++i)
        positions.push_back(slices.GetPosition(i));
    // Index 7 names no slot and is dropped; the zone's start (2000) is added
    // as a boundary.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 2000, 10000, 20000}));
    // and written back in frames of the file.
    EXPECT_NE(f.ZoneText(zone).find("<V name=\"pos\" value=\"5000\"/>"), std::string::npos);
}

// A sample at another rate than the engine's is converted on loading; an
// instrument saved and loaded again keeps its positions where they were,
// whether the next engine converts the sample too or plays it as it is.
TEST(ZoneSampleLoading, PositionsOfAConvertedSampleSurviveASave)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 40000, 32000, 1)[0];
    ZoneFixture f;
    Zone& zone = f.NewZone();
    zone.sampleStart = 300;
    zone.sampleEnd = -200;
    zone.loops[0].mode = SampleLoopUntilRelease;
    zone.loops[0].loopStart = 20000;
    zone.loops[0].loopLength = 10000;
    ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    const int32_t loadedStart = zone.loops[0].loopStart, loadedLength = zone.loops[0].loopLength;
    EXPECT_EQ(loadedStart, 27563);
    EXPECT_EQ(loadedLength, 13781);
    EXPECT_EQ(zone.sampleStart, 413);
    // -200 × 44100 / 32000 = -275.6: the nearest frame, as 413.4 is for the
    // start.
    EXPECT_EQ(zone.sampleEnd, -276);
    const std::string file = scratch / "saved.vqi";
    ASSERT_EQ(f.engine->SavePatchFile(Address / 128, NativePath(file), Path(), 0, true, false, Address % 128, false), 0);

    struct Case {
        const char* name;
        int32_t rate;
        int32_t start, length, sampleStart, sampleEnd;
    } cases[] = {
        {"converted again", 44100, loadedStart, loadedLength, 413, -276},
        {"played as it is", 32000, 20000, 10000, 300, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        engine->SetSampleRate(c.rate);
        ASSERT_EQ(engine->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr), 0);
        Instrument* loaded = engine->rack.GetInstrument(0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetZoneCount(), 1);
        const Zone& back = *loaded->GetZone(0);
        ASSERT_NE(back.sample, nullptr);
        EXPECT_EQ(back.loops[0].loopStart, c.start);
        EXPECT_EQ(back.loops[0].loopLength, c.length);
        EXPECT_EQ(back.sampleStart, c.sampleStart);
        EXPECT_EQ(back.sampleEnd, c.sampleEnd);
        EXPECT_LE(int64_t(back.loops[0].loopStart) + back.loops[0].loopLength, back.sample->frameCount);
    }
}

TEST(ZoneSampleLoading, DefaultLoopsWhenThePatchKeepsNone)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 80000, 44100, 1)[0];
    ZoneFixture f;
    Zone& zone = f.NewZone();
    zone.sampleStart = 100;
    zone.sampleEnd = -100;
    ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), false, false, true), ZoneSampleLoaded);
    for (int i = 1; i < Zone::LoopCount; ++i) {
        EXPECT_EQ(zone.loops[i].loopStart, 10000 * i) << i;
        EXPECT_EQ(zone.loops[i].loopLength, 10000) << i;
        EXPECT_EQ(zone.loops[i].mode, SampleLoopOff);
    }
    EXPECT_EQ(zone.loops[0].loopStart, 100);
    EXPECT_EQ(zone.loops[0].loopLength, 79800) << "loop 0 spans the played range";
}

// A 16-bit mono WAV file of silence with one forward loop in its "smpl"
// chunk (start and inclusive end).
void WriteLoopedWav(const std::string& path, uint32_t frames, uint32_t loopStart, uint32_t loopEnd)
{
    std::string bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i) & 0xff);
    };
    auto u16 = [&](uint16_t v) { bytes += char(v & 0xff), bytes += char(v >> 8); };
    bytes += "RIFF";
    u32(4 + 24 + 8 + frames * 2 + 8 + 60);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    bytes += "data";
    u32(frames * 2);
    bytes += std::string(frames * 2, '\0');
    bytes += "smpl";
    u32(60);
    for (uint32_t field : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u})
        u32(field);
    for (uint32_t field : {0u, 0u, loopStart, loopEnd, 0u, 0u})
        u32(field);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Without loops kept, a zone none of whose loops plays takes the loops of
// its sample file; one that has a playing loop keeps its own. The loops
// still off are then spread over the sample, and loop 0, when off, spans
// the played range.
TEST(ZoneSampleLoading, DefaultLoopsTakeTheFileLoopsOnlyWhenNoZoneLoopPlays)
{
    ScratchFolder scratch;
    WriteLoopedWav(scratch / "looped.wav", 8000, 1000, 2999);
    struct Loop {
        int32_t start, length;
        uint8_t mode;
        bool operator==(const Loop&) const = default;
    };
    const struct {
        const char* name;
        int zoneLoop;
        std::vector<Loop> loops;
    } cases[] = {
        {"no loop plays", -1,
         {{1000, 2000, 3}, {1000, 1000, 0}, {2000, 1000, 0}, {3000, 1000, 0}, {4000, 1000, 0}, {5000, 1000, 0},
          {6000, 1000, 0}, {7000, 1000, 0}}},
        {"loop 3 plays once", 3,
         {{100, 7700, 0}, {1000, 1000, 0}, {2000, 1000, 0}, {500, 700, 1}, {4000, 1000, 0}, {5000, 1000, 0},
          {6000, 1000, 0}, {7000, 1000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneFixture f;
        Zone& zone = f.NewZone();
        zone.sampleStart = 100;
        zone.sampleEnd = -200;
        if (c.zoneLoop >= 0) {
            zone.loops[c.zoneLoop].mode = SampleLoopOneShot;
            zone.loops[c.zoneLoop].loopStart = 500;
            zone.loops[c.zoneLoop].loopLength = 700;
        }
        ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(scratch / "looped.wav"), Path(), false, false, true),
                  ZoneSampleLoaded);
        std::vector<Loop> loops;
        for (int i = 0; i < Zone::LoopCount; ++i)
            loops.push_back({zone.loops[i].loopStart, zone.loops[i].loopLength, zone.loops[i].mode});
        for (int i = 0; i < Zone::LoopCount; ++i)
            EXPECT_TRUE(loops[std::size_t(i)] == c.loops[std::size_t(i)])
                << "loop " << i << ": " << loops[std::size_t(i)].start << " " << loops[std::size_t(i)].length << " "
                << int(loops[std::size_t(i)].mode);
    }
}

TEST(LoopElement, PlayingLoopsAreWrittenWithTheirNumbers)
{
    ZoneFixture f;
    Zone& zone = f.NewZone();
    EXPECT_EQ(WrittenText([&](File& file) { EXPECT_EQ(WriteXmlLoops(zone, file, 0), 0); }), "<Loops/>\n");
    zone.loops[0].mode = SampleLoopUntilRelease;
    zone.loops[2].mode = 2;
    zone.loops[5].mode = SampleLoopOneShot;
    zone.loops[5].loopTuning = 0.1f;
    std::string text = WrittenText([&](File& file) { EXPECT_EQ(WriteXmlLoops(zone, file, 0), 1); });
    EXPECT_EQ(text, "<Loops>\n"
                    "  <Loop index=\"0\" version=\"0.60\">\n"
                    "    <V name=\"loopStart\" value=\"0\"/>\n"
                    "    <V name=\"loopLength\" value=\"0\"/>\n"
                    "    <V name=\"loopCount\" value=\"0\"/>\n"
                    "    <V name=\"mode\" value=\"until_release\"/>\n"
                    "    <V name=\"alternatingLoop\" value=\"no\"/>\n"
                    "    <V name=\"loopTuning\" value=\"1\"/>\n"
                    "    <V name=\"xfadeLength\" value=\"0\"/>\n"
                    "  </Loop>\n"
                    "  <Loop index=\"5\" version=\"0.60\">\n"
                    "    <V name=\"loopStart\" value=\"0\"/>\n"
                    "    <V name=\"loopLength\" value=\"0\"/>\n"
                    "    <V name=\"loopCount\" value=\"0\"/>\n"
                    "    <V name=\"mode\" value=\"oneshot\"/>\n"
                    "    <V name=\"alternatingLoop\" value=\"no\"/>\n"
                    "    <V name=\"loopTuning\" value=\"0.10000000149011611938477\"/>\n"
                    "    <V name=\"xfadeLength\" value=\"0\"/>\n"
                    "  </Loop>\n"
                    "</Loops>\n");
}

TEST(LoopElement, ReadingStartsFromUntilEndAndHoldsTheCrossFadeToTheStart)
{
    SampleLoop loop;
    loop.SetDefaults();
    loop.mode = SampleLoopOneShot;
    loop.xfadeLength = 77;
    EXPECT_EQ(ReadXml(loop, Pairs({{"loopStart", "1200"}, {"xfadeLength", "5000"}, {"mode", "sometimes"},
                                   {"loopTuning", "0.60000002384185791015625"}, {"version", "0.50"}})),
              4);
    EXPECT_EQ(loop.mode, SampleLoopUntilEnd);
    EXPECT_EQ(loop.xfadeLength, 1200);
    EXPECT_EQ(loop.loopTuning, 0.6f);
    EXPECT_EQ(loop.version, 0x50);
    ReadXml(loop, Pairs({{"version", "0.60"}}));
    EXPECT_EQ(loop.xfadeLength, 0) << "set to 0 before the walk";
}

TEST(ZoneElement, SlicesWrittenAndReadBackIncludingAnEmptyList)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 10000, 44100, 1)[0];
    ZoneFixture f;
    Zone& zone = f.NewZone();
    ASSERT_EQ(f.engine->LoadZoneSample(Address, 0, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    ASSERT_TRUE(zone.slices.markers.Reset(0, 10000));
    std::string empty = f.ZoneText(zone);
    EXPECT_TRUE(Contains(empty, "  <Slices>\n  </Slices>\n"));
    ReadXmlSlices(zone, Pairs({}));
    EXPECT_FALSE(zone.slices.markers.Exists()) << "cleared, and nothing added";

    ReadXmlSlices(zone, Pairs({{"index", "0"}, {"pos", "0"}, {"flags", "1"}, {"index", "1"}, {"pos", "4000"},
                               {"flags", "0"}}));
    std::string text = f.ZoneText(zone);
    EXPECT_TRUE(Contains(text, "  <Slices>\n    <Slice index=\"0\">\n      <V name=\"pos\" value=\"0\"/>\n"
                               "      <V name=\"flags\" value=\"1\"/>\n    </Slice>\n"));
    EXPECT_TRUE(Contains(text, "<V name=\"pos\" value=\"4000\"/>"));
    // Entries of one slice in another order than written give two slices:
    // the first with what was read up to its position (index 0, flags 0),
    // the second repeating the position it lacks; the zone's start is added
    // before them as a boundary, its end lies past them and is not.
    // (Flags without the boundary bit, which the alignment would drop.)
    EXPECT_EQ(ReadXmlSlices(zone, Pairs({{"pos", "100"}, {"index", "1"}, {"flags", "4"}})), 3);
    const SliceList& slices = zone.slices.markers;
    std::vector<std::pair<int32_t, uint32_t>> read;
    for (int32_t i = 0; i < slices.GetCount(); ++i)
        read.push_back({slices.GetPosition(i), slices.GetValue(i)});
    EXPECT_EQ(read, (std::vector<std::pair<int32_t, uint32_t>>{{0, SliceBoundary}, {100, 0}, {100, 4}}));
}

// Every playing loop lies inside its sample after each operation that moves
// loops: reading a zone (its loops, then its sample, then its slices),
// slicing it anew, snapping its group's loops, fitting them to the sample,
// and moving the zone's range.
TEST(ZoneElement, LoopsStayInsideTheSampleAfterEveryOperationThatMovesThem)
{
    ScratchFolder scratch;
    constexpr int32_t Frames = 88200;
    std::string wav = WriteTestWavs(scratch.Path(), 1, Frames, 44100, 1)[0];
    const std::string top = std::to_string(INT32_MAX), bottom = std::to_string(INT32_MIN);
    const struct {
        const char* name;
        std::string mode, start, length;
        std::vector<std::string> slices;
    } cases[] = {
        {"two slices at 2147483647", "until_release", "50000", "1000", {top, top}},
        {"slices at -5 and -1", "until_release", "0", "100", {"-5", "-1"}},
        {"slices at -5 and -1 behind a loop at -3", "until_end", "-3", "10", {"-5", "-1"}},
        {"slices at both ends of the integers", "until_end", "1000", "500", {bottom, top}},
        {"a loop past the end and no slices", "until_end", top, top, {}},
        {"a loop past the end and slices inside", "until_release", "90000", "50", {"0", "44100", "88200"}},
        {"a loop of the largest length", "until_end", "0", top, {"100", "88199"}},
        {"a loop before the start", "until_end", bottom, "5", {"1000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneFixture f;
        Zone& zone = f.NewZone();
        auto inside = [&](const char* after) {
            for (int i = 0; i < 8; ++i) {
                const SampleLoop& loop = zone.loops[i];
                if (int8_t(loop.mode) <= 2)
                    continue;
                EXPECT_TRUE(loop.loopStart >= 0 && loop.loopLength >= 4 &&
                            int64_t(loop.loopStart) + loop.loopLength <= Frames)
                    << "after " << after << ": loop " << i << " at " << loop.loopStart << " for "
                    << loop.loopLength;
            }
        };
        ReadXml(zone.loops[0], Pairs({{"loopStart", c.start}, {"loopLength", c.length}, {"mode", c.mode}}));
        ASSERT_EQ(f.engine->LoadZoneSample(Address, f.LastZone(), NativePath(wav), Path(), false, true, true),
                  ZoneSampleLoaded);
        inside("loading the sample");
        if (!c.slices.empty()) {
            std::vector<std::pair<std::string, std::string>> pairs;
            for (std::size_t i = 0; i < c.slices.size(); ++i) {
                pairs.push_back({"index", std::to_string(i)});
                pairs.push_back({"pos", c.slices[i]});
                pairs.push_back({"flags", "0"});
            }
            XmlAttributeList list;
            for (const auto& [name, value] : pairs)
                list.Add(name.c_str(), value.c_str());
            ReadXmlSlices(zone, list);
            inside("reading the slices");
        }
        f.instrument->SnapGroupLoopsToSlices(0);
        inside("snapping the group's loops");
        zone.ClampLoopsToSample();
        inside("fitting the loops to the sample");
        zone.SetSampleStart(Frames - 10);
        zone.AlignSlicesToSampleStart();
        zone.SnapLoopsToSlices();
        inside("moving the zone's start");
        zone.DetectSlices(0.9f);
        inside("detecting slices");
    }
}

} // namespace
