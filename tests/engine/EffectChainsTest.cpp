/*
 * Rebuilds the effect chains of one instrument and of the rack's outputs on a single thread and
 * compares the running objects with the records that describe them. The tests edit EffectSlot
 * records, and an edit has no effect until RebuildInsertEffects, RebuildSendEffects or the rack's
 * SyncOutputs is called; the DspSlot arrays then show what was built, kept, moved or dropped.
 * Object identity, levels, latencies and buffer sizes are read straight from those slots. No audio
 * is rendered, so a level caught in mid-ramp stays where a test left it unless a rebuild writes
 * it.
 */
#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "effects/modules/DelayDsp.h"
#include "effects/base/DspModule.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Holds an engine with one stereo instrument and the records its chains point to. Insert and send
// slots hold pointers to records in this fixture, while an output holds its records itself, so the
// two are filled and cleared in different ways.
class EffectChainsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = MakeEngine();
        instrument = AddInstrument(*engine, 0);
        ASSERT_NE(nullptr, instrument);
        instrument->SetChannelCount(2);
    }
    // Runs before the members are destroyed. The records in owned go before the engine does,
    // because members are destroyed in reverse order of declaration, so the instrument must let go
    // of its pointers to them here.
    void TearDown() override
    {
        for (EffectSlot*& record : instrument->insertEffects)
            record = nullptr;
        for (EffectSlot*& record : instrument->sendEffects)
            record = nullptr;
    }
    // A record of a type (and, for the filter, subtype) in an insert or a
    // send slot.
    EffectSlot& Record(EffectSlot** records, int32_t i, int32_t type, int32_t subtype = 0)
    {
        // A reference to the slot's pointer, so that a new record is stored in the chain itself. A
        // slot that already has a record keeps it with its other settings: changing the kind in
        // place is what a user's edit does to a running chain.
        EffectSlot*& record = records[i];
        if (record == nullptr) {
            record = &owned[std::size_t(used++)];
            record->SetDefaults();
        }
        record->effectType = type;
        // Written for every kind, so a record turned from a filter into something else loses its
        // old subtype, and a filter recorded without a subtype gets 0.
        record->filter.type = subtype;
        return *record;
    }
    // The records of output "st. 1", as Record takes them.
    EffectSlot** outputs()
    {
        // The defaults are set before the addresses are taken. The pointers are not null, so
        // Record edits the rack's own records in place and takes none from owned.
        engine->rack.SetDefaultOutputs();
        for (int32_t i = 0; i < EngineOutputChannel::InsertCount; ++i)
            outputRecords[std::size_t(i)] = &engine->rack.outputs[0].effects[i];
        return outputRecords.data();
    }
    // The class ids of the running objects (-1: none).
    std::array<int32_t, 8> ClassIds(const DspSlot* slots) const
    {
        std::array<int32_t, 8> ids{};
        for (int32_t i = 0; i < 8; ++i)
            ids[std::size_t(i)] = slots[i].IsActive() ? slots[i].object->classId : -1;
        return ids;
    }
    // Gives null for a slot that is not active even if its object pointer is still set; tests that
    // must rule out a leftover pointer read slot.object directly. Eight slots are read, so the
    // array passed in must have eight.
    std::array<DspObject*, 8> Objects(const DspSlot* slots) const
    {
        std::array<DspObject*, 8> objects{};
        for (int32_t i = 0; i < 8; ++i)
            objects[std::size_t(i)] = slots[i].IsActive() ? slots[i].object : nullptr;
        return objects;
    }

    // Declared first and therefore destroyed last, after the records.
    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    // An array rather than a growing vector, because the chains keep the addresses of these
    // records.
    std::array<EffectSlot, 32> owned;
    std::array<EffectSlot*, EngineOutputChannel::InsertCount> outputRecords{};
    // Counts up and is not lowered when a slot is cleared, so one test can take at most 32 new
    // records.
    int32_t used = 0;
};

