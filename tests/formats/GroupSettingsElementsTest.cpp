// A group's playback mode, start criteria and offsets as written and read,
// and what the loader does with a group's module elements in a document,
// damaged ones included.
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using SettingNames = std::vector<std::string>;

template <typename Record>
std::string SettingText(const Record& record)
{
    return WrittenText([&](File& file) { WriteXml(record, file, 0); });
}

// One record is reused through the whole test, so a step inherits what earlier steps set; after
// the defaults, the type and the sync setting are what changes.
TEST(PlaybackModeElement, EachModeWritesItsKeys)
{
    PlaybackMode mode;
    mode.SetDefaults();
    EXPECT_EQ(SettingText(mode), "<PlaybackMode version=\"0.90\"/>\n");
    // Sync is still off here, so noteValue_speed is missing from the expected text; the rows below
    // turn it on, and the key then appears right after legato.
    mode.type = PlaybackTimeMachine;
    EXPECT_EQ(SettingText(mode), "<PlaybackMode version=\"0.90\">\n"
                                 "  <V name=\"type\" value=\"time_machine\"/>\n"
                                 "  <V name=\"speed\" value=\"1\"/>\n"
                                 "  <V name=\"legato\" value=\"no\"/>\n"
                                 "  <V name=\"smooth\" value=\"1\"/>\n"
                                 "  <V name=\"grainLength\" value=\"6\"/>\n"
                                 "  <V name=\"hiQuality\" value=\"yes\"/>\n"
                                 "</PlaybackMode>\n");
    struct {
        int32_t type;
        SettingNames names;
    } rows[] = {
        {PlaybackToneMachine, {"type", "speed", "legato", "noteValue_speed", "smooth", "formantShift", "dcFilter"}},
        {PlaybackStreaming, {"type", "speed", "legato", "noteValue_speed"}},
        {PlaybackSliceMachine,
         {"type", "speed", "legato", "noteValue_speed", "sliceAttack", "sliceRelease", "sliceAutoPlay"}},
        {PlaybackTimeMachine2,
         {"type", "speed", "legato", "noteValue_speed", "transientCopy", "transientSize", "analysisGrainSize"}},
    };
    for (const auto& row : rows) {
        mode.type = row.type;
        mode.noteValue_speed = {1, 0.5f, 1, 0};
        EXPECT_EQ(ParameterNames(SettingText(mode)), row.names) << row.type;
    }
    // One past time_machine2, which reads as 5 in the next test. A type that names no mode writes
    // nothing at all, not even the empty element that the default type gives.
    mode.type = 6;
    EXPECT_EQ(SettingText(mode), "");
}

TEST(PlaybackModeElement, ReadingNamesSyncAndTheOlderLegato)
{
    // The pairs reach the reader in the order listed, with version as one of them. Some rows put
    // version after the keys it governs, and one puts analysisGrainSize before the type it belongs
    // to, so the reader has to cope with such orders.
    struct Row {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::function<void(const PlaybackMode&)> check;
    } rows[] = {
        {{{"type", "Time_machine"}, {"type", "sampler"}, {"smooth", "0.25"}},
         [](const PlaybackMode& m) {
             EXPECT_EQ(m.type, 0);
             EXPECT_EQ(m.smooth, 0.25f);
         }},
        {{{"analysisGrainSize", "77"}, {"type", "time_machine2"}, {"noteValue_speed", "0.25"}},
         [](const PlaybackMode& m) {
             EXPECT_EQ(m.type, 5);
             EXPECT_EQ(m.analysisGrainSize, 77);
             // The key alone turns sync on: 0.25 gives enabled 1 and a note value of 0.25, while
             // the 0 of the next row gives enabled 0.
             EXPECT_EQ(m.noteValue_speed.enabled, 1);
             EXPECT_EQ(m.noteValue_speed.noteValue, 0.25f);
         }},
        {{{"noteValue_speed", "0"}},
         [](const PlaybackMode& m) {
             EXPECT_EQ(m.noteValue_speed.enabled, 0);
             EXPECT_EQ(m.noteValue_speed.noteValue, 0.0f);
         }},
        {{{"legato", "yes"}, {"version", "0.80"}}, [](const PlaybackMode& m) { EXPECT_EQ(m.legato, 0); }},
        {{{"retrigger", "yes"}, {"version", "0.80"}}, [](const PlaybackMode& m) { EXPECT_EQ(m.legato, 1); }},
        {{{"legato", "yes"}, {"retrigger", "no"}, {"version", "0.90"}},
         [](const PlaybackMode& m) { EXPECT_EQ(m.legato, 1); }},
    };
    // The last three rows turn on the version. At 0.80 retrigger sets legato and a legato key is
    // ignored; at 0.90 legato counts, and a retrigger of no beside it does not clear it.
    for (const Row& row : rows) {
        PlaybackMode mode;
        mode.SetDefaults();
        // The list is filled from texts that the row owns and that outlive the read, so the Pairs
        // object itself starts empty and owns none of them.
        Pairs pairs({});
        for (const auto& [name, value] : row.pairs)
            pairs.list.Add(name.c_str(), value.c_str());
        ReadXml(mode, pairs);
        row.check(mode);
    }
}

