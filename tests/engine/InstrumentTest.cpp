/*
 * Checks Instrument and the groups, zones, scripts and effect slots it holds, using a fixture that
 * supplies a FakeEngine and helpers for building instruments. Tests set up state partly through
 * Instrument calls and partly by writing fields directly, so derived data such as the key map,
 * channel mask and script group tables must be rebuilt or synced before it is checked. Zones and
 * groups are addressed by list index, and a removal shifts the later indexes, so the order of
 * calls inside a test matters. The fixture's engine serves the instruments of one test and
 * outlives them.
 */
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "samples/core/Sample.h"
#include "tests/engine/FakeEngine.h"
#include "tests/support/FieldTable.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace InstrumentTestScope {

// A null text pointer reads as an empty string here, because building a std::string from null is
// undefined. A comparison with "" therefore cannot tell null from empty; a test that cares must
// look at the pointer itself.
std::string Text(const String& s) { return s.Text() ? s.Text() : ""; }

// Instruments are created with NewModelObject, so they have to go back through DeleteModelObject
// and not through plain delete.
struct InstrumentDeleter {
    void operator()(Instrument* i) const { DeleteModelObject(i); }
};
using InstrumentPtr = std::unique_ptr<Instrument, InstrumentDeleter>;

class InstrumentTest : public ::testing::Test {
protected:
    // Adds groups only after the engine is set. The argument -1 to AddGroup asks for a new group
    // instead of a copy, and the returned index must follow the list order. EXPECT is used because
    // gtest's ASSERT macros need a function returning void.
    InstrumentPtr Make(int groups = 0)
    {
        InstrumentPtr instrument(NewModelObject<Instrument>());
        EXPECT_NE(nullptr, instrument);
        instrument->SetEngine(&engine);
        for (int g = 0; g < groups; ++g)
            EXPECT_EQ(g, instrument->AddGroup(-1));
        return instrument;
    }

    // Writes the ranges straight into the zone without checking them, so tests can pass reversed
    // ranges or keys outside 0 to 127. Because the fields change after Instrument::AddZone has
    // returned, a key map or group zone index has to be rebuilt afterwards. The returned index
    // goes stale once an earlier zone is removed.
    int32_t AddZone(Instrument& instrument, int32_t g, int16_t lowKey, int16_t highKey, int16_t lowVelocity = 1,
                    int16_t highVelocity = 127)
    {
        int32_t i = instrument.AddZone(g);
        EXPECT_GE(i, 0);
        Zone* z = instrument.GetZone(i);
        z->lowKey = lowKey;
        z->highKey = highKey;
        z->lowVelocity = lowVelocity;
        z->highVelocity = highVelocity;
        return i;
    }

    // Being a fixture member, it is destroyed after the test body's local instruments, which keep
    // a pointer to it.
    FakeEngine engine;
};