// Compares object addresses before and after each rebuild. The steps build on each other: "same
// filter again" needs the high pass that the step before it put in slot 1, and the last step needs
// slot 6 already emptied.
TEST_F(EffectChainsTest, ObjectsAreReplacedOnlyWhenTheirKindChanges)
{
    EffectSlot** inserts = instrument->insertEffects;
    Record(inserts, 0, EffectReverb);
    Record(inserts, 1, EffectFilter, 8);
    Record(inserts, 2, 12);
    Record(inserts, 3, 13);
    Record(inserts, 4, EffectFilter, 5);
    Record(inserts, 5, EffectFilter, 18);
    Record(inserts, 6, EffectGainer);
    instrument->RebuildInsertEffects(false);
    auto built = Objects(instrument->insertModules);
    // Types 12 and 13 and the filter subtypes 5 and 18 build no object although their slots have
    // records; slot 7 has no record at all.
    const bool present[8] = {true, true, false, false, false, false, true, false};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(present[i], built[std::size_t(i)] != nullptr) << i;
    EXPECT_EQ(EffectClassId(EffectFilter, 8), built[1]->classId);
    // A new insert starts at its levels.
    auto* reverb = static_cast<DspModule*>(built[0]);
    EXPECT_EQ(reverb->outLevel, reverb->currentOutLevel);

    struct Step {
        const char* what;
        int32_t slot;
        int32_t type;
        int32_t subtype;
        bool replaced;
    } steps[] = {
        {"same records", 0, EffectReverb, 0, false},
        {"reverb to delay", 0, EffectDelay, 0, true},
        {"4-pole low pass to high pass", 1, EffectFilter, 9, true},
        {"same filter again", 1, EffectFilter, 9, false},
        {"gainer emptied", 6, EffectEmpty, 0, true},
        {"type 13 over nothing", 6, 13, 0, false},
    };
    for (const Step& step : steps) {
        auto before = Objects(instrument->insertModules);
        auto beforeKinds = ClassIds(instrument->insertModules);
        Record(inserts, step.slot, step.type, step.subtype);
        instrument->RebuildInsertEffects(false);
        auto after = Objects(instrument->insertModules);
        auto afterKinds = ClassIds(instrument->insertModules);
        for (int32_t i = 0; i < 8; ++i) {
            // The new object may take the place in the heap that the old
            // one left: an object of another kind at the same address is a
            // replacement too.
            bool changed = before[std::size_t(i)] != after[std::size_t(i)] ||
                           beforeKinds[std::size_t(i)] != afterKinds[std::size_t(i)];
            // All eight slots are compared in each step, so a rebuild that replaced a neighbour of
            // the edited slot would fail too. For "type 13 over nothing" both sides are empty,
            // which counts as unchanged.
            EXPECT_EQ(i == step.slot && step.replaced, changed) << step.what << ", slot " << i;
        }
    }
    EXPECT_EQ(nullptr, Objects(instrument->insertModules)[6]);
    // Parameters and bypass reach a kept object.
    DspObject* kept = Objects(instrument->insertModules)[0];
    inserts[0]->outLevel = 0.25f;
    inserts[0]->bypass = true;
    instrument->RebuildInsertEffects(false);
    // Stops the test if the object was replaced, since kept would then point to an object that may
    // be gone and the next lines read through it.
    ASSERT_EQ(kept, Objects(instrument->insertModules)[0]);
    EXPECT_EQ(0.25f, static_cast<DspModule*>(kept)->outLevel);
    EXPECT_TRUE(kept->bypass);
    // A record removed takes its object with it.
    inserts[0] = nullptr;
    // The record itself still exists in owned; the cleared pointer in the chain alone makes the
    // rebuild drop the object.
    instrument->RebuildInsertEffects(false);
    EXPECT_EQ(nullptr, Objects(instrument->insertModules)[0]);
}

