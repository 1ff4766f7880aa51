// The elements of the multi, rack slot, instrument, group and voice group:
// what their writers write and what their readers make of a list.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupElement.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/elements/VoiceGroupElement.h"
#include "samples/core/Sample.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Names = std::vector<std::string>;

// Shows a String without text as "(null)", which keeps it apart from an empty one. Building a
// std::string from a null pointer would be undefined.
std::string Text(const String& s) { return s.Text() ? s.Text() : "(null)"; }

std::string InstrumentText(Instrument& in, int32_t pathMode = 0, const Path& base = Path())
{
    // The 4 is the index written into the opening tag, whatever the instrument's address, and the
    // 1 is the indent level, two spaces deep.
    return WrittenText([&](File& file) { WriteXml(in, file, 4, 1, pathMode, base, false); });
}

// Pins the exact form of the text: the order of the parameters, the default values, and how each
// empty list is written.
TEST(InstrumentElement, ADefaultInstrumentWritesEveryParameterInOrder)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    // Set so that the check at the end can show that writing clears it.
    in->modified = true;
    std::string text = InstrumentText(*in);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "  <V2_Program index=\"4\" name=\"\" version=\"0.60\">\n");
    EXPECT_TRUE(Contains(text, "\n    <Parameters>\n      <V name=\"numBytesSamplesTotal\" value=\"0\"/>\n"));
    // Cut at the first closing Parameters tag, since the voice groups further on write V elements
    // of their own. The lists are compared in order, so a parameter added or moved has to be
    // changed here too.
    EXPECT_EQ(ParameterNames(text.substr(0, text.find("</Parameters>"))),
              (Names{"numBytesSamplesTotal", "transpose", "volume", "pan", "tune", "lowVelocity", "highVelocity",
                     "lowKey", "highKey", "defaultKeyKeySwitch", "dfdChannelPreloadSize", "libraryID",
                     "loadingFlags", "cc64Mode", "useStdCC_7_10", "useStdCC_120_123", "cc7MaxVolume",
                     "activeGroupIdx", "scriptIdxEdited", "ifxBeingEdited", "idxIFXBeingEdited", "sfxBeingEdited",
                     "mapEditListMode", "mapEditLocked", "idxSFXBeingEdited", "routersOpenSource", "routersOpenAmp",
                     "upDownMixOpenGroup", "editorOpenMap", "editorOpenSample", "editorOpenGroup",
                     "editorOpenScript", "editorOpenProp", "ifxVisible", "sfxVisible", "modVisible",
                     "masterZoneIdx", "catIconIdx", "instrumentCredits", "instrumentAuthor", "instrumentURL",
                     "instrumentCat1", "instrumentCat2", "instrumentCat3"}));
    EXPECT_EQ(ValueOf(text, "cc64Mode"), "cc64_mode_sustain_plus_controller");
    EXPECT_EQ(ValueOf(text, "volume"), "0.5");
    // No group, no script: the lists' forms.
    EXPECT_TRUE(Contains(text, "\n    <Scripts/>\n    <Automation/>\n    <Polyphony>\n"));
    // Empty lists come in two forms: the effects as one short tag, Groups and Zones as an opening
    // and a closing tag on separate lines.
    EXPECT_TRUE(Contains(text, "\n    <ProgramInsertFX/>\n    <ProgramSendFX/>\n    <Groups>\n    </Groups>\n"
                               "    <Zones>\n    </Zones>\n  </V2_Program>\n"));
    EXPECT_FALSE(in->modified);
}

// Text must carry enough digits for a float and a double to come back bit for bit.
TEST(InstrumentElement, WrittenFloatsAndNumbersReadBackExactly)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    // 0.1 has no exact binary form. The nearest float is slightly larger, which is where the
    // digits after 0.1000000 in the expected text come from.
    in->volume = 0.1f;
    in->tune = 1.0f;
    // A double needs up to 17 significant digits to read back exactly; a third uses them all.
    in->numBytesSamplesTotal = 1.0 / 3.0;
    std::string text = InstrumentText(*in);
    EXPECT_EQ(ValueOf(text, "volume"), "0.10000000149011611938477");
    EXPECT_EQ(ValueOf(text, "tune"), "1");
    // A second instrument starts with its own defaults, so the values checked can only come from
    // the text.
    Instrument* back = AddInstrument(*engine, 1);
    Pairs pairs({{"volume", ValueOf(text, "volume")}, {"numBytesSamplesTotal", ValueOf(text, "numBytesSamplesTotal")}});
    // The values go straight from the written text to the reader, with no document or loader
    // between them.
    ReadXmlParameters(*back, pairs, Path());
    EXPECT_EQ(back->volume, 0.1f);
    EXPECT_EQ(back->numBytesSamplesTotal, 1.0 / 3.0);
}