TEST_F(InstrumentTest, FreshInstrumentHasEveryDefault)
{
    // The patch format stores the version as a signed 16-bit number.
    static_assert(std::is_same_v<decltype(Instrument::version), int16_t>);
    // Preferences are shared by the whole process, so the author is set just before the instrument
    // is made and emptied right after, which keeps it out of other tests. The later check for
    // "Someone" also shows that the instrument holds on to the name after the preference is gone.
    GetPreferences().defInstAuthor = String("Someone");
    InstrumentPtr i = Make();
    GetPreferences().defInstAuthor = String();
    // Rows hold a label, the actual value and the expected one. Widening to double lets integers,
    // flags and floats share one table; the small values used here convert exactly.
    ExpectFields({
        {"zones", double(i->GetZoneCount()), 0},
        {"groups", double(i->GetGroupCount()), 0},
        {"voiceStartCount", double(i->voiceStartCount), 0},
        {"automation", double(i->automation.GetCount()), 0},
        {"automation capacity", double(i->automation.GetCapacity()), 16},
        {"firstMappedKey", double(i->firstMappedKey), -1},
        {"libraryID", double(i->libraryID), 0},
        {"loadingFlags", double(i->loadingFlags), 0},
        {"useStdCC_7_10", double(i->useStdCC_7_10), 1},
        {"useStdCC_120_123", double(i->useStdCC_120_123), 1},
        {"cc7MaxVolume", double(i->cc7MaxVolume), -6},
        {"masterZoneIdx", double(i->masterZoneIdx), -1},
        {"activeGroupIdx", double(i->activeGroupIdx), 0},
        {"scriptIdxEdited", double(i->scriptIdxEdited), 0},
        {"ifxBeingEdited", double(i->ifxBeingEdited), 0},
        {"sfxBeingEdited", double(i->sfxBeingEdited), 0},
        {"idxIFXBeingEdited", double(i->idxIFXBeingEdited), 0},
        {"idxSFXBeingEdited", double(i->idxSFXBeingEdited), 0},
        {"routersOpenSource", double(i->routersOpenSource), 0},
        {"routersOpenAmp", double(i->routersOpenAmp), 0},
        {"upDownMixOpenGroup", double(i->upDownMixOpenGroup), 0},
        {"mapEditListMode", double(i->mapEditListMode), 0},
        {"mapEditLocked", double(i->mapEditLocked), 0},
        {"editorOpenMap", double(i->editorOpenMap), 0},
        {"editorOpenSample", double(i->editorOpenSample), 0},
        {"editorOpenGroup", double(i->editorOpenGroup), 0},
        {"editorOpenScript", double(i->editorOpenScript), 0},
        {"editorOpenProp", double(i->editorOpenProp), 0},
        {"ifxVisible", double(i->ifxVisible), 1},
        {"sfxVisible", double(i->sfxVisible), 1},
        {"modVisible", double(i->modVisible), 1},
        {"catIconIdx", double(i->catIconIdx), 28},
        {"instrumentCat1", double(i->instrumentCat1), 0},
        {"instrumentCat2", double(i->instrumentCat2), 0},
        {"instrumentCat3", double(i->instrumentCat3), 0},
        {"dfdChannelPreloadSize", double(i->dfdChannelPreloadSize), 61440},
        {"numBytesSamplesTotal", i->numBytesSamplesTotal, 0.0},
        {"midiChannel", double(i->midiChannel), 0},
        {"midiChannelMask", double(i->midiChannelMask), 0},
        {"transpose", double(i->transpose), 0},
        {"fingerPrint", double(i->fingerPrint), 0},
        {"modified", double(i->modified), 0},
        {"volume", i->volume, double(0.5f)},
        {"pan", i->pan, 0.0},
        {"tune", i->tune, 1.0},
        {"insertLatency", double(i->insertLatency), 0},
        {"sendLatency", double(i->sendLatency), 0},
        {"output", double(i->output), -1},
        {"solo", double(i->solo), 0},
        {"mute", double(i->mute), 0},
        {"lowVelocity", double(i->lowVelocity), 1},
        {"highVelocity", double(i->highVelocity), 127},
        {"lowKey", double(i->lowKey), 0},
        {"highKey", double(i->highKey), 127},
        {"defaultKeyKeySwitch", double(i->defaultKeyKeySwitch), -1},
        {"cc64Mode", double(i->cc64Mode), 0},
        {"resizing", double(i->resizing), 0},
        {"insertChainActive", double(i->insertChainActive), 0},
        {"version", double(i->version), 96},
    });
    EXPECT_EQ("", Text(i->name));
    EXPECT_EQ("Someone", Text(i->instrumentAuthor));
    EXPECT_EQ("", Text(i->instrumentCredits));
    EXPECT_EQ("", Text(i->instrumentURL));
    EXPECT_TRUE(i->lock.IsCreated());
    // Voice group 0 is the only one with a name and 32 voices; the rest start unnamed with a
    // single voice, which is why the loop below begins at 1.
    EXPECT_EQ("<instrument>", Text(i->voiceGroups[0].name));
    EXPECT_EQ(32, i->voiceGroups[0].maxNumVoices);
    for (int v = 1; v < Instrument::VoiceGroupCount; ++v) {
        EXPECT_EQ(1, i->voiceGroups[v].maxNumVoices);
        EXPECT_EQ("", Text(i->voiceGroups[v].name));
    }
    for (const ScriptSlot& s : i->scriptSlots) {
        // Compares the raw pointer, since Text would turn null into "" and hide the difference.
        EXPECT_EQ(nullptr, s.sourceText.Text());
        EXPECT_FALSE(s.touchedButNotApplied);
        EXPECT_FALSE(s.bypass);
        EXPECT_TRUE(s.restart);
        EXPECT_FALSE(s.sourceEditorOpen);
        EXPECT_FALSE(s.unlocked);
        EXPECT_EQ(0x50, s.version);
    }
    // Scripts and effects start as null pointers and exist only once something such as
    // PrepareScript or ProvideEffectSlot fills the slot.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(nullptr, i->scripts[s]);
        EXPECT_EQ(nullptr, i->insertEffects[s]);
        EXPECT_EQ(nullptr, i->sendEffects[s]);
    }
}

TEST_F(InstrumentTest, ClearReleasesZonesAndGroupsButKeepsStartsAndMask)
{
    InstrumentPtr i = Make(2);
    AddZone(*i, 0, 10, 20);
    AddZone(*i, 1, 10, 20);
    // A made-up address that serves only as an identity to compare later; nothing may dereference
    // it. Zone 0 keeps no sample, so exactly one release is expected.
    i->GetZone(1)->sample = reinterpret_cast<Sample*>(std::uintptr_t(0x1000));
    i->voiceStartCount = 5;
    i->midiChannelMask = 7;
    i->name = String("Piano");
    i->lowKey = 30;
    i->Clear();
    EXPECT_EQ(0, i->GetZoneCount());
    EXPECT_EQ(0, i->GetGroupCount());
    // ASSERT stops the test here if the list is empty, as the next lines read element 0.
    ASSERT_EQ(1u, engine.releasedSamples.size());
    EXPECT_EQ(reinterpret_cast<Sample*>(std::uintptr_t(0x1000)), engine.releasedSamples[0]);
    EXPECT_TRUE(engine.releasedWithPurge[0]);
    // The start count and channel mask survive Clear, while the name and key range return to their
    // defaults.
    EXPECT_EQ(5, i->voiceStartCount);
    EXPECT_EQ(7u, i->midiChannelMask);
    EXPECT_EQ("", Text(i->name));
    EXPECT_EQ(0, i->lowKey);
}