// Checks both the target levels and the current levels of newly built modules. If the current ones
// stayed at the constructor's values, the first blocks would ramp from those to the record's
// levels.
TEST_F(EffectChainsTest, NewInsertsStartAtTheirRecordsLevels)
{
    // Levels away from the defaults, which equal the constructors' values.
    struct Case {
        int32_t type;
        float outLevel;
        float outLevelDry;
        // The wet level expected in the module. The reverb is the one case that differs from its
        // record: 0.2 becomes three times as much, about 0.6, while its dry 0.3 passes unchanged.
        // The product is written out in single precision because the comparison is exact.
        float target;
        float targetDry;
    } cases[] = {
        {EffectGainer, 0.5f, 0.7f, 0.5f, 0.7f},
        {EffectReverb, 0.2f, 0.3f, 3.0f * 0.2f, 0.3f},
        {EffectCompressor, 0.25f, 0.0f, 0.25f, 0.0f},
    };
    EffectSlot** inserts = instrument->insertEffects;
    EffectSlot** outs = outputs();
    for (int32_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        // The same settings go into an insert and an output slot, since the two chains are rebuilt
        // by different calls.
        for (EffectSlot** records : {inserts, outs}) {
            EffectSlot& record = Record(records, i, c.type);
            record.outLevel = c.outLevel;
            record.outLevelDry = c.outLevelDry;
        }
    }
    instrument->RebuildInsertEffects(false);
    engine->rack.SyncOutputs(false, false);
    for (const DspSlot* chain : {instrument->insertModules, engine->rack.outputs[0].modules}) {
        for (int32_t i = 0; i < 3; ++i) {
            const Case& c = cases[i];
            ASSERT_TRUE(chain[i].IsActive()) << c.type;
            const auto& module = *static_cast<const DspModule*>(chain[i].object);
            EXPECT_EQ(c.target, module.outLevel) << c.type;
            EXPECT_EQ(c.targetDry, module.outLevelDry) << c.type;
            EXPECT_EQ(c.target, module.currentOutLevel) << c.type << ": no ramp from the constructor's level";
            EXPECT_EQ(c.targetDry, module.currentOutLevelDry) << c.type;
        }
    }
    // TearDown clears the instrument's slots but not the output's records, which live in the rack.
    // They are emptied here, and the sync that follows applies it.
    for (EffectSlot& record : engine->rack.outputs[0].effects)
        record.effectType = EffectEmpty;
    engine->rack.SyncOutputs(false, false);
}

// The first argument of SyncOutputs decides: with false, objects whose kind still matches are
// kept, and with true each one is built anew even though no record changed.
TEST_F(EffectChainsTest, RebuildingAllOutputsReplacesEveryObjectAndTheRestKeepTheirs)
{
    EffectSlot** outs = outputs();
    Record(outs, 0, EffectDelay);
    Record(outs, 2, EffectGainer).outLevel = 0.5f;
    engine->rack.SyncOutputs(false, false);
    DspSlot* modules = engine->rack.outputs[0].modules;
    // A mark the set-up never writes, and a level mid-ramp: a new object
    // carries neither, whatever address the heap gives it.
    constexpr int32_t Mark = 4711;
    auto markRunning = [&] {
        for (int32_t i : {0, 2}) {
            ASSERT_TRUE(modules[i].IsActive()) << i;
            modules[i].object->index = Mark;
            static_cast<DspModule*>(modules[i].object)->currentOutLevel = 0.125f;
        }
    };
    markRunning();
    // Nothing in the records changed, so this sync must leave both marks alone. The gainer's level
    // is 0.5, yet its current level has to stay at 0.125: a kept object is not jumped to its
    // target.
    engine->rack.SyncOutputs(false, false);
    for (int32_t i : {0, 2}) {
        EXPECT_EQ(Mark, modules[i].object->index) << "kept, slot " << i;
        EXPECT_EQ(0.125f, static_cast<DspModule*>(modules[i].object)->currentOutLevel) << i;
    }
    engine->rack.SyncOutputs(true, false);
    // One entry for each insert of an output, 0 meaning that the slot must be empty. The loop
    // below indexes it up to InsertCount, so the table has to cover that count.
    const int32_t kinds[] = {EffectDelay, 0, EffectGainer, 0};
    for (int32_t i = 0; i < EngineOutputChannel::InsertCount; ++i) {
        ASSERT_EQ(kinds[i] != 0, modules[i].IsActive()) << i;
        if (kinds[i] == 0)
            continue;
        const auto& module = *static_cast<const DspModule*>(modules[i].object);
        EXPECT_EQ(EffectClassId(kinds[i]), module.classId) << i;
        EXPECT_NE(Mark, module.index) << "replaced, slot " << i;
        EXPECT_EQ(module.outLevel, module.currentOutLevel) << i;
    }
    // The gainer's record asks for 0.5, so this shows that the new object started from its record
    // and not merely that two constructor values agree.
    EXPECT_EQ(0.5f, static_cast<DspModule*>(modules[2].object)->currentOutLevel);
    for (EffectSlot& record : engine->rack.outputs[0].effects)
        record.effectType = EffectEmpty;
    engine->rack.SyncOutputs(false, false);
}