// Covers values too wide for their field, names that are not known, and keys that set the same
// field as another.
TEST(InstrumentElement, ReadingKeepsFieldWidthsAndItsOlderKeys)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    in->cc64Mode = 3;
    // Eight pairs are given and 6 are counted, so a pair does not count just by being there.
    EXPECT_EQ(ReadXmlParameters(*in, Pairs({{"transpose", "300"}, {"pan", "nonsense"}, {"cc64Mode", "bogus"},
                                            {"useGroupMIDIChannel", "yes"}, {"mapEditAutoSelectGroups", "x"},
                                            {"unknown", "1"}, {"useStdCC_7_10", "no"}, {"createStdCCAutObj", "yes"}}),
                                Path()),
              6);
    // 300 does not fit the field and keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(in->transpose, 44);
    EXPECT_EQ(in->pan, 0.0f);
    EXPECT_EQ(in->cc64Mode, 3) << "an unknown name leaves the mode";
    EXPECT_TRUE(in->useStdCC_7_10) << "the later of the two keys wins";
    // The older key also works alone. Of a version given twice the last one stays.
    ReadXmlParameters(*in, Pairs({{"createStdCCAutObj", "no"}, {"version", "0.50"}, {"version", "0.70"}}), Path());
    EXPECT_FALSE(in->useStdCC_7_10);
    // The digits behind the point are kept as hexadecimal digits, so "0.70" becomes 0x70.
    EXPECT_EQ(in->version, 0x70);

    // Mode 2 has no name: nothing is written and reading leaves the mode.
    in->cc64Mode = 2;
    EXPECT_EQ(ValueOf(InstrumentText(*in), "cc64Mode"), "(none)");
}

// Voice groups 1, 2 and 5 each differ from a new one in a single field, to show which differences
// get a voice group written.
TEST(InstrumentElement, UntouchedVoiceGroupsAfterTheFirstAreLeftOut)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    in->voiceGroups[1].name = String("A&B");
    in->voiceGroups[2].maxNumVoices = 2;
    // The exclusion group of a new voice group is -1, so this is a real difference, yet not one
    // that gets the voice group written.
    in->voiceGroups[5].exclusionGroup = 3;
    std::string text = InstrumentText(*in);
    // Voice group 0 was not touched and is written all the same.
    EXPECT_TRUE(Contains(text, "<VoiceGroup index=\"0\""));
    EXPECT_TRUE(
        Contains(text, "<VoiceGroup index=\"1\" version=\"0.60\">\n        <V name=\"name\" value=\"A&amp;B\"/>"));
    EXPECT_TRUE(Contains(text, "<VoiceGroup index=\"2\""));
    EXPECT_FALSE(Contains(text, "<VoiceGroup index=\"5\"")) << "the exclusion group is not looked at";
}

// Follows one wallpaper path through writing in each mode and back through reading. Mode 0 keeps
// the full path, 1 makes it relative to the patch's folder, 2 places it in the Wallpaper folder
// there, and 7 gives no path.
TEST(InstrumentElement, WallpaperUnderEachPathModeAndClearedWhenNotStored)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    in->wallpaperFile = NativePath("/pics/bg.tga");
    // Stands for the folder the patch is saved in. Seen from it, /pics/bg.tga is one folder up and
    // then down into pics.
    Path base = NativeFolder("/patches");
    struct Case {
        int32_t mode;
        std::string written;
    } cases[] = {
        {0, "/pics/bg.tga"},
        {1, "../pics/bg.tga"},
        {2, "/patches/Wallpaper/bg.tga"},
        {7, ""},
    };
    for (const Case& c : cases) {
        std::string stored = ValueOf(InstrumentText(*in, c.mode, base), "wallpaperFile");
        Path written;
        // The stored text has a form of its own, so it is turned back into a Path before it is
        // compared as native text.
        written.SetFromStoredText(std::string_view(stored), false);
        EXPECT_EQ(written.ToNativeText(), c.written) << c.mode;
    }
    // Read back from a patch in that folder, the mode 2 path becomes the file
    // beside the patch.
    std::string stored = ValueOf(InstrumentText(*in, 2, base), "wallpaperFile");
    // A new instrument, so the path checked comes from the reading alone.
    Instrument* back = AddInstrument(*engine, 1);
    ReadXmlParameters(*back, Pairs({{"wallpaperFile", stored}}), base);
    EXPECT_EQ(back->wallpaperFile.ToNativeText(), "/patches/Wallpaper/bg.tga");
    // A relative path is resolved against the patch's folder.
    ReadXmlParameters(*back, Pairs({{"wallpaperFile", ValueOf(InstrumentText(*in, 1, base), "wallpaperFile")}}), base);
    EXPECT_EQ(back->wallpaperFile.ToNativeText(), "/pics/bg.tga");
    // The pairs here hold no wallpaperFile. Reading a set of parameters without the key empties
    // the path, rather than keeping the one left by the read before.
    ReadXmlParameters(*back, Pairs({{"volume", "1"}}), base);
    EXPECT_TRUE(back->wallpaperFile.IsEmpty());
}