// Writing skips criteria without a mode and keeps the index of the rest; reading changes just the
// keys it is given, so a second read on the same record builds on the first.
TEST(StartCriteriaElement, WrittenByModeAndReadByName)
{
    StartCriteria c[StartCriteriaCount];
    for (StartCriteria& one : c)
        one.SetDefaults();
    auto groupStart = [&] { return WrittenText([&](File& file) { WriteXmlGroupStart(c, file, 0); }); };
    EXPECT_EQ(groupStart(), "<GroupStart/>\n");
    // Criterion 2 is set while the others keep no mode, so the text must hold a single element
    // that still says index 2. key_min comes out as its default 24, and nextCriteria 2 as "or".
    c[2].mode = StartCriteriaOnKey;
    c[2].key_max = 35;
    c[2].nextCriteria = 2;
    EXPECT_EQ(groupStart(), "<GroupStart>\n"
                            "  <StartCriteria index=\"2\" version=\"0.70\">\n"
                            "    <V name=\"mode\" value=\"on_key\"/>\n"
                            "    <V name=\"key_min\" value=\"24\"/>\n"
                            "    <V name=\"key_max\" value=\"35\"/>\n"
                            "    <V name=\"nextCriteria\" value=\"or\"/>\n"
                            "  </StartCriteria>\n"
                            "</GroupStart>\n");
    struct {
        int32_t mode;
        SettingNames names;
    } rows[] = {
        {StartCriteriaOnController, {"mode", "controller", "cc_min", "cc_max", "nextCriteria"}},
        {StartCriteriaCycleRoundRobin, {"mode", "cycleClass", "nextCriteria"}},
        {StartCriteriaCycleRandom, {"mode", "nextCriteria"}},
        {StartCriteriaSliceTrigger, {"mode", "sliceZoneIdx", "sliceZoneSliceIdx", "sequencerOnly", "nextCriteria"}},
    };
    for (const auto& row : rows) {
        c[0].mode = row.mode;
        std::string written = WrittenText([&](File& file) { WriteXml(c[0], file, 0, 0); });
        EXPECT_EQ(ParameterNames(written), row.names) << row.mode;
    }

    StartCriteria read;
    read.SetDefaults();
    // The upper-case AND gives 0, the x gives a key_max of 0, and key_min, which has no key here,
    // keeps its default 24. sequencerOnly is read although the mode is cycle_random, which does
    // not write it.
    ReadXml(read, Pairs({{"mode", "cycle_random"}, {"sequencerOnly", "yes"}, {"nextCriteria", "AND"},
                         {"key_max", "x"}}));
    EXPECT_EQ(read.mode, StartCriteriaCycleRandom);
    EXPECT_EQ(read.sequencerOnly, 1);
    EXPECT_EQ(read.nextCriteria, 0);
    EXPECT_EQ(read.key_min, 24);
    EXPECT_EQ(read.key_max, 0);
    // Read over the record above: and_not moves nextCriteria to 1, but none does not undo the
    // mode, which stays cycle_random.
    ReadXml(read, Pairs({{"nextCriteria", "and_not"}, {"mode", "none"}}));
    EXPECT_EQ(read.nextCriteria, 1);
    EXPECT_EQ(read.mode, StartCriteriaCycleRandom);
}

