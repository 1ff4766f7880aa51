// The first-generation entry readers: an instrument's parameters with the
// older output numbers and pans, automation objects with their send slots
// derived from the target, and zones with their pans, sample references
// and "slice_" pairs.
#include "engine/model/AutObj.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyEntries.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/LegacyPairs.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Each case first gives the instrument and its slot values that the reader has to overwrite or
// leave alone, then compares what remains. Below version 0x60 an output is a plain number and a
// pan runs from 0 to 1; the cases at 0x5F and 0x60 sit on either side of that change.
TEST(LegacyEntries, InstrumentOutputsPansAndSlotSettings)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        uint16_t version;
        int32_t slotState;
        // The channel count is in the upper 16 bits and the index among outputs of that kind in
        // the lower. Old number 3 becomes 2 << 16 | 3; 66 becomes 1 << 16 | 2, since one-channel
        // outputs start at 64; -4 ends at index 0. From 0x60 the number is already such a
        // reference: 131073 is 2 << 16 | 1. Here -1 means that the slot's output must stay as it
        // was.
        int32_t outputRef;
        // Old pans become 2 * x - 1, so 0.5 gives 0 and 1 gives 1. The conversion also runs when
        // the list has no masterPan: the starting 0 then ends as -1.
        float pan;
        // Both flags are true before the read, so a list without muteMode must clear them and
        // "solo_above_mute" must leave only solo. The unknown mode "none" does not undo the "mute"
        // before it.
        bool solo, mute;
        // With slot state 1, a list without midiChannel gives 0 instead of the earlier -1, and 99
        // is held to 64. With slot state 2 the -1 stays although the list says 7.
        int16_t channel;
    } cases[] = {
        {"0.50 output 3, pan 0.5", {{"output", "3"}, {"masterPan", "0.5"}, {"midiChannel", "5"}}, 0x50, 1, 2 << 16 | 3,
         0.0f, false, false, 5},
        {"0.50 output 66", {{"output", "66"}, {"masterPan", "1"}}, 0x50, 1, 1 << 16 | 2, 1.0f, false, false, 0},
        {"0.50 negative output", {{"output", "-4"}}, 0x50, 1, 2 << 16, -1.0f, false, false, 0},
        {"output 64 is the first one-channel output", {{"output", "64"}}, 0x5F, 1, 1 << 16, -1.0f, false, false, 0},
        {"0.60 output reference", {{"output", "131073"}, {"masterPan", "0.5"}}, 0x60, 1, 131073, 0.5f, false, false,
         0},
        {"solo above mute", {{"muteMode", "solo_above_mute"}, {"output", "131072"}}, 0x60, 1, 131072, 0.0f, true,
         false, 0},
        {"mute, an unknown mode after it, a channel above 64",
         {{"muteMode", "mute"}, {"muteMode", "none"}, {"midiChannel", "99"}, {"output", "131072"}}, 0x60, 1, 131072,
         0.0f, false, true, 64},
        {"a slot of several programs keeps its settings", {{"output", "131073"}, {"midiChannel", "7"}}, 0x60, 2, -1,
         0.0f, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        InstrumentRack& rack = engine->rack;
        // Four stereo outputs, then three mono ones.
        for (int k = 0; k < 7; ++k)
            rack.outputs[k].numChannels = k < 4 ? 2 : 1;
        // Addresses run 128 programs to a slot, so 3 * 128 + 1 is program 1 of slot 3, the slot
        // prepared and checked below.
        Instrument& in = *AddInstrument(*engine, 3 * 128 + 1);
        in.solo = in.mute = true;
        in.pan = 0.0f;
        InstrumentSlot& slot = *rack.GetSlot(3);
        slot.state = uint8_t(c.slotState);
        // Output 6 and the channel -1 below are the marks that the case with several programs must
        // still find after the read.
        slot.currentOutput = 6;
        rack.midiChannel[3] = -1;
        EXPECT_EQ(ReadLegacyParameters(*engine, in, c.list.Head(), c.version), 0);
        EXPECT_EQ(in.pan, c.pan);
        EXPECT_EQ(in.solo, c.solo);
        EXPECT_EQ(in.mute, c.mute);
        EXPECT_EQ(slot.currentOutput, c.outputRef < 0 ? 6 : rack.FindOutputByRef(c.outputRef));
        EXPECT_EQ(rack.midiChannel[3], c.channel);
    }

    // Every other key, and names that have no effect.
    auto engine = MakeEngine();
    Instrument& in = *AddInstrument(*engine, 0);
    // "MasterVolume" differs from "masterVolume" only in its capital and comes last, so a volume
    // of 0.25 afterwards shows that key names are matched with their case.
    LegacyPairs list{{"transpose", "-12"},     {"masterVolume", "0.25"}, {"masterTune", "1.5"}, {"lowVelocity", "10"},
                    {"highVelocity", "100"},  {"lowKey", "20"},         {"highKey", "90"},      {"fingerPrint", "77"},
                    {"activeGroupIdx", "2"},  {"songTempo", "133"},     {"userDataFloat_1", "9"}, {"MasterVolume", "9"}};
    ReadLegacyParameters(*engine, in, list.Head(), 0x60);
    EXPECT_EQ(in.transpose, -12);
    // The fractions used in these lists, such as 0.25 and 1.5, are exact in binary, so plain
    // equality works for the floats; a value like 0.1 would need more care.
    EXPECT_EQ(in.volume, 0.25f);
    EXPECT_EQ(in.tune, 1.5f);
    EXPECT_EQ(in.lowVelocity, 10);
    EXPECT_EQ(in.highVelocity, 100);
    EXPECT_EQ(in.lowKey, 20);
    EXPECT_EQ(in.highKey, 90);
    EXPECT_EQ(in.fingerPrint, 77);
    EXPECT_EQ(in.activeGroupIdx, 2);
}