// Mode 3 stores a path relative to the library folder, so a patch written with one library folder
// finds its picture under another.
TEST(InstrumentElement, ALibraryWallpaperIsStoredBelowItsLibraryAndReadBackBelowTheReadersLibrary)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    ScratchFolder writing, reading;
    // Makes the first folder the library, so the picture set next lies below it and can be stored
    // relative to it.
    GetPreferences().contentDir = String(writing.Path().c_str());
    in->wallpaperFile = NativePath(writing / "Pics/bg.tga");
    std::string stored = ValueOf(InstrumentText(*in, 3, NativeFolder("/patches")), "wallpaperFile");
    Path written;
    written.SetFromStoredText(std::string_view(stored), false);
    // The kind is checked and not only the text, since the reader needs it to know which folder to
    // put in front.
    EXPECT_EQ(written.GetKind(), PathKind::LibraryRelative);
    // Already library-relative: stored as it is.
    in->wallpaperFile = written;
    EXPECT_EQ(ValueOf(InstrumentText(*in, 3, NativeFolder("/patches")), "wallpaperFile"), stored);
    // Moves the library between writing and reading. A full path stored by mistake would still
    // point into the first folder and fail the check below.
    GetPreferences().contentDir = String(reading.Path().c_str());
    Instrument* back = AddInstrument(*engine, 1);
    ReadXmlParameters(*back, Pairs({{"wallpaperFile", stored}}), NativeFolder("/patches"));
    EXPECT_EQ(back->wallpaperFile.ToNativeText(), reading / "Pics/bg.tga");
    // The preferences are shared beyond this test, so the library folder is taken out again before
    // the scratch folders go.
    GetPreferences().contentDir = String();
}

// Both parts look at what is left out of the text: scripts by their state and slot number, zones
// by their sample.
TEST(InstrumentElement, ScriptsOnlyOnceCompiledAndVolatileZonesOnlyUnlessSkipped)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    // Slot 1 compiled, slot 2 with a source only, slot 5 beyond the stored
    // ones.
    for (int32_t i : {1, 2, 5})
        in->scriptSlots[i].sourceText = String("on init\nend on");
    // Compiles slot 1. Slot 2 keeps its source but is not prepared, which alone keeps it out of
    // the text.
    ASSERT_TRUE(in->PrepareScript(1));
    // Slot 5 is compiled as well, so its absence is due to its number and not to its state.
    ASSERT_TRUE(in->PrepareScript(5));
    std::string text = InstrumentText(*in);
    EXPECT_TRUE(Contains(text, "<Scripts>\n      <Script index=\"1\""));
    EXPECT_FALSE(Contains(text, "<Script index=\"2\""));
    EXPECT_FALSE(Contains(text, "<Script index=\"5\""));

    // The zones below are added to group 0, which must exist first.
    in->EnsureGroup();
    // These samples live on the stack and the zones point at them, so the pointers have to be
    // taken out before the test ends.
    Sample kept, imported;
    imported.isVolatile = 1;
    for (Sample* sample : {&kept, &imported, &kept})
        in->GetZone(in->AddZone(0))->sample = sample;
    // Zone 1 plays the volatile sample, so skipping leaves zones 0 and 2.
    struct Case {
        bool skip;
        std::vector<std::string> indexes;
    } cases[] = {{false, {"0", "1", "2"}}, {true, {"0", "2"}}};
    for (const Case& c : cases) {
        engine->skipVolatileSamples = c.skip;
        std::string zones = InstrumentText(*in);
        std::vector<std::string> indexes;
        const std::string head = "<V2_Zone index=\"";
        // Collects the index of each zone in the text. The search goes on one character behind the
        // last find, so no zone is found twice.
        for (std::size_t at = zones.find(head); at != std::string::npos; at = zones.find(head, at + 1)) {
            std::size_t from = at + head.size();
            indexes.push_back(zones.substr(from, zones.find('"', from) - from));
        }
        EXPECT_EQ(indexes, c.indexes) << "the indexes of the zones written keep their gaps";
    }
    engine->skipVolatileSamples = false;
    // Locals are destroyed in reverse order, the samples before the engine. Without this the
    // engine would be torn down with zones still pointing at samples that are gone.
    for (int32_t z = 0; z < in->GetZoneCount(); ++z)
        in->GetZone(z)->sample = nullptr;
}