// An offset element carries its keys when an offset exceeds a small positive threshold or
// snapToZero is set; sync by itself does not count. Once one condition holds, the plain keys are
// all written, zeros included.
TEST(OffsetElements, ThresholdsAndSync)
{
    PlayPosOffset play;
    play.SetDefaults();
    LoopOffset loop;
    loop.SetDefaults();
    EXPECT_EQ(SettingText(play), "<PlayPosOffset version=\"0.50\"/>\n");
    EXPECT_EQ(SettingText(loop), "<LoopOffset version=\"0.50\"/>\n");
    play.offset = -0.25f;
    play.noteValue_offset = {1, 0.5f, 1, 0};
    EXPECT_EQ(SettingText(play), "<PlayPosOffset version=\"0.50\"/>\n");
    play.offset = 1e-10f;
    EXPECT_EQ(SettingText(play), "<PlayPosOffset version=\"0.50\"/>\n");
    play.offset = 0.0f;
    // With the offset at 0, the snap flag alone makes the element write its keys, and the note
    // value set earlier now appears as 0.5.
    play.snapToZero = 1;
    EXPECT_EQ(SettingText(play), "<PlayPosOffset version=\"0.50\">\n"
                                 "  <V name=\"offset\" value=\"0\"/>\n"
                                 "  <V name=\"snapToZero\" value=\"yes\"/>\n"
                                 "  <V name=\"noteValue_offset\" value=\"0.5\"/>\n"
                                 "</PlayPosOffset>\n");
    loop.offsetLoopLength = 0.5f;
    loop.noteValue_offsetLoopLength = {1, 2.0f, 1, 0};
    EXPECT_EQ(ParameterNames(SettingText(loop)),
              (SettingNames{"offsetLoopStart", "offsetLoopLength", "snapToZero", "noteValue_offsetLoopLength"}));
    EXPECT_EQ(ValueOf(SettingText(loop), "offsetLoopStart"), "0");
    loop.offsetLoopLength = 1e-10f;
    EXPECT_EQ(SettingText(loop), "<LoopOffset version=\"0.50\"/>\n");

    PlayPosOffset read;
    read.SetDefaults();
    ReadXml(read, Pairs({{"noteValue_offset", "0.5"}, {"snapToZero", "true"}, {"offset", "0.125"}}));
    EXPECT_EQ(read.noteValue_offset.enabled, 1);
    EXPECT_EQ(read.noteValue_offset.noteValue, 0.5f);
    EXPECT_EQ(read.snapToZero, 0);
    EXPECT_EQ(read.offset, 0.125f);
    ReadXml(read, Pairs({{"offset", "x"}}));
    EXPECT_EQ(read.noteValue_offset.enabled, 1) << "a missing key leaves sync alone";
    EXPECT_EQ(read.offset, 0.0f);
}

// --- In documents ---

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Changes the first occurrence, which the edits below rely on when they nest calls. A text
    // that is not there fails the test but returns the input unchanged, since a fatal assertion
    // cannot be used in a function that returns a value.
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string MultiText(Engine& engine)
{
    return XmlDeclaration + WrittenText([&](File& file) { WriteXml(engine.rack, file, 0, 0, Path(), false); });
}

int32_t LoadMulti(Engine& engine, const std::string& text)
{
    std::string image = PatchImage({.kind = MultiKind}, text);
    XmlPatchLoader loader(engine);
    return loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
}