// Pairs take effect in list order, but the pan conversion and the minimum release count apply to
// the final result, whichever key comes first and even if the pan is absent.
TEST(LegacyEntries, GroupsReadTheirParametersInOrderWithOldPansAndReleaseCounts)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        // Groups still have the old pan range at 0x60, where instruments already have the new one;
        // at 0x70 the value is kept. Version 0 counts as old.
        uint16_t version;
        // For the old range 0.75 gives 2 * 0.75 - 1 = 0.5, and the default 0 gives -1 when no pan
        // is listed. Of two pan keys only the second counts: 1 stays 1.
        float pan;
        uint8_t releaseTrigger;
        // With the release trigger on, a count of 0 is raised to 1 and 3 is kept. With it off
        // there is no lower limit, so -2 stays.
        int32_t rlsTrigCounter;
    } cases[] = {
        {"0.60 pan of 0..1", {{"pan", "0.75"}}, 0x60, 0.5f, 0, 0},
        {"the loader's version 0", {{"pan", "0"}}, 0, -1.0f, 0, 0},
        {"0.70 pan kept", {{"pan", "0.75"}}, 0x70, 0.75f, 0, 0},
        {"no pan given: the default converted", {}, 0x60, -1.0f, 0, 0},
        {"a later pair overrides", {{"pan", "0.25"}, {"pan", "1"}}, 0x60, 1.0f, 0, 0},
        {"a release trigger counts at least 1",
         {{"releaseTrigger", "yes"}, {"rlsTrigCounter", "0"}}, 0x70, 0.0f, 1, 1},
        {"a release trigger keeps a higher count",
         {{"rlsTrigCounter", "3"}, {"releaseTrigger", "yes"}}, 0x70, 0.0f, 1, 3},
        {"a negative count without release trigger stays", {{"rlsTrigCounter", "-2"}}, 0x70, 0.0f, 0, -2},
        {"only \"yes\" is true", {{"releaseTrigger", "Yes"}}, 0x70, 0.0f, 0, 0},
    };
    auto engine = MakeEngine();
    Instrument& in = *AddInstrument(*engine, 0);
    in.EnsureGroup();
    Group& group = *in.GetGroup(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one group, so without this reset a pan or release trigger would carry
        // over into the next case, which matters most for the empty list.
        group.InitDefaults();
        EXPECT_EQ(ReadLegacyParameters(group, c.list.Head(), c.version), 0);
        EXPECT_EQ(group.pan, c.pan);
        EXPECT_EQ(group.releaseTrigger, c.releaseTrigger);
        EXPECT_EQ(group.rlsTrigCounter, c.rlsTrigCounter);
    }

    // Every other key, and the ignored ones.
    group.InitDefaults();
    LegacyPairs list{{"volume", "0.25"},       {"tune", "1.5"},          {"keyTracking", "no"},
                    {"reverse", "yes"},       {"releaseTriggerNoteMonophonic", "no"},
                    {"output", "66"},         {"midiChannel", "65539"}, {"voiceGroup", "4"},
                    {"selectedForEdit", "no"}, {"m_bMuted", "yes"},     {"lowVelocity", "9"},
                    {"fadeHighKey", "3"},     {"Volume", "0.75"},       {"outputMask", "5"}};
    ReadLegacyParameters(group, list.Head(), 0x70);
    EXPECT_EQ(group.volume, 0.25f);
    EXPECT_EQ(group.tune, 1.5f);
    EXPECT_EQ(group.keyTracking, 0);
    EXPECT_EQ(group.reverse, 1);
    EXPECT_EQ(group.releaseTriggerNoteMonophonic, 0);
    // A group keeps the number 66 itself; it is not split into channel count and index as an
    // instrument's old output is.
    EXPECT_EQ(group.output, 66);
    // The list says 5, so -1 shows that the key was ignored and the default stayed.
    EXPECT_EQ(group.outputMask, -1);
    // 65539 is 65536 + 3, which leaves 3 in the low 16 bits.
    EXPECT_EQ(group.midiChannel, 3) << "16 bits of the number";
    EXPECT_EQ(group.voiceGroup, 4);
    EXPECT_EQ(group.selectedForEdit, 0);
}

