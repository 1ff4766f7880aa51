// The Send Levels modules of an instrument's insert chain feed its sends
// from the instrument's mix: the first module to reach a send in a block
// writes it, later ones add; a send whose level is below 2^-16 (or no
// number) gets nothing, not even the news that input is there; a new level applies from
// the next block without a glide. Ahead of a panner with fewer sources than
// the instrument has outputs, the send's channels the chain does not carry
// there are silent for the block. The two render passes feed their sends'
// rings at once, each through its own scratch row.
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/PlacedModule.h"

#include <algorithm>
#include <latch>
#include <limits>
#include <thread>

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

    a.RouteSendLevels(InstrumentModule(a.insertModules[0]), 2, InstrumentSendFrames, 0, 0);
    a.RouteSendLevels(InstrumentModule(a.insertModules[1]), 2, InstrumentSendFrames, 0, 0);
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
    a.RouteSendLevels(InstrumentModule(a.insertModules[0]), 2, InstrumentSendFrames, 0, 0);
    EXPECT_EQ(0.5f, fed.rowBuffer[0]->GetChannel(0)[0]);
    EXPECT_EQ(0.5f, fed.rowBuffer[0]->GetChannel(0)[InstrumentSendFrames - 1]);
}

// A send whose output is its input: after the block its input buffer shows
// what it heard, and what it leaves there is what the next block finds.
class HeardSend final : public ModuleClass<HeardSend> {
public:
    void Process(int32_t, bool) override {}
};

// A mono panner on a stereo instrument: the Send Levels ahead of it carry
// one channel, and the send's second channel must be silent in that block,
// not the send's output of the block before (nor, with a ring, a channel
// nobody wrote). What feeds that channel besides is kept: the panned signal
// of a Send Levels after the panner, or a voice that fed the send first.
TEST(InstrumentSendLevels, ChannelsTheChainDoesNotCarryAheadOfAPannerReachTheSendAsSilence)
{
    struct Case {
        const char* name;
        bool ring;
        bool afterPanner;
        bool voiceFed;
    } cases[] = {
        {"ahead of the panner only", false, false, false},
        {"ahead of and after the panner", false, true, false},
        {"a voice fed the send first", false, false, true},
        {"ring: ahead of the panner only", true, false, false},
        {"ring: ahead of and after the panner", true, true, false},
        {"ring: a voice fed the send first", true, false, true},
    };
    constexpr float AheadLevel = 0.5f, AfterLevel = 0.25f, VoiceFeed = 0.125f, StaleOutput = 0.75f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainRig rig;
        Instrument& a = *rig.instrument;
        // Send Levels feeding send 0 only.
        auto sendLevels = [](EffectSlot*& record, float level) {
            EffectSlot& slot = ChainRig::Put(record, EffectSendLevels);
            std::fill_n(slot.sendLevels.level, SendLevelsDsp::Sends, 0.0f);
            slot.sendLevels.level[0] = level;
        };
        sendLevels(a.insertEffects[0], AheadLevel);
        EffectSlot& panner = ChainRig::Put(a.insertEffects[1], EffectSurroundPanner);
        panner.surroundPanner.numSrc = 1;
        panner.surroundPanner.numSpk = 2;
        if (c.afterPanner)
            sendLevels(a.insertEffects[2], AfterLevel);
        a.RebuildInsertEffects(false);
        ASSERT_EQ(2, a.channelCount);
        ASSERT_EQ(1, static_cast<SurroundPannerDsp&>(InstrumentModule(a.insertModules[1])).sources.count);

        // The send as the send chain's rebuild leaves it.
        HeardSend& send = PlaceModule<HeardSend>(*rig.engine, a.sendModules[0], EffectGainer);
        send.isSendEffect = true;
        send.SetUpWorkBuffer(0, 2);
        send.SetChannelCount(2);
        send.CreateLock();
        if (c.ring)
            send.ResizeSendRing(InstrumentSendFrames);
        ASSERT_EQ(c.ring, send.HasSendRing());
        AudioBuffer& input = *send.rowBuffer[0];
        for (int32_t ch = 0; ch < 2; ++ch)
            std::fill_n(input.GetChannel(ch), InstrumentSendFrames, StaleOutput);
        if (c.voiceFed) {
            std::vector<float> fed(InstrumentSendFrames, VoiceFeed);
            const float* channels[2] = {fed.data(), fed.data()};
            if (c.ring)
                send.WriteToSendRing(channels, 0, InstrumentSendFrames);
            else
                for (int32_t ch = 0; ch < 2; ++ch)
                    std::copy(fed.begin(), fed.end(), input.GetChannel(ch));
            input.SetLength(InstrumentSendFrames);
            send.SetInputPresent(true);
        }

        AudioBuffer& mix = a.mixBuffers[0];
        ASSERT_GE(mix.GetChannelCount(), 2);
        std::fill_n(mix.GetChannel(0), InstrumentSendFrames, 0.5f);
        std::fill_n(mix.GetChannel(1), InstrumentSendFrames, 0.0f);
        mix.SetLength(InstrumentSendFrames);
        a.insertChainActive = true;
        ASSERT_TRUE(a.ProcessInsertEffects(InstrumentSendFrames, 0));
        const float* panned[2] = {mix.GetChannel(0), mix.GetChannel(1)};
        ASSERT_NE(0.0f, panned[1][InstrumentSendFrames - 1]) << "the panner feeds the second channel";
        ASSERT_TRUE(a.ProcessSendEffects(InstrumentSendFrames, 0));

        for (int32_t ch = 0; ch < 2; ++ch) {
            int32_t wrong = -1;
            float expected = 0.0f;
            for (int32_t n = 0; n < InstrumentSendFrames && wrong < 0; ++n) {
                expected = (c.voiceFed ? VoiceFeed : 0.0f) + (ch == 0 ? AheadLevel * 0.5f : 0.0f) +
                           (c.afterPanner ? AfterLevel * panned[ch][n] : 0.0f);
                if (!(std::fabs(expected - input.GetChannel(ch)[n]) <= 1e-6f))
                    wrong = n;
            }
            EXPECT_EQ(-1, wrong) << "channel " << ch << " heard " << input.GetChannel(ch)[std::max(wrong, 0)]
                                 << " instead of " << expected;
        }
    }
}