TEST_F(InstrumentTest, ListsStopAtTheLimitAndRefuseBadIndexes)
{
    InstrumentPtr i = Make();
    // Both calls fail on an empty instrument: a zone needs an existing group to join, and an
    // AddGroup argument other than -1 names the group to copy.
    EXPECT_EQ(-1, i->AddZone(0)) << "no group to join";
    EXPECT_EQ(-1, i->AddGroup(0)) << "no group to copy";
    for (int g = 0; g < Instrument::ListLimit; ++g)
        ASSERT_EQ(g, i->AddGroup(-1));
    EXPECT_EQ(-1, i->AddGroup(-1));
    EXPECT_EQ(Instrument::ListLimit, i->GetGroupCount());
    // Zones are spread over the first seven groups, which shows that the limit applies to the
    // instrument's whole zone list and not to one group.
    for (int z = 0; z < Instrument::ListLimit; ++z)
        ASSERT_EQ(z, i->AddZone(z % 7));
    EXPECT_EQ(-1, i->AddZone(0));
    EXPECT_EQ(Instrument::ListLimit, i->GetZoneCount());
    EXPECT_EQ(-1, i->AddZone(Instrument::ListLimit));
    EXPECT_EQ(nullptr, i->GetGroup(-1));
    EXPECT_EQ(nullptr, i->GetGroup(Instrument::ListLimit));
    EXPECT_EQ(nullptr, i->GetZone(Instrument::ListLimit));
    // The removal calls return how many entries went: 0 for a bad index here, 1 for a successful
    // removal in the tests below.
    EXPECT_EQ(0, i->RemoveZone(-1));
    EXPECT_EQ(0, i->RemoveGroup(Instrument::ListLimit));
    EXPECT_EQ("empty group", Text(i->GetGroup(0)->name));
}

TEST_F(InstrumentTest, GroupCopiesAndRemovalRenumberZones)
{
    InstrumentPtr i = Make(4);
    i->GetGroup(2)->name = String("Pad");
    // The copy is appended at the end, so groups 0 to 3 keep their indexes. It gets the engine
    // too, and a numbered suffix on its name.
    EXPECT_EQ(4, i->AddGroup(2));
    EXPECT_EQ("Pad #1", Text(i->GetGroup(4)->name));
    EXPECT_EQ(&engine, i->GetGroup(4)->GetEngine());
    EXPECT_EQ(4, i->IndexOfGroup(i->GetGroup(4)));
    EXPECT_EQ(-1, i->IndexOfGroup(nullptr));
    // Drops the copy again so the renumbering below starts from four groups.
    i->RemoveGroup(4);

    int32_t z0 = AddZone(*i, 0, 0, 1);
    int32_t z2 = AddZone(*i, 2, 0, 1);
    int32_t z3 = AddZone(*i, 3, 0, 1);
    // Group 1 has no zones, so its removal only renumbers: zones of groups 2 and 3 now point at 1
    // and 2, and the zone of group 0 is unchanged. A groupIndex left as it was would point at the
    // wrong group.
    EXPECT_EQ(1, i->RemoveGroup(1));
    EXPECT_EQ(3, i->GetGroupCount());
    EXPECT_EQ(0, i->GetZone(z0)->groupIndex);
    EXPECT_EQ(1, i->GetZone(z2)->groupIndex);
    EXPECT_EQ(2, i->GetZone(z3)->groupIndex);
    EXPECT_EQ("Pad", Text(i->GetGroup(1)->name));
}

TEST_F(InstrumentTest, ReferenceZonesAndStartCriteriaFollowRemovals)
{
    InstrumentPtr i = Make(2);
    int32_t a = AddZone(*i, 0, 0, 10);
    int32_t b = AddZone(*i, 1, 0, 10);
    int32_t c = AddZone(*i, 0, 0, 10);
    // The first zone to join a group becomes its reference zone. Zones a and b open groups 0 and
    // 1; c comes second in group 0 and gets no mark.
    EXPECT_TRUE(i->GetZone(a)->isReferenceZone);
    EXPECT_TRUE(i->GetZone(b)->isReferenceZone);
    EXPECT_FALSE(i->GetZone(c)->isReferenceZone);
    EXPECT_EQ(2, i->GetGroup(0)->zoneCount);
    // These take indexes 3, 4 and 5, so group 1 then holds zones 1, 3, 4 and 5.
    for (int k = 0; k < 3; ++k)
        AddZone(*i, 1, 0, 10);
    Group& g = *i->GetGroup(1);
    // Three cases for the removal of zone 3: criterion 0 points past it, criterion 1 points at it,
    // and criterion 2 holds an index but is in a mode that does not use slices.
    g.startCriteria[0].mode = StartCriteriaSliceTrigger;
    g.startCriteria[0].sliceZoneIdx = 5;
    g.startCriteria[0].sliceZoneSliceIdx = 2;
    g.startCriteria[1].mode = StartCriteriaSliceTrigger;
    g.startCriteria[1].sliceZoneIdx = 3;
    g.startCriteria[1].sliceZoneSliceIdx = 4;
    g.startCriteria[2].mode = StartCriteriaOnKey;
    g.startCriteria[2].sliceZoneIdx = 5;

    // Zone 5 moves down to 4, so criterion 0 must follow it and keep its slice. Criterion 1 loses
    // its zone, and both its zone and slice become -1.
    EXPECT_EQ(1, i->RemoveZone(3));
    EXPECT_EQ(4, g.startCriteria[0].sliceZoneIdx);
    EXPECT_EQ(2, g.startCriteria[0].sliceZoneSliceIdx);
    EXPECT_EQ(-1, g.startCriteria[1].sliceZoneIdx);
    EXPECT_EQ(-1, g.startCriteria[1].sliceZoneSliceIdx);
    EXPECT_EQ(5, g.startCriteria[2].sliceZoneIdx) << "other modes are left alone";

    // Removing index 0 shifts b to 0 and c to 1. Group 0 is left with c alone, which inherits the
    // reference mark.
    EXPECT_EQ(1, i->RemoveZone(a));
    EXPECT_TRUE(i->GetZone(1)->isReferenceZone) << "the group's next zone takes the mark";
    EXPECT_EQ(1, i->GetGroup(0)->zoneCount);

    // Moving zone 1 into group 1 brings two marked zones together, yet a group may have only one.
    // The single mark left is expected at index 1, the zone that moved, and not at index 0, which
    // held the mark for group 1 before. Group 0 ends up empty and without a mark.
    i->MoveZoneToGroup(1, 1);
    EXPECT_EQ(0, i->GetGroup(0)->zoneCount);
    EXPECT_EQ(4, i->GetGroup(1)->zoneCount);
    int marks = 0;
    for (int32_t z = 0; z < i->GetZoneCount(); ++z)
        marks += i->GetZone(z)->isReferenceZone ? 1 : 0;
    EXPECT_EQ(1, marks);
    EXPECT_TRUE(i->GetZone(1)->isReferenceZone);
    // An unknown target group or zone index leaves everything as it was.
    i->MoveZoneToGroup(1, 9);
    i->MoveZoneToGroup(99, 0);
    EXPECT_EQ(1, i->GetZone(1)->groupIndex);
}

