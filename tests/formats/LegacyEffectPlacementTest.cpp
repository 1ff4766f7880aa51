// Where first-generation effect elements land: the free-slot search of the
// insert kinds against a model of it over every occupied chain, the send
// kinds' fixed slots, the output channels' slots, a group's module records,
// and the elements that place nothing (indexes outside their chains, kinds a
// reader does not place, a heap without room).
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/kernels/ModelAllocation.h"
#include "formats/legacy/LegacyEffectPlacement.h"
#include "formats/legacy/LegacyElementKinds.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/ExhaustedModelHeap.h"
#include "tests/formats/LegacyPairs.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The length used for all three pointer chains here: an instrument's inserts, its sends and a
// group's inserts.
constexpr int PlacementChainSlots = 8;
// A type standing for some effect already in a slot.
constexpr int32_t HeldEffect = EffectGainer;
// In chain descriptions: no record at all.
constexpr int32_t NoRecord = -1;

// The chain as described: a type per slot, NoRecord for a null pointer (an
// empty slot either way when the type is 0).
void SetChain(EffectSlot** chain, const std::vector<int32_t>& types)
{
    // Slots beyond the end of the description count as NoRecord, so an empty list clears the whole
    // chain and {HeldEffect} fills slot 0 and deletes the other seven. Of a provided record only
    // the type is written.
    for (int i = 0; i < PlacementChainSlots; ++i) {
        const int32_t type = i < int(types.size()) ? types[i] : NoRecord;
        if (type == NoRecord)
            DeleteEffectSlot(chain, i);
        else
            ProvideEffectSlot(chain[i])->effectType = type;
    }
}

// The reverse of SetChain. A null pointer gives -1 and an empty record 0, so a test can tell
// whether a record was made or removed even where no effect is placed.
std::vector<int32_t> ChainTypes(EffectSlot* const* chain)
{
    std::vector<int32_t> types;
    for (int i = 0; i < PlacementChainSlots; ++i)
        types.push_back(chain[i] != nullptr ? chain[i]->effectType : NoRecord);
    return types;
}

// An engine with one instrument that has at least one group, which is what the instrument, group
// and output readers need as targets. A new rig gives a case chains that no earlier case has
// touched.
struct PlacementRig {
    PlacementRig() : engine(MakeEngine()), instrument(*AddInstrument(*engine, 0))
    {
        instrument.EnsureGroup();
    }
    // The constructor's EnsureGroup must have run, because the pointer is dereferenced without a
    // check.
    Group& group() { return *instrument.GetGroup(0); }

    // Has to stay declared before the instrument: members are initialised in declaration order,
    // and the instrument reference is taken out of this engine.
    std::unique_ptr<Engine> engine;
    Instrument& instrument;
};

} // namespace

// The search against a model of it: for every occupied chain (free slots
// both as null pointers and as records of type 0), execution orders inside
// and outside 1..8 and preset targets inside and outside the chain, the slot
// a Lo-Fi element takes, or none.
TEST(LegacyEffectPlacement, TheFreeSlotSearchFollowsAModelOverEveryOccupiedChain)
{
    // Orders outside 1..8 start the search at the first slot, as does "x", which reads as 0. The
    // last text exceeds 32 bits; the model clamps it to the largest int, which is again beyond 8
    // and so counts as 1.
    const std::vector<std::string> orders = {"1", "2", "4", "7", "8", "0", "9", "-3", "x", "4294967297"};
    // -1 means no target, 0, 3 and 7 lie in the chain, and 8 and -2 lie outside it and must place
    // nothing.
    const std::vector<int32_t> targets = {-1, 0, 3, 7, 8, -2};
    std::ostringstream script;
    // The search goes upward from the order's slot and does not wrap round. With slots 0 to 2
    // occupied, order 2 starts at slot 1 and ends at 3. A target replaces the slot found, but only
    // after the search has succeeded: with no free slot from the order on, the element is dropped
    // even if the target itself is valid.
    script << "import re\n"
              "def atoi(t):\n"
              "    m = re.match(r'\\s*[+-]?\\d+', t)\n"
              "    return max(min(int(m.group(0)), 2**31 - 1), -2**31) if m else 0\n"
              "def place(occupied, order, target):\n"
              "    if target > 7 or target < -1:\n"
              "        return -1\n"
              "    e = atoi(order)\n"
              "    if e < 1 or e > 8:\n"
              "        e = 1\n"
              "    s = e - 1\n"
              "    while s < 8 and occupied >> s & 1:\n"
              "        s += 1\n"
              "    if s == 8:\n"
              "        return -1\n"
              "    return target if target >= 0 else s\n"
              "orders = [";
    for (const std::string& order : orders)
        script << "'" << order << "', ";
    script << "]\n"
              "targets = [";
    for (int32_t target : targets)
        script << target << ", ";
    // 256 patterns, 10 orders and 6 targets make 15360 answers. The nesting, with pattern
    // outermost and target innermost, must be the same as in the C++ loops below, because the
    // answers are matched by position alone.
    script << "]\n"
              "print(' '.join(str(place(p, o, t)) for p in range(256) for o in orders for t in targets))\n";
    const std::string expected = RunPython(script.str());

    PlacementRig rig;
    EffectSlot** chain = rig.instrument.insertEffects;
    std::string actual;
    for (int pattern = 0; pattern < 256; ++pattern) {
        std::vector<int32_t> types;
        // A set bit holds an effect. Free slots alternate between a null pointer and an empty
        // record by the parity of slot plus pattern: in pattern 0 the even slots have records and
        // the odd ones are null, and in odd patterns the free slots are the other way round.
        for (int i = 0; i < PlacementChainSlots; ++i)
            types.push_back(pattern >> i & 1 ? HeldEffect : (i + pattern) % 2 ? NoRecord : EffectEmpty);
        for (const std::string& order : orders)
            for (int32_t target : targets) {
                // Rebuilt before every read, since the previous one may have placed its effect in
                // the chain.
                SetChain(chain, types);
                LegacyPairs list{{"executionOrder", order}, {"bits", "8"}};
                ReadLegacyEffect(rig.instrument, list.Head(), LegacyKindLoFi, 0x60, target, false);
                int placed = -1;
                // The result must be the starting chain with the Lo-Fi slot exchanged. That slot
                // is found by its type, which the setup never uses, so a match can only come from
                // this read.
                std::vector<int32_t> expectedTypes = types;
                for (int i = 0; i < PlacementChainSlots; ++i)
                    if (chain[i] != nullptr && chain[i]->effectType == EffectLoFi) {
                        placed = i;
                        expectedTypes[i] = EffectLoFi;
                    }
                EXPECT_EQ(ChainTypes(chain), expectedTypes) << "nothing but the one slot changes";
                // An insert kind must not create even an empty record in the send chain.
                EXPECT_EQ(ChainTypes(rig.instrument.sendEffects), std::vector<int32_t>(8, NoRecord));
                actual += (actual.empty() ? "" : " ") + std::to_string(placed);
            }
    }
    EXPECT_EQ(actual + "\n", expected);
}