// One instrument whose group has an LFO in slot 1, a velocity source in
// slot 2, a time-machine mode, a key-switch criterion and offsets.
std::string ModulatedMulti(const std::string& wav)
{
    auto source = MakeEngine();
    Instrument* in = AddInstrument(*source, 0);
    in->EnsureGroup();
    Group& g = *in->GetGroup(0);
    IntMod* lfo = ProvideIntMod(g.intMods[1]);
    lfo->kind = IntModLfo;
    lfo->targetCount = 1;
    lfo->targets[0] = {2, -1, 0.5f};
    ExtMod* velocity = ProvideExtMod(g.extMods[2]);
    velocity->active = 1;
    velocity->source = ExtModSourceVelocity;
    velocity->targetCount = 1;
    velocity->targets[0] = {3, -1, 0.25f};
    velocity->useModTable = 1;
    velocity->ResetModTable(false);
    g.playbackMode.type = PlaybackTimeMachine;
    g.startCriteria[1].mode = StartCriteriaOnKey;
    g.playPosOffset.offset = 0.5f;
    g.loopOffset.offsetLoopStart = 0.25f;
    int32_t z = in->AddZone(0);
    EXPECT_EQ(source->LoadZoneSample(0, z, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    source->rack.SetDefaultOutputs();
    return MultiText(*source);
}

TEST(GroupModulesInDocuments, IndexesNamingNoRecordAndOddValuesWriteNothingOutside)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1)[0];
    std::string text = ModulatedMulti(wav);
    {
        // The undamaged text is checked first: its records land in their slots, and writing the
        // loaded engine gives the same text. Without this, a damaged case that expects an empty
        // slot could pass on a text that never filled it.
        auto engine = MakeEngine();
        ASSERT_EQ(LoadMulti(*engine, text), LoadOk);
        Group& g = *engine->rack.GetInstrument(0)->GetGroup(0);
        ASSERT_NE(g.GetIntMod(1), nullptr);
        EXPECT_EQ(g.GetIntMod(1)->kind, IntModLfo);
        ASSERT_NE(g.GetExtMod(2), nullptr);
        EXPECT_EQ(g.GetExtMod(2)->modTable[64], 0.5f);
        EXPECT_EQ(g.playbackMode.type, PlaybackTimeMachine);
        EXPECT_EQ(g.startCriteria[1].mode, StartCriteriaOnKey);
        EXPECT_EQ(g.playPosOffset.offset, 0.5f);
        EXPECT_EQ(g.loopOffset.offsetLoopStart, 0.25f);
        EXPECT_TRUE(SameText(MultiText(*engine), text));
    }
    // edit makes a damaged copy of the common text and check looks at the group loaded from it, so
    // no case sees the changes of another.
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        std::function<void(Group&)> check;
    } cases[] = {
        {"modulator and criterion indexes outside their slots",
         [](const std::string& t) {
             return Replace(Replace(Replace(t, "<V2_IntMod index=\"1\"", "<V2_IntMod index=\"16\""),
                                    "<V2_ExtMod index=\"2\"", "<V2_ExtMod index=\"-1\""),
                            "<StartCriteria index=\"1\"", "<StartCriteria index=\"4\"");
         },
         [](Group& g) {
             // All slots are searched, not just the ones named in the text, so an element moved to
             // a neighbouring slot would be noticed too.
             for (int i = 0; i < Group::IntModCount; ++i)
                 EXPECT_EQ(g.GetIntMod(i), nullptr) << i;
             for (int i = 0; i < Group::ExtModCount; ++i)
                 EXPECT_EQ(g.GetExtMod(i), nullptr) << i;
             for (const StartCriteria& c : g.startCriteria)
                 EXPECT_EQ(c.mode, StartCriteriaNone);
         }},
        {"a target index outside the sixteen entries",
         [](const std::string& t) {
             // The inner call changes the first Target, so the outer one finds the second, in the
             // other modulator. 4294967296 is 2 to the power 32, which would become index 0 if cut
             // to 32 bits; it has to be dropped just like 16.
             return Replace(Replace(t, "<Target index=\"0\">", "<Target index=\"16\">"), "<Target index=\"0\">",
                            "<Target index=\"4294967296\">");
         },
         [](Group& g) {
             EXPECT_EQ(g.GetIntMod(1)->targetCount, 0);
             EXPECT_EQ(g.GetExtMod(2)->targetCount, 0);
             EXPECT_EQ(g.GetIntMod(1)->targets[0].target, 0);
         }},
        {"t200, non-finite points and values, unknown names",
         [](const std::string& t) {
             return Replace(Replace(Replace(Replace(t, "<V name=\"t127\"", "<V name=\"t200\""),
                                            "<V name=\"t0\" value=\"0\"/>", "<V name=\"t0\" value=\"nan\"/>"),
                                    "<V name=\"target\" value=\"volume\"/>", "<V name=\"target\" value=\"vol\"/>"),
                            "<V name=\"speed\" value=\"1\"/>", "<V name=\"speed\" value=\"inf\"/>");
         },
         [](Group& g) {
             ExtMod& m = *g.GetExtMod(2);
             // The nodes are bits, 32 to a word. The nan point leaves bit 0 clear, and point 127,
             // bit 31 of word 3 as 3 * 32 + 31 = 127, stays marked although its line now says
             // t200. A point 200 would belong to word 6, beyond the four words that 128 points
             // fill.
             EXPECT_EQ(m.modTableNodes[0], 0u);
             EXPECT_EQ(m.modTableNodes[3], 0x80000000u);
             EXPECT_EQ(g.GetIntMod(1)->targets[0].target, 0);
             EXPECT_EQ(g.GetIntMod(1)->targetCount, 1);
             EXPECT_EQ(g.playbackMode.speed, 1.0f);
         }},
        {"a quote and an ampersand in a modulator name",
         [](const std::string& t) {
             return Replace(t, "<V name=\"name\" value=\"Internal Mod.\"/>",
                            "<V name=\"name\" value=\"a&quot;b&amp;\"/>");
         },
         [](Group& g) { EXPECT_STREQ(g.GetIntMod(1)->name.Text(), "a\"b&"); }},
        {"disk streaming without the streaming extension becomes the sampler",
         [](const std::string& t) {
             return Replace(t, "<V name=\"type\" value=\"time_machine\"/>", "<V name=\"type\" value=\"streaming\"/>");
         },
         [](Group& g) { EXPECT_EQ(g.playbackMode.type, PlaybackSampler); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing starts before the engine is made and the load runs, and the list must stay
        // empty: odd values are passed over without a message.
        MessageCapture capture;
        auto engine = MakeEngine();
        ASSERT_EQ(LoadMulti(*engine, c.edit(text)), LoadOk);
        EXPECT_TRUE(capture.messages.empty());
        c.check(*engine->rack.GetInstrument(0)->GetGroup(0));
    }
}

// Whether the sample of the group's first zone is read from disk while it
// plays.
bool FirstZoneStreams(Instrument& in)
{
    // A group without a zone, or a zone without a sample, also gives false, so the test asserts
    // that the sample was loaded before it relies on that answer.
    Zone* zone = in.GetZone(0);
    return zone != nullptr && zone->sample != nullptr && zone->sample->streamed != 0;
}

TEST(GroupModulesInDocuments, AGroupStreamsFromDiskOnlyWhereItCan)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 100000, 44100, 1)[0];
    const std::string streaming = Replace(ModulatedMulti(wav), "<V name=\"type\" value=\"time_machine\"/>",
                                          "<V name=\"type\" value=\"streaming\"/>");
    // The library stays bound while an engine is left; the last one's
    // shut-down releases it.
    auto holder = MakeEngine();
    // The binding comes after holder is made. Without holder, the engine of the first row would be
    // the last one left at the end of its pass, and the library would be gone for the reversed
    // group, which would then fall back for the wrong reason.
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        struct {
            const char* name;
            std::string text;
            int32_t type;
        } rows[] = {
            {"a plain group", streaming, PlaybackStreaming},
            {"a reversed group",
             Replace(streaming, "<V name=\"reverse\" value=\"no\"/>", "<V name=\"reverse\" value=\"yes\"/>"),
             PlaybackSampler},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            auto engine = MakeEngine();
            ASSERT_EQ(LoadMulti(*engine, row.text), LoadOk);
            EXPECT_EQ(engine->rack.GetInstrument(0)->GetGroup(0)->playbackMode.type, row.type);
        }

        // A preset that switches a group to or from streaming loads its
        // samples anew, streamed or held in memory. Presets of streaming are
        // not saved, but older files hold them.
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 0);
        in->EnsureGroup();
        in->GetGroup(0)->selectedForEdit = 1;
        int32_t z = in->AddZone(0);
        ASSERT_EQ(engine->LoadZoneSample(0, z, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
        ASSERT_FALSE(FirstZoneStreams(*in));
        const std::string preset = scratch / "mode.vqp";
        // Streaming is entered from memory, left, and entered again, so both directions are
        // covered, as is a return after a reload.
        struct {
            const char* name;
            int32_t type;
        } steps[] = {{"streaming", PlaybackStreaming}, {"time_machine", PlaybackTimeMachine},
                     {"streaming", PlaybackStreaming}};
        for (const auto& step : steps) {
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete before the engine opens it; each pass overwrites the file of the one
            // before.
            std::ofstream(preset, std::ios::binary)
                << PatchImage({.kind = ModulePresetKind},
                              XmlDeclaration + "<V2_Preset version=\"0.50\"><PlaybackMode version=\"0.90\">" +
                                  "<V name=\"type\" value=\"" + step.name + "\"/></PlaybackMode></V2_Preset>\n");
            ASSERT_EQ(engine->LoadModulePreset(NativePath(preset), 0, 0, 0, PresetPlaybackMode), LoadOk);
            EXPECT_EQ(in->GetGroup(0)->playbackMode.type, step.type);
            EXPECT_EQ(FirstZoneStreams(*in), step.type == PlaybackStreaming) << step.name;
        }

        // A reversed group cannot stream: a streaming preset leaves it
        // playing from memory, and its samples are not loaded for streaming
        // on the way.
        in->GetGroup(0)->reverse = 1;
        // The loop above ended with a streamed sample. The time_machine step brings it back into
        // memory first, so the streaming step shows that a reversed group is left there and gets
        // the sampler mode.
        for (const auto& step : {std::pair{"time_machine", PlaybackTimeMachine}, std::pair{"streaming", PlaybackSampler}}) {
            std::ofstream(preset, std::ios::binary)
                << PatchImage({.kind = ModulePresetKind},
                              XmlDeclaration + "<V2_Preset version=\"0.50\"><PlaybackMode version=\"0.90\">" +
                                  "<V name=\"type\" value=\"" + step.first + "\"/></PlaybackMode></V2_Preset>\n");
            ASSERT_EQ(engine->LoadModulePreset(NativePath(preset), 0, 0, 0, PresetPlaybackMode), LoadOk);
            EXPECT_EQ(in->GetGroup(0)->playbackMode.type, step.second) << step.first;
            EXPECT_FALSE(FirstZoneStreams(*in)) << step.first;
        }
        // Still bound at the end, so the fall to the sampler came from the reversal and not from a
        // lost library.
        EXPECT_TRUE(DfdBinding::Get().IsReady());
    }
}

