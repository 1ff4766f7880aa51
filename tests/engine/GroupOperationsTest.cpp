// The group editor's operations: empty and duplicated groups with their
// names and edit-set membership, the removal codes, purging and removing
// the selected groups with their zones after the user's answer, voice
// groups, and the direct-from-disk rule of adding a sample zone. A
// duplicate sounds through the modules it carries.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Works out at 263. The tests look at rack slot 2 for its suspend count, and the next address,
// 264, stays without an instrument for the refusal cases.
constexpr int32_t GroupAddress = 2 * 128 + 7;

struct ShownBox {
    std::string text;
    int icon;
    int buttonCount;
};

// The presenter is a plain function without a context argument, so the boxes and the answer have
// to live outside the class that installs it.
std::vector<ShownBox> shownBoxes;
int scriptedAnswer = OV::GP::AnswerOk;

// Records the box and answers at once, so a test never waits for a user. The answer is the same
// for each box until another ScriptedMessages is made.
int ScriptedPresenter(const char*, const char* text, const int*, int count, int, int icon)
{
    shownBoxes.push_back({text, icon, count});
    return scriptedAnswer;
}

// Installs the scripted presenter for one test.
class ScriptedMessages {
public:
    // Clearing the list first makes the count of boxes belong to this test alone. The object has
    // to exist before the engine call that may ask.
    explicit ScriptedMessages(int answer)
    {
        shownBoxes.clear();
        scriptedAnswer = answer;
        OV::GP::SetMessagePresenter(&ScriptedPresenter);
    }
    ~ScriptedMessages() { OV::GP::SetMessagePresenter(nullptr); }
};

// A String without text gives a null pointer, which std::string must not be built from, so it is
// read as empty.
std::string GroupText(const String& text)
{
    return text.Text() != nullptr ? text.Text() : "";
}

// An instrument with the named groups and zones in the groups listed.
Instrument* MakeGroupInstrument(Engine& engine, const std::vector<std::string>& names, const std::vector<int>& zones)
{
    // The names need at least one entry to describe the result fully, since EnsureGroup comes
    // first and the loop merely adds what is still lacking.
    Instrument* instrument = AddInstrument(engine, GroupAddress);
    instrument->EnsureGroup();
    while (instrument->GetGroupCount() < int(names.size()))
        instrument->AddGroup(-1);
    for (int g = 0; g < int(names.size()); ++g)
        instrument->GetGroup(g)->name = String(names[g].c_str());
    // The position in the list is the zone index and the value is its group: {0, 2, 1} puts zone 1
    // into group 2. Each group has its own ten keys, so group 2 gets 20 to 29 and zones of
    // different groups do not overlap.
    for (int g : zones) {
        Zone* zone = instrument->GetZone(instrument->AddZone(g));
        zone->lowKey = int16_t(10 * g);
        zone->highKey = int16_t(10 * g + 9);
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
    }
    return instrument;
}

std::vector<std::string> GroupNames(const Instrument& instrument)
{
    std::vector<std::string> names;
    for (const Group* group : instrument.groups)
        names.push_back(GroupText(group->name));
    return names;
}

TEST(GroupOperations, DuplicatesCountTheirNamesUp)
{
    // A number counts as a copy number when it follows " #". "Take 12" therefore gets a new
    // suffix, a bare "#" counts as zero, and 9 goes on to 10 with one more digit.
    struct NameCase {
        const char* source;
        const char* want;
    } cases[] = {{"Piano", "Piano #1"},
                 {"Piano #1", "Piano #2"},
                 {"Piano #", "Piano #1"},
                 {"Take 12", "Take 12 #1"},
                 {"Strings #9", "Strings #10"}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.source);
        auto engine = MakeEngine();
        Instrument* instrument = MakeGroupInstrument(*engine, {c.source}, {0});
        Group* source = instrument->GetGroup(0);
        source->volume = 0.5f;
        source->voiceGroup = 3;
        // Building the instrument may have set the flag, so it is cleared to let the check below
        // speak for AddGroup.
        instrument->modified = false;
        // The second argument is the index of the group to copy; -1 asks for an empty group
        // instead. The result is the index of the new group, here 1 behind the source at 0.
        int32_t copy = engine->AddGroup(GroupAddress, 0);
        ASSERT_EQ(copy, 1);
        EXPECT_EQ(GroupText(instrument->GetGroup(1)->name), c.want);
        EXPECT_EQ(instrument->GetGroup(1)->volume, 0.5f);
        // Zones and the voice group stay with the source.
        EXPECT_EQ(instrument->GetGroup(1)->zoneCount, 0);
        EXPECT_EQ(instrument->GetGroup(1)->voiceGroup, -1);
        EXPECT_TRUE(instrument->modified);
    }
}