TEST(LegacyEntries, AutomationObjectsTakeTheirSendSlotFromTheTarget)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        // The number of pairs the reader accepted. An unknown type is left out, so three pairs
        // give 2, while an unknown targetTag still counts although the tag stays 0.
        int32_t count;
        // A send effect's target decides the slot: "rv_size" gives 4 even with a modIdx of 6 after
        // it, and "ph_return" gives 3 with no modIdx at all. "attack" belongs to no send slot, so
        // the listed 6 stays. If nothing sets the index it is -1.
        int32_t objIdx;
        // Mode 1 is the result for a missing or unknown type; "hostAutomation" gives 2.
        uint8_t mode;
        bool nonZeroTag;
    } cases[] = {
        {"a reverb parameter", {{"targetTag", "rv_size"}, {"modIdx", "6"}, {"midiCC", "7"}}, 3, 4, 1, true},
        {"the modulator index stays for other targets", {{"modIdx", "6"}, {"targetTag", "attack"}}, 2, 6, 1, true},
        {"a return level", {{"targetTag", "ph_return"}, {"type", "hostAutomation"}}, 2, 3, 2, true},
        {"an unknown type is not counted", {{"type", "other"}, {"delayMS", "5"}, {"softTakeOver", "yes"}}, 2, -1, 1,
         false},
        {"an unknown target", {{"targetTag", "no such tag"}}, 1, -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutObj object;
        // The group index 2 and the address 130 come from the caller, not from the list, and must
        // reach the object whatever the pairs hold.
        EXPECT_EQ(ReadLegacyXml(object, c.list.Head(), 2, 130), c.count);
        EXPECT_EQ(object.objIdx, c.objIdx);
        EXPECT_EQ(object.adressMode, c.mode);
        EXPECT_EQ(object.parTag != 0, c.nonZeroTag);
        EXPECT_EQ(object.groupIdx, 2);
        EXPECT_EQ(object.instrumentAddress, 130);
    }
    AutObj object;
    LegacyPairs list{{"midiCC", "74"}, {"softTakeOver", "yes"}};
    ReadLegacyXml(object, list.Head(), -1, 0);
    EXPECT_EQ(object.adress, 74);
    EXPECT_TRUE(object.softTakeOver);
}