// The instrument's chain: a Send Levels at 0.5 to send 0, then a panner of
// one source, on a stereo instrument; the send hears through a ring.
HeardSend& PlaceRingFedAheadOfAPanner(ChainRig& rig, Instrument& a)
{
    EffectSlot& levels = ChainRig::Put(a.insertEffects[0], EffectSendLevels);
    std::fill_n(levels.sendLevels.level, SendLevelsDsp::Sends, 0.0f);
    levels.sendLevels.level[0] = 0.5f;
    EffectSlot& panner = ChainRig::Put(a.insertEffects[1], EffectSurroundPanner);
    panner.surroundPanner.numSrc = 1;
    panner.surroundPanner.numSpk = 2;
    a.RebuildInsertEffects(false);

    HeardSend& send = PlaceModule<HeardSend>(*rig.engine, a.sendModules[0], EffectGainer);
    send.isSendEffect = true;
    send.SetUpWorkBuffer(0, 2);
    send.SetChannelCount(2);
    send.CreateLock();
    send.ResizeSendRing(InstrumentSendFrames);
    return send;
}

// One block of the chain in a pass, its mix `input` on channel 0 and
// silence on channel 1; answers whether the send heard that feed: channel 0
// at the level (half the input), channel 1 silent.
bool SendHearsItsFeed(Instrument& a, HeardSend& send, int32_t pass, float input)
{
    AudioBuffer& mix = a.mixBuffers[0];
    std::fill_n(mix.GetChannel(0), InstrumentSendFrames, input);
    std::fill_n(mix.GetChannel(1), InstrumentSendFrames, 0.0f);
    mix.SetLength(InstrumentSendFrames);
    a.insertChainActive = true;
    if (!a.ProcessInsertEffects(InstrumentSendFrames, pass) || !a.ProcessSendEffects(InstrumentSendFrames, pass))
        return false;
    for (int32_t n = 0; n < InstrumentSendFrames; ++n)
        if (send.rowBuffer[0]->GetChannel(0)[n] != 0.5f * input || send.rowBuffer[0]->GetChannel(1)[n] != 0.0f)
            return false;
    return true;
}

constexpr float Untouched = 7.0f;
constexpr int32_t RowFloats = DspModule::MaxChannels * DspModule::MaxBlockFrames;