TEST_F(InstrumentTest, KeyMapLayout)
{
    InstrumentPtr i = Make(1);
    ASSERT_TRUE(i->RebuildKeyMap());
    // The first 128 entries are one head per key: -1 when no zone covers the key, otherwise the
    // position in the same array where that key's zone list starts. With no zones the map is just
    // those heads.
    EXPECT_EQ(128, i->keyMapLength);
    EXPECT_EQ(-1, i->firstMappedKey);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(-1, i->keyMap[k]);

    AddZone(*i, 0, 60, 62);
    ASSERT_TRUE(i->RebuildKeyMap());
    // Three keys with one zone each need a zone index and a closing -1 apiece, so 128 + 3 * 2 =
    // 134. The lists follow in key order, which puts the heads at 128, 130 and 132.
    EXPECT_EQ(134, i->keyMapLength);
    EXPECT_EQ(60, i->firstMappedKey);
    EXPECT_EQ(128, i->keyMap[60]);
    EXPECT_EQ(130, i->keyMap[61]);
    EXPECT_EQ(132, i->keyMap[62]);
    const int32_t tail[] = {0, -1, 0, -1, 0, -1};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(tail[n], i->keyMap[128 + n]);

    // Clear removes the groups as well, so one has to be added again before a zone can join.
    i->Clear();
    i->AddGroup(-1);
    // The range -5 to 2 is cut to keys 0 to 2, and 120 to 200 to keys 120 to 127. The reversed
    // range 50 to 40 covers no key at all.
    AddZone(*i, 0, -5, 2);
    AddZone(*i, 0, 120, 200);
    AddZone(*i, 0, 50, 40);
    ASSERT_TRUE(i->RebuildKeyMap());
    EXPECT_EQ(0, i->firstMappedKey);
    for (int k = 0; k < 128; ++k) {
        bool covered = k <= 2 || k >= 120;
        EXPECT_EQ(covered, i->GetKeyZones(k) != nullptr) << k;
    }
    EXPECT_EQ(nullptr, i->GetKeyZones(128));
    EXPECT_EQ(nullptr, i->GetKeyZones(-1));
}

TEST_F(InstrumentTest, KeyMapMatchesBruteForceOnRandomZones)
{
    // The fixed seed repeats the same cases on each run. Plain remainders are used because the
    // standard fixes the output of mt19937 but not that of its distribution classes.
    std::mt19937 random(20261213);
    for (int round = 0; round < 60; ++round) {
        InstrumentPtr i = Make(1);
        int zones = int(random() % 40);
        for (int z = 0; z < zones; ++z) {
            // Low keys run from -16 to 143 and high keys from 5 below the low key to 34 above it,
            // so the rounds can include ranges off both ends of the keyboard and reversed ones.
            int low = int(random() % 160) - 16;
            int high = low + int(random() % 40) - 5;
            AddZone(*i, 0, int16_t(low), int16_t(high));
        }
        ASSERT_TRUE(i->RebuildKeyMap());
        // Doubles as the running position: before a key is handled it says where that key's list
        // must start, and after the last key it equals the whole length. If the first mapped key
        // has two zones, its head is 128 and the next mapped key's is 131.
        int32_t expectedLength = 128;
        int32_t expectedFirst = -1;
        for (int k = 0; k < 128; ++k) {
            // The reference answer tests all zones in index order, so the map is also required to
            // list a key's zones by ascending index.
            std::vector<int32_t> expected;
            for (int32_t z = 0; z < i->GetZoneCount(); ++z)
                if (i->GetZone(z)->lowKey <= k && k <= i->GetZone(z)->highKey)
                    expected.push_back(z);
            const int32_t* actual = i->GetKeyZones(k);
            if (expected.empty()) {
                ASSERT_EQ(nullptr, actual) << "round " << round << " key " << k;
                ASSERT_EQ(-1, i->keyMap[k]);
                continue;
            }
            if (expectedFirst == -1)
                expectedFirst = k;
            ASSERT_EQ(expectedLength, i->keyMap[k]) << "round " << round << " key " << k;
            // The extra entry is the closing -1 of the list.
            expectedLength += int32_t(expected.size()) + 1;
            for (std::size_t n = 0; n < expected.size(); ++n)
                ASSERT_EQ(expected[n], actual[n]) << "round " << round << " key " << k;
            ASSERT_EQ(-1, actual[expected.size()]);
        }
        ASSERT_EQ(expectedLength, i->keyMapLength);
        ASSERT_EQ(expectedFirst, i->firstMappedKey);
    }
}