// --- Voice groups ---

TEST(VoiceGroupElement, WritesItsFieldsAndReadsModesByExactName)
{
    // A voice group is written and read on its own, without an engine or an instrument around it.
    VoiceGroup v;
    // The whole text is compared, so it also shows that a voice group without a name writes no
    // name parameter.
    EXPECT_EQ(WrittenText([&](File& file) { WriteXml(v, file, 3, 0); }),
              "<VoiceGroup index=\"3\" version=\"0.60\">\n"
              "  <V name=\"mode\" value=\"kill_oldest\"/>\n"
              "  <V name=\"preferReleased\" value=\"yes\"/>\n"
              "  <V name=\"maxNumVoices\" value=\"1\"/>\n"
              "  <V name=\"msFadeTime\" value=\"10\"/>\n"
              "  <V name=\"exclusionGroup\" value=\"-1\"/>\n"
              "</VoiceGroup>\n");
    EXPECT_TRUE(IsUntouched(v));
    // One of the six pairs is not counted. The mode's name is in capitals, the voice count is
    // negative and the fade time does not fit 16 bits.
    EXPECT_EQ(ReadXml(v, Pairs({{"mode", "KILL_LOWEST"}, {"maxNumVoices", "-5"}, {"msFadeTime", "100000"},
                                {"preferReleased", "no"}, {"name", ""}, {"version", "1.2"}})),
              5);
    // Mode names are compared with their case, so the capitals leave the default mode.
    EXPECT_EQ(v.mode, VoiceKillOldest);
    // Numbers are stored as given: neither the negative count nor the long fade time is brought
    // into a range.
    EXPECT_EQ(v.maxNumVoices, -5);
    EXPECT_EQ(v.msFadeTime, 100000);
    EXPECT_FALSE(v.preferReleased);
    // An empty name is kept as an empty text, which Text() would otherwise show as "(null)".
    EXPECT_EQ(Text(v.name), "");
    // The part before the point goes into the high byte: "1.2" becomes 0x102.
    EXPECT_EQ(v.version, 0x102);
    // The same name in small letters is taken, so the spelling alone made the difference above.
    ReadXml(v, Pairs({{"mode", "kill_lowest"}}));
    EXPECT_EQ(v.mode, VoiceKillLowest);
}

// --- Groups ---

TEST(GroupElement, ANewGroupWritesItsDefaultsAndTheEmptyModuleLists)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    Group* group = in->GetGroup(in->AddGroup(-1));
    group->name = String("default group");
    // Clears the routing so that every table can be expected as zeros.
    group->outputRouting.ClearAll();
    std::string text = WrittenText([&](File& file) { WriteXml(*group, file, 0, 0); });
    EXPECT_EQ(text.substr(0, text.find('\n')), "<V2_Group index=\"0\" name=\"default group\" version=\"0.80\">");
    auto lines = ParameterLines(text);
    // 34 lines: 11 settings, then the routing tables at 11 to 26, then 7 more settings. ASSERT, as
    // the checks below index into them.
    ASSERT_EQ(lines.size(), 34u);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"volume", "0.5"}, {"pan", "0"}, {"tune", "1"}, {"keyTracking", "yes"}, {"reverse", "no"},
        {"releaseTrigger", "no"}, {"releaseTriggerNoteMonophonic", "yes"}, {"rlsTrigCounter", "0"},
        {"outputMask", "-1"}, {"midiChannel", "-1"}, {"voiceGroup", "-1"}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
    // Table n is written as n words of 16 hexadecimal digits: 16 digits for table 1, and 16 * 16 =
    // 256 for table 16.
    EXPECT_EQ(lines[11], (std::pair<std::string, std::string>{"outRouting_1", std::string(16, '0')}));
    EXPECT_EQ(lines[26], (std::pair<std::string, std::string>{"outRouting_16", std::string(256, '0')}));
    EXPECT_EQ(ValueOf(text, "fxIdxAmpSplitPoint"), "6");
    EXPECT_EQ(ValueOf(text, "selectedForEdit"), "yes");
    EXPECT_EQ(ValueOf(text, "interpQuality"), "normal");
    EXPECT_TRUE(Contains(text, "</Parameters>\n  <Automation/>\n  <PlayPosOffset version=\"0.50\"/>\n"
                               "  <LoopOffset version=\"0.50\"/>\n  <GroupStart/>\n  <PlaybackMode version=\"0.90\"/>\n"
                               "  <GroupInsertFX/>\n  <IntModulators/>\n  <ExtModulators/>\n</V2_Group>\n"));
}

