/*
 * Builds small instruments in memory, fills in settings of the old form, runs one conversion at a
 * time and reads the result back from the same objects. Send levels move from the groups into
 * effect slot 7, either a single one on the instrument or one in each group. The other steps
 * rewrite lo-fi rates, automation slot numbers and bypassed effects in place, so their test runs
 * them in sequence on one instrument. The fixture's engine outlives the instruments, which are
 * locals of the test bodies.
 */
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/FakeEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace LegacyConversionTestScope {

// Pairs with NewModelObject in Make: without it unique_ptr would use plain delete on an object
// that came from the model's own allocation.
struct InstrumentDeleter {
    void operator()(Instrument* i) const { DeleteModelObject(i); }
};
using InstrumentPtr = std::unique_ptr<Instrument, InstrumentDeleter>;

class LegacyConversionTest : public ::testing::Test {
protected:
    InstrumentPtr Make(int groups)
    {
        InstrumentPtr i(NewModelObject<Instrument>());
        i->SetEngine(&engine);
        for (int g = 0; g < groups; ++g)
            i->AddGroup(-1);
        return i;
    }
    static void SetLevels(Group& g, float first)
    {
        // Levels 1 to 7 come out the same for every group, so the level passed in alone decides
        // whether two groups match.
        for (int n = 0; n < 8; ++n)
            g.sendLevels.level[n] = 0.1f * float(n);
        g.sendLevels.level[0] = first;
    }

    FakeEngine engine;
};

TEST_F(LegacyConversionTest, EqualSendLevelsBecomeOneInstrumentEffect)
{
    InstrumentPtr i = Make(3);
    for (int g = 0; g < 3; ++g)
        SetLevels(*i->GetGroup(g), 0.5f);
    // Set on the first group alone, and the shared effect is expected to carry it.
    i->GetGroup(0)->sendLevels.version = 0x42;
    i->ConvertLegacySendLevels();
    EffectSlot* slot = i->insertEffects[7];
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(EffectSendLevels, slot->effectType);
    EXPECT_EQ(0.5f, slot->sendLevels.level[0]);
    // An exact comparison holds because SetLevels computes the level with the same float product.
    EXPECT_EQ(0.1f * 3.0f, slot->sendLevels.level[3]);
    EXPECT_EQ(0x42, slot->sendLevels.version) << "the value after the levels travels with them";
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(nullptr, i->GetGroup(g)->insertFx[7]);
}

TEST_F(LegacyConversionTest, DifferingOrModulatedLevelsGoToEachGroup)
{
    InstrumentPtr i = Make(2);
    SetLevels(*i->GetGroup(0), 0.5f);
    // A difference of 0.00001 is enough to keep the groups apart; the levels are not compared with
    // a tolerance that wide.
    SetLevels(*i->GetGroup(1), 0.50001f);
    // Slot 7 of this group is already taken: the conversion turns it into a send levels effect and
    // leaves the distortion's parameters where they were.
    ProvideEffectSlot(i->GetGroup(1)->insertFx[7]);
    i->GetGroup(1)->insertFx[7]->effectType = EffectDistortion;
    i->GetGroup(1)->insertFx[7]->distortion.drive = 0.9f;
    i->ConvertLegacySendLevels();
    EXPECT_EQ(nullptr, i->insertEffects[7]);
    ASSERT_NE(nullptr, i->GetGroup(0)->insertFx[7]);
    EXPECT_EQ(EffectSendLevels, i->GetGroup(0)->insertFx[7]->effectType);
    EXPECT_EQ(0.5f, i->GetGroup(0)->insertFx[7]->sendLevels.level[0]);
    EXPECT_EQ(EffectSendLevels, i->GetGroup(1)->insertFx[7]->effectType);
    EXPECT_EQ(0.50001f, i->GetGroup(1)->insertFx[7]->sendLevels.level[0]);
    EXPECT_EQ(0.9f, i->GetGroup(1)->insertFx[7]->distortion.drive) << "another effect keeps its blocks";

    InstrumentPtr m = Make(2);
    SetLevels(*m->GetGroup(0), 0.5f);
    SetLevels(*m->GetGroup(1), 0.5f);
    // Both groups have equal levels here, so only this modulation of target 62 keeps them from
    // sharing one effect. The unmodulated group gets its own slot as well.
    IntMod* lfo = ProvideIntMod(m->GetGroup(0)->intMods[2]);
    lfo->kind = IntModLfo;
    lfo->targetCount = 1;
    lfo->targets[0].target = 62;
    m->ConvertLegacySendLevels();
    EXPECT_EQ(nullptr, m->insertEffects[7]);
    EXPECT_NE(nullptr, m->GetGroup(0)->insertFx[7]);
    EXPECT_NE(nullptr, m->GetGroup(1)->insertFx[7]);

    // Without groups there are no levels to take over, and no effect is made.
    InstrumentPtr none = Make(0);
    none->ConvertLegacySendLevels();
    EXPECT_EQ(nullptr, none->insertEffects[7]);
}

TEST_F(LegacyConversionTest, LoFiRatesAutomationSlotsAndBypassedEffects)
{
    InstrumentPtr i = Make(1);
    // Two lo-fi slots show that the rate conversion reaches both, and later which of them an
    // automation entry is bound to.
    for (int s : {2, 5}) {
        ProvideEffectSlot(i->insertEffects[s]);
        i->insertEffects[s]->effectType = EffectLoFi;
        i->insertEffects[s]->loFi.downSample = 44100.0f;
    }
    i->ConvertLegacyLoFiRates();
    EXPECT_FLOAT_EQ(16000.0f, i->insertEffects[2]->loFi.downSample);
    EXPECT_FLOAT_EQ(16000.0f, i->insertEffects[5]->loFi.downSample);
    engine.sampleRate = 0.0f;
    i->ConvertLegacyLoFiRates();
    EXPECT_FLOAT_EQ(16000.0f, i->insertEffects[2]->loFi.downSample) << "no rate, no change";

    i->automation.SetCount(3);
    // Slot 9 holds no lo-fi effect; the entry is expected to move to 2, the lower of the lo-fi
    // slots 2 and 5.
    i->automation.GetElement(0)->parTag = 48;
    i->automation.GetElement(0)->objIdx = 9;
    i->automation.GetElement(1)->parTag = 20;
    i->automation.GetElement(1)->objIdx = 4;
    i->automation.GetElement(2)->parTag = 57;
    i->automation.GetElement(2)->objIdx = 6;
    i->BindLegacyAutomationSlots();
    EXPECT_EQ(2, i->automation.GetElement(0)->objIdx);
    EXPECT_EQ(4, i->automation.GetElement(1)->objIdx) << "no filter: kept";
    EXPECT_EQ(6, i->automation.GetElement(2)->objIdx) << "no saturation: kept";

    i->insertEffects[5]->bypass = true;
    // A value away from the 0.5 expected below, so that the check sees the parameters reset and
    // not just the type cleared.
    i->insertEffects[5]->loFi.bits = 0.9f;
    ProvideEffectSlot(i->sendEffects[1]);
    i->sendEffects[1]->effectType = EffectReverb;
    i->sendEffects[1]->bypass = true;
    i->DropBypassedEffects();
    EXPECT_EQ(EffectLoFi, i->insertEffects[2]->effectType);
    EXPECT_EQ(EffectEmpty, i->insertEffects[5]->effectType);
    EXPECT_FALSE(i->insertEffects[5]->bypass);
    EXPECT_EQ(0.5f, i->insertEffects[5]->loFi.bits);
    EXPECT_EQ(EffectEmpty, i->sendEffects[1]->effectType);
}

} // namespace LegacyConversionTestScope
} // namespace