TEST(LegacyEntries, ZonesReadPansRangesSamplesAndSlices)
{
    // Pans before 0x70 ran from 0 to 1; ranges are clamped as the current
    // element's.
    struct PanCase {
        uint16_t version;
        float pan;
    } pans[] = {{0x60, 0.5f}, {0x70, 0.75f}};
    for (const PanCase& c : pans) {
        Zone zone;
        // Velocities are limited from below at 1 but keys at 0: lowVelocity 0 becomes 1, rootKey
        // -5 becomes 0 and highKey 200 becomes 127.
        LegacyPairs list{{"zonePan", "0.75"}, {"lowVelocity", "0"}, {"highVelocity", "127"}, {"highKey", "200"}, {"rootKey", "-5"},
                        {"isReferenceZone", "yes"}, {"zoneTune", "1.5"}, {"version", "9"}};
        EXPECT_EQ(ReadLegacyParameters(zone, list.Head(), c.version), 0);
        EXPECT_EQ(zone.zonePan, c.pan);
        EXPECT_EQ(zone.lowVelocity, 1);
        EXPECT_EQ(zone.highKey, 127);
        EXPECT_EQ(zone.rootKey, 0);
        EXPECT_TRUE(zone.isReferenceZone);
        EXPECT_EQ(zone.zoneTune, 1.5f);
    }

    ScratchFolder scratch;
    // One file, tone0.wav, of 2000 frames; that length is where the expected slice lists below
    // end.
    std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 1, 2000, 44100, 1);
    const Path base = NativeFolder(scratch.Path());
    const std::string stored = NativePath(wavs[0]).ToStoredText().Text();
    struct SampleCase {
        const char* name;
        LegacyPairs list;
        int32_t result;
        // A list that stops short of the sample's end gets an end slice there: 0 and 1200 become
        // 0, 1200, 2000. One that already reaches 2000 gets no second end, and a zone without
        // slice pairs gets no markers. Slice pairs may come before the path, as the first case
        // shows.
        std::vector<int32_t> positions;
        // The number after the semicolon, so "1200;5" is position 1200 with flags 5. Without a
        // semicolon the flags are 0, as they are for the added end slice.
        std::vector<uint32_t> flags;
    } cases[] = {
        {"a relative file and a slice with flags", {{"slice_0", "0"}, {"slice_1", "1200;5"}, {"file", "tone0.wav"}},
         0, {0, 1200, 2000}, {0, 5, 0}},
        {"slices that reach the end get none more", {{"file", "tone0.wav"}, {"slice_0", "0"}, {"slice_1", "2000"}}, 0,
         {0, 2000}, {0, 0}},
        {"a slice naming no slot is ignored", {{"file", "tone0.wav"}, {"slice_0", "0"}, {"slice_9", "500"}}, 0,
         {0, 2000}, {0, 0}},
        {"no slices", {{"file", "tone0.wav"}}, 0, {}, {}},
        {"a stored path replaces an earlier one", {{"file", "none.wav"}, {"file_ex2", stored}}, 0, {}, {}},
        {"a missing file", {{"file", "none.wav"}, {"slice_0", "0"}}, 1, {}, {}},
        {"no path at all", {{"slice_0", "0"}}, 1, {}, {}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument& in = *AddInstrument(*engine, 0);
        in.AddGroup(-1);
        int32_t z = in.AddZone(0);
        EXPECT_EQ(ReadLegacyZoneSample(*engine, 0, z, c.list.Head(), base, false), c.result);
        Zone& zone = *in.GetZone(z);
        // A failed load returns 1 and leaves the zone in place, but without a sample and, as the
        // count below checks, without slices.
        EXPECT_EQ(zone.sample != nullptr, c.result == 0);
        const SliceList& slices = zone.slices.markers;
        // The loop below indexes the markers by the expected count, so a wrong count must stop the
        // test here. A marker list that does not exist counts as 0.
        ASSERT_EQ(slices.Exists() ? slices.GetCount() : 0, int32_t(c.positions.size()));
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(slices.GetPosition(int32_t(i)), c.positions[i]);
            EXPECT_EQ(slices.GetValue(int32_t(i)), c.flags[i]);
        }
        if (zone.sample != nullptr) {
            EXPECT_EQ(zone.sample->filePath.ToNativeText(), wavs[0]);
        }
    }
}