// Goes through the parameters whose meaning depends on more than their own text: partial routing
// tables, the version for the MIDI channel, and the rack's outputs for the output reference.
TEST(GroupElement, ReadingRoutingTextsVersionsChannelsAndOutputs)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    Group& g = *in->GetGroup(in->AddGroup(-1));
    // Table 2 takes two words. Different digits in each show which word a shorter text changes.
    g.outputRouting.ParseText(2, "11111111111111112222222222222222");
    // 24 digits set word 0 of table 2 and leave word 1.
    ReadXmlParameters(g, Pairs({{"outRouting_2", "abcdefabcdefabcd12345678"}, {"interpQuality", "extreme"}}));
    EXPECT_EQ(Text(g.outputRouting.FormatText(2)), "abcdefabcdefabcd2222222222222222");
    // A quality name that is not known ends as 0.
    EXPECT_EQ(g.interpQuality, 0);
    // A key given twice: the last text is the one parsed, even when it is too
    // short to change anything.
    ReadXmlParameters(g, Pairs({{"outRouting_1", "00000000000000ff"}, {"outRouting_1", "12"}}));
    // The ff of the first text does not appear, so that text was not parsed before the second one
    // replaced it.
    EXPECT_EQ(Text(g.outputRouting.FormatText(1)), "0000000000000000");

    struct Case {
        const char* version;
        // A stored channel 0 reads as -1 in a group of version 0.70 and stays 0 in one of 0.80.
        int16_t midiChannel;
    } cases[] = {{"0.70", -1}, {"0.80", 0}};
    for (const Case& c : cases) {
        // Starts both cases from the same version, so the outcome depends on the version in the
        // pairs and not on what the case before left.
        g.version = 0x80;
        ReadXmlParameters(g, Pairs({{"version", c.version}, {"midiChannel", "0"}}));
        EXPECT_EQ(g.midiChannel, c.midiChannel) << c.version;
    }
    ReadXmlParameters(g, Pairs({{"version", "0.50"}, {"version", "0.60"}}));
    // The last of two versions stays, even though it is read over an earlier one.
    EXPECT_EQ(g.version, 0x60);

    // Output references: 2-channel outputs 0, 1, 3.. in the default layout.
    engine->rack.SetDefaultOutputs();
    // A reference is the channel count times 65536 plus the position among the outputs with that
    // count. 131073 = 2 * 65536 + 1 is the second two-channel output, output 1; 393216 = 6 * 65536
    // is the first six-channel one, output 2. 65536 asks for a one-channel output, which this
    // layout lacks, and gives 0. A negative reference gives -1.
    struct Output {
        const char* reference;
        int32_t outputMask;
    } outputs[] = {{"131073", 1}, {"393216", 2}, {"-5", -1}, {"65536", 0}};
    for (const Output& o : outputs) {
        ReadXmlParameters(g, Pairs({{"outputMask", o.reference}}));
        EXPECT_EQ(g.outputMask, o.outputMask) << o.reference;
    }
    g.outputMask = 4;
    ReadXmlParameters(g, Pairs({{"volume", "0.25"}}));
    EXPECT_EQ(g.outputMask, 4) << "no reference given: kept";
    // The way back: output 4 is the fourth two-channel output after 0, 1 and 3, so it is written
    // as 2 * 65536 + 3 = 131075.
    EXPECT_EQ(ValueOf(WrittenText([&](File& file) { WriteXml(g, file, 0, 0); }), "outputMask"), "131075");
}