TEST_F(EffectChainsTest, FilterSubtypesBeyondTheirByteBuildNothing)
{
    // Carried into the type byte, subtype 256 would name the Lo-Fi and -256
    // the Saturation; a running object of that kind goes with its record.
    struct Case {
        int32_t runningType;
        // The subtypes are whole multiples of 256, namely 1, -1, -5 and 13 times, so their low
        // byte is zero. If such a carry made the filter look like the running kind, the old object
        // would be kept, and the checks after the second rebuild would find it.
        int32_t subtype;
    } cases[] = {{EffectLoFi, 256}, {EffectSaturation, -256}, {EffectCompressor, -1280}, {EffectGainer, 0xd00}};
    EffectSlot** inserts = instrument->insertEffects;
    EffectSlot** outs = outputs();
    for (int32_t i = 0; i < 4; ++i) {
        Record(inserts, i, cases[i].runningType);
        Record(outs, i, cases[i].runningType);
    }
    instrument->RebuildInsertEffects(false);
    engine->rack.SyncOutputs(false, false);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(instrument->insertModules[i].IsActive()) << i;
        ASSERT_TRUE(engine->rack.outputs[0].modules[i].IsActive()) << i;
        Record(inserts, i, EffectFilter, cases[i].subtype);
        Record(outs, i, EffectFilter, cases[i].subtype);
    }
    // A filter with an ordinary subtype in the same run, to show that the refused records do not
    // stop the slots after them.
    Record(inserts, 4, EffectFilter, 8);
    instrument->RebuildInsertEffects(false);
    engine->rack.SyncOutputs(false, false);
    for (int32_t i = 0; i < 4; ++i) {
        // Reads the pointer itself and not through Objects, which would hide one left behind in an
        // inactive slot.
        EXPECT_EQ(nullptr, instrument->insertModules[i].object) << "subtype " << cases[i].subtype;
        EXPECT_FALSE(instrument->insertModules[i].inUse) << i;
        EXPECT_EQ(nullptr, engine->rack.outputs[0].modules[i].object) << "subtype " << cases[i].subtype;
        EXPECT_FALSE(engine->rack.outputs[0].modules[i].inUse) << i;
    }
    ASSERT_TRUE(instrument->insertModules[4].IsActive()) << "the other slots are built normally";
    EXPECT_EQ(EffectClassId(EffectFilter, 8), instrument->insertModules[4].object->classId);
    for (EffectSlot& record : engine->rack.outputs[0].effects)
        record.effectType = EffectEmpty;
    engine->rack.SyncOutputs(false, false);
}

