// What the patch loader and the editing operations do to an instrument after
// changing it: automation objects pruned to the modules that still have
// their parameters, the default key switch, the zones' played range and
// loops fitted to their sample, and the conversion of positions between
// file and loaded frames.
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModuleParameters.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "tests/engine/FakeEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Instances come from NewModelObject, so they have to go back through DeleteModelObject; the
// default deleter of unique_ptr would call plain delete on them.
struct InstrumentDeleter {
    void operator()(Instrument* i) const { DeleteModelObject(i); }
};
using InstrumentPtr = std::unique_ptr<Instrument, InstrumentDeleter>;

// The instrument is handed the address of the engine, so a test declares its FakeEngine before the
// instrument and the engine is destroyed after it. With groups = 0 the instrument has no group,
// and GetGroup must not be used until one is added.
InstrumentPtr MakeInstrument(FakeEngine& engine, int groups)
{
    InstrumentPtr instrument(NewModelObject<Instrument>());
    instrument->SetEngine(&engine);
    for (int g = 0; g < groups; ++g)
        instrument->AddGroup(-1);
    return instrument;
}

// Appends by growing the list one element and filling the last, so the list keeps the order of the
// calls, which the pruning tests compare. A failed ASSERT here returns from this helper alone, and
// the test goes on.
void AddObject(AutObjArray& list, int32_t tag, int32_t objIdx, bool inInsertChain = false)
{
    uint32_t n = list.GetCount();
    ASSERT_EQ(list.SetCount(n + 1), 0);
    AutObj& o = *list.GetElement(n);
    o.parTag = tag;
    o.objIdx = objIdx;
    o.programSendFXIsInInsertChain = inInsertChain;
}

// Packs each object into one number, tag times 100 plus index, so that a single comparison covers
// content and order: tag 60 on index 2 reads 6002. This is unambiguous while indices stay between
// 0 and 99. The insert-chain flag is not part of the number.
std::vector<int32_t> Tags(const AutObjArray& list)
{
    std::vector<int32_t> tags;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        tags.push_back(list.GetElement(i)->parTag * 100 + list.GetElement(i)->objIdx);
    return tags;
}