TEST_F(InstrumentTest, GroupZoneIndexSortsEachGroupByLowKey)
{
    InstrumentPtr i = Make(2);
    // Without zones the index stays empty, even though there are two groups.
    i->RebuildGroupZoneIndex();
    EXPECT_TRUE(i->groupZoneIndex.empty());
    AddZone(*i, 0, 10, 20);
    AddZone(*i, 1, 70, 80);
    AddZone(*i, 1, 40, 50);
    AddZone(*i, 0, 5, 6);
    i->RebuildGroupZoneIndex();
    // A group opens with 100000 plus its index, followed by its zones by rising low key. Group 0
    // gives zone 3 (key 5) before zone 0 (key 10); group 1 gives zone 2 (key 40) before zone 1
    // (key 70).
    EXPECT_EQ((std::vector<int32_t>{100000, 3, 0, 100001, 2, 1}), i->groupZoneIndex);
}

TEST_F(InstrumentTest, CrossfadesOnOverlappingZones)
{
    InstrumentPtr i = Make(1);
    int32_t z = AddZone(*i, 0, 36, 60, 1, 64);
    int32_t o = AddZone(*i, 0, 48, 72, 50, 127);
    // Velocities 1 to 64 and 50 to 127 share 50 to 64, which is 15 values. With both flags set,
    // that width becomes the upper fade of the first zone and the lower fade of the second; the
    // sides without overlap stay at 0.
    i->ComputeZoneCrossfades(z, true, true);
    EXPECT_EQ(0, i->GetZone(z)->fadeLowVelo);
    EXPECT_EQ(15, i->GetZone(z)->fadeHighVelo);
    EXPECT_EQ(15, i->GetZone(o)->fadeLowVelo);
    EXPECT_EQ(0, i->GetZone(o)->fadeHighVelo);

    InstrumentPtr j = Make(1);
    int32_t inner = AddZone(*j, 0, 40, 60, 1, 100);
    int32_t outer = AddZone(*j, 0, 30, 80, 50, 127);
    // The inner zone lies wholly within the outer one, so the overlap is its full width, keys 40
    // to 60, or 21 keys. It all goes to the low side, leaving 0 for the high side.
    j->ComputeZoneCrossfades(inner, false, false);
    EXPECT_EQ(21, j->GetZone(inner)->fadeLowKey);
    EXPECT_EQ(0, j->GetZone(inner)->fadeHighKey);
    j->ComputeZoneCrossfades(outer, false, false);
    EXPECT_EQ(0, j->GetZone(outer)->fadeLowKey) << "a containing zone gets no fade";
    EXPECT_EQ(0, j->GetZone(outer)->fadeHighKey);

    InstrumentPtr k = Make(1);
    int32_t mid = AddZone(*k, 0, 40, 49);
    AddZone(*k, 0, 30, 45);
    AddZone(*k, 0, 43, 70);
    // The low neighbour overlaps keys 40 to 45 (6) and the high one keys 43 to 49 (7). Together
    // that is 13 on a zone 10 keys wide, so 3 must go: the low fade gives up 2 and ends at 4, the
    // high fade gives up 1 and ends at 6. Without this the two fades would cross inside the zone.
    k->ComputeZoneCrossfades(mid, false, false);
    EXPECT_EQ(10, k->GetZone(mid)->fadeLowKey + k->GetZone(mid)->fadeHighKey);
    EXPECT_EQ(6, k->GetZone(mid)->fadeHighKey) << "6 + 7 over a width of 10: the high fade loses the smaller half";
    EXPECT_EQ(4, k->GetZone(mid)->fadeLowKey);

    InstrumentPtr e = Make(1);
    int32_t a = AddZone(*e, 0, 40, 60);
    // Reversed in both keys and velocity, this zone covers nothing, so it must cause no fade
    // although its bounds lie inside the other zone.
    int32_t empty = AddZone(*e, 0, 50, 49, 60, 59);
    e->ComputeZoneCrossfades(a, false, true);
    EXPECT_EQ(0, e->GetZone(a)->fadeLowKey + e->GetZone(a)->fadeHighKey);
    EXPECT_EQ(0, e->GetZone(empty)->fadeLowKey);
    // There is no zone 7; the call has to return without touching anything.
    e->ComputeZoneCrossfades(7, false, true);
}