TEST_F(EffectChainsTest, ParameterChangesOfRunningEffectsReachTheirObjects)
{
    // A delay insert and a tempo-synchronised phaser send, running.
    EffectSlot& delay = Record(instrument->insertEffects, 0, EffectDelay);
    EffectSlot& phaser = Record(instrument->sendEffects, 0, EffectPhaser);
    // This plain speed would give 1 Hz. With the note value enabled the tempo decides instead: 120
    // beats a minute are 2 a second, so one beat gives 2 Hz, and a build that ignored the note
    // value would fail.
    phaser.phaser.speed = 1.0f;
    phaser.phaser.noteValue_speed.enabled = 1;
    phaser.phaser.noteValue_speed.noteValue = 1.0f;
    engine->SetTempo(120.0f);
    instrument->RebuildInsertEffects(false);
    instrument->RebuildSendEffects(false);
    auto* runningDelay = dynamic_cast<DelayDsp*>(instrument->insertModules[0].object);
    auto* runningPhaser = dynamic_cast<PhaserDsp*>(instrument->sendModules[0].object);
    ASSERT_NE(nullptr, runningDelay);
    ASSERT_NE(nullptr, runningPhaser);
    ASSERT_TRUE(instrument->insertModules[0].IsActive() && instrument->sendModules[0].IsActive());
    EXPECT_EQ(2.0f, runningPhaser->lfo[0].frequency) << "one beat at 120 BPM";

    delay.delay.feedback = 0.5f;
    delay.delay.time = 250.0f;
    phaser.phaser.depth = 0.9f;
    phaser.phaser.feedback = 1.0f;
    instrument->RebuildInsertEffects(false);
    instrument->RebuildSendEffects(false);
    ASSERT_EQ(runningDelay, instrument->insertModules[0].object) << "a parameter change keeps the object";
    ASSERT_EQ(runningPhaser, instrument->sendModules[0].object);
    // The objects hold scaled values: the delay's feedback 0.5 becomes 0.49 and the phaser's 1.0
    // becomes 0.85, while the phaser's depth is taken as it is.
    EXPECT_EQ(0.98f * 0.5f, runningDelay->feedback);
    // The distance from the read to the write position in a ring; the mask brings a negative
    // difference back into range. With a mask of 1023, write 5 and read 1020 give -1015, which
    // masks to 9 frames.
    const int32_t frames = (runningDelay->line.writePosition - runningDelay->line.readPosition) & runningDelay->line.mask;
    // The time is in milliseconds: 250 is a quarter of a second, 11025 frames at 44100 Hz. One
    // frame is allowed for rounding.
    EXPECT_NEAR(0.25f * engine->GetSampleRate(), float(frames), 1.0f);
    EXPECT_EQ(0.9f, runningPhaser->depth);
    EXPECT_EQ(0.85f, runningPhaser->feedback);

    // A new tempo reaches the synchronised speed through the chains.
    const float rotation = runningPhaser->lfo[0].rotation;
    // A true result means that the change is large enough for a rebuild. The call after it applies
    // the new tempo to the chains before the rotation is compared; half the frequency must give a
    // smaller rotation.
    ASSERT_TRUE(engine->SetTempo(60.0f));
    engine->RebuildTempoSyncedChains();
    ASSERT_EQ(runningPhaser, instrument->sendModules[0].object);
    EXPECT_GT(rotation, runningPhaser->lfo[0].rotation) << "one beat at 60 BPM is 1 Hz";
}

// All four records are gainers, so an ordinary rebuild would find every kind matching and leave
// the objects where they are. Changed addresses can therefore come only from the reorder.
TEST_F(EffectChainsTest, ReordersMoveTheObjectsAndDoNothingElse)
{
    EffectSlot** inserts = instrument->insertEffects;
    for (int32_t i = 0; i < 4; ++i)
        Record(inserts, i, EffectGainer);
    instrument->RebuildInsertEffects(false);
    auto before = Objects(instrument->insertModules);
    // Entry i names the old slot whose object moves to slot i: slot 0 takes the object of slot 1,
    // slot 1 that of slot 2 and slot 2 that of slot 0. Slot 3 stays, so its object can be checked
    // against its own edited record.
    const int16_t order[8] = {1, 2, 0, 3, 4, 5, 6, 7};
    std::copy(order, order + 8, instrument->insertOrder);
    instrument->reorderRequest = true;
    // Nothing else happens in that call: a record changed meanwhile is not
    // applied.
    inserts[3]->outLevel = 0.5f;
    instrument->RebuildInsertEffects(false);
    auto after = Objects(instrument->insertModules);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(before[std::size_t(order[i])], after[std::size_t(i)]) << i;
    // The call that carries out the reorder also clears the request.
    EXPECT_FALSE(instrument->reorderRequest);
    EXPECT_NE(0.5f, static_cast<DspModule*>(after[3])->outLevel);
}

