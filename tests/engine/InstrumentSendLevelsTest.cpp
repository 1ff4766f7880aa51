// The Send Levels modules of an instrument's insert chain feed its sends
// from the instrument's mix: the first module to reach a send in a block
// writes it, later ones add; a send whose level is below 2^-16 (or no
// number) gets nothing, not even the news that input is there; a new level applies from
// the next block without a glide.
#include "effects/modules/SendLevelsDsp.h"
#include "tests/engine/ChainRig.h"

#include <limits>

namespace {

constexpr int32_t InstrumentSendFrames = 64;

// The mix holds 0.5 on channel 0 and 0.25 on channel 1.
void FillInstrumentMix(Instrument& instrument)
{
    AudioBuffer& mix = instrument.mixBuffers[0];
    ASSERT_NE(nullptr, mix.GetData());
    ASSERT_GE(mix.GetChannelCount(), 2);
    for (int32_t c = 0; c < 2; ++c)
        std::fill_n(mix.GetChannel(c), InstrumentSendFrames, c == 0 ? 0.5f : 0.25f);
}

DspModule& InstrumentModule(DspSlot& slot)
{
    EXPECT_TRUE(slot.IsActive());
    return *static_cast<DspModule*>(slot.object);
}

// Every send's input made empty, as the send processing leaves it.
void ClearSendInputs(Instrument& instrument)
{
    for (DspSlot& slot : instrument.sendModules)
        if (slot.IsActive()) {
            auto& send = *static_cast<DspModule*>(slot.object);
            send.rowBuffer[0]->SetLength(0);
            send.SetInputPresent(false);
        }
}

TEST(InstrumentSendLevels, ModulesWriteThenAddAndLevelsBelowTheThresholdSendNothing)
{
    ChainRig rig;
    Instrument& a = *rig.instrument;
    EffectSlot& first = ChainRig::Put(a.insertEffects[0], EffectSendLevels);
    EffectSlot& second = ChainRig::Put(a.insertEffects[1], EffectSendLevels);
    for (int32_t k = 0; k < SendLevelsDsp::Sends; ++k)
        first.sendLevels.level[k] = second.sendLevels.level[k] = 0.0f;
    first.sendLevels.level[2] = 0.5f;
    second.sendLevels.level[2] = 0.25f;
    first.sendLevels.level[4] = 1e-5f;
    // A level that is no number counts as below the threshold.
    first.sendLevels.level[5] = std::numeric_limits<float>::quiet_NaN();
    for (int32_t k : {2, 3, 4, 5})
        ChainRig::Put(a.sendEffects[k], EffectGainer);
    rig.RebuildAll();
    FillInstrumentMix(a);
    ClearSendInputs(a);

    a.RouteSendLevels(InstrumentModule(a.insertModules[0]), 2, InstrumentSendFrames, 0);
    a.RouteSendLevels(InstrumentModule(a.insertModules[1]), 2, InstrumentSendFrames, 0);
    const DspModule& fed = InstrumentModule(a.sendModules[2]);
    EXPECT_TRUE(fed.IsInputPresent());
    EXPECT_EQ(InstrumentSendFrames, fed.rowBuffer[0]->GetLength());
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t n = 0; n < InstrumentSendFrames; ++n)
            ASSERT_EQ((c == 0 ? 0.5f : 0.25f) * 0.75f, fed.rowBuffer[0]->GetChannel(c)[n]) << c << " " << n;
    for (int32_t k : {3, 4, 5}) {
        const DspModule& silent = InstrumentModule(a.sendModules[k]);
        EXPECT_FALSE(silent.IsInputPresent()) << "send " << k;
        EXPECT_EQ(0, silent.rowBuffer[0]->GetLength()) << "send " << k;
    }

    // A new level reaches the running module with its working level: the
    // next block sends at it from its first frame.
    first.sendLevels.level[2] = 1.0f;
    a.RebuildInsertEffects(false);
    ClearSendInputs(a);
    a.RouteSendLevels(InstrumentModule(a.insertModules[0]), 2, InstrumentSendFrames, 0);
    EXPECT_EQ(0.5f, fed.rowBuffer[0]->GetChannel(0)[0]);
    EXPECT_EQ(0.5f, fed.rowBuffer[0]->GetChannel(0)[InstrumentSendFrames - 1]);
}

}