TEST_F(InstrumentTest, ActiveGroupAndSelection)
{
    InstrumentPtr i = Make(4);
    for (int g = 0; g < 4; ++g)
        i->GetGroup(g)->selectedForEdit = g == 1;
    i->activeGroupIdx = 1;
    // With only the old active group selected, the selection moves along with the active group.
    i->SetActiveGroup(3);
    EXPECT_EQ(3, i->activeGroupIdx);
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(g == 3, i->GetGroup(g)->selectedForEdit != 0) << g;

    // An extra selected group stays selected when the active group changes; only the previously
    // active one, 3, is dropped.
    i->GetGroup(0)->selectedForEdit = 1;
    i->SetActiveGroup(2);
    EXPECT_EQ(0, i->GetGroup(3)->selectedForEdit) << "the previous active group is deselected";
    EXPECT_EQ(1, i->GetGroup(2)->selectedForEdit);
    EXPECT_EQ(1, i->GetGroup(0)->selectedForEdit);

    // When all groups are selected, changing the active one keeps the full selection, so here the
    // previous active group is not deselected.
    for (int g = 0; g < 4; ++g)
        i->GetGroup(g)->selectedForEdit = 1;
    i->SetActiveGroup(1);
    EXPECT_EQ(1, i->activeGroupIdx);
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(1, i->GetGroup(g)->selectedForEdit);
    i->SetActiveGroup(9);
    EXPECT_EQ(1, i->activeGroupIdx);

    for (int g = 0; g < 4; ++g)
        i->GetGroup(g)->selectedForEdit = 0;
    // With nothing selected, group 0 is selected and becomes active, even though group 1 was
    // active before.
    i->EnsureSelectedGroup();
    EXPECT_EQ(0, i->activeGroupIdx);
    EXPECT_EQ(1, i->GetGroup(0)->selectedForEdit);
    i->GetGroup(0)->selectedForEdit = 0;
    i->GetGroup(2)->selectedForEdit = 1;
    // Here the active group 0 is not selected but group 2 is, so the active index moves to the
    // selected group.
    i->EnsureSelectedGroup();
    EXPECT_EQ(2, i->activeGroupIdx);
}

TEST_F(InstrumentTest, MidiChannelMask)
{
    InstrumentPtr i = Make(3);
    // The groups' channels are combined into one mask. Channel n from 1 to 64 sets bit n - 1, so 1
    // and 33 give bits 0 and 32, and 64 gives bit 63. Channel 0 sets all bits; negative numbers
    // and those above 64 add none.
    struct Case {
        int16_t channels[3];
        uint64_t mask;
    } cases[] = {
        {{-1, -1, -1}, 0},
        {{0, -1, -1}, ~uint64_t(0)},
        {{1, 33, -4}, (uint64_t(1) << 0) | (uint64_t(1) << 32)},
        {{64, 65, 200}, uint64_t(1) << 63},
    };
    for (const Case& c : cases) {
        for (int g = 0; g < 3; ++g)
            i->GetGroup(g)->midiChannel = c.channels[g];
        i->UpdateMidiChannelMask();
        EXPECT_EQ(c.mask, i->midiChannelMask);
    }
}

TEST_F(InstrumentTest, AddressAndHostParameters)
{
    InstrumentPtr i = Make(1);
    // Mixes host parameter entries on the instrument and on its group with one MIDI controller
    // entry. The controller's 200 must stay out of the range and must not be shifted.
    i->automation.SetCount(2);
    i->automation.GetElement(0)->adressMode = AutObjAddressHostParameter;
    i->automation.GetElement(0)->adress = 5;
    i->automation.GetElement(1)->adressMode = AutObjAddressMidiController;
    i->automation.GetElement(1)->adress = 200;
    Group& g = *i->GetGroup(0);
    g.automation.SetCount(1);
    g.automation.GetElement(0)->adressMode = AutObjAddressHostParameter;
    g.automation.GetElement(0)->adress = 30;
    // The end is one past the highest host parameter, 30 + 1, and the start is the lowest, 5; both
    // look at the instrument and its groups.
    EXPECT_EQ(31, i->GetHostParameterEnd());
    EXPECT_EQ(5, i->GetHostParameterStart());
    // 30 becomes 20, but 5 - 10 would be negative, and such an entry gets 512 instead.
    i->ShiftHostParameters(-10);
    EXPECT_EQ(512, i->automation.GetElement(0)->adress);
    EXPECT_EQ(20, g.automation.GetElement(0)->adress);
    EXPECT_EQ(200, i->automation.GetElement(1)->adress);

    // The script has to exist before SetAddress so that the new address can reach it. The address
    // also goes to automation entries whatever their mode, as the controller entry shows.
    ASSERT_TRUE(i->PrepareScript(3));
    i->SetAddress(517);
    EXPECT_EQ(517, i->address);
    EXPECT_EQ(517, i->automation.GetElement(1)->instrumentAddress);
    EXPECT_EQ(517, g.automation.GetElement(0)->instrumentAddress);
    EXPECT_EQ(517, i->scripts[3]->instrumentAddress);
    EXPECT_EQ(3, i->scripts[3]->slotIndex);
    EXPECT_EQ(&engine, i->scripts[3]->engine);
}

TEST_F(InstrumentTest, ScriptGroupTablesFollowTheGroupCount)
{
    InstrumentPtr i = Make(2);
    EXPECT_FALSE(i->PrepareScript(8));
    EXPECT_FALSE(i->PrepareScript(-1));
    ASSERT_TRUE(i->PrepareScript(0));
    Script& s = *i->scripts[0];
    EXPECT_EQ(&i->scriptStrings, s.strings);
    ASSERT_EQ(2, s.GetGroupTableCount());
    // The table is handed out as const; the cast lets the test plant a value that must still be
    // there after the table grows from two entries to four.
    const_cast<int16_t*>(s.GetGroupTable())[1] = 42;
    i->AddGroup(-1);
    i->AddGroup(-1);
    i->SyncScriptGroupTables();
    ASSERT_EQ(4, s.GetGroupTableCount());
    EXPECT_EQ(42, s.GetGroupTable()[1]) << "entries carry over";
    // Comparing the pointer shows that a second sync with an unchanged group count does not
    // replace the table.
    const int16_t* table = s.GetGroupTable();
    i->SyncScriptGroupTables();
    EXPECT_EQ(table, s.GetGroupTable()) << "a table of the right size stays";
    i->scriptSlots[0].sourceText = String("on note");
    // The flag decides whether the source text is kept: true leaves it in the slot, false empties
    // it.
    i->BindScripts(true);
    EXPECT_EQ("on note", Text(i->scriptSlots[0].sourceText));
    i->BindScripts(false);
    EXPECT_EQ("", Text(i->scriptSlots[0].sourceText));
}