// The compressor and the filter, which an insert would build, must leave a send slot empty.
TEST_F(EffectChainsTest, SendSlotsBuildOnlySendKinds)
{
    // Set before the rebuild, because the reverb's input buffer is expected to have the
    // instrument's six channels when it is built.
    instrument->SetChannelCount(6);
    EffectSlot** sends = instrument->sendEffects;
    Record(sends, 0, EffectCompressor);
    Record(sends, 1, EffectReverb);
    Record(sends, 2, EffectFilter, 8);
    instrument->RebuildSendEffects(false);
    auto built = Objects(instrument->sendModules);
    EXPECT_EQ(nullptr, built[0]);
    ASSERT_NE(nullptr, built[1]);
    EXPECT_EQ(nullptr, built[2]);
    auto* reverb = static_cast<DspModule*>(built[1]);
    EXPECT_TRUE(reverb->isSendEffect);
    EXPECT_TRUE(reverb->lockCreated);
    EXPECT_EQ(6, reverb->rowBuffer[0]->GetChannelCount());
    EXPECT_EQ(6, reverb->inputChannels);
}

TEST_F(EffectChainsTest, LatenciesSumInInsertsTakeTheLargestInSendsAndAreCompensated)
{
    // Any extension already loaded is dropped first, so that the convolutions here use the one
    // from the given folder.
    UnloadConvolutionExtension();
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER));
    EffectSlot** inserts = instrument->insertEffects;
    EffectSlot** sends = instrument->sendEffects;
    Record(inserts, 0, EffectConvolution).irc.convolutionBlockSize = 256;
    Record(inserts, 3, EffectConvolution).irc.convolutionBlockSize = 512;
    instrument->RebuildInsertEffects(false);
    // Each convolution adds its block size: 256 + 512 = 768. Inserts run one after another, so
    // their delays add up.
    EXPECT_EQ(768, instrument->insertLatency);
    Record(sends, 0, EffectConvolution).irc.convolutionBlockSize = 256;
    Record(sends, 1, EffectConvolution).irc.convolutionBlockSize = 1024;
    Record(sends, 2, EffectReverb);
    instrument->RebuildSendEffects(false);
    // Sends run side by side, so the longest counts: the largest of 256, 1024 and the reverb's 0.
    // The instrument's total is then 768 + 1024 = 1792.
    EXPECT_EQ(1024, instrument->sendLatency);
    EXPECT_EQ(1792, engine->maxInstrumentLatency);
    // Every send is delayed to the instrument's total.
    auto capacity = [this](int32_t i) {
        return static_cast<DspModule*>(instrument->sendModules[i].object)->sendRing.GetCapacity();
    };
    // Each send waits for the total less its own latency: 1792 - 256 = 1536, 1792 - 1024 = 768,
    // and the full 1792 for the reverb. The second 1024 in each sum is room beyond the delay. The
    // instrument's own line has the send latency, 1024, plus the same room.
    EXPECT_EQ(1536 + 1024, capacity(0));
    EXPECT_EQ(768 + 1024, capacity(1));
    EXPECT_EQ(1792 + 1024, capacity(2));
    EXPECT_EQ(1024 + 1024, instrument->delayLine.GetCapacity());
    // Compensation bypassed: no latency from that effect.
    sends[1]->irc.bypassLatencyCompensation = true;
    instrument->RebuildSendEffects(false);
    // Send 1 now counts as 0, which leaves the 256 of send 0 as the largest. Once insert 3 is gone
    // as well, the total is 256 + 256 = 512.
    EXPECT_EQ(256, instrument->sendLatency);
    inserts[3] = nullptr;
    instrument->RebuildInsertEffects(false);
    EXPECT_EQ(256, instrument->insertLatency);
    EXPECT_EQ(512, engine->maxInstrumentLatency);

    // Outputs: a convolution in one makes every other wait for it.
    InstrumentRack& rack = engine->rack;
    rack.SetDefaultOutputs();
    ASSERT_GT(rack.outputs[0].numChannels, 0);
    rack.outputs[0].effects[1].effectType = EffectConvolution;
    rack.outputs[0].effects[1].irc.convolutionBlockSize = 128;
    rack.outputs[0].effects[2].effectType = 12;
    rack.outputs[0].effects[3].effectType = EffectGainer;
    rack.SyncOutputs(false, false);
    EXPECT_EQ(128, rack.outputs[0].latency);
    EXPECT_EQ(128, rack.compensationLatency);
    EXPECT_FALSE(rack.outputs[0].modules[2].IsActive());
    DspObject* gainer = rack.outputs[0].modules[3].object;
    ASSERT_NE(nullptr, gainer);
    rack.SyncOutputs(false, false);
    EXPECT_EQ(gainer, rack.outputs[0].modules[3].object);
    rack.SyncOutputs(true, false);
    // Only presence is checked: a new gainer may get the old one's address, so comparing pointers
    // would not show a replacement.
    EXPECT_TRUE(rack.outputs[0].modules[3].IsActive());
    rack.outputs[0].effects[1].effectType = EffectEmpty;
    rack.SyncOutputs(false, false);
    EXPECT_EQ(0, rack.outputs[0].latency);
    EXPECT_EQ(0, rack.compensationLatency);
    for (EffectSlot& record : rack.outputs[0].effects)
        record.effectType = EffectEmpty;
    rack.SyncOutputs(false, false);
    for (EffectSlot*& record : instrument->insertEffects)
        record = nullptr;
    for (EffectSlot*& record : instrument->sendEffects)
        record = nullptr;
    // The rebuilds come before the unload, so that the convolutions of this instrument are dropped
    // while their extension is still loaded.
    instrument->RebuildInsertEffects(false);
    instrument->RebuildSendEffects(false);
    UnloadConvolutionExtension();
}