// Writes a group, reads its parameters back in reverse order into a second group, and expects the
// same text. A reader that depended on one key coming before another would fail here.
TEST(GroupElement, KeysInAnyOrderGiveTheSameGroup)
{
    auto engine = MakeEngine();
    Instrument* in = AddInstrument(*engine, 0);
    Group& source = *in->GetGroup(in->AddGroup(-1));
    // Values other than the defaults, so that a parameter lost in reading changes the second text.
    source.volume = 0.3f;
    source.reverse = 1;
    source.voiceGroup = 7;
    source.interpQuality = 2;
    // Table 3 takes three words of 16 digits, each with its own bits set, so words that changed
    // places would show.
    source.outputRouting.ParseText(3, "000000000000000f00000000000000f00000000000000f00");
    std::string text = WrittenText([&](File& file) { WriteXml(source, file, 0, 0); });
    auto lines = ParameterLines(text);
    // All strings are gathered before any pointer to them is taken. A growing vector may move its
    // strings, and a c_str() taken earlier would then no longer be valid.
    std::vector<std::string> names, values;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        names.push_back(it->first);
        values.push_back(it->second);
    }
    XmlAttributeList reversed;
    for (std::size_t i = 0; i < names.size(); ++i)
        reversed.Add(names[i].c_str(), values[i].c_str());
    Group& back = *in->GetGroup(in->AddGroup(-1));
    // All 34 parameters a group writes are counted, so none is unknown to the reader.
    EXPECT_EQ(ReadXmlParameters(back, reversed), 34);
    // The name is an attribute of the group's opening tag and not one of its parameters, so it has
    // to be copied for the texts to match.
    back.name = source.name;
    EXPECT_EQ(WrittenText([&](File& file) { WriteXml(back, file, 0, 0); }), text);
}

// --- Rack slots ---

TEST(RackSlotElement, TypesProgramsAndTheEmptyForms)
{
    auto engine = MakeEngine();
    // Program 5 of slot 3.
    Instrument* in = AddInstrument(*engine, 3 * 128 + 5);
    in->name = String("p5");
    InstrumentSlot& slot = *engine->rack.GetSlot(3);
    ASSERT_EQ(slot.state, SlotSingleProgram);
    // A program of -1 writes all that the slot holds; any other number writes just that one.
    auto slotText = [&](int32_t program) {
        return WrittenText([&](File& file) { WriteXml(slot, file, 3, 0, 0, Path(), program, false); });
    };
    std::string all = slotText(-1);
    EXPECT_TRUE(Contains(all, "<V2_Container index=\"3\" name=\"\" type=\"single_program\" version=\"0.50\">"));
    EXPECT_TRUE(Contains(all, "<Automation/>\n  <Polyphony>\n    <VoiceGroup index=\"0\""));
    EXPECT_TRUE(Contains(all, "<Programs>\n    <V2_Program index=\"5\" name=\"p5\""));
    EXPECT_EQ(ParameterNames(all.substr(0, all.find("</Parameters>"))),
              (Names{"loadPurged", "tableOpen", "smallRackUnit", "auxSendsVisible", "libraryID", "loadingFlags",
                     "curProgramChangeNum", "outputMask", "volume", "pan", "origSaveMode", "origAbsolutePaths",
                     "hasBeenSaved"}));
    // The sample folder of the last save, only when there is one.
    slot.origSubDir = NativePath("/x/Strings Samples/");
    std::string saved = slotText(-1);
    EXPECT_EQ(ParameterNames(saved.substr(0, saved.find("</Parameters>"))),
              (Names{"loadPurged", "tableOpen", "smallRackUnit", "auxSendsVisible", "libraryID", "loadingFlags",
                     "curProgramChangeNum", "outputMask", "volume", "pan", "origSubDir", "origSaveMode",
                     "origAbsolutePaths", "hasBeenSaved"}));
    // Cleared again so that the checks below work on the slot as it was first written.
    slot.origSubDir.Clear();
    // One program asked for that the bank lacks: the empty form, which stays
    // readable (an empty pair of tags would not be).
    EXPECT_TRUE(Contains(slotText(7), "<Programs/>"));
    EXPECT_TRUE(Contains(slotText(7), "type=\"single_program\""));
    // Set by hand, still with one program in the slot: the type written for all programs follows
    // the state, not the number of programs.
    slot.state = SlotMultiProgram;
    EXPECT_TRUE(Contains(slotText(-1), "type=\"multi_program\""));
    // Asking for one program writes a single program slot even when the slot itself is a bank.
    EXPECT_TRUE(Contains(slotText(5), "type=\"single_program\""));
    // Takes out the last program, so that even asking for all of them gives the empty form.
    engine->rack.RemoveInstrument(3 * 128 + 5, false);
    EXPECT_TRUE(Contains(slotText(-1), "<Programs/>"));
}