TEST_F(InstrumentTest, DeletingAnInstrumentReturnsItsScriptGroupTables)
{
    // The tables come from the model heap, which the process's leak checks
    // cannot see into; only the heap's own count shows them kept.
    int64_t before = ModelHeap->GetUsedSize();
    {
        // The inner block destroys the instrument before the heap is measured again. Adding a
        // group after both scripts are prepared makes their tables grow from 3 to 4 entries, so
        // the count covers resized tables too.
        InstrumentPtr i = Make(3);
        ASSERT_TRUE(i->PrepareScript(0));
        ASSERT_TRUE(i->PrepareScript(5));
        i->AddGroup(-1);
        i->SyncScriptGroupTables();
        ASSERT_EQ(4, i->scripts[5]->GetGroupTableCount());
    }
    EXPECT_EQ(before, ModelHeap->GetUsedSize());
}

TEST_F(InstrumentTest, TempoSyncAndVoiceChannels)
{
    InstrumentPtr i = Make(1);
    // The flag set to true leaves the groups out of the search, so the group's synced speed is
    // found only with false. A synced effect in the instrument's own send slot is found with true
    // as well.
    EXPECT_FALSE(i->UsesTempoSync(false));
    i->GetGroup(0)->playbackMode.noteValue_speed.enabled = 1;
    EXPECT_TRUE(i->UsesTempoSync(false));
    EXPECT_FALSE(i->UsesTempoSync(true));
    ProvideEffectSlot(i->sendEffects[6]);
    i->sendEffects[6]->effectType = EffectPhaser;
    i->sendEffects[6]->phaser.noteValue_speed.enabled = 1;
    EXPECT_TRUE(i->UsesTempoSync(true));

    i->channelCount = 6;
    EXPECT_EQ(6, i->GetVoiceChannelCount());
    // Until a panner counts, the voice channel count is the instrument's own channelCount, 6. Once
    // the module is marked in use, the panner's 2 sources replace it.
    auto* panner = NewModelObject<SurroundPannerDsp>();
    panner->classId = SurroundPannerClassId;
    panner->sources.count = 2;
    i->insertModules[3].object = panner;
    EXPECT_EQ(6, i->GetVoiceChannelCount()) << "a module not in use does not count";
    i->insertModules[3].inUse = true;
    EXPECT_EQ(2, i->GetVoiceChannelCount());
}