TEST(GroupOperations, ANewGroupJoinsTheEditSetOnlyWhenEveryGroupIsInIt)
{
    struct SelectionCase {
        std::vector<uint8_t> selected;
        bool want;
    } cases[] = {{{1, 1}, true}, {{1, 0}, false}, {{0, 0}, false}, {{}, true}};
    // An instrument without groups counts as fully selected, so its first group joins the edit
    // set. With {1, 0} one group is left out, and the new one stays out too.
    for (const SelectionCase& c : cases) {
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, GroupAddress);
        for (uint8_t selected : c.selected)
            instrument->GetGroup(instrument->AddGroup(-1))->selectedForEdit = selected;
        int32_t added = engine->AddGroup(GroupAddress, -1);
        ASSERT_EQ(added, int32_t(c.selected.size()));
        EXPECT_EQ(GroupText(instrument->GetGroup(added)->name), "empty group");
        EXPECT_EQ(instrument->GetGroup(added)->selectedForEdit != 0, c.want);
    }
    auto engine = MakeEngine();
    // No instrument was added to this engine, so there is nothing to take the group.
    EXPECT_EQ(engine->AddGroup(GroupAddress, -1), -1);
}

TEST(GroupOperations, AFullGroupListRefusesTheNewGroupAndLeavesTheSelection)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, GroupAddress);
    instrument->EnsureGroup();
    while (instrument->GetGroupCount() < Instrument::ListLimit)
        ASSERT_GE(instrument->AddGroup(-1), 0);
    // Selects every third group, a pattern that neither a cleared nor a filled edit set could pass
    // for.
    for (int32_t g = 0; g < Instrument::ListLimit; ++g)
        instrument->GetGroup(g)->selectedForEdit = uint8_t(g % 3 == 0);
    instrument->activeGroupIdx = 6;
    // Both ways of adding are tried at the limit, the empty group and the copy of group 3, since
    // both have to refuse before they touch the selection or the active group.
    EXPECT_EQ(engine->AddGroup(GroupAddress, -1), -1);
    EXPECT_EQ(engine->AddGroup(GroupAddress, 3), -1);
    EXPECT_EQ(instrument->GetGroupCount(), Instrument::ListLimit);
    for (int32_t g = 0; g < Instrument::ListLimit; ++g)
        ASSERT_EQ(instrument->GetGroup(g)->selectedForEdit, uint8_t(g % 3 == 0)) << g;
    EXPECT_EQ(instrument->activeGroupIdx, 6);
    // A refusal must not leave the slot suspended.
    EXPECT_EQ(engine->rack.GetSlot(2)->suspendCount, 0);
}

// Root mean square of the first count values, summed in double to keep precision over thousands of
// terms. The count must be above zero and within the vector, as neither is checked.
float Rms(const std::vector<float>& values, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(values[i]) * values[i];
    return float(std::sqrt(sum / double(count)));
}