// The first read after a Reset takes effect and later ones do not, so each new check of an output
// needs a Reset first.
TEST(RackSlotElement, ParametersAreTakenOnceAfterEachResetAndOutputsByReference)
{
    auto engine = MakeEngine();
    InstrumentRack& rack = engine->rack;
    rack.ResetOutputChannels();
    // Two outputs of two channels, two of one, and one of six, mixed so that the position among
    // outputs with the same count differs from the output's own index.
    int16_t channels[] = {2, 1, 2, 1, 6};
    for (int i = 0; i < 5; ++i)
        rack.outputs[i].numChannels = channels[i];
    InstrumentSlot& slot = *rack.GetSlot(0);
    // 65536 is the first output with one channel, which is output 1 here. 65539 = 65536 + 3 leaves
    // 3 in the 16-bit program field.
    EXPECT_EQ(ReadXmlParameters(slot, Pairs({{"outputMask", "65536"}, {"volume", "0.75"}, {"output", "9"},
                                             {"curProgramChangeNum", "65539"}, {"bogus", "1"}})),
              4);
    EXPECT_EQ(slot.currentOutput, 1) << "the first one-channel output";
    EXPECT_EQ(slot.volume, 0.75f);
    EXPECT_EQ(slot.storedOutput, 9);
    EXPECT_EQ(slot.currentProgram, 3) << "a 16-bit field";
    // A second read without a Reset: the volume of the first one stays.
    EXPECT_EQ(ReadXmlParameters(slot, Pairs({{"volume", "0.25"}, {"x", "1"}})), 2) << "every pair counted";
    EXPECT_EQ(slot.volume, 0.75f);
    slot.Reset();
    ReadXmlParameters(slot, Pairs({{"outputMask", "131073"}}));
    EXPECT_EQ(slot.currentOutput, 2) << "the second two-channel output";
    slot.Reset();
    // 393217 = 6 * 65536 + 1 asks for the second six-channel output. There is only one, so the
    // slot falls back to output 0.
    ReadXmlParameters(slot, Pairs({{"outputMask", "393217"}}));
    EXPECT_EQ(slot.currentOutput, 0) << "no second surround output";
    slot.Reset();
    // Without an outputMask in the pairs the slot goes to output 0.
    ReadXmlParameters(slot, Pairs({{"volume", "1"}}));
    EXPECT_EQ(slot.currentOutput, 0);
}

// --- The multi and its outputs ---

TEST(MultiElement, AnEmptyMultiWritesEverySlotsSettings)
{
    auto engine = MakeEngine();
    InstrumentRack& rack = engine->rack;
    rack.Reset();
    // Set so that the last check can show that writing clears it.
    rack.modified = true;
    std::string text = WrittenText([&](File& file) { WriteXml(rack, file, 0, 0, Path(), false); });
    std::string parameters = text.substr(0, text.find("</Parameters>"));
    // 3 + 64 * 8 + 2 = 517 parameters: eight for each slot, and five for the multi itself.
    EXPECT_EQ(ParameterLines(parameters).size(), 3u + 64u * 8u + 2u);
    EXPECT_EQ(ValueOf(text, "midiChannel_slot000"), "1");
    // Each slot starts on the MIDI channel one above its index, so the last is on 64.
    EXPECT_EQ(ValueOf(text, "midiChannel_slot063"), "64");
    EXPECT_EQ(ValueOf(text, "solo_slot031"), "no");
    EXPECT_EQ(ValueOf(text, "auxSendLevel3_slot063"), "0");
    // The parameters go into a map so that the 64 keys below can be looked up by name.
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : ParameterLines(parameters))
        values[name] = value;
    for (int k = 0; k < 64; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "reorderIdx_%03d", k);
        // The order is kept in pages of 16 slots, each counted from 0: slot 17 is the second of
        // its page and holds 1.
        EXPECT_EQ(values[key], std::to_string(k % 16));
    }
    EXPECT_TRUE(Contains(text, "</Parameters>\n  <Scripts>\n  </Scripts>\n  <Outputs>\n"));
    EXPECT_TRUE(Contains(text, "  <Slots/>\n</V2_Bank>\n"));
    EXPECT_FALSE(rack.modified);
}