// Output 1 has the longer convolution, 512 against 128, so counting it while it has no channels
// would show at once in the rack's compensation.
TEST_F(EffectChainsTest, OutputsWithoutChannelsAreSkippedAndAnyKindIsBuiltInTheOthers)
{
    UnloadConvolutionExtension();
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER));
    InstrumentRack& rack = engine->rack;
    rack.SetDefaultOutputs();
    ASSERT_GT(rack.outputs[0].numChannels, 0);
    ASSERT_GT(rack.outputs[1].numChannels, 0);
    rack.outputs[0].effects[0].effectType = EffectConvolution;
    rack.outputs[0].effects[0].irc.convolutionBlockSize = 128;
    // A panner reaching an output slot by a way other than the insert edit.
    rack.outputs[0].effects[1].effectType = EffectSurroundPanner;
    rack.outputs[1].effects[0].effectType = EffectConvolution;
    rack.outputs[1].effects[0].irc.convolutionBlockSize = 512;
    rack.outputs[1].numChannels = 0;
    rack.SyncOutputs(false, false);
    EXPECT_EQ(128, rack.outputs[0].latency);
    EXPECT_EQ(128, rack.compensationLatency) << "an output without channels counts for nothing";
    ASSERT_TRUE(rack.outputs[0].modules[1].IsActive());
    EXPECT_EQ(EffectClassId(EffectSurroundPanner), rack.outputs[0].modules[1].object->classId);
    EXPECT_EQ(nullptr, rack.outputs[1].modules[0].object) << "an output without channels is not synchronised";
    EXPECT_EQ(0, rack.outputs[1].latency);
    // Given channels again, it is.
    rack.outputs[1].numChannels = 2;
    // The record was kept while the output was skipped, so restoring the channels is enough to
    // build it, and the compensation rises to the larger of 128 and 512.
    rack.SyncOutputs(false, false);
    EXPECT_TRUE(rack.outputs[1].modules[0].IsActive());
    EXPECT_EQ(512, rack.outputs[1].latency);
    EXPECT_EQ(512, rack.compensationLatency);
    for (int32_t o : {0, 1})
        for (EffectSlot& record : rack.outputs[o].effects)
            record.effectType = EffectEmpty;
    rack.SyncOutputs(false, false);
    EXPECT_EQ(0, rack.compensationLatency);
    UnloadConvolutionExtension();
}