// The three path keys of a zone's sample list: "file" is a plain path text,
// "file_ex" a stored path whose names are taken as they stand, "file_ex2" a
// stored path whose names are unescaped; the last key in the list decides, a
// relative path is taken from the patch's folder and an absolute one as it
// stands.
TEST(LegacyEntries, EachSamplePathKeyResolvesByItsOwnForm)
{
    ScratchFolder scratch;
    const std::string tone = WriteTestWavs(scratch.Path(), 1, 100, 44100, 1)[0];
    std::filesystem::create_directory(scratch / "sub");
    std::filesystem::copy_file(tone, scratch / "sub/tone0.wav");
    // The file name really holds two percent signs. Escaping doubles a percent sign, so this name
    // tells a text that was unescaped from one taken as it stands.
    std::filesystem::copy_file(tone, scratch / "a%%b.wav");
    // This folder stays empty: a sample found with it as the base can only have come from the
    // absolute path.
    ScratchFolder elsewhere;
    const Path base = NativeFolder(scratch.Path());
    // Builds the stored form through Path itself, so the cases follow whatever text Path writes
    // instead of spelling it out.
    auto stored = [](const char* windowsText) {
        Path path;
        path.SetFromText(String(windowsText), WindowsSeparators);
        return std::string(path.ToStoredText().Text());
    };
    const std::string absolute = NativePath(scratch / "sub/tone0.wav").ToStoredText().Text();
    // Escaped, "a%b.wav" reads as the name "a%%b.wav" when taken as it stands.
    const std::string percentAsItStands = stored("a%b.wav");
    // The stored text holds four percent signs. Unescaped they become the two of the existing
    // file; taken as they stand they name a file that is not there.
    const std::string percentEscaped = stored("a%%b.wav");
    struct Case {
        const char* name;
        LegacyPairs list;
        Path base;
        std::string file; // empty: no sample
    } cases[] = {
        {"a plain relative path with its separators", {{"file", "sub\\tone0.wav"}}, base, scratch / "sub/tone0.wav"},
        {"a stored relative path", {{"file_ex2", stored("sub\\tone0.wav")}}, base, scratch / "sub/tone0.wav"},
        {"a stored absolute path away from the patch", {{"file_ex2", absolute}}, NativeFolder(elsewhere.Path()),
         scratch / "sub/tone0.wav"},
        {"names taken as they stand", {{"file_ex", percentAsItStands}}, base, scratch / "a%%b.wav"},
        {"the same text unescaped names another file", {{"file_ex2", percentAsItStands}}, base, ""},
        {"names unescaped", {{"file_ex2", percentEscaped}}, base, scratch / "a%%b.wav"},
        {"the same text taken as it stands names another file", {{"file_ex", percentEscaped}}, base, ""},
        {"a plain path after a stored one", {{"file_ex2", stored("sub\\tone0.wav")}, {"file", "tone0.wav"}}, base, tone},
        {"a stored path after a plain one", {{"file", "tone0.wav"}, {"file_ex", percentAsItStands}}, base,
         scratch / "a%%b.wav"},
        {"the second stored form after the first", {{"file_ex", percentAsItStands}, {"file_ex2", stored("tone0.wav")}},
         base, tone},
        {"an unreadable stored text clears an earlier path", {{"file", "tone0.wav"}, {"file_ex2", "tone0.wav"}}, base,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument& in = *AddInstrument(*engine, 0);
        in.AddGroup(-1);
        const int32_t z = in.AddZone(0);
        // The last path key decides even when it cannot be read: a plain "tone0.wav" under
        // "file_ex2" is no stored path, so the result is 1 although the "file" pair before it
        // names an existing file.
        EXPECT_EQ(ReadLegacyZoneSample(*engine, 0, z, c.list.Head(), c.base, false), c.file.empty() ? 1 : 0);
        const Zone& zone = *in.GetZone(z);
        ASSERT_EQ(zone.sample != nullptr, !c.file.empty());
        if (zone.sample != nullptr) {
            EXPECT_EQ(zone.sample->filePath.ToNativeText(), c.file);
        }
    }
}

// A sample whose rate differs from the engine's is converted on loading; its
// slices, stored in frames of the file, end at the loaded sample's end with
// the end slice of the stored list (flags 0), never past it.
TEST(LegacyEntries, SlicesOfAConvertedSampleEndAtItsLoadedEnd)
{
    struct Case {
        const char* name;
        int32_t fileRate;
        const char* lastSlice;
        // Positions scale with the sample. From 22050, 1200 becomes 2400 and the 2000 frames
        // become 4000; from 88200, 1500 becomes 750 and the end 1000. Unscaled, 1500 would lie
        // past that end. The figures rest on an engine rate of 44100.
        std::vector<int32_t> positions;
    } cases[] = {
        {"twice the frames", 22050, "1200;5", {0, 2400, 4000}},
        {"half the frames", 88200, "1500;5", {0, 750, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteTestWavs(scratch.Path(), 1, 2000, c.fileRate, 1);
        auto engine = MakeEngine();
        Instrument& in = *AddInstrument(*engine, 0);
        in.AddGroup(-1);
        int32_t z = in.AddZone(0);
        LegacyPairs list{{"file", "tone0.wav"}, {"slice_0", "0"}, {"slice_1", c.lastSlice}};
        // This has to stop the test on failure, because the sample is dereferenced right after it.
        ASSERT_EQ(ReadLegacyZoneSample(*engine, 0, z, list.Head(), NativeFolder(scratch.Path()), false), 0);
        const Zone& zone = *in.GetZone(z);
        // The last expected position doubles as the loaded length, so a conversion of another
        // length shows here before any slice is compared.
        ASSERT_EQ(zone.sample->frameCount, c.positions.back());
        const SliceList& slices = zone.slices.markers;
        ASSERT_EQ(slices.Exists() ? slices.GetCount() : 0, int32_t(c.positions.size()));
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(slices.GetPosition(int32_t(i)), c.positions[i]) << i;
            // Only the middle slice has flags in the list; the first has none and the end slice is
            // added with 0.
            EXPECT_EQ(slices.GetValue(int32_t(i)), i == 1 ? 5u : 0u) << i;
        }
    }
}