// Slot settings are found by the number in their key. The order entries are also put right as a
// page, so that each slot of it appears once.
TEST(MultiElement, ReadingSlotSettingsFlagsAndTheSlotOrder)
{
    auto engine = MakeEngine();
    InstrumentRack& rack = engine->rack;
    // Two flags are set beforehand, to show that reading the solo flag leaves its neighbours
    // alone.
    rack.slotFlags[7] = SlotMuted | SlotSilenced;
    EXPECT_EQ(ReadXmlParameters(rack, Pairs({{"solo_slot007", "yes"}, {"midiChannel_slot005", "33"},
                                             {"reorderIdx_000", "3"}, {"reorderIdx_001", "3"}, {"reorderIdx_002", "0"},
                                             {"reorderIdx_003", "1"}, {"auxSendLevel2_slot010", "0.5"},
                                             {"midiChannel_slot64", "1"}, {"origSaveMode", "2"}})),
              8);
    EXPECT_EQ(rack.slotFlags[7], SlotMuted | SlotSoloed | SlotSilenced) << "the other bits stay";
    // Only "yes" in small letters turns a flag on. "YES" counts as a no, and so takes away the
    // mute flag set above.
    ReadXmlParameters(rack, Pairs({{"mute_slot007", "YES"}}));
    EXPECT_EQ(rack.slotFlags[7], SlotSoloed | SlotSilenced);
    EXPECT_EQ(rack.midiChannel[5], 33);
    EXPECT_EQ(rack.auxSendLevel[10][2], 0.5f);
    EXPECT_EQ(rack.origSaveMode, 2);
    std::vector<int32_t> page(rack.reorderIdx, rack.reorderIdx + 16);
    // The page was given as 3, 3, 0, 1. The second 3 is a repeat and becomes 2, the slot that was
    // missing; the entries not given keep their own numbers.
    EXPECT_EQ(page, (std::vector<int32_t>{3, 2, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(MultiElement, OutputsEndAtTheFirstWithoutChannels)
{
    auto engine = MakeEngine();
    InstrumentRack& rack = engine->rack;
    rack.SetDefaultOutputs();
    // Leaves a gap in the middle: the outputs behind it still have channels but are no longer
    // reached by the writer.
    rack.outputs[2].numChannels = 0;
    // The quotes in the name have to be escaped, as the name is written as an attribute.
    rack.outputs[1].name = String("B \"2\"");
    std::string text = WrittenText([&](File& file) { WriteXmlOutputs(rack, file, 0, 0, Path(), 0); });
    EXPECT_TRUE(Contains(text, "<Output index=\"0\" name=\"st. 1\" version=\"0.60\">\n    <Parameters>\n"
                               "      <V name=\"numChannels\" value=\"2\"/>\n"
                               "      <V name=\"auxIdx\" value=\"-1\"/>\n"
                               "      <V name=\"volume\" value=\"1\"/>\n"
                               "    </Parameters>\n    <FXChain/>\n  </Output>"));
    EXPECT_TRUE(Contains(text, "<Output index=\"1\" name=\"B &quot;2&quot;\""));
    EXPECT_FALSE(Contains(text, "index=\"3\"")) << "output 5 has channels but comes after an unused one";
    // The first 32 channels map to themselves, and from there the check finds 64 for channel 32.
    EXPECT_EQ(ValueOf(text, "physOutMapping_31"), "31");
    EXPECT_EQ(ValueOf(text, "physOutMapping_32"), "64");

    // The number in this key is written without leading zeros, unlike the slot keys.
    // physOutMapping_005 is not taken, so channel 5 keeps the 9.
    EXPECT_EQ(ReadXmlOutputMapping(rack, Pairs({{"physOutMapping_5", "9"}, {"physOutMapping_005", "3"}})), 1);
    EXPECT_EQ(rack.hostRouting[5], 9);
    EngineOutputChannel& output = rack.outputs[6];
    // 65542 = 65536 + 6, which leaves 6 in a 16-bit field. All five pairs count, both versions
    // among them, and the last version stays.
    EXPECT_EQ(ReadXml(output, Pairs({{"numChannels", "65542"}, {"volume", "0.5"}, {"name", "n"},
                                     {"version", "0.50"}, {"version", "0.70"}})),
              5);
    EXPECT_EQ(output.numChannels, 6) << "16 bits";
    EXPECT_EQ(output.volume, 0.5f);
    EXPECT_EQ(Text(output.name), "n");
    EXPECT_EQ(output.version, 0x70);
}

} // namespace