TEST_F(EffectChainsTest, AnExhaustedHeapLeavesItsSlotsEmptyAndTheNextRunBuildsThem)
{
    EffectSlot** inserts = instrument->insertEffects;
    EffectSlot** sends = instrument->sendEffects;
    Record(inserts, 0, EffectGainer);
    instrument->RebuildInsertEffects(false);
    DspObject* running = Objects(instrument->insertModules)[0];
    ASSERT_NE(nullptr, running);
    // A heap with no room left at all.
    MemoryHeap full;
    full.SetDefaultChunkSize(4096);
    full.AddChunk(0);
    // The heap must be fixed before the loop, which ends only when an allocation of 16 bytes
    // fails.
    full.SetFixed(true);
    while (full.Allocate(16) != nullptr) {
    }
    Record(inserts, 1, EffectReverb);
    Record(inserts, 2, EffectFilter, 8);
    inserts[0]->outLevel = 0.5f;
    Record(sends, 0, EffectDelay);
    Record(outputs(), 0, EffectChorus);
    // Kept to be put back right after the three rebuilds. The full heap is a local object, so
    // ModelHeap must not point to it past this test, and no assertion that could leave the test
    // early stands between the swap and the restore.
    MemoryHeap* engineHeap = ModelHeap;
    ModelHeap = &full;
    instrument->RebuildInsertEffects(false);
    instrument->RebuildSendEffects(false);
    engine->rack.SyncOutputs(false, false);
    ModelHeap = engineHeap;
    // Nothing half built: the slots that had no room hold nothing and are
    // not in use; the running object is kept and takes its parameters.
    for (const DspSlot* slot : {&instrument->insertModules[1], &instrument->insertModules[2],
                                &instrument->sendModules[0], &engine->rack.outputs[0].modules[0]}) {
        EXPECT_EQ(nullptr, slot->object);
        EXPECT_FALSE(slot->inUse);
    }
    ASSERT_EQ(running, Objects(instrument->insertModules)[0]);
    EXPECT_EQ(0.5f, static_cast<DspModule*>(running)->outLevel);
    // Once the heap has room, the next run builds them.
    instrument->RebuildInsertEffects(false);
    // The records have not changed since the failed run: a slot left empty does not match its
    // record's kind, so it is tried again without a new edit.
    instrument->RebuildSendEffects(false);
    engine->rack.SyncOutputs(false, false);
    for (const DspSlot* slot : {&instrument->insertModules[1], &instrument->insertModules[2],
                                &instrument->sendModules[0], &engine->rack.outputs[0].modules[0]})
        EXPECT_TRUE(slot->IsActive());
    EXPECT_EQ(running, Objects(instrument->insertModules)[0]);
    engine->rack.outputs[0].effects[0].effectType = EffectEmpty;
    engine->rack.SyncOutputs(false, false);
}

TEST_F(EffectChainsTest, OnlyATempoChangeAboveAThousandthOfABeatRebuilds)
{
    engine->SetTempo(120.0f);
    // The step of 0.0005 is below the threshold. The next tempo lies at least 0.0015 from both 120
    // and 120.0005, so it counts as a change whichever of the two the engine compares with.
    EXPECT_FALSE(engine->SetTempo(120.0005f));
    EXPECT_TRUE(engine->SetTempo(120.002f));
}

} // namespace
