// The read of an engine parameter by id: which objects an address, id,
// sub-index, group and element name, the answers where none is there, the
// display texts of each thread, and the host's parameter names and texts.
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parameters/ParameterRead.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"

#include <climits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using ModulatorRecordBuilders::AddExtMod;
using ModulatorRecordBuilders::AddIntMod;

// 3 * 128 + 5 = 389. Dividing by 128 gives rack slot 3, with remainder 5 as the place inside the
// slot, so the tests expect rackSlotIndex 3 for this address and for the empty one after it.
constexpr int32_t ReadAddress = 3 * 128 + 5;
// 8192 is 64 * 128, the first address after rack slots 0 to 63. Adding a channel number gives the
// address of that output channel's effect slots.
constexpr int32_t OutputBase = 8192;

// An instrument at ReadAddress with two groups; instrument insert and send
// slots 0..2 hold effects, group 1 has an effect in insert 2, an active
// envelope in modulator slot 4, one without targets in slot 5 and an active
// source in external slot 20.
struct ReadRig {
    ReadRig() : engine(MakeEngine())
    {
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, ReadAddress);
        // Two groups make 0 and 1 the valid indexes, so 2 is the first index past the list in the
        // tests below.
        instrument->AddGroup(-1);
        instrument->AddGroup(-1);
        // Both chains are filled at the same indexes, so a test can tell from the pointer alone
        // which chain a lookup took.
        for (int32_t i = 0; i < 3; ++i) {
            ProvideEffectSlot(instrument->insertEffects[i])->effectType = EffectReverb;
            ProvideEffectSlot(instrument->sendEffects[i])->effectType = EffectDelay;
        }
        // This slot gets its record but no effect type. The lookup must answer null for it
        // although the record exists; group insert 3 below is the same case.
        ProvideEffectSlot(instrument->insertEffects[3]);
        group = instrument->GetGroup(1);
        ProvideEffectSlot(group->insertFx[2])->effectType = EffectFilter;
        ProvideEffectSlot(group->insertFx[3]);
        AddIntMod(*group, 4, IntModEnvelope, 0, {{152, 0}});
        // The empty list leaves this modulator without a target row, and the lookup then treats it
        // as not in use, although its record is there.
        AddIntMod(*group, 5, IntModLfo, 0, {});
        // Index 20 lies beyond the group's insert objects, so this sub-index can reach an external
        // source and nothing else.
        AddExtMod(*group, 20, ExtModSourceVelocity, {{138, 0}});
    }

    ParameterTargets Resolve(int32_t address, int32_t id, int32_t subIndex, int32_t groupIndex, int32_t element = -1)
    {
        return ResolveParameterTargets(*engine, address, id, subIndex, groupIndex, element);
    }

    // The engine is held here and must outlive the two plain pointers below, which point to
    // objects inside it.
    std::unique_ptr<Engine> engine;
    Instrument* instrument;
    Group* group;
};