// A zone moved into a duplicate of its group sounds as it did: the copy runs
// the insert it carries from the start.
TEST(GroupOperations, ADuplicateRunsTheModulesItCarries)
{
    SoundingEngine s;
    constexpr int32_t Frames = 4000;
    // Close to 10 kHz: a low-cut low-pass leaves little of it.
    Sample* sample = s.LoadSample(2, Frames, [](int32_t f, int32_t) { return 0.5f * std::sin(1.4f * float(f)); });
    s.AddZone(sample, 0, 127, 60);
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[0]);
    record.effectType = EffectFilter;
    record.filter.type = 2;
    record.filter.cutoff = 0.1f;
    // Changing the record does not by itself give the group a running filter; the rebuild makes
    // the object from it, which the next line confirms.
    s.group->RebuildDspObjects(true);
    ASSERT_TRUE(s.group->insertObjects[0].IsActive());
    // The key is released 100 frames after the sample's last frame, so no release falls into the
    // 4000 frames that are compared.
    const std::vector<float> before = s.Play({NoteOn(0, 60), NoteOff(Frames + 100, 60)}, Frames + 1000).left;
    // A sine of amplitude 0.5 has an RMS of about 0.3535. Staying below half of that shows the
    // filter at work, without which the comparison below would prove little.
    EXPECT_LT(Rms(before, Frames), 0.5f * 0.3535f) << "the insert filters the note";

    const int32_t copy = s.engine->AddGroup(0, 0);
    ASSERT_EQ(copy, 1);
    const Group& duplicate = *s.instrument->GetGroup(copy);
    // No rebuild is called on the duplicate here, so AddGroup itself must have given it a working
    // object.
    ASSERT_TRUE(duplicate.insertObjects[0].IsActive());
    EXPECT_EQ(duplicate.insertObjects[0].object->classId, s.group->insertObjects[0].object->classId);
    EXPECT_EQ(duplicate.dspMemory, s.group->dspMemory);
    // The zone is the one that sounded before. Once it is in the copy, the same note has to run
    // through the copy's insert.
    ASSERT_EQ(s.engine->MoveZoneToGroup(0, 0, copy), 0);
    s.engine->RebuildZoneMaps(0, false);
    const std::vector<float> after = s.Play({NoteOn(0, 60), NoteOff(Frames + 100, 60)}, Frames + 1000).left;
    float largest = 0.0f;
    for (size_t i = 0; i < size_t(Frames); ++i)
        largest = std::max(largest, std::fabs(after[i] - before[i]));
    EXPECT_LT(largest, 1e-5f);
    // Two silent runs would also agree, so the second one must be heard.
    EXPECT_GT(Rms(after, Frames), 0.001f);
}

TEST(GroupOperations, RemovalCodes)
{
    // The codes are 0 for removed, -1 for an instrument or group that does not exist, -2 for the
    // only group and -3 for a group that still has zones. The zones are listed by group, as
    // MakeGroupInstrument takes them.
    struct RemoveCase {
        const char* name;
        int groups;
        std::vector<int> zones;
        int32_t address, group, want;
        int wantGroups;
    } cases[] = {
        {"only group", 1, {}, GroupAddress, 0, -2, 1},
        // The count is asked first: the only group refuses as such, with
        // zones or with an index past the end.
        {"only group, with zones", 1, {0}, GroupAddress, 0, -2, 1},
        {"only group, index past the end", 1, {}, GroupAddress, 3, -2, 1},
        {"group with zones", 2, {1}, GroupAddress, 1, -3, 2},
        {"past the end", 2, {}, GroupAddress, 2, -1, 2},
        {"no instrument", 2, {}, GroupAddress + 1, 0, -1, 2},
        {"removed", 3, {0, 2}, GroupAddress, 1, 0, 2},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        std::vector<std::string> names;
        for (int g = 0; g < c.groups; ++g)
            names.push_back("g" + std::to_string(g));
        Instrument* instrument = MakeGroupInstrument(*engine, names, c.zones);
        instrument->modified = false;
        EXPECT_EQ(engine->RemoveGroup(c.address, c.group), c.want);
        EXPECT_EQ(instrument->GetGroupCount(), c.wantGroups);
        // Refusals mark the instrument all the same.
        EXPECT_EQ(instrument->modified, c.address == GroupAddress);
    }

    // The zones behind a removed group follow it down; removing the active
    // group leaves group 0 active.
    auto engine = MakeEngine();
    Instrument* instrument = MakeGroupInstrument(*engine, {"a", "b", "c"}, {2});
    instrument->activeGroupIdx = 1;
    EXPECT_EQ(engine->RemoveGroup(GroupAddress, 1), 0);
    EXPECT_EQ(instrument->GetZone(0)->groupIndex, 1);
    EXPECT_EQ(instrument->activeGroupIdx, 0);
    EXPECT_EQ(GroupNames(*instrument), (std::vector<std::string>{"a", "c"}));
}