TEST_F(InstrumentTest, IndexedAccessStaysInsideTheArrays)
{
    InstrumentPtr i = Make(1);
    // Fills send 6 and script 7 so that their rows compare real objects; with empty slots, null
    // would equal null and prove little.
    ProvideEffectSlot(i->sendEffects[6]);
    i->PrepareScript(7);
    // Rows test the last valid index against the array element and the first invalid one against
    // null. The rack has 64 outputs but 65 slots, so slot 64 is still valid while output 64 is
    // not.
    struct Case {
        const char* name;
        bool found;
        bool expected;
    } cases[] = {
        {"voice group 0", i->GetVoiceGroup(0) == &i->voiceGroups[0], true},
        {"voice group 63", i->GetVoiceGroup(63) == &i->voiceGroups[63], true},
        {"voice group 64", i->GetVoiceGroup(64) != nullptr, false},
        {"voice group -1", i->GetVoiceGroup(-1) != nullptr, false},
        {"script slot 7", i->GetScriptSlot(7) == &i->scriptSlots[7], true},
        {"script slot 8", i->GetScriptSlot(8) != nullptr, false},
        {"script 7", i->GetScript(7) == i->scripts[7], true},
        {"script -1", i->GetScript(-1) != nullptr, false},
        {"send 6", i->GetSendEffect(6) == i->sendEffects[6], true},
        {"send 8", i->GetSendEffect(8) != nullptr, false},
        {"insert 8", i->GetInsertEffect(8) != nullptr, false},
        {"insert -1", i->GetInsertEffect(-1) != nullptr, false},
        {"group int mod 16", i->GetGroup(0)->GetIntMod(16) != nullptr, false},
        {"group ext mod 32", i->GetGroup(0)->GetExtMod(32) != nullptr, false},
        {"group insert 8", i->GetGroup(0)->GetInsertEffect(8) != nullptr, false},
        {"output 63", engine.rack.GetOutput(63) == &engine.rack.outputs[63], true},
        {"output 64", engine.rack.GetOutput(64) != nullptr, false},
        {"slot 64", engine.rack.GetSlot(64) == engine.rack.slots[64], true},
        {"slot 65", engine.rack.GetSlot(65) != nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.found) << c.name;
}

TEST_F(InstrumentTest, ImpulseResponsesAreCollectedInsertsFirst)
{
    InstrumentPtr i = Make(1);
    // Takes the slot pointer by reference so that ProvideEffectSlot can fill an empty slot. A null
    // file name leaves a convolution effect without a file.
    auto convolution = [](EffectSlot*& slot, const char* file) {
        ProvideEffectSlot(slot);
        slot->effectType = EffectConvolution;
        if (file != nullptr)
            slot->irc.irFile = Path::ConstructFromText(String(file), false);
    };
    // The send is set up first on purpose, so the expected order cannot come from the order of
    // creation.
    convolution(i->sendEffects[0], "send.wav");
    convolution(i->insertEffects[5], "insert.wav");
    // Two slots that must be skipped: a convolution without a file, and a slot with a file whose
    // effect type is not convolution.
    convolution(i->insertEffects[1], nullptr);
    ProvideEffectSlot(i->insertEffects[2]);
    i->insertEffects[2]->irc.irFile = Path::ConstructFromText(String("not a convolution.wav"), false);
    std::vector<Path*> paths;
    i->CollectImpulseResponsePaths(paths);
    ASSERT_EQ(2u, paths.size());
    // The collected pointers lead into the slots themselves, not to copies, so they hold only as
    // long as those slots do.
    EXPECT_EQ(&i->insertEffects[5]->irc.irFile, paths[0]);
    EXPECT_EQ(&i->sendEffects[0]->irc.irFile, paths[1]);
    EXPECT_TRUE(i->wallpaperFile.IsEmpty());

    i->GetGroup(0)->insertFx[3] = nullptr;
    convolution(i->GetGroup(0)->insertFx[3], "group.wav");
    i->GetGroup(0)->insertFx[3]->irc.preDelay = 30.0f;
    // Copying the group gives the new one its own filled effect slot: settings such as the
    // pre-delay carry over, but the impulse file path does not.
    ASSERT_EQ(1, i->AddGroup(0));
    ASSERT_NE(nullptr, i->GetGroup(1)->insertFx[3]);
    EXPECT_EQ(30.0f, i->GetGroup(1)->insertFx[3]->irc.preDelay);
    EXPECT_TRUE(i->GetGroup(1)->insertFx[3]->irc.irFile.IsEmpty()) << "a group copy leaves the file out";
}

TEST_F(InstrumentTest, EnsureGroupAddsOneDefaultGroup)
{
    InstrumentPtr i = Make();
    // The second call finds a group already there and adds nothing. The group made this way is
    // named "default group", unlike the "empty group" from AddGroup(-1).
    i->EnsureGroup();
    i->EnsureGroup();
    ASSERT_EQ(1, i->GetGroupCount());
    EXPECT_EQ("default group", Text(i->GetGroup(0)->name));
    EXPECT_EQ(&engine, i->GetGroup(0)->GetEngine());
}

TEST_F(InstrumentTest, SharedSamplesAreCountedOnceAndRatesFollowTheEngine)
{
    InstrumentPtr i = Make(1);
    // Declared after the instrument, so these locals are destroyed before it; the zones must let
    // go of them before the test ends.
    Sample shared, other;
    shared.bitsPerSample = 16;
    shared.frameCount = 1000;
    shared.channelCount = 2;
    shared.sampleRate = 48000;
    other.bitsPerSample = 24;
    other.frameCount = 10;
    other.channelCount = 1;
    other.sampleRate = 0;
    for (Sample* sample : {&shared, &shared, &other})
        i->GetZone(AddZone(*i, 0, 0, 127))->sample = sample;
    AddZone(*i, 0, 0, 127); // a zone without a sample

    // The shared sample takes 1000 frames * 2 channels * 2 bytes = 4000 and counts once despite
    // its two zones; the other takes 10 * 1 * 3 = 30. The zone without a sample adds nothing.
    EXPECT_DOUBLE_EQ(i->GetTotalSampleSize(false, false, false), 4000.0 + 30.0);
    // Counting marks the samples. With the last argument true, earlier marks stay and the sum is
    // 0; with false, counting starts over, so the next call gives 4030 again.
    EXPECT_DOUBLE_EQ(i->GetTotalSampleSize(false, false, true), 0.0) << "kept marks: all counted already";
    EXPECT_DOUBLE_EQ(i->GetTotalSampleSize(false, false, false), 4030.0);
    i->ClearSampleCountMarks();
    EXPECT_EQ(shared.countedMark, 0);

    EXPECT_FALSE(i->HasVolatileSamples());
    other.isVolatile = 1;
    EXPECT_TRUE(i->HasVolatileSamples());

    shared.visitMark = other.visitMark = 1;
    i->ClearSampleProcessMarks();
    EXPECT_EQ(shared.visitMark + other.visitMark, 0);

    engine.sampleRate = 96000.0f;
    i->ApplySampleRate();
    EXPECT_EQ(shared.targetRate, 96000);
    // The ratio is the sample's rate over the engine's, 48000 / 96000 = 0.5. If either rate is 0
    // the ratio falls back to 1, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(shared.playbackRatio, 0.5);
    EXPECT_DOUBLE_EQ(other.playbackRatio, 1.0) << "a sample without a rate plays at the engine's";
    engine.sampleRate = 0.0f;
    i->ApplySampleRate();
    EXPECT_DOUBLE_EQ(shared.playbackRatio, 1.0);
    // Detaches the local samples, which are gone by the time the instrument is deleted and were
    // never given out by the engine.
    for (Zone* zone : i->zones)
        zone->sample = nullptr;
}

} // namespace InstrumentTestScope
} // namespace