TEST(GroupModulesInDocuments, APlaybackModePresetPreparesTheAnalysesOfItsMode)
{
    ScratchFolder scratch;
    std::string wav = WriteTestWavs(scratch.Path(), 1, 20000, 44100, 1)[0];
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    in->EnsureGroup();
    // Group 1 carries the settings to be saved and group 0 receives them. Save and load are both
    // given the same numbers, yet the load reaches group 0: it goes to the group selected for
    // editing.
    in->AddGroup(-1);
    in->GetGroup(0)->selectedForEdit = 1;
    in->GetGroup(1)->selectedForEdit = 0;
    int32_t z = in->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(0, z, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    // The reference is used across all the presets below. None of them switches to or from
    // streaming, the case in which samples are loaded anew.
    Sample& sample = *in->GetZone(z)->sample;
    const Path preset = NativePath(scratch / "mode.vqp");
    auto apply = [&](int32_t type, int32_t grainSize) {
        PlaybackMode& mode = in->GetGroup(1)->playbackMode;
        mode.type = type;
        mode.analysisGrainSize = grainSize;
        engine->SaveModulePreset(preset, 0, 1, 0, PresetPlaybackMode, Path(), 0, false);
        // A failing ASSERT leaves the lambda, not the test, so the checks after the call still
        // run.
        ASSERT_EQ(engine->LoadModulePreset(preset, 0, 1, 0, PresetPlaybackMode), LoadOk);
        EXPECT_EQ(in->GetGroup(0)->playbackMode.type, type);
    };
    ASSERT_FALSE(sample.grains.markers.Exists());
    // The two time machines use different analyses, grain markers for this one and slice markers
    // for the second. A preset prepares the kind its mode needs, so the slices are still missing
    // after this step.
    apply(PlaybackTimeMachine, 0);
    EXPECT_TRUE(sample.grains.markers.Exists());
    EXPECT_FALSE(sample.slices.markers.Exists());
    // The slices are analysed anew for another grain size, although the
    // sample has them already.
    apply(PlaybackTimeMachine2, 1);
    EXPECT_TRUE(sample.slices.markers.Exists());
    EXPECT_EQ(sample.slices.resolution, 1);
    apply(PlaybackTimeMachine2, 3);
    EXPECT_EQ(sample.slices.resolution, 3);
}

} // namespace