TEST(GroupOperations, PurgeKeepsTheActiveGroupWhenEveryGroupIsEmpty)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeGroupInstrument(*engine, {"a", "b", "c", "d"}, {});
    // Group "c" is active at index 2. With all four groups empty it is the one kept, and its index
    // drops to 0.
    instrument->activeGroupIdx = 2;
    engine->PurgeEmptyGroups(GroupAddress);
    EXPECT_EQ(GroupNames(*instrument), std::vector<std::string>{"c"});
    EXPECT_EQ(instrument->activeGroupIdx, 0);

    // Groups with zones stay, and the active one keeps the focus under its
    // new index.
    auto other = MakeEngine();
    // Groups 0 and 2 go, so "b" moves from 1 to 0 and "d" from 3 to 1. Zone 1 belongs to "d" and
    // must follow it to 1.
    instrument = MakeGroupInstrument(*other, {"a", "b", "c", "d"}, {1, 3});
    instrument->activeGroupIdx = 3;
    other->PurgeEmptyGroups(GroupAddress);
    EXPECT_EQ(GroupNames(*instrument), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(instrument->activeGroupIdx, 1);
    EXPECT_EQ(instrument->GetZone(1)->groupIndex, 1);
}

TEST(GroupOperations, RemoveSelectedGroupsAsksOnlyWhenZonesWouldGo)
{
    // The active group is removed along with the selected ones: with "a" selected and "b" active,
    // "c" alone is left. When all three are selected the active one is spared, so the instrument
    // keeps a group.
    struct SelectedCase {
        const char* name;
        std::vector<uint8_t> inEditor;
        int active;
        std::vector<int> zones;
        int answer;
        std::vector<std::string> want;
        bool asked;
        int wantActive;
        // The master zone before and after: none once its zone has gone,
        // the same zone under its new index when zones before it went.
        int master = 0;
        int wantMaster = 0;
    } cases[] = {
        {"none selected: the active group", {0, 0, 0}, 1, {}, OV::GP::AnswerOk, {"a", "c"}, false, 0},
        {"every group: all but the active", {1, 1, 1}, 1, {}, OV::GP::AnswerOk, {"b"}, false, 0},
        {"zones, cancelled", {1, 0, 1}, 1, {0, 2, 1}, OV::GP::AnswerCancel, {"a", "b", "c"}, true, 1},
        {"zones, confirmed", {1, 0, 0}, 1, {0, 2, 1}, OV::GP::AnswerOk, {"c"}, true, 0, 0, -1},
        {"zones, confirmed, the master zone after a removed one", {1, 0, 0}, 1, {0, 2, 1}, OV::GP::AnswerOk, {"c"},
         true, 0, 1, 0},
        {"every group with zones: the active one stays", {1, 1, 1}, 2, {0}, OV::GP::AnswerOk, {"c"}, true, 0, 0, -1},
    };
    // In the confirmed cases zones 0, 1 and 2 lie in groups "a", "c" and "b". Removing "a" and "b"
    // takes zones 0 and 2, so a master zone of 0 becomes -1, while a master zone of 1 moves to 0.
    for (const SelectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        ScriptedMessages messages(c.answer);
        Instrument* instrument = MakeGroupInstrument(*engine, {"a", "b", "c"}, c.zones);
        for (int g = 0; g < 3; ++g)
            instrument->GetGroup(g)->selectedInGroupEditor = c.inEditor[g];
        instrument->activeGroupIdx = c.active;
        instrument->masterZoneIdx = c.master;
        // The maps are built first, so the removal starts from zones already entered in them.
        engine->RebuildZoneMaps(GroupAddress, false);
        engine->RemoveSelectedGroups(GroupAddress);
        EXPECT_EQ(GroupNames(*instrument), c.want);
        EXPECT_EQ(instrument->activeGroupIdx, c.wantActive);
        // This has to stop the test on a mismatch, because the first box is read below.
        ASSERT_EQ(shownBoxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(shownBoxes[0].text, "The group(s) you are trying to remove contain(s) zones.\n"
                                          "Really remove group(s) and associated zone(s)?");
            EXPECT_EQ(shownBoxes[0].icon, OV::GP::IconExclamation);
            EXPECT_EQ(shownBoxes[0].buttonCount, 2);
        }
        // Every zone left belongs to a group that is left, and the groups
        // count them.
        int counted = 0;
        // Compares two separate records of membership, the count each group keeps and the list of
        // zones, which must still agree after both were cut down.
        for (const Group* group : instrument->groups)
            counted += group->zoneCount;
        EXPECT_EQ(counted, instrument->GetZoneCount());
        for (const Zone* zone : instrument->zones)
            EXPECT_LT(zone->groupIndex, instrument->GetGroupCount());
        // A cancelled removal must leave the master zone alone as well.
        EXPECT_EQ(instrument->masterZoneIdx, c.wantMaster);
        EXPECT_EQ(engine->rack.GetSlot(2)->suspendCount, 0);
    }
}