// A class id carries its kind above bit 16, the type in bits 8 to 15 and a subtype in the low
// byte. The subtype can matter: tag 152 belongs to 0x10200 but not to 0x10201. It does not for the
// filter, whose rows with subtypes 9 and 0 are both accepted. An id of -1 accepts nothing, and the
// extra high bit in 0x1040000 does not hide the effect type below it.
TEST(ModuleParameters, TagsAcceptedByModuleClasses)
{
    auto effect = [](int type, int subtype = 0) { return 0x40000 | type << 8 | subtype; };
    struct Case {
        int32_t tag, classId;
        bool accepted;
    } cases[] = {
        {66, effect(EffectLimiter), false},   {12, effect(EffectLimiter), true},
        {91, effect(EffectGainer), true},     {60, effect(EffectCompressor), true},
        {64, effect(EffectCompressor), false}, {17, effect(EffectFilter, 9), true},
        {40, effect(EffectFilter), true},     {187, 0x20300, true},
        {152, 0x10200, true},                 {152, 0x10201, false},
        {160, 0x10202, true},                 {164, 0x10500, true},
        {182, 0x10100, true},                 {168, 0x10100, false},
        {5, 0x30500, true},                   {9, 0x30000, false},
        {12, -1, false},                      {12, 0x1040000 | EffectDelay << 8, true},
        {116, effect(EffectReverb), true},    {129, effect(EffectConvolution), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsParameterOfModule(c.tag, c.classId), c.accepted) << c.tag << " " << std::hex << c.classId;
}

// An object survives when the effect at its index has its tag. Tag 60 finds the compressor in
// insert slot 2, while tag 20 on the same slot goes. Tag 117 stays for the reverb in send slot 1
// and goes for index 9. Tag 152 stays although no effect is set at index 9. Survivors keep their
// order.
TEST(InstrumentMaintenance, AutomationIsPrunedToTheEffectsThatHaveItsParameter)
{
    FakeEngine engine;
    InstrumentPtr in = MakeInstrument(engine, 1);
    EffectSlot* compressor = ProvideEffectSlot(in->insertEffects[2]);
    compressor->effectType = EffectCompressor;
    ProvideEffectSlot(in->sendEffects[1])->effectType = EffectReverb;
    ProvideEffectSlot(in->insertEffects[1])->effectType = EffectReverb;
    AddObject(in->automation, 0, 0);
    AddObject(in->automation, 60, 2);
    AddObject(in->automation, 117, 9);
    AddObject(in->automation, 152, 9);
    AddObject(in->automation, 117, 1);
    AddObject(in->automation, 116, 1, true);
    AddObject(in->automation, 97, 1);
    AddObject(in->automation, 20, 2);
    // A send-effect parameter is looked for in the chain its flag names:
    // send slot 3 holds a chorus, insert slot 3 nothing.
    ProvideEffectSlot(in->sendEffects[3])->effectType = EffectChorus;
    AddObject(in->automation, 96, 3);
    AddObject(in->automation, 96, 3, true);
    EXPECT_EQ(in->PruneAutomation(), 0);
    EXPECT_EQ(Tags(in->automation), (std::vector<int32_t>{6002, 15209, 11701, 11601, 9603}));
    // The slot record stays allocated and just its type becomes empty, so pruning has to look at
    // the type and not merely at whether the pointer is set. Tag 60 alone loses its module.
    compressor->effectType = EffectEmpty;
    in->PruneAutomation();
    EXPECT_EQ(Tags(in->automation), (std::vector<int32_t>{15209, 11701, 11601, 9603}));
}

// At group level tag 152 is tied to a modulator, unlike in the instrument's own list: index 3 has
// the envelope and stays, index 4 has none and goes. Tag 30 stays for the filter at insert 0 and
// goes for index 9. Of the last two objects, tag 4 stays and tag 0 goes.
TEST(InstrumentMaintenance, GroupAutomationFollowsInsertsModulatorsAndTheSource)
{
    FakeEngine engine;
    InstrumentPtr in = MakeInstrument(engine, 1);
    Group& g = *in->GetGroup(0);
    ProvideEffectSlot(g.insertFx[0])->effectType = EffectFilter;
    IntMod* envelope = ProvideIntMod(g.intMods[3]);
    envelope->kind = IntModEnvelope;
    envelope->targetCount = 1;
    envelope->targets[0].target = 2;
    g.playbackMode.type = PlaybackTimeMachine;
    AddObject(g.automation, 189, 5);
    AddObject(g.automation, 20, 5);
    AddObject(g.automation, 30, 9);
    AddObject(g.automation, 30, 0);
    AddObject(g.automation, 152, 3);
    AddObject(g.automation, 152, 4);
    AddObject(g.automation, 4, 0);
    AddObject(g.automation, 0, 0);
    EXPECT_EQ(g.PruneAutomation(), 0);
    // Tag 189 is none of an effect's, a modulator's or the source's.
    EXPECT_EQ(Tags(g.automation), (std::vector<int32_t>{18905, 3000, 15203, 400}));
}

// With no key criterion the answer is 128, one past the highest MIDI key, and the field stays -1,
// so a later call searches again. Once the groups exist, 24 wins over 36; the 3 belongs to a
// controller criterion and is passed over. From then on the found key is kept, even after its
// criterion moves to 50.
TEST(InstrumentMaintenance, TheDefaultKeySwitchIsFoundOnceAndKept)
{
    FakeEngine engine;
    InstrumentPtr in = MakeInstrument(engine, 0);
    EXPECT_EQ(in->GetDefaultKeySwitch(), 128);
    EXPECT_EQ(in->defaultKeyKeySwitch, -1);
    in->AddGroup(-1);
    in->AddGroup(-1);
    in->GetGroup(0)->startCriteria[1].mode = StartCriteriaOnKey;
    in->GetGroup(0)->startCriteria[1].key_min = 36;
    in->GetGroup(1)->startCriteria[3].mode = StartCriteriaOnKey;
    in->GetGroup(1)->startCriteria[3].key_min = 24;
    in->GetGroup(1)->startCriteria[0].mode = StartCriteriaOnController;
    in->GetGroup(1)->startCriteria[0].key_min = 3;
    EXPECT_EQ(in->GetDefaultKeySwitch(), 24);
    in->GetGroup(1)->startCriteria[3].key_min = 50;
    EXPECT_EQ(in->GetDefaultKeySwitch(), 24) << "kept once found";
}

// The end is an offset back from the sample's last frame, so it is zero or negative, and 12
// becomes 0. With 1000 frames and an end of -10, the latest start is 1000 - 10 - 4 = 986. In turn,
// a start of 986 needs the end at frame 990 or later, which holds the end at -10.
TEST(ZoneRange, StartAndEndKeepAtLeastFourFramesOfTheSample)
{
    FakeEngine engine;
    Zone zone;
    zone.SetSampleEnd(12);
    zone.SetSampleStart(-3);
    EXPECT_EQ(zone.sampleEnd, 0);
    EXPECT_EQ(zone.sampleStart, 0);
    zone.SetSampleStart(5000);
    EXPECT_EQ(zone.sampleStart, 5000) << "no sample: only the sign clamps";
    EXPECT_EQ(zone.playStart, 5000);

    Sample sample;
    sample.frameCount = 1000;
    zone.sample = &sample;
    // Written directly to drop the 5000 set while there was no sample; that start lies past the
    // 1000 frames and would take part in clamping the end on the next line.
    zone.sampleStart = 0;
    zone.SetSampleEnd(-10);
    EXPECT_EQ(zone.sampleEnd, -10);
    zone.SetSampleStart(995);
    EXPECT_EQ(zone.sampleStart, 986);
    EXPECT_EQ(zone.playStart, 986);
    zone.SetSampleEnd(-998);
    EXPECT_EQ(zone.sampleEnd, -10) << "start + 4 frames";
    // The latest start would now be 2 - 10 - 4 = -12, so the lower bound of zero has to win over
    // the four-frame rule.
    sample.frameCount = 2;
    zone.SetSampleStart(1);
    EXPECT_EQ(zone.sampleStart, 0) << "never before the first frame";
    // The sample is declared after the zone and so is destroyed first; detaching it keeps the
    // zone's destructor from meeting a dangling pointer.
    zone.sample = nullptr;
}

TEST(ZoneRange, PositionsScaleWithRoundingAndNotNearOne)
{
    Zone zone;
    zone.sampleStart = 1000;
    zone.sampleEnd = -10;
    zone.playStart = 3;
    zone.loops[7].loopStart = 2000;
    zone.loops[7].loopLength = 501;
    zone.ScaleSamplePositions(1.0000005, false);
    zone.ScaleLoopPositions(0.999995, true);
    EXPECT_EQ(zone.sampleStart, 1000);
    EXPECT_EQ(zone.loops[7].loopLength, 501);
    zone.ScaleSamplePositions(2.0, false);
    EXPECT_EQ(zone.sampleStart, 500);
    EXPECT_EQ(zone.sampleEnd, -5) << "-10 × 0.5, halves rounded away from zero as for positive positions";
    EXPECT_EQ(zone.playStart, 2);
    zone.ScaleLoopPositions(0.5, false);
    EXPECT_EQ(zone.loops[7].loopStart, 4000);
    EXPECT_EQ(zone.loops[7].loopLength, 1002);
    // Dividing by 0.25 gives 8,000,000,000, far above the 2,147,483,647 an int32_t can hold, so
    // the result has to be limited before it is converted.
    zone.sampleStart = 2'000'000'000;
    zone.ScaleSamplePositions(0.25, false);
    EXPECT_EQ(zone.sampleStart, INT32_MAX) << "held to 32 bits";
}

// The start is held between 0 and frames - 4, then the length between 4 and what remains. Start
// 998 in 1000 frames becomes 996, which leaves a length of 4; start 100 with length 950 is cut to
// 900. A sample of fewer than four frames has no room for a loop, so the mode becomes 0. Mode 1 is
// left as it is, even with the same out-of-range values.
TEST(SampleLoopFit, PlayingLoopsAreFittedToTheSample)
{
    struct Case {
        uint8_t mode;
        int32_t start, length, frames;
        bool changed;
        int32_t newStart, newLength;
        uint8_t newMode;
    } cases[] = {
        {3, 998, 100, 1000, true, 996, 4, 3},
        {1, 998, 100, 1000, false, 998, 100, 1},
        {4, 10, 2, 1000, true, 10, 4, 4},
        {3, 100, 950, 1000, true, 100, 900, 3},
        {3, 100, 50, 1000, false, 100, 50, 3},
        {3, 0, 0, 3, true, 0, 0, 0},
        {4, -50, 20, 1000, true, 0, 20, 4},
        // Mode 2 plays no loop but is fitted all the same.
        {2, 998, 100, 1000, true, 996, 4, 2},
        {2, 0, 0, 3, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SampleLoop loop;
        loop.SetDefaults();
        loop.mode = c.mode;
        loop.loopStart = c.start;
        loop.loopLength = c.length;
        // The result also counts a change of mode: the three-frame rows start and end with zero
        // start and length, yet report true.
        EXPECT_EQ(loop.ClampToLength(c.frames), c.changed) << c.start;
        EXPECT_EQ(loop.loopStart, c.newStart) << c.start;
        EXPECT_EQ(loop.loopLength, c.newLength) << c.start;
        EXPECT_EQ(loop.mode, c.newMode) << c.start;
    }
}

TEST(InstrumentMaintenance, AnEffectSlotIsCreatedWhenMissingAndResetWhenThere)
{
    FakeEngine engine;
    InstrumentPtr in = MakeInstrument(engine, 0);
    ASSERT_EQ(in->insertEffects[3], nullptr);
    // The array holds pointers that may be null, so the function takes the array and an index and
    // stores the new record itself. A record already there keeps its address across a reset, and
    // pointers to it stay valid.
    EffectSlot* made = ResetEffectSlot(in->insertEffects, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(in->insertEffects[3], made);
    made->effectType = EffectReverb;
    EXPECT_EQ(ResetEffectSlot(in->insertEffects, 3), made) << "the slot there is reused";
    EXPECT_EQ(made->effectType, EffectEmpty);
    EXPECT_EQ(in->insertEffects[2], nullptr);
}

// The second member is the key and the first is ignored: {3, 7} and {1, 7} compare equal. A sort
// that uses this comparison alone does not fix the order of entries with equal keys.
TEST(InstrumentMaintenance, GroupZoneIndexEntriesCompareByLowKey)
{
    EXPECT_EQ(CompareGroupZoneIndexEntries({0, 5}, {1, 7}), -1);
    EXPECT_EQ(CompareGroupZoneIndexEntries({3, 7}, {1, 7}), 0);
    EXPECT_EQ(CompareGroupZoneIndexEntries({0, 9}, {1, 7}), 1);
}

} // namespace