namespace {

// The loader's fuzz seed of module elements loads, applying what it can and
// nothing outside the records.
TEST(GroupModulesInDocuments, TheFuzzSeedOfModuleElementsLoads)
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/fuzz/PatchXmlFuzz/multi-modules-text", std::ios::binary);
    // The parentheses around the first iterator keep the line from being parsed as a function
    // declaration. A missing file gives an empty text, which the next assertion catches before
    // anything is loaded.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    MessageCapture capture;
    auto engine = MakeEngine();
    ASSERT_EQ(LoadMulti(*engine, text), LoadOk);
    EXPECT_TRUE(capture.messages.empty());
    // The group's place in the seed is not assumed: the addresses are tried in order until an
    // instrument has a group with a modulator in slot 1. Within that instrument the last such
    // group is taken.
    Group* group = nullptr;
    for (int32_t address = 0; address < InstrumentRack::AddressLimit && group == nullptr; ++address)
        if (Instrument* instrument = engine->rack.GetInstrument(address))
            for (Group* g : instrument->groups)
                if (g->GetIntMod(1) != nullptr)
                    group = g;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetIntMod(1)->targetCount, 3);
    EXPECT_NEAR(group->GetIntMod(1)->targets[2].intensity, 0.3f, 1e-6);
    EXPECT_EQ(group->GetIntMod(1)->envelope.releaseEnd, 31);
    EXPECT_EQ(group->GetIntMod(2)->arpegg.numSteps, 32);
    // Entry 15 is the last of the sixteen targets and 127 the last point of the table, so the
    // upper ends of both are reached by input that is in range.
    EXPECT_EQ(group->GetExtMod(3)->targets[15].target, 63);
    EXPECT_EQ(group->GetExtMod(3)->modTable[127], 1.0f);
    EXPECT_EQ(group->GetExtMod(3)->modTable[0], -1.0f);
    EXPECT_EQ(group->playbackMode.type, PlaybackSampler);
    EXPECT_EQ(group->playbackMode.legato, 1);
    EXPECT_EQ(group->startCriteria[1].mode, StartCriteriaSliceTrigger);
    EXPECT_TRUE(group->playPosOffset.snapToZero);
    EXPECT_EQ(group->playPosOffset.offset, 0.0f);
    // One object names no parameter, the other a modulator slot that has
    // none: both are dropped.
    EXPECT_EQ(group->automation.GetCount(), 0u);
    ScriptSlot& script = engine->rack.multiScriptSlots[0];
    // The expected source has a CR LF, a plain LF and the single byte 0xE9, so the line ends may
    // not be unified, nor the byte widened to UTF-8.
    EXPECT_STREQ(script.sourceText.Text(), "on init\r\n  \"\xE9\"\nend on");
    ASSERT_EQ(script.persistentVariables.size(), 2u);
    EXPECT_STREQ(script.persistentVariables[0].Text(), "$a 1 2");
}

} // namespace