// Each row runs its elements one after the other on a single rig, so a later element sees the
// slots taken by earlier ones: two inserts without an order land in slots 0 and 1 in the order
// they are read.
TEST(LegacyEffectPlacement, InstrumentChainsTakeTheirElements)
{
    constexpr int32_t N = NoRecord;
    constexpr int32_t H = HeldEffect;
    // One element as the reader gets it: its kind, its key and value pairs, the preset target, and
    // whether a send kind is to go into the insert chain. With the defaults there is no target and
    // each kind uses its own chain.
    struct Element {
        int32_t kind;
        std::vector<std::pair<std::string, std::string>> pairs;
        int32_t target = -1;
        bool toInsertChain = false;
    };
    // The chains before and after, as effect types. The send slots are fixed: delay 0, chorus 1,
    // flanger 2, phaser 3 and reverb 4, replaced without a search even when held. A target
    // overrides that slot, so a delay aimed at 6 lands in 6. An insert kind goes to the inserts
    // whatever the flag says.
    struct Case {
        const char* name;
        std::vector<int32_t> inserts, sends;
        std::vector<Element> elements;
        std::vector<int32_t> insertsAfter, sendsAfter;
    } cases[] = {
        {"execution order 0", {}, {}, {{LegacyKindShaper, {{"executionOrder", "0"}}}}, {6, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"execution order 9", {H}, {}, {{LegacyKindShaper, {{"executionOrder", "9"}}}}, {H, 6, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"execution order -3", {}, {}, {{LegacyKindShaper, {{"executionOrder", "-3"}}}}, {6, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"execution order no number", {}, {}, {{LegacyKindShaper, {{"executionOrder", "abc"}}}},
         {6, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"slots 0..2 held: order 2 lands in 3", {H, H, H}, {}, {{LegacyKindLoFi, {{"executionOrder", "2"}}}},
         {H, H, H, 8, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"slots 4..7 held: order 6 is dropped", {N, 0, N, N, H, H, H, H}, {},
         {{LegacyKindShaper, {{"executionOrder", "6"}}}}, {N, 0, N, N, H, H, H, H}, {N, N, N, N, N, N, N, N}},
        {"two inserts without order in file order", {}, {},
         {{LegacyKindFxFilter, {{"cutoff", "0.5"}}}, {LegacyKindCompressor, {{"ratio", "0.5"}}}},
         {7, 2, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"every insert kind", {}, {},
         {{LegacyKindFilter, {{"a", "1"}}},
          {LegacyKindCompressor, {{"a", "1"}}},
          {LegacyKindInverter, {{"a", "1"}}},
          {LegacyKindLoFi, {{"a", "1"}}},
          {LegacyKindShaper, {{"a", "1"}}},
          {LegacyKindStereo, {{"a", "1"}}},
          {LegacyKindDistortion, {{"a", "1"}}},
          {LegacyKindFxFilter, {{"a", "1"}}}},
         {7, 2, 4, 8, 6, 9, 10, 7}, {N, N, N, N, N, N, N, N}},
        {"every send kind in its own slot, whatever the order", {}, {H, H, H, H, H, H},
         {{LegacyKindReverb, {{"executionOrder", "1"}}},
          {LegacyKindPhaser, {{"a", "1"}}},
          {LegacyKindFlanger, {{"a", "1"}}},
          {LegacyKindChorus, {{"a", "1"}}},
          {LegacyKindDelay, {{"a", "1"}}}},
         {N, N, N, N, N, N, N, N}, {18, 16, 15, 14, 17, H, N, N}},
        {"a preset aimed at slot 3 replaces it when slot 5 is free", {H, H, H, H, H, N, H, H}, {},
         {{LegacyKindLoFi, {{"a", "1"}}, 3}}, {H, H, H, 8, H, N, H, H}, {N, N, N, N, N, N, N, N}},
        {"a preset aimed at slot 3 with no free slot from its order on", {N, N, H, H, H, H, H, H}, {},
         {{LegacyKindLoFi, {{"executionOrder", "3"}}, 3}}, {N, N, H, H, H, H, H, H}, {N, N, N, N, N, N, N, N}},
        {"a preset delay aimed at insert slot 2", {H, N, H}, {N, N, N},
         {{LegacyKindDelay, {{"a", "1"}}, 2, true}}, {H, N, 18, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"a preset delay aimed at send slot 6", {}, {},
         {{LegacyKindDelay, {{"a", "1"}}, 6}}, {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, 18, N}},
        {"an insert kind of a preset aimed at the send chain goes to the inserts", {}, {},
         {{LegacyKindLoFi, {{"a", "1"}}, 6, false}}, {N, N, N, N, N, N, 8, N}, {N, N, N, N, N, N, N, N}},
        // Indexes outside the chains, and kinds that are no effect of an
        // instrument, place nothing.
        {"insert target 8", {}, {}, {{LegacyKindLoFi, {{"a", "1"}}, 8}}, {N, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"send target 8", {}, {}, {{LegacyKindReverb, {{"a", "1"}}, 8}}, {N, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"insert target -2 (only -1 means none)", {}, {}, {{LegacyKindLoFi, {{"a", "1"}}, -2}},
         {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"send target -2", {}, {}, {{LegacyKindReverb, {{"a", "1"}}, -2}}, {N, N, N, N, N, N, N, N},
         {N, N, N, N, N, N, N, N}},
        {"send target -2 into the inserts", {}, {}, {{LegacyKindDelay, {{"a", "1"}}, -2, true}},
         {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
        {"other kinds", {}, {},
         {{LegacyKindParameters, {{"a", "1"}}},
          {LegacyKindSendLevels, {{"reverb", "0.5"}}},
          {LegacyKindPlayPosOffset, {{"a", "1"}}},
          {LegacyKindGrain, {{"a", "1"}}},
          {LegacyKindStartCriteria, {{"a", "1"}}},
          {LegacyKindIntMod, {{"a", "1"}}},
          {LegacyKindModTable, {{"a", "1"}}},
          {-1, {{"a", "1"}}},
          {99, {{"a", "1"}}}},
         {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so that the chains hold nothing but what the row describes.
        PlacementRig rig;
        SetChain(rig.instrument.insertEffects, c.inserts);
        SetChain(rig.instrument.sendEffects, c.sends);
        for (const Element& e : c.elements) {
            LegacyPairs list(e.pairs);
            ReadLegacyEffect(rig.instrument, list.Head(), e.kind, 0x60, e.target, e.toInsertChain);
        }
        EXPECT_EQ(ChainTypes(rig.instrument.insertEffects), c.insertsAfter);
        EXPECT_EQ(ChainTypes(rig.instrument.sendEffects), c.sendsAfter);
    }
}

// A placed slot is rebuilt in steps: defaults first, then the kind's parameters from the list,
// then bypass and level. The first part shows this on a record that is already in use, the table
// covers bypass and level, and the last part the held values and the version.
TEST(LegacyEffectPlacement, PlacedSlotsAreResetThenTakeTheListAndTheirOwnKeys)
{
    // Supplies the default values to compare with, so the test need not repeat them as numbers.
    EffectSlot fresh;
    fresh.SetDefaults();
    PlacementRig rig;
    Instrument& in = rig.instrument;
    // Slot 4 is where a reverb without a target lands, so the delay placed here is the record it
    // has to take over.
    SetChain(in.sendEffects, {NoRecord, NoRecord, NoRecord, NoRecord, EffectDelay});
    EffectSlot& held = *in.sendEffects[4];
    // Values that differ from what is expected later. roomsize and delay.time have no key in the
    // list, so only a reset of the whole slot, not just of the reverb's block, can bring them back
    // to their defaults.
    held.reverb.roomsize = 0.9f;
    held.delay.time = 777.0f;
    held.bypass = true;
    held.outLevel = 0.3f;
    // "Yes" is not the exact text "yes", so bypass ends off. Both levels are given, but a send
    // kind uses returnLevel, so the 2 in outLevel must have no effect.
    LegacyPairs reverb{{"preDelay", "20"}, {"returnLevel", "0.5"}, {"bypass", "Yes"}, {"outLevel", "2"},
                       {"executionOrder", "3"}};
    ReadLegacyEffect(in, reverb.Head(), LegacyKindReverb, 0x50, -1, false);
    // Compares addresses: the effect changes inside the existing record. This has to hold before
    // the lines below may read through the old reference.
    ASSERT_EQ(in.sendEffects[4], &held) << "the record is reused";
    EXPECT_EQ(held.effectType, EffectReverb);
    EXPECT_EQ(held.reverb.preDelay, 20.0f);
    EXPECT_EQ(held.reverb.roomsize, fresh.reverb.roomsize) << "reset before the list";
    EXPECT_EQ(held.delay.time, fresh.delay.time);
    EXPECT_FALSE(held.bypass) << "only the exact text bypasses";
    EXPECT_EQ(held.outLevel, 0.5f) << "a send's level is its return level";

    // The expected level is 1 when the key that counts for the kind is missing, and otherwise held
    // to 0..16: 50 becomes 16 and -1 becomes 0. An insert takes outLevel and ignores returnLevel;
    // a send does the reverse.
    struct Case {
        const char* name;
        int32_t kind;
        LegacyPairs list;
        bool bypass;
        float level;
    } cases[] = {
        {"a delay without a return level", LegacyKindDelay, {{"bypass", "yes"}, {"outLevel", "0.5"}}, true, 1.0f},
        {"an insert's own level", LegacyKindCompressor, {{"outLevel", "0.25"}, {"returnLevel", "3"}}, false, 0.25f},
        {"an insert without one", LegacyKindInverter, {{"bypass", "yes"}}, true, 1.0f},
        {"a level beyond +24 dB", LegacyKindChorus, {{"returnLevel", "50"}}, false, 16.0f},
        {"a negative level", LegacyKindStereo, {{"outLevel", "-1"}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementRig each;
        // Target 3 puts every kind in the same slot number, so only the chain remains to be
        // chosen.
        ReadLegacyEffect(each.instrument, c.list.Head(), c.kind, 0x60, 3, false);
        // Picks the chain by comparing kind numbers, which relies on the delay and chorus being
        // numbered from LegacyKindDelay up and the insert kinds in this table below it. A new row
        // has to fit that split.
        EffectSlot* slot = (c.kind >= LegacyKindDelay ? each.instrument.sendEffects : each.instrument.insertEffects)[3];
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->bypass, c.bypass);
        EXPECT_EQ(slot->outLevel, c.level);
    }

    // The block takes the element's version; its values are held as the
    // XML reader holds them.
    PlacementRig each;
    // Both values are out of range: the time is held to 5800 and the feedback to 1. The kind's own
    // ReadLegacy does not do this, so the limits are applied on the way into the slot.
    LegacyPairs delay{{"time", "99999"}, {"feedback", "2"}};
    ReadLegacyEffect(each.instrument, delay.Head(), LegacyKindDelay, 0x50, -1, false);
    EXPECT_EQ(each.instrument.sendEffects[0]->delay.time, 5800.0f);
    EXPECT_EQ(each.instrument.sendEffects[0]->delay.feedback, 1.0f);
    // 0x65 lies before 0x70, so the spread is converted: 0.75 × 2 - 1 = 0.5. The stored version
    // has to be the one passed in.
    LegacyPairs stereo{{"spread", "0.75"}};
    ReadLegacyEffect(each.instrument, stereo.Head(), LegacyKindStereo, 0x65, -1, false);
    EXPECT_EQ(each.instrument.insertEffects[0]->stereo.version, 0x65);
    EXPECT_EQ(each.instrument.insertEffects[0]->stereo.spread, 0.5f);
}

// Output slots differ from instrument slots: the element is read over what the slot holds, without
// a reset, and bypass is left alone. Code that relies on defaults after an instrument read cannot
// do so here.
TEST(LegacyEffectPlacement, OutputSlotsTakeTypeParametersAndLevelOnly)
{
    PlacementRig rig;
    InstrumentRack& rack = rig.engine->rack;
    // An output's effects are records held in place, not pointers, so there is nothing to allocate
    // and the slot is addressed directly by channel and index.
    EffectSlot& held = rack.GetOutput(3)->effects[2];
    held.SetDefaults();
    held.effectType = EffectChorus;
    // Set on so that the list's "no" shows whether the reader looks at the key at all; it must
    // stay on.
    held.bypass = true;
    held.chorus.depth = 0.3f;
    held.delay.feedback = 0.9f;
    held.outLevel = 0.7f;
    // A delay takes its level from returnLevel, which is missing here. The outLevel of 5 is not
    // used instead, and the level becomes 0, where an instrument's send slot would get 1.
    LegacyPairs delay{{"time", "300"}, {"bypass", "no"}, {"outLevel", "5"}, {"dummyBypass", "no"}};
    ReadLegacyOutputEffect(rack, delay.Head(), LegacyKindDelay, 0x60, 3, 2);
    EXPECT_EQ(held.effectType, EffectDelay);
    EXPECT_EQ(held.delay.time, 300.0f);
    EXPECT_EQ(held.delay.feedback, 0.9f) << "no reset";
    EXPECT_EQ(held.chorus.depth, 0.3f);
    EXPECT_TRUE(held.bypass);
    EXPECT_EQ(held.outLevel, 0.0f) << "no return level: silent";

    EffectSlot& first = rack.GetOutput(0)->effects[0];
    // The insert kind is the counterpart: it takes outLevel 0.5 and ignores returnLevel 2. The
    // bits are converted as everywhere else, 8 × 0.0625 = 0.5.
    LegacyPairs loFi{{"bits", "8"}, {"outLevel", "0.5"}, {"returnLevel", "2"}, {"dummyExecutionOrder", "4"}};
    ReadLegacyOutputEffect(rack, loFi.Head(), LegacyKindLoFi, 0x60, 0, 0);
    EXPECT_EQ(first.effectType, EffectLoFi);
    EXPECT_EQ(first.loFi.version, 0x60) << "the program's version";
    EXPECT_EQ(first.loFi.bits, 0.5f);
    EXPECT_EQ(first.outLevel, 0.5f);

    // Collects the types of every slot on every output, so the comparison afterwards also notices
    // an effect that landed on some other channel.
    auto types = [&rack] {
        std::vector<int32_t> all;
        for (int k = 0; k < InstrumentRack::OutputCount; ++k)
            for (const EffectSlot& slot : rack.GetOutput(k)->effects)
                all.push_back(slot.effectType);
        return all;
    };
    const std::vector<int32_t> before = types();
    LegacyPairs reverb{{"returnLevel", "1"}};
    // Channels -1, 64 and 1000000 and slots -1 and 4 are out of range and must be turned away
    // before anything is indexed. In each pair the other index is valid, so each bound is tested
    // alone.
    for (const auto& [channel, slot] : {std::pair{-1, 0}, {64, 0}, {1, -1}, {1, 4}, {1000000, 2}})
        ReadLegacyOutputEffect(rack, reverb.Head(), LegacyKindReverb, 0x60, channel, slot);
    // Here the address, channel 1 and slot 1, is valid, and it is the kind that must stop the
    // read.
    for (int32_t kind : {LegacyKindSendLevels, LegacyKindPlayPosOffset, LegacyKindLoopOffset, LegacyKindGrain,
                         LegacyKindStartCriteria, LegacyKindIntMod})
        ReadLegacyOutputEffect(rack, reverb.Head(), kind, 0x60, 1, 1);
    EXPECT_EQ(types(), before) << "outside the channels and slots, and no effect kinds: nothing";
}

// One entry point serves all of a group's elements, and its last argument changes meaning with the
// kind: for an insert it is the target slot, with -1 for none, and for start criteria the index of
// the record.
TEST(LegacyEffectPlacement, GroupsTakeInsertsAndTheirModuleRecords)
{
    constexpr int32_t N = NoRecord;
    PlacementRig rig;
    // Must come before the grain element is read, because its length in samples is converted with
    // the engine's rate at that moment.
    rig.engine->SetSampleRate(48000);
    Group& g = rig.group();
    SetChain(g.insertFx, {HeldEffect});
    LegacyPairs order{{"executionOrder", "1"}};
    // The kinds an instrument would put in its send chain, and two that are no effects. None of
    // them may touch the group's inserts, not even by making an empty record.
    for (int32_t kind : {LegacyKindDelay, LegacyKindChorus, LegacyKindFlanger, LegacyKindPhaser, LegacyKindReverb,
                         LegacyKindIntMod, LegacyKindParameters})
        ReadLegacyModule(g, order.Head(), kind, 0x60, -1);
    EXPECT_EQ(ChainTypes(g.insertFx), (std::vector<int32_t>{HeldEffect, N, N, N, N, N, N, N}))
        << "send kinds make no group effect";
    // Slot 0 is held, so order 1 moves on: the distortion takes slot 1 and the filter slot 2. The
    // Lo-Fi goes to its target 6, and targets 8 and -2 are dropped.
    ReadLegacyModule(g, order.Head(), LegacyKindDistortion, 0x60, -1);
    ReadLegacyModule(g, order.Head(), LegacyKindFxFilter, 0x60, -1);
    ReadLegacyModule(g, order.Head(), LegacyKindLoFi, 0x60, 6);
    ReadLegacyModule(g, order.Head(), LegacyKindShaper, 0x60, 8);
    ReadLegacyModule(g, order.Head(), LegacyKindCompressor, 0x60, -2);
    EXPECT_EQ(ChainTypes(g.insertFx), (std::vector<int32_t>{HeldEffect, 10, 7, N, N, N, 8, N}));

    // Marks the levels: the reader raises the first five to 1 before it applies the list and
    // leaves the last three at 0.25.
    for (float& level : g.sendLevels.level)
        level = 0.25f;
    LegacyPairs levels{{"reverb", "0.5"}};
    ReadLegacyModule(g, levels.Head(), LegacyKindSendLevels, 0x50, -1);
    EXPECT_EQ(std::vector<float>(std::begin(g.sendLevels.level), std::end(g.sendLevels.level)),
              (std::vector<float>{1, 1, 1, 1, 0.5f, 0.25f, 0.25f, 0.25f}));

    // Both elements get the same list, and each reader picks out its own key and passes over the
    // other.
    LegacyPairs offsets{{"offset", "0.25"}, {"offsetLoopStart", "0.5"}};
    ReadLegacyModule(g, offsets.Head(), LegacyKindPlayPosOffset, 0x50, -1);
    ReadLegacyModule(g, offsets.Head(), LegacyKindLoopOffset, 0x50, -1);
    EXPECT_EQ(g.playPosOffset.offset, 0.25f);
    EXPECT_EQ(g.loopOffset.offsetLoopStart, 0.5f);

    // 480 samples at 48000 per second are 10 milliseconds, the unit in which the grain length is
    // stored.
    LegacyPairs grain{{"grainLength", "480"}, {"type", "time_machine"}};
    ReadLegacyModule(g, grain.Head(), LegacyKindGrain, 0x50, -1);
    EXPECT_EQ(g.playbackMode.grainLength, 10.0f) << "480 samples at the engine's 48 kHz";
    EXPECT_EQ(g.playbackMode.type, PlaybackTimeMachine);

    // An index outside the records falls back to record 0 and the element is still read, unlike an
    // insert target out of range, which drops it. So 2 and 3 reach their own records, while 4, 5,
    // -1 and 1 << 30 all reach 0.
    struct Case {
        int32_t index, record;
    } cases[] = {{2, 2}, {3, 3}, {0, 0}, {5, 0}, {-1, 0}, {4, 0}, {1 << 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // All records are reset for each row; otherwise a mode left by the previous index would
        // look like a second write.
        for (StartCriteria& criteria : g.startCriteria)
            criteria.SetDefaults();
        LegacyPairs criteria{{"mode", "on_controller"}};
        ReadLegacyModule(g, criteria.Head(), LegacyKindStartCriteria, 0x70, c.index);
        for (int r = 0; r < StartCriteriaCount; ++r)
            EXPECT_EQ(g.startCriteria[r].mode, r == c.record ? StartCriteriaOnController : StartCriteriaNone) << r;
    }
}

// A slot the heap cannot supply drops its element and leaves the chain as
// it was; a record already there needs no room.
TEST(LegacyEffectPlacement, AnExhaustedHeapDropsTheElement)
{
    constexpr int32_t N = NoRecord;
    PlacementRig rig;
    Instrument& in = rig.instrument;
    Group& g = rig.group();
    // Slot 0 is null and slot 1 already has an empty record, so a read can be sent either to a
    // slot that needs memory or to one that does not.
    SetChain(g.insertFx, {N, EffectEmpty});
    LegacyPairs list{{"executionOrder", "1"}, {"bits", "8"}};
    {
        // No slot can be allocated while this object exists. The inner scope ends it before the
        // last read, which then succeeds.
        ExhaustedModelHeap full;
        ReadLegacyEffect(in, list.Head(), LegacyKindLoFi, 0x60, -1, false);
        ReadLegacyEffect(in, list.Head(), LegacyKindReverb, 0x60, -1, false);
        ReadLegacyEffect(in, list.Head(), LegacyKindDelay, 0x60, 2, true);
        // The search settles on slot 0, whose record cannot be made, and the element is dropped.
        // It does not move on to slot 1, although the record there would do.
        ReadLegacyModule(g, list.Head(), LegacyKindLoFi, 0x60, -1);
        EXPECT_EQ(ChainTypes(in.insertEffects), std::vector<int32_t>(8, N));
        EXPECT_EQ(ChainTypes(in.sendEffects), std::vector<int32_t>(8, N));
        EXPECT_EQ(ChainTypes(g.insertFx), (std::vector<int32_t>{N, EffectEmpty, N, N, N, N, N, N}));
        // The same element aimed at slot 1 works even now, because the record is already there and
        // only needs filling.
        ReadLegacyModule(g, list.Head(), LegacyKindLoFi, 0x60, 1);
        EXPECT_EQ(ChainTypes(g.insertFx), (std::vector<int32_t>{N, EffectLoFi, N, N, N, N, N, N}));
    }
    // The same list as the first failed read: once the heap has room it lands in slot 0, so the
    // failure left nothing behind that blocks the chain.
    ReadLegacyEffect(in, list.Head(), LegacyKindLoFi, 0x60, -1, false);
    EXPECT_EQ(ChainTypes(in.insertEffects), (std::vector<int32_t>{EffectLoFi, N, N, N, N, N, N, N}));
}

namespace {

// Turns the flags into floats so that a sync can join the flat list of values that the last test
// compares.
void AddSync(std::vector<float>& values, const TempoSync& sync)
{
    values.insert(values.end(), {float(sync.enabled), sync.noteValue, float(sync.roundToInteger)});
}

// Every value a legacy reader writes into a slot.
void AddSlotValues(std::vector<float>& values, const EffectSlot* slot)
{
    // A missing record adds a single -1 and nothing else, so it can never match a record, whose
    // values begin with its type.
    if (slot == nullptr) {
        values.push_back(-1.0f);
        return;
    }
    // All the kinds' blocks are added whatever the slot's type, so a value written into the wrong
    // block is noticed as well.
    const EffectSlot& s = *slot;
    values.insert(values.end(), {float(s.effectType), float(s.bypass), s.outLevel});
    values.insert(values.end(), {s.delay.time, s.delay.feedback, s.delay.damping, s.delay.panning});
    AddSync(values, s.delay.noteValue_time);
    values.insert(values.end(), {s.chorus.depth, s.chorus.speed, s.chorus.phase});
    AddSync(values, s.chorus.noteValue_speed);
    values.insert(values.end(),
                  {s.flanger.color, s.flanger.depth, s.flanger.speed, s.flanger.phase, s.flanger.feedback});
    AddSync(values, s.flanger.noteValue_speed);
    values.insert(values.end(), {s.phaser.depth, s.phaser.speed, s.phaser.phase, s.phaser.feedback});
    AddSync(values, s.phaser.noteValue_speed);
    values.insert(values.end(),
                  {s.reverb.preDelay, s.reverb.roomsize, s.reverb.color, s.reverb.stereo, s.reverb.filter});
    values.insert(values.end(),
                  {s.compressor.threshold, s.compressor.ratio, s.compressor.attack, s.compressor.release});
    values.insert(values.end(), {s.loFi.bits, s.loFi.downSample, s.loFi.noiseLevel, s.loFi.noiseColor});
    values.insert(values.end(), {s.shaper.shape, s.stereo.spread, s.distortion.drive, s.distortion.damping});
    const FilterParams& f = s.filter;
    values.insert(values.end(), {f.cutoff, f.resonance, f.shiftB, f.shiftC, f.resB, f.resC, f.typeA, f.typeB,
                                 f.typeC, f.bypA, f.bypB, f.bypC, f.gain, f.freq_1, f.bandWidth_1, f.gain_1,
                                 f.freq_2, f.bandWidth_2, f.gain_2, f.freq_3, f.bandWidth_3, f.gain_3});
}

// What the readers of one rig can have written: the group's records, the
// first slots of the three chains and the first output insert.
std::vector<float> LegacyRecordValues(PlacementRig& rig)
{
    // Two rigs are compared by position, so both must pass through the same sequence. A stored NaN
    // would fail the comparison even if both rigs held it, since NaN is not equal to itself.
    std::vector<float> values;
    const Group& g = rig.group();
    const PlaybackMode& m = g.playbackMode;
    values.insert(values.end(),
                  {m.speed, m.smooth, m.formantShift, m.grainLength, m.sliceAttack, m.sliceRelease});
    AddSync(values, m.noteValue_speed);
    values.insert(values.end(), {g.playPosOffset.offset, g.loopOffset.offsetLoopStart, g.loopOffset.offsetLoopLength});
    AddSync(values, g.playPosOffset.noteValue_offset);
    AddSync(values, g.loopOffset.noteValue_offsetLoopStart);
    AddSync(values, g.loopOffset.noteValue_offsetLoopLength);
    values.insert(values.end(), std::begin(g.sendLevels.level), std::end(g.sendLevels.level));
    // The first insert slot is enough: the chains are cleared before each read and the elements
    // carry no execution order, so an insert lands in slot 0.
    AddSlotValues(values, g.insertFx[0]);
    AddSlotValues(values, rig.instrument.insertEffects[0]);
    // Slots 0 to 4 are the fixed places of the five send kinds.
    for (int i = 0; i < 5; ++i)
        AddSlotValues(values, rig.instrument.sendEffects[i]);
    AddSlotValues(values, &rig.engine->rack.GetOutput(0)->effects[0]);
    return values;
}

} // namespace

// A value that is no finite 32-bit float ("inf", "nan", a magnitude beyond
// the float range) leaves its field as it was: each element then reads as if
// the pair were not there, the conversions after the list included.
TEST(LegacyEffectPlacement, ValuesThatAreNoFiniteFloatsReadAsAbsent)
{
    // These fail at different stages: "1e999" is too large even for a double, while "3.5e38" and
    // "-1e39" are ordinary doubles that only exceed the float range, whose limit is about 3.4e38.
    // A check made on the double alone would let those two through.
    const std::vector<std::string> texts = {"inf", "-inf", "nan", "-nan", "1e999", "3.5e38", "-1e39", "infinity"};
    // Each kind with its numeric keys, note values and the level key it uses included. All of an
    // element's keys get the bad text at once, so any one of them that is stored shows up.
    const std::vector<std::pair<int32_t, std::vector<const char*>>> elements = {
        {LegacyKindGrain,
         {"speed", "smooth", "formantShift", "grainLength", "sliceAttack", "sliceRelease", "noteValue_speed"}},
        {LegacyKindPlayPosOffset, {"offset", "noteValue_offset"}},
        {LegacyKindLoopOffset,
         {"offsetLoopStart", "offsetLoopLength", "noteValue_offsetLoopStart", "noteValue_offsetLoopLength"}},
        {LegacyKindSendLevels, {"delay", "chorus", "flanger", "phaser", "reverb"}},
        {LegacyKindFxFilter, {"cutoff", "resonance", "freq_1", "bandWidth_1", "gain_1", "freq_2", "bandWidth_2",
                              "gain_2", "freq_3", "bandWidth_3", "gain_3", "shiftB", "shiftC", "resB", "resC",
                              "typeA", "typeB", "typeC", "bypA", "bypB", "bypC", "gain", "outLevel"}},
        {LegacyKindCompressor, {"threshold", "ratio", "attack", "release", "outLevel"}},
        {LegacyKindLoFi, {"bits", "downSample", "noiseLevel", "noiseColor", "outLevel"}},
        {LegacyKindShaper, {"shape", "outLevel"}},
        {LegacyKindStereo, {"spread", "outLevel"}},
        {LegacyKindDistortion, {"drive", "damping", "outLevel"}},
        {LegacyKindDelay, {"time", "feedback", "panning", "damping", "noteValue_time", "returnLevel"}},
        {LegacyKindChorus, {"depth", "speed", "phase", "noteValue_speed", "returnLevel"}},
        {LegacyKindFlanger, {"depth", "feedback", "speed", "phase", "color", "noteValue_speed", "returnLevel"}},
        {LegacyKindPhaser, {"depth", "feedback", "speed", "phase", "noteValue_speed", "returnLevel"}},
        {LegacyKindReverb, {"preDelay", "roomsize", "stereo", "color", "filter", "returnLevel"}},
    };
    // Held records that differ from the defaults, synchronised where they
    // can be, so that a reset or a stray store shows.
    auto prepare = [](PlacementRig& rig) {
        Group& g = rig.group();
        // With no records left, every effect is placed in a newly made slot, and the two rigs
        // cannot differ through leftovers from the previous element.
        SetChain(g.insertFx, {});
        SetChain(rig.instrument.insertEffects, {});
        SetChain(rig.instrument.sendEffects, {});
        PlaybackMode& m = g.playbackMode;
        m.SetDefaults();
        g.playPosOffset.SetDefaults();
        g.loopOffset.SetDefaults();
        m.speed = 1.5f;
        m.smooth = 0.5f;
        m.formantShift = 1.25f;
        m.grainLength = 40.0f;
        m.sliceAttack = 4.0f;
        m.sliceRelease = 20.0f;
        g.playPosOffset.offset = 0.25f;
        g.loopOffset.offsetLoopStart = 0.5f;
        g.loopOffset.offsetLoopLength = -0.25f;
        for (float& level : g.sendLevels.level)
            level = 0.25f;
        // The output slot is read without a reset, so it has to be put back here; otherwise values
        // of the kind before would carry over. The level and delay time are set by hand so that an
        // unwanted write to either is seen.
        EffectSlot& output = rig.engine->rack.GetOutput(0)->effects[0];
        output.SetDefaults();
        output.outLevel = 0.75f;
        output.delay.time = 123.0f;
    };
    auto read = [](PlacementRig& rig, int32_t kind, const LegacyPairs& list) {
        // The group's reader gets every kind, including the send kinds, for which it makes no
        // effect.
        ReadLegacyModule(rig.group(), list.Head(), kind, 0x60, -1);
        // These four belong to a group alone. The other kinds go on to the instrument and to the
        // first slot of output 0.
        if (kind == LegacyKindGrain || kind == LegacyKindPlayPosOffset || kind == LegacyKindLoopOffset ||
            kind == LegacyKindSendLevels)
            return;
        ReadLegacyEffect(rig.instrument, list.Head(), kind, 0x60, -1, false);
        ReadLegacyOutputEffect(rig.engine->rack, list.Head(), kind, 0x60, 0, 0);
    };
    // The two rigs are reused for all 120 combinations of 15 kinds and 8 texts, which works
    // because prepare puts back everything that LegacyRecordValues looks at.
    PlacementRig withValues, without;
    for (const auto& [kind, keys] : elements)
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(kind) + " " + text);
            // Both lists hold this pair, so they differ only in the bad values and neither is
            // empty.
            std::vector<std::pair<std::string, std::string>> pairs{{"unknown", "1"}};
            for (const char* key : keys)
                pairs.push_back({key, text});
            prepare(withValues);
            prepare(without);
            read(withValues, kind, LegacyPairs(pairs));
            read(without, kind, LegacyPairs{{"unknown", "1"}});
            // Equal does not mean untouched: both reads still reset and convert. With a Lo-Fi
            // whose bits are "inf", both instrument slots end with the default 0.5 converted to
            // 0.03125.
            EXPECT_EQ(LegacyRecordValues(withValues), LegacyRecordValues(without));
        }
}
