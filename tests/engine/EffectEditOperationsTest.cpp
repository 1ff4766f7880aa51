// Effects put into, taken out of and moved along the chains: the insert
// chains of the selected groups, an instrument's insert and send chains and
// the output channels' inserts. The records and the running objects are
// checked after each edit; a move is checked against the chain's letters,
// its automation and modulation, a host parameter bound to a moved filter,
// and a delay moved mid-render that must sound exactly as if it had stayed.
#include "effects/base/DspModule.h"
#include "effects/filters/FilterDsp.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/engine/SoundingEngine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t CutoffId = 15;
constexpr int32_t CutoffTag = 23;

// Eight effects a group or instrument chain runs, one per letter A..H.
constexpr int32_t Letters[8] = {EffectCompressor, EffectLimiter, EffectInverter,   EffectSaturation,
                                EffectLoFi,       EffectStereoModeller, EffectDistortion, EffectFilter};

char LetterOf(const EffectSlot* record)
{
    if (record == nullptr || record->IsEmpty())
        return '-';
    for (int32_t i = 0; i < 8; ++i)
        if (Letters[i] == record->effectType)
            return char('A' + i);
    return '?';
}

std::string Chain(EffectSlot* const* records)
{
    std::string letters;
    for (int32_t i = 0; i < 8; ++i)
        letters += LetterOf(records[i]);
    return letters;
}

// The running object of each slot must be of its record's class.
void ExpectObjectsFollowRecords(EffectSlot* const* records, const DspSlot* objects)
{
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int32_t wanted = EffectSlot::ClassIdOf(records[i]);
        if (wanted < 0) {
            EXPECT_FALSE(objects[i].IsActive());
            continue;
        }
        ASSERT_TRUE(objects[i].IsActive());
        EXPECT_EQ(wanted, objects[i].object->classId);
    }
}

struct EffectRig : SoundingEngine {
    explicit EffectRig(int32_t groups = 1)
    {
        while (instrument->GetGroupCount() < groups)
            instrument->AddGroup(-1);
        for (Group* g : instrument->groups)
            g->selectedForEdit = 1;
    }
    Group& G(int32_t i) { return *instrument->GetGroup(i); }
    // A chain from a string of letters ('-' for an empty slot).
    void Fill(EffectSlot** records, const std::string& letters)
    {
        for (int32_t i = 0; i < 8; ++i) {
            if (letters[size_t(i)] == '-')
                continue;
            EffectSlot& record = *ProvideEffectSlot(records[i]);
            record.effectType = Letters[letters[size_t(i)] - 'A'];
            record.filter.type = 6;
        }
    }
};

TEST(EffectEditOperations, AGroupEffectGoesIntoTheEmptySlotOfEverySelectedGroup)
{
    EffectRig r(4);
    // Group 1's slot 3 is taken; group 2 has a panner elsewhere; group 3 is
    // not selected.
    ProvideEffectSlot(r.G(1).insertFx[3])->effectType = EffectDistortion;
    ProvideEffectSlot(r.G(2).insertFx[6])->effectType = EffectSurroundPanner;
    r.G(3).selectedForEdit = 0;
    for (int32_t g = 0; g < 4; ++g)
        r.G(g).RebuildDspObjects(true);
    r.engine->AddGroupInsertEffect(0, 0, 3, EffectFilter, 8);
    EXPECT_EQ(EffectFilter, r.G(0).insertFx[3]->effectType);
    EXPECT_EQ(8, r.G(0).insertFx[3]->filter.type);
    EXPECT_EQ(0.4f, r.G(0).insertFx[3]->filter.cutoff) << "the record starts at its defaults";
    EXPECT_EQ(EffectDistortion, r.G(1).insertFx[3]->effectType) << "an effect is never replaced";
    EXPECT_EQ(EffectFilter, r.G(2).insertFx[3]->effectType);
    EXPECT_EQ(nullptr, r.G(3).insertFx[3]);
    for (int32_t g = 0; g < 4; ++g)
        ExpectObjectsFollowRecords(r.G(g).insertFx, r.G(g).insertObjects);

    // A second panner is refused per group.
    r.engine->AddGroupInsertEffect(0, 0, 5, EffectSurroundPanner, 0);
    EXPECT_EQ(EffectSurroundPanner, r.G(0).insertFx[5]->effectType);
    EXPECT_EQ(EffectSurroundPanner, r.G(1).insertFx[5]->effectType);
    EXPECT_EQ(nullptr, r.G(2).insertFx[5]);
    EXPECT_TRUE(r.G(0).insertObjects[5].IsActive());
}