TEST(ParameterRead, InstrumentContextTargets)
{
    ReadRig rig;
    Instrument& in = *rig.instrument;
    // insert and send are the slots expected from one lookup. module says whether the sub-index is
    // inside the module array, which is a separate question from whether the slot holds an effect.
    struct Case {
        const char* what;
        int32_t id, subIndex, element;
        EffectSlot *insert, *send;
        bool module;
    };
    const Case cases[] = {
        {"send-effect id, send chain", 116, 1, -1, in.insertEffects[1], in.sendEffects[1], true},
        {"element 1 moves it to the insert chain", 116, 1, 1, in.insertEffects[1], in.insertEffects[1], true},
        {"slot properties move too", 280, 2, 1, in.insertEffects[2], in.insertEffects[2], true},
        {"the output gain is no send-effect id", 12, 1, 1, in.insertEffects[1], in.sendEffects[1], true},
        {"an element other than 1 leaves the chain", 116, 1, 2, in.insertEffects[1], in.sendEffects[1], true},
        {"an empty slot is no target", 43, 3, -1, nullptr, nullptr, true},
        {"sub-index 8 finds nothing", 43, 8, -1, nullptr, nullptr, false},
        {"nor does a negative one", 43, -1, 1, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Group index -1 selects the instrument context. Any group index from 0 up would select
        // the group context, even where no such group exists.
        ParameterTargets t = rig.Resolve(ReadAddress, c.id, c.subIndex, -1, c.element);
        EXPECT_FALSE(t.groupContext);
        EXPECT_EQ(t.instrument, rig.instrument);
        EXPECT_EQ(t.rackSlot, nullptr);
        EXPECT_EQ(t.rackSlotIndex, 3);
        EXPECT_EQ(t.insertSlot, c.insert);
        EXPECT_EQ(t.sendSlot, c.send);
        // Sub-index 3 still gets its module though its slot is empty. The condition also keeps the
        // test from indexing the array with 8 or -1.
        EXPECT_EQ(t.insertModule, c.module ? &in.insertModules[c.subIndex] : nullptr);
        EXPECT_EQ(t.group, nullptr);
    }
    // The rack-slot ids look the slot up instead of the instrument.
    for (int32_t id : {142, 147}) {
        ParameterTargets t = rig.Resolve(ReadAddress, id, 0, -1);
        EXPECT_EQ(t.rackSlot, rig.engine->rack.GetSlot(3));
        EXPECT_EQ(t.instrument, nullptr);
        EXPECT_EQ(t.insertSlot, nullptr);
    }
    // An empty program and an address outside the rack hold nothing; a
    // negative address is in no rack slot, not even slot 0.
    for (int32_t address : {ReadAddress + 1, -1, -127, -128, INT32_MIN}) {
        // Integer division rounds toward zero, so -1 / 128 and -127 / 128 are both 0 and would
        // name slot 0; the expected index for them is -1. ReadAddress + 1 is 390, which still lies
        // in slot 3 and only lacks an instrument.
        ParameterTargets t = rig.Resolve(address, 116, 1, -1, 1);
        EXPECT_EQ(t.instrument, nullptr) << address;
        EXPECT_EQ(t.insertSlot, nullptr) << address;
        EXPECT_EQ(t.sendSlot, nullptr) << address;
        EXPECT_EQ(t.insertModule, nullptr) << address;
        EXPECT_EQ(t.rackSlotIndex, address >= 0 ? 3 : -1) << address;
        // A rack-slot id needs no instrument: slot 3 is found through the empty address too, while
        // the negative addresses give null.
        EXPECT_EQ(rig.Resolve(address, 145, 0, -1).rackSlot, address >= 0 ? rig.engine->rack.GetSlot(3) : nullptr)
            << address;
    }
}

TEST(ParameterRead, OutputSectionTargets)
{
    ReadRig rig;
    InstrumentRack& rack = rig.engine->rack;
    struct Case {
        int32_t channel, subIndex, group;
        bool addressed;
    };
    // Every group argument is ignored; a channel outside 0..63 or a sub-index
    // outside 0..3 addresses no slot.
    const Case cases[] = {{3, 1, -1, true}, {3, 1, 0, true},   {3, 1, 5, true},  {0, 0, -1, true},
                          {63, 3, 2, true}, {3, 4, -1, false}, {3, 8, 0, false}, {3, -1, -1, false},
                          {64, 0, -1, false}, {127, 1, 0, false}, {200000, 1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " slot " << c.subIndex << " group " << c.group);
        // In the instrument context these ids part ways: 116 is a send-effect id and 145 looks up
        // the rack slot. On an output channel they must give the same targets.
        for (int32_t id : {43, 116, 138, 145}) {
            ParameterTargets t = rig.Resolve(OutputBase + c.channel, id, c.subIndex, c.group, 1);
            EXPECT_FALSE(t.groupContext);
            // Output slots are stored in place, not behind pointers, so an addressed slot is a
            // target even though the rig puts no effect in it. The pointer is formed only for
            // valid indexes, since channel 200000 would lie far outside the array.
            EffectSlot* slot = c.addressed ? &rack.outputs[c.channel].effects[c.subIndex] : nullptr;
            EXPECT_EQ(t.insertSlot, slot);
            // An output channel has one effect chain, so the insert and the send target are the
            // same slot.
            EXPECT_EQ(t.sendSlot, slot);
            EXPECT_EQ(t.insertModule, c.addressed ? &rack.outputs[c.channel].modules[c.subIndex] : nullptr);
            EXPECT_EQ(t.instrument, nullptr);
            EXPECT_EQ(t.rackSlot, nullptr);
            EXPECT_EQ(t.group, nullptr);
        }
    }
}

TEST(ParameterRead, GroupContextTargets)
{
    ReadRig rig;
    Group& g = *rig.group;
    // One sub-index is looked up in the modulators, the external sources and the insert effects at
    // once. The rig fills different indexes for the three, so a case expects at most one of these
    // pointers to be set.
    struct Case {
        const char* what;
        int32_t subIndex;
        IntMod* intMod;
        ExtMod* extMod;
        EffectSlot* insert;
        bool module;
    };
    const Case cases[] = {
        {"an active envelope", 4, g.intMods[4], nullptr, nullptr, true},
        {"a modulator without targets", 5, nullptr, nullptr, nullptr, true},
        {"an effect", 2, nullptr, nullptr, g.insertFx[2], true},
        {"an empty effect slot", 3, nullptr, nullptr, nullptr, true},
        {"a source beyond the modulators", 20, nullptr, g.extMods[20], nullptr, false},
        {"past the sources", 32, nullptr, nullptr, nullptr, false},
        {"a negative sub-index", -1, nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Element 1, which redirects the send slot in the instrument context, is passed on
        // purpose: with a group index the instrument's slots stay null.
        ParameterTargets t = rig.Resolve(ReadAddress, 152, c.subIndex, 1, 1);
        EXPECT_TRUE(t.groupContext);
        EXPECT_EQ(t.group, rig.group);
        EXPECT_EQ(t.intMod, c.intMod);
        EXPECT_EQ(t.extMod, c.extMod);
        EXPECT_EQ(t.groupInsertSlot, c.insert);
        // The insert objects are found by index alone, so sub-indexes 4 and 5 get one although
        // they were chosen for their modulators.
        EXPECT_EQ(t.groupInsertModule, c.module ? &g.insertObjects[c.subIndex] : nullptr);
        EXPECT_EQ(t.insertSlot, nullptr);
        EXPECT_EQ(t.sendSlot, nullptr);
    }
    // A group index past the list, or no instrument, is no group.
    for (int32_t address : {ReadAddress, ReadAddress + 1, -5})
        for (int32_t index : {2, 1000, INT32_MAX}) {
            // With two groups, index 2 is the first invalid one. The context stays that of a group
            // because the index is not negative; only the group and what hangs from it are null.
            ParameterTargets t = rig.Resolve(address, 152, 4, index);
            EXPECT_TRUE(t.groupContext);
            EXPECT_EQ(t.group, nullptr) << address << " " << index;
            EXPECT_EQ(t.intMod, nullptr);
        }
}

// Covers ids with no read in the given context, negative ids, and addresses and indexes at the
// ends of the integer range.
TEST(ParameterRead, IdsWithoutACaseReadZero)
{
    ReadRig rig;
    struct Case {
        int32_t address, id, subIndex, group, element;
    };
    const Case cases[] = {
        {ReadAddress, 9, 0, 1, -1},        {ReadAddress, 10, 0, -1, -1},   {ReadAddress, 11, 0, 1, -1},
        {ReadAddress, 13, 1, -1, -1},      {ReadAddress, 14, 1, 1, -1},    {ReadAddress, 141, 0, -1, -1},
        {ReadAddress, 141, 0, 0, -1},      {ReadAddress, 2, 0, -1, -1},    {ReadAddress, 1, 0, 0, -1},
        {ReadAddress, 328, 0, 0, -1},      {ReadAddress, -5, 0, -1, -1},   {ReadAddress, INT32_MIN, 0, 0, 0},
        {OutputBase + 3, 2, 1, 0, -1},     {OutputBase + 64, 43, 1, -1, 1}, {INT32_MIN, 138, INT32_MIN, -1, 1},
        {INT32_MAX, 116, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
        for (ValueForm form : {ValueForm::Native, ValueForm::Normalized, ValueForm::Display, ValueForm(0)}) {
            // ValueForm(0) is none of the three named forms. The answer must serve both kinds of
            // caller: it reads as the integer 0 and as an empty text, not a null pointer.
            ParameterValue v = rig.engine->GetParameter(c.address, c.id, form, c.subIndex, c.group, c.element);
            EXPECT_EQ(v.AsInteger(), 0) << c.address << " " << c.id;
            EXPECT_STREQ(v.AsText(), "") << c.address << " " << c.id;
        }
}

TEST(ParameterRead, TagReadsInEveryForm)
{
    // Tag 138 is a gain shown in decibels: 0.5 gives 20 * log10(0.5), about -6.02 and printed
    // "-6.0", and 4.0 gives about 12.04, printed "12.0".
    ParameterValue native = ReadTableParameter(138, ValueForm::Native, 0.5f);
    EXPECT_FLOAT_EQ(native.AsFloat(), 0.5f);
    EXPECT_NEAR(ReadTableParameter(138, ValueForm::Normalized, 0.5f).AsFloat(), 0.5f, 1e-6f);
    ParameterValue text = ReadTableParameter(138, ValueForm::Display, 0.5f);
    // The text value points into the calling thread's buffer and holds no copy, which the checks
    // below depend on.
    EXPECT_EQ(text.AsText(), ParameterTextBuffer());
    EXPECT_STREQ(text.AsText(), "-6.0");
    // Another form writes the text but answers the float 0.
    ParameterValue other = ReadTableParameter(138, ValueForm(0), 4.0f);
    EXPECT_EQ(other.AsFloat(), 0.0f);
    EXPECT_STREQ(text.AsText(), "12.0") << "the next text read overwrites the thread's buffer";
    // The new read returns the same pointer as the old text, so the old value now shows the pan
    // text: -0.5 prints as "50 L".
    EXPECT_EQ(ReadTableParameter(139, ValueForm::Display, -0.5f).AsText(), text.AsText());
    EXPECT_STREQ(text.AsText(), "50 L");
}

// A text read stays the reader's until that reader's next one, whatever
// other threads read meanwhile.
TEST(ParameterRead, EveryThreadKeepsItsOwnText)
{
    ParameterValue mine = ReadTableParameter(139, ValueForm::Display, 0.0f);
    std::string theirs;
    const char* theirBuffer = nullptr;
    std::thread other([&] {
        ParameterValue v = ReadTableParameter(138, ValueForm::Display, 4.0f);
        // The text is copied while its thread still runs, because the buffer belongs to that
        // thread. The raw pointer is kept only to be compared, not read.
        theirs = v.AsText();
        theirBuffer = v.AsText();
    });
    // The join comes before the checks so that both captured variables are written, and so that
    // the other thread's read has surely happened before this thread's text is looked at again.
    other.join();
    EXPECT_EQ(theirs, "12.0");
    EXPECT_NE(theirBuffer, mine.AsText());
    EXPECT_STREQ(mine.AsText(), "[c]");
}

TEST(ParameterRead, HasInstrumentAndTheLookups)
{
    ReadRig rig;
    Engine& engine = *rig.engine;
    // 8194 / 128 is 64, so this instrument sits in the slot after 0 to 63. The same address range
    // names output channels when a parameter is resolved, but here it can hold an instrument.
    engine.rack.CreateInstrument(8192 + 2, true);
    struct Case {
        int32_t address;
        bool has;
    };
    // 8320 is 65 * 128, one slot past the last. -ReadAddress checks that the sign is not dropped,
    // which would find the instrument at 389.
    const Case cases[] = {{ReadAddress, true},  {ReadAddress + 1, false}, {ReadAddress + 128, false},
                          {8192 + 2, true},     {8192 + 1, false},        {8320, false},
                          {-1, false},          {-ReadAddress, false},    {INT32_MIN, false},
                          {INT32_MAX, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(engine.HasInstrument(c.address), c.has) << c.address;
        // The handle must agree with HasInstrument for every address in the table: it holds null
        // exactly where the answer is false.
        EXPECT_EQ(InstrumentHandle(engine, c.address).instrument != nullptr, c.has) << c.address;
    }
    EXPECT_EQ(GroupHandle(engine, ReadAddress, 1).group, rig.group);
    EXPECT_EQ(GroupHandle(engine, ReadAddress, 2).group, nullptr);
    EXPECT_EQ(GroupHandle(engine, ReadAddress, -1).group, nullptr);
    // Slot 64 is the last one, so 65 and -1 are the nearest invalid indexes on either side.
    EXPECT_EQ(InstrumentSlotHandle(engine, 64).slot, engine.rack.GetSlot(64));
    EXPECT_EQ(InstrumentSlotHandle(engine, 65).slot, nullptr);
    EXPECT_EQ(InstrumentSlotHandle(engine, -1).slot, nullptr);
}

TEST(ParameterRead, HostNamesAndTextsOfBoundParameters)
{
    ReadRig rig;
    Engine& engine = *rig.engine;
    // The last argument is the host parameter index, by which the names and texts are read below.
    // Indexes 0 to 3 are bound here and 4 is left unbound.
    engine.AddAutomationObject(ReadAddress, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    engine.AddAutomationObject(ReadAddress, -1, -1, false, 9, AutObjAddressHostParameter, 1);
    engine.AddAutomationObject(ReadAddress, -1, -1, false, 400, AutObjAddressHostParameter, 2);
    engine.AddAutomationObject(ReadAddress, -1, -1, false, 142, AutObjAddressHostParameter, 3);
    struct Case {
        int32_t index;
        const char* shortName;
        const char* longName;
        const char* unit;
    };
    // A row without a name (tag 9) prints "", a tag without a row "unknown".
    const Case cases[] = {{0, "Volume", "#000 (Volume)", " dB"},
                          {1, "", "#001 ()", " "},
                          {2, "unknown", "#002 (unknown)", " "},
                          {3, "Volume", "#003 (Volume)", " dB"},
                          {4, "#004", "#004 (unknown)", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        char text[64];
        // The length passed also decides the form of the name: 64 gives the short one, while the
        // lengths of 7 to 14 used next give the long one with its number.
        engine.GetParameterName(c.index, 64, text);
        EXPECT_STREQ(text, c.shortName);
        // The length counts the terminating zero, so passing the exact size of the long name cuts
        // its last character: "#000 (Volume)" has 13 characters and comes back as the 12 of "#000
        // (Volume".
        engine.GetParameterName(c.index, int32_t(std::string(c.longName).size()), text);
        EXPECT_EQ(std::string(text), std::string(c.longName).substr(0, std::string(c.longName).size() - 1));
        engine.GetParameterDisplay(c.index, text, sizeof text);
        std::string display = text;
        // A null unit marks the unbound index, whose display is the fixed text "n/a" with no unit
        // to compare.
        if (c.unit == nullptr) {
            EXPECT_EQ(display, "n/a");
            continue;
        }
        // Without this check a display shorter than its unit would make the unsigned subtraction
        // below wrap around, and substr would throw instead of the test failing plainly.
        ASSERT_GE(display.size(), std::string(c.unit).size());
        // Only the ending is compared, so the test fixes the unit and leaves the printed value
        // open.
        EXPECT_EQ(display.substr(display.size() - std::string(c.unit).size()), c.unit);
    }
}

} // namespace