// The first float of a scratch row that is no longer Untouched, as an index
// into the row; RowFloats for none.
int32_t FirstWrittenInRow(const float* scratch, int32_t row)
{
    const float* begin = scratch + row * RowFloats;
    return int32_t(std::find_if(begin, begin + RowFloats, [](float x) { return x != Untouched; }) - begin);
}

// The two render passes run their slots' insert chains at once, and every
// module shares one scratch area: a chain feeding a send's ring may use the
// scratch row of its own pass only, or the other pass's chain would write
// the same memory meanwhile.
TEST(InstrumentSendLevels, ARingIsFedThroughTheScratchRowOfTheChainsPassOnly)
{
    for (int32_t pass : {0, 1}) {
        SCOPED_TRACE(pass);
        ChainRig rig;
        Instrument& a = *rig.instrument;
        HeardSend& send = PlaceRingFedAheadOfAPanner(rig, a);
        ASSERT_TRUE(send.HasSendRing());
        ASSERT_NE(nullptr, send.scratch.base);
        float* const scratch = send.scratch.base;
        std::fill_n(scratch, DspModule::ScratchRows * RowFloats, Untouched);

        AudioBuffer& mix = a.mixBuffers[0];
        std::fill_n(mix.GetChannel(0), InstrumentSendFrames, 0.5f);
        std::fill_n(mix.GetChannel(1), InstrumentSendFrames, 0.0f);
        mix.SetLength(InstrumentSendFrames);
        a.insertChainActive = true;
        ASSERT_TRUE(a.ProcessInsertEffects(InstrumentSendFrames, pass));
        for (int32_t row = 0; row < DspModule::ScratchRows; ++row) {
            if (row != pass) {
                EXPECT_EQ(RowFloats, FirstWrittenInRow(scratch, row)) << "row " << row;
            }
        }

        // What the ring took is the send's feed: channel 0 at the level,
        // channel 1 silent.
        ASSERT_TRUE(a.ProcessSendEffects(InstrumentSendFrames, pass));
        for (int32_t n = 0; n < InstrumentSendFrames; ++n) {
            ASSERT_EQ(0.25f, send.rowBuffer[0]->GetChannel(0)[n]) << n;
            ASSERT_EQ(0.0f, send.rowBuffer[0]->GetChannel(1)[n]) << n;
        }
    }
}

// The same two chains on the two threads the render helper runs the passes
// on, at once: each instrument's chain in a pass of its own, block after
// block. Neither touches the scratch row of the other pass nor the row no
// pass owns (the thread sanitizer sees two passes writing one row), and
// each send hears only its own instrument's feed: the two inputs differ, so
// a row both passes write gives a send the other's feed.
TEST(InstrumentSendLevelsThreads, TwoPassesFeedTheirRingsAtOnce)
{
    constexpr int32_t Blocks = 1024;
    constexpr float Inputs[2] = {0.5f, 0.25f};
    ChainRig rig;
    Instrument* instruments[2] = {rig.instrument, rig.second};
    HeardSend* sends[2] = {};
    for (int32_t pass : {0, 1}) {
        sends[pass] = &PlaceRingFedAheadOfAPanner(rig, *instruments[pass]);
        ASSERT_TRUE(sends[pass]->HasSendRing());
    }
    float* const scratch = sends[0]->scratch.base;
    ASSERT_NE(nullptr, scratch);
    ASSERT_EQ(scratch, sends[1]->scratch.base) << "one scratch area for every module";
    std::fill_n(scratch, DspModule::ScratchRows * RowFloats, Untouched);

    int32_t heard[2] = {};
    // Both passes start together, so that their blocks overlap.
    std::latch start(2);
    auto render = [&](int32_t pass) {
        start.arrive_and_wait();
        for (int32_t b = 0; b < Blocks; ++b)
            heard[pass] += SendHearsItsFeed(*instruments[pass], *sends[pass], pass, Inputs[pass]) ? 1 : 0;
    };
    std::thread helper(render, 1);
    render(0);
    helper.join();
    for (int32_t pass : {0, 1})
        EXPECT_EQ(Blocks, heard[pass]) << "pass " << pass;
    EXPECT_EQ(RowFloats, FirstWrittenInRow(scratch, 2)) << "the row no pass owns";
}

} // namespace