TEST(GroupOperations, VoiceGroupsAndSoloSwitches)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeGroupInstrument(*engine, {"a"}, {});
    instrument->modified = false;
    // The fields get distinct values, so one that is dropped or swapped on the way into the
    // instrument shows up below.
    VoiceGroup record;
    record.name = String("hats");
    record.maxNumVoices = 3;
    record.mode = VoiceKillNewest;
    record.preferReleased = true;
    record.msFadeTime = 25;
    record.exclusionGroup = 4;
    EXPECT_EQ(engine->SetVoiceGroup(GroupAddress, 5, record), 0);
    const VoiceGroup& stored = instrument->voiceGroups[5];
    EXPECT_EQ(GroupText(stored.name), "hats");
    EXPECT_EQ(stored.maxNumVoices, 3);
    EXPECT_EQ(stored.mode, VoiceKillNewest);
    EXPECT_TRUE(stored.preferReleased);
    EXPECT_EQ(stored.msFadeTime, 25);
    EXPECT_EQ(stored.exclusionGroup, 4);
    // Index 64 is refused with the same code as an address without an instrument.
    EXPECT_EQ(engine->SetVoiceGroup(GroupAddress, 64, record), -1);
    EXPECT_EQ(engine->SetVoiceGroup(GroupAddress + 1, 5, record), -1);
    // Covers the successful call as well as the two refusals: storing a voice group does not mark
    // the instrument as modified.
    EXPECT_FALSE(instrument->modified);

    EXPECT_TRUE(engine->SetGroupSolo(GroupAddress, true));
    EXPECT_TRUE(instrument->playSelectedGroupsOnly);
    EXPECT_TRUE(engine->SetZoneSolo(GroupAddress, true));
    EXPECT_TRUE(instrument->playSelectedZonesOnly);
    engine->SetGroupSolo(GroupAddress, false);
    EXPECT_FALSE(instrument->playSelectedGroupsOnly);
    // Learning starts with the limit given, which is also the result, and with -1 in the first
    // entry as no controller has been learned yet.
    EXPECT_EQ(engine->StartMidiLearn(GroupAddress, 2), 2);
    EXPECT_EQ(instrument->midiLearnLimit, 2);
    EXPECT_EQ(instrument->learnedController[0], -1);
}

// Names a sample in a bank that is not there, for the cases where adding it is refused or its
// loading fails.
Path ConverterSample() { return ConverterStandIn::BankLocation(u"/nowhere/bank.sf2"); }