TEST(EffectEditOperations, InstrumentInsertSendAndOutputSlotsTakeWhatTheyAllow)
{
    struct Case {
        const char* name;
        int32_t type;
        // outLevelDry in an insert slot, in a send slot (-1: refused).
        float insertDry, sendDry;
    } cases[] = {
        {"delay", EffectDelay, 1.0f, 0.0f},   {"gainer", EffectGainer, 1.0f, 0.0f},
        {"compressor", EffectCompressor, 0.0f, -1.0f}, {"filter", EffectFilter, 0.0f, -1.0f},
        {"send levels", EffectSendLevels, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRig r;
        r.engine->SetInstrumentInsertEffect(0, 2, c.type, 6);
        ASSERT_NE(nullptr, r.instrument->insertEffects[2]);
        EXPECT_EQ(c.type, r.instrument->insertEffects[2]->effectType);
        EXPECT_EQ(c.insertDry, r.instrument->insertEffects[2]->outLevelDry);
        if (c.type == EffectFilter) {
            EXPECT_EQ(6, r.instrument->insertEffects[2]->filter.type);
        }
        ExpectObjectsFollowRecords(r.instrument->insertEffects, r.instrument->insertModules);
        r.engine->SetSendEffect(0, 1, c.type);
        if (c.sendDry < 0.0f) {
            EXPECT_EQ(nullptr, r.instrument->sendEffects[1]);
        } else {
            EXPECT_EQ(c.type, r.instrument->sendEffects[1]->effectType);
            EXPECT_EQ(c.sendDry, r.instrument->sendEffects[1]->outLevelDry);
            EXPECT_TRUE(r.instrument->sendModules[1].IsActive());
        }
        // Replacing: the record starts again from its defaults.
        r.instrument->insertEffects[2]->outLevel = 0.5f;
        r.engine->SetInstrumentInsertEffect(0, 2, EffectPhaser, 0);
        EXPECT_EQ(EffectPhaser, r.instrument->insertEffects[2]->effectType);
        EXPECT_EQ(1.0f, r.instrument->insertEffects[2]->outLevel);
        ExpectObjectsFollowRecords(r.instrument->insertEffects, r.instrument->insertModules);
    }

    // A second panner, the target slot's own included, changes nothing but
    // the mark.
    EffectRig r;
    r.engine->SetInstrumentInsertEffect(0, 4, EffectSurroundPanner, 0);
    EXPECT_EQ(EffectSurroundPanner, r.instrument->insertEffects[4]->effectType);
    r.instrument->modified = false;
    r.engine->SetInstrumentInsertEffect(0, 4, EffectSurroundPanner, 0);
    r.engine->SetInstrumentInsertEffect(0, 1, EffectSurroundPanner, 0);
    EXPECT_TRUE(r.instrument->modified);
    EXPECT_EQ(nullptr, r.instrument->insertEffects[1]);

    // Outputs: no panner, no free record, no slot outside 0..3.
    EngineOutputChannel& output = r.engine->rack.outputs[0];
    r.engine->SetOutputInsertEffect(0, 1, EffectReverb, 0);
    EXPECT_EQ(EffectReverb, output.effects[1].effectType);
    EXPECT_TRUE(output.modules[1].IsActive());
    r.engine->SetOutputInsertEffect(0, 2, EffectSurroundPanner, 0);
    EXPECT_TRUE(output.effects[2].IsEmpty());
    r.engine->SetOutputInsertEffect(0, 3, EffectFilter, 8);
    EXPECT_EQ(EffectFilter, output.effects[3].effectType);
    EXPECT_EQ(8, output.effects[3].filter.type);
    r.engine->SetOutputInsertEffect(0, 4, EffectReverb, 0);
    r.engine->SetOutputInsertEffect(63, 0, EffectReverb, 0);
    EXPECT_EQ(0, r.engine->rack.outputs[63].numChannels);
    EXPECT_TRUE(r.engine->rack.outputs[63].effects[0].IsEmpty());
    r.engine->ClearOutputInsertEffect(0, 1);
    EXPECT_TRUE(output.effects[1].IsEmpty());
    const DspObject* cleared = output.modules[1].object;
    EXPECT_NE(EffectClassId(EffectReverb), cleared != nullptr ? cleared->classId : -1);
}

TEST(EffectEditOperations, RemovingTakesTheSameEffectFromTheSelectedGroupsAndTheChains)
{
    EffectRig r(4);
    ProvideEffectSlot(r.G(0).insertFx[2])->effectType = EffectCompressor;
    ProvideEffectSlot(r.G(1).insertFx[2])->effectType = EffectCompressor;
    ProvideEffectSlot(r.G(2).insertFx[2])->effectType = EffectLimiter;
    ProvideEffectSlot(r.G(3).insertFx[2])->effectType = EffectCompressor;
    r.G(3).selectedForEdit = 0;
    for (int32_t g = 0; g < 4; ++g)
        r.G(g).RebuildDspObjects(true);
    r.engine->AddAutomationObject(0, 1, 2, false, 11, AutObjAddressHostParameter, 4);
    ASSERT_EQ(1u, r.G(1).automation.GetCount());
    r.engine->RemoveGroupInsertEffect(0, 0, 2);
    EXPECT_EQ(nullptr, r.G(0).insertFx[2]);
    EXPECT_EQ(nullptr, r.G(1).insertFx[2]);
    EXPECT_EQ(EffectLimiter, r.G(2).insertFx[2]->effectType);
    EXPECT_EQ(EffectCompressor, r.G(3).insertFx[2]->effectType);
    EXPECT_EQ(0u, r.G(1).automation.GetCount()) << "automation of the removed effect goes";
    for (int32_t g = 0; g < 4; ++g)
        ExpectObjectsFollowRecords(r.G(g).insertFx, r.G(g).insertObjects);

    // An empty slot of the given group: only the mark.
    r.instrument->modified = false;
    r.engine->RemoveGroupInsertEffect(0, 0, 2);
    EXPECT_TRUE(r.instrument->modified);
    EXPECT_EQ(EffectLimiter, r.G(2).insertFx[2]->effectType);

    r.engine->SetInstrumentInsertEffect(0, 0, EffectDelay, 0);
    r.engine->SetSendEffect(0, 0, EffectReverb);
    r.instrument->modified = false;
    r.engine->RemoveInstrumentInsertEffect(0, 0);
    r.engine->RemoveSendEffect(0, 0);
    EXPECT_TRUE(r.instrument->modified);
    EXPECT_EQ(nullptr, r.instrument->insertEffects[0]);
    EXPECT_EQ(nullptr, r.instrument->sendEffects[0]);
    EXPECT_FALSE(r.instrument->insertModules[0].IsActive());
    EXPECT_FALSE(r.instrument->sendModules[0].IsActive());

    // A given group that is not selected keeps its effect; the selected
    // groups holding the same one lose theirs.
    EffectRig s(3);
    for (int32_t g = 0; g < 3; ++g)
        ProvideEffectSlot(s.G(g).insertFx[4])->effectType = EffectCompressor;
    s.G(0).selectedForEdit = 0;
    s.engine->RemoveGroupInsertEffect(0, 0, 4);
    ASSERT_NE(nullptr, s.G(0).insertFx[4]);
    EXPECT_EQ(EffectCompressor, s.G(0).insertFx[4]->effectType);
    EXPECT_EQ(nullptr, s.G(1).insertFx[4]);
    EXPECT_EQ(nullptr, s.G(2).insertFx[4]);
}

TEST(EffectEditOperations, APannerAddedOrRemovedResetsTheGroupsRoutingToItsChannels)
{
    EffectRig r;
    Group& group = r.G(0);
    auto defaults = [](int32_t channels) {
        OutputRoutingMatrices reset;
        reset.ResetToOneToOne(channels);
        return reset;
    };
    auto sameTables = [](const OutputRoutingMatrices& a, const OutputRoutingMatrices& b) {
        for (int k = 1; k <= 16; ++k)
            if (std::string(a.FormatText(k).Text()) != b.FormatText(k).Text())
                return false;
        return true;
    };
    // An effect that keeps the channel count leaves edited routing alone.
    group.outputRouting.ClearAll();
    r.engine->AddGroupInsertEffect(0, 0, 1, EffectDelay, 0);
    EXPECT_TRUE(sameTables(group.outputRouting, defaults(0)));

    r.engine->AddGroupInsertEffect(0, 0, 3, EffectSurroundPanner, 0);
    ASSERT_NE(nullptr, group.insertFx[3]);
    EXPECT_EQ(2, group.insertFx[3]->surroundPanner.numSrc) << "the panner takes the group's channels as sources";
    const int32_t speakers = group.GetOutputChannelCount();
    ASSERT_NE(2, speakers);
    EXPECT_TRUE(sameTables(group.outputRouting, defaults(speakers)));

    group.outputRouting.ClearAll();
    r.engine->RemoveGroupInsertEffect(0, 0, 3);
    EXPECT_EQ(2, group.GetOutputChannelCount());
    EXPECT_TRUE(sameTables(group.outputRouting, defaults(2)));
}

TEST(EffectEditOperations, MovesFollowTheChainsLetters)
{
    struct Case {
        std::string before;
        int32_t from, to;
        std::string after;
    } cases[] = {
        {"ABCDEFGH", 2, 6, "ABDEFCGH"}, {"ABCDEFGH", 5, 1, "AFBCDEGH"}, {"ABCDEFGH", 0, 8, "BCDEFGHA"},
        {"ABCDEFGH", 7, 0, "HABCDEFG"}, {"ABCDEFGH", 3, 3, "ABCDEFGH"}, {"ABCDEFGH", 3, 4, "ABCDEFGH"},
        {"A--D-F--", 0, 6, "--D-FA--"}, {"A--D-F--", 5, 1, "AF--D---"}, {"-B------", 0, 5, "-B------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " " + std::to_string(c.from) + " to " + std::to_string(c.to));
        EffectRig r(2);
        r.Fill(r.instrument->insertEffects, c.before);
        r.instrument->RebuildInsertEffects(false);
        r.Fill(r.G(0).insertFx, c.before);
        r.Fill(r.G(1).insertFx, c.before);
        r.G(0).RebuildDspObjects(true);
        r.G(1).RebuildDspObjects(true);
        // The running objects must travel with their records, not be made
        // anew.
        std::vector<const DspObject*> objects;
        for (const DspSlot* chain : {r.instrument->insertModules, r.G(0).insertObjects})
            for (int32_t i = 0; i < 8; ++i)
                objects.push_back(chain[i].object);

        r.engine->MoveInstrumentInsertEffect(0, c.from, c.to);
        r.engine->MoveGroupInsertEffect(0, 0, c.from, c.to);
        EXPECT_EQ(c.after, Chain(r.instrument->insertEffects));
        EXPECT_EQ(c.after, Chain(r.G(0).insertFx));
        EXPECT_EQ(c.after, Chain(r.G(1).insertFx)) << "identical chains move together";
        ExpectObjectsFollowRecords(r.instrument->insertEffects, r.instrument->insertModules);
        ExpectObjectsFollowRecords(r.G(0).insertFx, r.G(0).insertObjects);
        for (const DspSlot* chain : {r.instrument->insertModules, r.G(0).insertObjects})
            for (int32_t i = 0; i < 8; ++i) {
                const DspObject* object = chain[i].object;
                if (object != nullptr) {
                    EXPECT_NE(std::find(objects.begin(), objects.end(), object), objects.end());
                }
            }
        EXPECT_FALSE(r.instrument->reorderRequest);
        EXPECT_EQ(0, r.G(0).reorderRequest);
    }
}

TEST(EffectEditOperations, AGroupMoveReachesOnlyTheGivenGroupWhenTheSelectedChainsDiffer)
{
    EffectRig r(3);
    r.Fill(r.G(0).insertFx, "ABC-----");
    r.Fill(r.G(1).insertFx, "ABC-----");
    r.Fill(r.G(2).insertFx, "ABD-----");
    r.engine->MoveGroupInsertEffect(0, 0, 0, 3);
    EXPECT_EQ("BCA-----", Chain(r.G(0).insertFx));
    EXPECT_EQ("ABC-----", Chain(r.G(1).insertFx));
    EXPECT_EQ("ABD-----", Chain(r.G(2).insertFx));

    // With the differing group out of the selection both others move.
    EffectRig s(3);
    s.Fill(s.G(0).insertFx, "ABC-----");
    s.Fill(s.G(1).insertFx, "ABC-----");
    s.Fill(s.G(2).insertFx, "ABD-----");
    s.G(2).selectedForEdit = 0;
    s.engine->MoveGroupInsertEffect(0, 1, 0, 3);
    EXPECT_EQ("BCA-----", Chain(s.G(0).insertFx));
    EXPECT_EQ("BCA-----", Chain(s.G(1).insertFx));
    EXPECT_EQ("ABD-----", Chain(s.G(2).insertFx));
}

TEST(EffectEditOperations, AutomationAndModulationFollowTheirEffects)
{
    // Slot 0 to position 3: what was bound to slot 1 ends at slot 0, what
    // was bound to slot 0 at slot 2, and slot 3 keeps its own.
    EffectRig r;
    r.Fill(r.G(0).insertFx, "ABCD----");
    r.Fill(r.instrument->insertEffects, "ABCD----");
    IntMod& lfo = *ProvideIntMod(r.G(0).intMods[0]);
    lfo.kind = IntModLfo;
    lfo.targetCount = 4;
    lfo.targets[0] = {30, 0, 1.0f};
    lfo.targets[1] = {31, 1, 1.0f};
    lfo.targets[2] = {32, 3, 1.0f};
    // A modulator parameter whose module index is that of the moved slot.
    lfo.targets[3] = {80, 0, 1.0f};
    ExtMod& source = *ProvideExtMod(r.G(0).extMods[2]);
    source.active = 1;
    source.source = ExtModSourceVelocity;
    source.targetCount = 1;
    source.targets[0] = {33, 1, 1.0f};
    // Neither a free internal modulator nor an external one without a
    // source acts on anything.
    IntMod& free = *ProvideIntMod(r.G(0).intMods[1]);
    free.targetCount = 1;
    free.targets[0] = {30, 0, 1.0f};
    ExtMod& silent = *ProvideExtMod(r.G(0).extMods[3]);
    silent.active = 1;
    silent.targetCount = 1;
    silent.targets[0] = {33, 0, 1.0f};
    r.G(0).RebuildDspObjects(true);
    for (int32_t slot : {0, 1, 3}) {
        r.engine->AddAutomationObject(0, 0, slot, false, 11, AutObjAddressHostParameter, 10 + slot);
        r.engine->AddAutomationObject(0, -1, slot, false, 11, AutObjAddressHostParameter, 20 + slot);
    }
    // An object of a parameter that is no effect's, on the moved slot.
    for (AutObjArray* list : {&r.G(0).automation, &r.instrument->automation}) {
        const uint32_t last = list->GetCount();
        ASSERT_EQ(ResultOk, list->SetCount(last + 1));
        AutObj& o = *list->GetElement(last);
        o.Init();
        o.parTag = 200;
        o.groupIdx = list == &r.G(0).automation ? 0 : -1;
        o.objIdx = 0;
        o.adress = 40;
    }
    r.engine->MoveGroupInsertEffect(0, 0, 0, 3);
    r.engine->MoveInstrumentInsertEffect(0, 0, 3);
    EXPECT_EQ(2, lfo.targets[0].targetObjIdx);
    EXPECT_EQ(0, lfo.targets[1].targetObjIdx);
    EXPECT_EQ(3, lfo.targets[2].targetObjIdx);
    EXPECT_EQ(0, lfo.targets[3].targetObjIdx) << "a modulator parameter stays";
    EXPECT_EQ(0, source.targets[0].targetObjIdx);
    EXPECT_EQ(0, free.targets[0].targetObjIdx) << "a free modulator stays";
    EXPECT_EQ(0, silent.targets[0].targetObjIdx) << "a modulator without a source stays";
    for (AutObjArray* list : {&r.G(0).automation, &r.instrument->automation}) {
        ASSERT_EQ(4u, list->GetCount());
        // Each effect's object still names the effect it was bound to; the
        // other stays.
        for (uint32_t i = 0; i < 4; ++i) {
            const AutObj& o = *list->GetElement(i);
            const int32_t was = o.adress % 10;
            const int32_t expected = o.adress == 40 ? 0 : was == 0 ? 2 : was == 1 ? 0 : 3;
            EXPECT_EQ(expected, o.objIdx) << "object " << o.adress;
        }
    }
    // The running modulator follows its record.
    ASSERT_TRUE(r.G(0).modulatorObjects[0].IsActive());
}

TEST(EffectEditOperations, AHostParameterBoundToAMovedFilterFollowsIt)
{
    EffectRig r;
    r.engine->SetInstrumentInsertEffect(0, 1, EffectFilter, 6);
    r.engine->SetInstrumentInsertEffect(0, 2, EffectFilter, 6);
    r.engine->AddAutomationObject(0, -1, 1, false, CutoffId, AutObjAddressHostParameter, 3);
    r.engine->MoveInstrumentInsertEffect(0, 1, 6);
    EffectSlot& moved = *r.instrument->insertEffects[5];
    EffectSlot& other = *r.instrument->insertEffects[1];
    ASSERT_EQ(EffectFilter, moved.effectType);
    auto target = [&](int32_t slot) {
        return static_cast<FilterDsp*>(r.instrument->insertModules[slot].object)->targetCutoff;
    };
    // The test's thread renders, as the engine's audio thread: host
    // automation reaches the bindings at its next render.
    r.Play({}, 64);
    const float before = target(5);
    const float untouched = target(1);
    r.engine->SetParameter(3, 0.9f, 0);
    r.Play({}, 64);
    EXPECT_NE(0.4f, moved.filter.cutoff);
    EXPECT_EQ(0.4f, other.filter.cutoff) << "the filter that shifted into its old slot keeps its cutoff";
    EXPECT_GT(target(5), before) << "the running filter at the new slot follows";
    EXPECT_EQ(untouched, target(1));
}

// Key 60 plays a click through a delay in the instrument's insert slot 0;
// after a quarter of a second the delay is moved (or not) among empty slots.
std::vector<float> DelayTail(bool move)
{
    EffectRig r;
    r.AddZone(r.LoadSample(1, 4000, [](int32_t f, int32_t) { return f == 0 ? 1.0f : 0.0f; }), 0, 127, 60);
    r.engine->SetInstrumentInsertEffect(0, 0, EffectDelay, 0);
    EffectSlot& delay = *r.instrument->insertEffects[0];
    delay.delay.time = 100.0f;
    delay.delay.feedback = 0.7f;
    r.instrument->RebuildInsertEffects(true);
    std::vector<float> out = r.Play({NoteOn(0, 60)}, 11025, {512}).left;
    if (move) {
        r.engine->MoveInstrumentInsertEffect(0, 0, 7);
        EXPECT_EQ(EffectDelay, r.instrument->insertEffects[6]->effectType);
        EXPECT_TRUE(r.instrument->insertModules[6].IsActive());
    }
    std::vector<float> tail = r.Play({}, 22050, {512}).left;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(EffectEditSound, ADelayMovedAmongEmptySlotsMidRenderKeepsItsTailBitForBit)
{
    const std::vector<float> stayed = DelayTail(false);
    // The echoes (100 ms apart, falling by 0.7) go on well after the move.
    float late = 0.0f;
    for (size_t i = 11025 + 11025; i < stayed.size(); ++i)
        late = std::max(late, std::fabs(stayed[i]));
    EXPECT_GT(late, 1e-3f);
    EXPECT_EQ(stayed, DelayTail(true));
}

} // namespace

namespace {

TEST(EffectEditOperations, AGroupsObjectInTheInstrumentsListMovesOnceWithThatGroupsChain)
{
    // Both groups move together; the object of group 1 kept in the
    // instrument's list must follow group 1's effect once, not once per
    // group.
    EffectRig r(2);
    r.Fill(r.G(0).insertFx, "ABCD----");
    r.Fill(r.G(1).insertFx, "ABCD----");
    AutObjArray& list = r.instrument->automation;
    ASSERT_EQ(ResultOk, list.SetCount(2));
    for (uint32_t i = 0; i < 2; ++i) {
        AutObj& o = *list.GetElement(i);
        o.Init();
        o.parTag = 11;
        o.groupIdx = int32_t(i);
        o.objIdx = 0;
    }
    r.engine->MoveGroupInsertEffect(0, 0, 0, 3);
    EXPECT_EQ("BCAD----", Chain(r.G(1).insertFx));
    EXPECT_EQ(2, list.GetElement(0)->objIdx);
    EXPECT_EQ(2, list.GetElement(1)->objIdx);
}

TEST(EffectEditOperations, AHeapWithoutRoomLeavesTheChainsAsTheyWere)
{
    EffectRig r;
    MemoryHeap full;
    full.SetDefaultChunkSize(4096);
    full.AddChunk(0);
    full.SetFixed(true);
    while (full.Allocate(16) != nullptr) {
    }
    MemoryHeap* heap = ModelHeap;
    ModelHeap = &full;
    r.engine->AddGroupInsertEffect(0, 0, 1, EffectFilter, 6);
    r.engine->SetInstrumentInsertEffect(0, 1, EffectDelay, 0);
    r.engine->SetSendEffect(0, 1, EffectReverb);
    ModelHeap = heap;
    EXPECT_EQ(nullptr, r.G(0).insertFx[1]);
    EXPECT_EQ(nullptr, r.instrument->insertEffects[1]);
    EXPECT_EQ(nullptr, r.instrument->sendEffects[1]);
}

} // namespace