TEST(GroupOperations, ConvertedSamplesStayOutOfStreamingGroupsWithZones)
{
    ScratchFolder folder;
    std::filesystem::path wav = std::filesystem::path(folder.Path()) / "tone.wav";
    // The length of 4000 frames is checked again in the last block, where this file arrives
    // through the converter.
    WriteTestWav(wav, 44100, 1, std::vector<int16_t>(4000, 1000));
    Path file;
    file.SetFromNativeText(wav.string().c_str());

    {
        auto engine = MakeEngine();
        ScriptedMessages messages(OV::GP::AnswerOk);
        Instrument* instrument = MakeGroupInstrument(*engine, {"disk"}, {0});
        instrument->GetGroup(0)->playbackMode.type = PlaybackStreaming;
        // The group already has a zone, so it cannot change to sampler mode. The call refuses with
        // a message and leaves both the zone and the mode as they were.
        EXPECT_EQ(engine->AddSampleZone(GroupAddress, ConverterSample(), 0, true), -1);
        EXPECT_EQ(instrument->GetZoneCount(), 1);
        EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, PlaybackStreaming);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, "You cannot add [Giga], [AKAI] or [SF2] samples\nto a group with direct from "
                                      "disc mode.\nPlease save and reload your patch first");
        EXPECT_EQ(shownBoxes[0].icon, OV::GP::IconStop);
        EXPECT_EQ(shownBoxes[0].buttonCount, 1);

        // A file is fine in a streaming group.
        instrument->modified = false;
        // The result is the new zone's index, 1 behind the zone the instrument was made with.
        int32_t zone = engine->AddSampleZone(GroupAddress, file, 0, true);
        EXPECT_EQ(zone, 1);
        ASSERT_EQ(instrument->GetZoneCount(), 2);
        EXPECT_NE(instrument->GetZone(1)->sample, nullptr);
        EXPECT_TRUE(instrument->modified);
    }
    {
        // An empty streaming group turns to sampler mode; a sample that does
        // not load leaves no zone behind, nor an index in the key map.
        auto engine = MakeEngine();
        ScriptedMessages messages(OV::GP::AnswerOk);
        Instrument* instrument = MakeGroupInstrument(*engine, {"disk"}, {});
        instrument->GetGroup(0)->playbackMode.type = PlaybackStreaming;
        EXPECT_EQ(engine->AddSampleZone(GroupAddress, ConverterSample(), 0, true), -1);
        // The change of mode outlasts the failed load, although the zone is taken back.
        EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, PlaybackSampler);
        EXPECT_EQ(instrument->GetZoneCount(), 0);
        EXPECT_EQ(instrument->GetGroup(0)->zoneCount, 0);
        EXPECT_EQ(instrument->GetKeyZones(0), nullptr);
        // The failing path must leave the engine running again.
        EXPECT_FALSE(engine->IsSuspended());
    }
    {
        // A converted sample that loads turns the empty streaming group to
        // sampler mode and stays in its new zone.
        auto engine = MakeEngine();
        ScriptedMessages messages(OV::GP::AnswerOk);
        // Has to stand before the sample is added, as the bank location is served from the WAV
        // file given here.
        ConverterStandIn converter(folder.Path(), wav.string());
        Instrument* instrument = MakeGroupInstrument(*engine, {"disk"}, {});
        instrument->GetGroup(0)->playbackMode.type = PlaybackStreaming;
        instrument->modified = false;
        EXPECT_EQ(engine->AddSampleZone(GroupAddress, ConverterStandIn::BankLocation(), 0, true), 0);
        EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, PlaybackSampler);
        ASSERT_EQ(instrument->GetZoneCount(), 1);
        const Sample* sample = instrument->GetZone(0)->sample;
        ASSERT_NE(sample, nullptr);
        // Matches the length of the WAV file written above, so the data came through the
        // converter.
        EXPECT_EQ(sample->frameCount, 4000);
        // A streamed sample would contradict the sampler mode the group has just taken.
        EXPECT_EQ(sample->streamed, 0);
        EXPECT_EQ(instrument->GetGroup(0)->zoneCount, 1);
        EXPECT_TRUE(instrument->modified);
        EXPECT_TRUE(shownBoxes.empty());
        EXPECT_EQ(engine->rack.GetSlot(2)->suspendCount, 0);
    }
}

} // namespace
