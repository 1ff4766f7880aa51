// A voice's copies of its group's insert modules run before or after the
// amplifier as the group's split says; the first panner or stereo modeller
// sets the voice's width; a bypassed slot is left out; modulators on one
// parameter add up; a Send Levels slot passes the chain's signal and feeds
// the instrument's send effects, the first voice of a block writing them
// and later voices adding, or a send's delay ring; the editor sees the
// modulated values and send levels. The group rebuild creates, sets and
// replaces the modules from the group's insert records.
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/kernels/FocusMonitor.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "modulation/Modulator.h"
#include "tests/engine/PlacedModule.h"
#include "tests/engine/SoundingEngine.h"
#include "voice/RenderVoice.h"

#include <algorithm>

namespace {

class GroupInsertEffects : public ::testing::Test {
protected:
    GroupInsertEffects()
    {
        s.AddZone(s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    }
    Voice& Start(int32_t startDelay = 0)
    {
        // The modules were placed by hand: the voice-copy size follows them.
        s.group->UpdateDspMemorySize(true);
        NoteRecord& note = s.NewNote();
        note.time = startDelay * 1024;
        Voice& voice = s.StartVoiceOf(note);
        voice.channelCount = 2;
        return voice;
    }
    // Slot 2's Send Levels feeding send 1 at half level, a gainer there
    // with its lock, as a send chain's module has it.
    GainerDsp& PlaceLockedSend()
    {
        SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
        sends.levels[1] = sends.gainStates[1] = 0.5f;
        GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
        effect.isSendEffect = true;
        effect.SetUpWorkBuffer(0, 2);
        effect.CreateLock();
        return effect;
    }
    std::vector<float> Render(Voice& voice, int32_t frames, bool first = true)
    {
        std::vector<float> left(size_t(frames), 0.0f), right(size_t(frames), 0.0f);
        float* out[2] = {left.data(), right.data()};
        RenderVoice(*s.engine, 0, 0, out, voice, frames, first, false);
        return left;
    }

    SoundingEngine s;
};

TEST_F(GroupInsertEffects, TheSplitDecidesWhetherAModuleRunsBeforeOrAfterTheAmplifier)
{
    GainerDsp& gainer = PlaceModule<GainerDsp>(*s.engine, s.group->insertObjects[3], EffectGainer);
    gainer.gain = gainer.gainTarget = 0.5f;
    for (int32_t split : {0, 3, 4, 8}) {
        s.group->fxIdxAmpSplitPoint = split;
        Voice& voice = Start();
        ASSERT_NE(nullptr, voice.insertModules[3]);
        int32_t before = s.engine->ProcessGroupInsertEffects(0, 0, voice, 16, 1, true);
        int32_t after = s.engine->ProcessGroupInsertEffects(0, 0, voice, 16, 1, false);
        EXPECT_EQ(1, before);
        EXPECT_EQ(1, after);
        EXPECT_EQ(std::vector<float>(16, 0.25f), Render(voice, 16)) << "split " << split;
        s.engine->FreeVoice(voice);
    }
    gainer.bypass = true;
    Voice& voice = Start();
    EXPECT_EQ(std::vector<float>(16, 0.5f), Render(voice, 16)) << "a bypassed slot is left out";
}

TEST_F(GroupInsertEffects, AStereoModellerWidensAMonoVoiceToTwoChannels)
{
    PlaceModule<StereoModellerDsp>(*s.engine, s.group->insertObjects[0], EffectStereoModeller);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    float* chan0 = s.engine->GetChannelBuffer(0, 0);
    std::fill(chan0, chan0 + 32, 0.75f);
    EXPECT_EQ(2, s.engine->ProcessGroupInsertEffects(0, 0, voice, 32, 1, true));
    EXPECT_EQ(0.75f, s.engine->GetChannelBuffer(0, 1)[31]) << "channel 0 was duplicated first";
    EXPECT_EQ(2, s.engine->ProcessGroupInsertEffects(0, 0, voice, 32, 2, true));
}

// The first panner or stereo modeller of the range decides how wide the
// voice becomes: a modeller after a panner runs on all the panner's
// speakers instead of narrowing them to two; a panner after a modeller
// still feeds every speaker. Modules before the widening one run at the
// voice's own width.
TEST_F(GroupInsertEffects, TheFirstWideningModuleSetsTheWidthAndLaterOnesKeepIt)
{
    struct Case {
        const char* name;
        int32_t voiceChannels;
        int32_t types[3];
    } cases[] = {
        {"panner, then modeller", 1, {EffectSurroundPanner, EffectStereoModeller, 0}},
        {"modeller, then panner", 1, {EffectStereoModeller, EffectSurroundPanner, 0}},
        {"distortion, then panner", 2, {EffectDistortion, EffectSurroundPanner, 0}},
        {"panner, distortion, modeller", 2, {EffectSurroundPanner, EffectDistortion, EffectStereoModeller}},
    };
    s.group->fxIdxAmpSplitPoint = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 3; ++i) {
            EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[i]);
            record.SetDefaults();
            record.effectType = c.types[i];
            record.surroundPanner.numSrc = c.voiceChannels;
        }
        s.group->RebuildDspObjects(true);
        Voice& voice = Start();
        int32_t speakers = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (c.types[i] == EffectSurroundPanner)
                speakers = static_cast<const SurroundPannerDsp*>(voice.insertModules[i])->speakers.count;
        ASSERT_GT(speakers, 2);
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
        std::fill_n(s.engine->GetChannelBuffer(0, 1), 64, 0.25f);
        EXPECT_EQ(speakers, s.engine->ProcessGroupInsertEffects(0, 0, voice, 64, c.voiceChannels, true));
        int32_t width = c.voiceChannels;
        for (int32_t i = 0; i < 3 && c.types[i] != 0; ++i) {
            ASSERT_NE(nullptr, voice.insertModules[i]) << "slot " << i;
            const DspModule& module = *voice.insertModules[i];
            const bool panner = c.types[i] == EffectSurroundPanner;
            const int32_t in = c.types[i] == EffectStereoModeller ? std::max(width, 2) : width;
            const int32_t out = panner ? speakers : c.types[i] == EffectStereoModeller ? std::max(width, 2) : width;
            EXPECT_EQ(in, module.inputChannels) << "slot " << i;
            EXPECT_EQ(out, module.outputChannels) << "slot " << i;
            width = out;
        }
        s.engine->FreeVoice(voice);
    }
}

TEST_F(GroupInsertEffects, SendLevelsFeedTheSendEffectsAndPassTheChain)
{
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    sends.levels[1] = 0.5f;
    sends.gainStates[1] = 0.5f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[4], EffectGainer).SetUpWorkBuffer(0, 2);
    s.group->fxIdxAmpSplitPoint = 8;

    Voice& late = Start(100);
    Voice& early = Start();
    EXPECT_EQ(std::vector<float>(256, 0.5f), Render(early, 256)) << "the chain's signal passes";
    std::vector<float> chain = Render(late, 256, false);
    EXPECT_EQ(0.0f, chain[50]);
    EXPECT_EQ(0.5f, chain[200]);

    const AudioBuffer& input = *effect.rowBuffer[0];
    EXPECT_EQ(256, input.GetLength());
    for (int32_t c = 0; c < 2; ++c) {
        const float* x = input.GetChannel(c);
        EXPECT_EQ(0.25f, x[50]) << "the first voice of the block writes from frame 0";
        EXPECT_EQ(0.5f, x[150]) << "the voice with a start delay adds from its frame 100";
    }
    EXPECT_TRUE(effect.IsInputPresent());
    const DspModule& silent = *static_cast<DspModule*>(s.instrument->sendModules[4].object);
    EXPECT_FALSE(silent.IsInputPresent()) << "a send of level 0 feeds nothing";
    EXPECT_EQ(0, silent.rowBuffer[0]->GetLength());
}

// Each channel of the instrument is fed once per send from the voice's
// channel at its index modulo the voice's width: a mono voice feeds both
// channels of a stereo instrument, a six-channel voice only its first two.
TEST_F(GroupInsertEffects, EveryInstrumentChannelTakesTheVoiceChannelAtItsIndexModuloTheVoicesWidth)
{
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    sends.levels[1] = sends.gainStates[1] = 0.5f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
    ASSERT_EQ(2, s.instrument->channelCount);
    for (int32_t c = 0; c < 6; ++c)
        std::fill_n(s.engine->GetChannelBuffer(0, c), 32, 0.125f * float(c + 1));
    AudioBuffer& input = *effect.rowBuffer[0];
    for (int32_t channels : {1, 2, 6}) {
        SCOPED_TRACE(channels);
        input.SetLength(0);
        s.engine->ProcessSendLevels(0, 0, voice, 32, channels, copy, 2);
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(0.5f * 0.125f * float(c % channels + 1), input.GetChannel(c)[31]) << "instrument channel " << c;
    }
}

// The editor sees, per send and Send Levels slot, the level the voice sends
// at: the level times the block's first modulation value for a modulated
// send, and also the level of a send it skips. A modulated send mixes (its
// modulation scales the level) and marks its effect even at level 0.
TEST_F(GroupInsertEffects, SendsFromTwoToTheMinusSixteenOrModulatedAreFedAndTheEditorSeesEveryLevel)
{
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[3]);
    record.effectType = EffectSendLevels;
    record.sendLevels.level[0] = 0.5f;
    // Just under 2^-16 nothing is sent; from 2^-16 on the send is fed.
    record.sendLevels.level[1] = 1.52587890625e-5f * 0.99f;
    record.sendLevels.level[2] = 0.0f;
    record.sendLevels.level[3] = 1.52587890625e-5f;
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.frequency = 5.0f;
    // The slot number of a send target is not looked at.
    lfo.targets[0] = {59, 3, 0.5f};
    lfo.targets[1] = {61, 6, 0.5f};
    lfo.targetCount = 2;
    s.group->fxIdxAmpSplitPoint = 8;
    s.RebuildModulators();
    GainerDsp* effects[4];
    for (int32_t k = 0; k < 4; ++k) {
        effects[k] = &PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[k], EffectGainer);
        effects[k]->isSendEffect = true;
        effects[k]->SetUpWorkBuffer(0, 2);
    }
    Voice& voice = Start();
    auto* copy = dynamic_cast<SendLevelsDsp*>(voice.insertModules[3]);
    ASSERT_NE(nullptr, copy);
    FocusMonitor& monitor = s.engine->focusMonitor;
    monitor.instrumentAddress = 0;
    monitor.groupIndex = 0;
    std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
    std::fill_n(s.engine->GetChannelBuffer(0, 1), 64, 0.25f);
    s.engine->ProcessSendLevels(0, 0, voice, 64, 2, *copy, 3);

    const float modulation = s.engine->GetSendBuffer(0, 0)[0];
    ASSERT_NE(1.0f, modulation);
    EXPECT_EQ(1, monitor.sendLevels[0][3].valid);
    EXPECT_EQ(0.5f * modulation, monitor.sendLevels[0][3].value);
    EXPECT_TRUE(effects[0]->IsInputPresent());
    EXPECT_EQ(1, monitor.sendLevels[1][3].valid) << "a skipped send shows its level";
    EXPECT_EQ(1.52587890625e-5f * 0.99f, monitor.sendLevels[1][3].value);
    EXPECT_FALSE(effects[1]->IsInputPresent());
    EXPECT_EQ(0, effects[1]->rowBuffer[0]->GetLength());
    EXPECT_EQ(1, monitor.sendLevels[2][3].valid);
    EXPECT_EQ(0.0f, monitor.sendLevels[2][3].value);
    EXPECT_TRUE(effects[2]->IsInputPresent()) << "the modulated send is fed at level 0";
    EXPECT_EQ(64, effects[2]->rowBuffer[0]->GetLength());
    EXPECT_TRUE(effects[3]->IsInputPresent()) << "a level of 2^-16 is sent";
    EXPECT_EQ(1.52587890625e-5f * 0.25f, effects[3]->rowBuffer[0]->GetChannel(1)[63]);
    EXPECT_EQ(0, monitor.sendLevels[4][3].valid) << "a send without an effect shows nothing";
    s.engine->focusMonitor.Reset();
}

// A send effect with a latency-compensation ring takes the voice's block
// (after its start-delay zeros) into the ring at the instrument's send
// latency less the effect's own, plus the insert chain's latency.
TEST_F(GroupInsertEffects, ADelayedSendLandsInItsRingAtTheInstrumentsLatencies)
{
    GainerDsp& effect = PlaceLockedSend();
    effect.ResizeSendRing(256);
    ASSERT_TRUE(effect.HasSendRing());
    s.instrument->sendLatency = 100;
    s.instrument->insertLatency = 30;
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start(10);
    ASSERT_EQ(10, voice.startDelay);
    auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
    std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.5f);
    s.engine->ProcessSendLevels(0, 0, voice, 64, 1, copy, 2);
    effect.ReadFromSendRing(210);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 210; ++i)
            ASSERT_EQ(i >= 140 && i < 204 ? 0.25f : 0.0f, effect.input[c][i]) << c << " " << i;
}

// A voice asks every send, in every block, whether it has a ring: the
// answer takes no lock, so a send without one costs the audio thread no
// lock at all, and one with a ring only the write's.
TEST_F(GroupInsertEffects, AVoiceLooksAtASendsRingWithoutALock)
{
    GainerDsp& effect = PlaceLockedSend();
    s.group->fxIdxAmpSplitPoint = 8;
    for (const bool ring : {false, true}) {
        SCOPED_TRACE(ring ? "a send with a ring" : "a send without one");
        if (ring)
            effect.ResizeSendRing(256);
        ASSERT_EQ(ring, effect.HasSendRing());
        Voice& voice = Start();
        auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.5f);
        effect.rowBuffer[0]->SetLength(0);
        const long before = LockCount();
        CountLocks(true);
        s.engine->ProcessSendLevels(0, 0, voice, 64, 1, copy, 2);
        CountLocks(false);
        EXPECT_EQ(ring ? 1 : 0, LockCount() - before);
        if (ring) {
            effect.ReadFromSendRing(64);
            EXPECT_EQ(0.25f, effect.input[0][63]) << "the block went into the ring";
        } else {
            EXPECT_EQ(0.25f, effect.rowBuffer[0]->GetChannel(0)[63]) << "the block went into the send's input";
        }
        s.engine->FreeVoice(voice);
    }
}

// A chain rebuild may start resizing a send's ring after a voice fed it and
// before the send chain reads it, and a later voice then feeds the send's
// input itself: that block is dropped whole, so the effect hears silence
// rather than what its input buffer still holds of the block before.
TEST_F(GroupInsertEffects, ABlockThatMeetsARingResizeReachesTheSendAsSilence)
{
    GainerDsp& effect = PlaceLockedSend();
    effect.ResizeSendRing(256);
    s.group->fxIdxAmpSplitPoint = 8;
    AudioBuffer& input = *effect.rowBuffer[0];
    // The effect's own output of the block before.
    for (int32_t c = 0; c < 2; ++c)
        std::fill_n(input.GetChannel(c), 64, 0.75f);
    input.SetLength(0);
    std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.5f);
    Voice& ringFeeder = Start();
    s.engine->ProcessSendLevels(0, 0, ringFeeder, 64, 1, *static_cast<SendLevelsDsp*>(ringFeeder.insertModules[2]),
                                2);
    // What the resize does under the lock before it reallocates.
    effect.lock.Enter();
    effect.ringResizing = true;
    effect.ringUsable = false;
    effect.lock.Leave();
    Voice& inputFeeder = Start();
    ASSERT_FALSE(effect.HasSendRing());
    s.engine->ProcessSendLevels(0, 0, inputFeeder, 64, 1,
                                *static_cast<SendLevelsDsp*>(inputFeeder.insertModules[2]), 2);
    ASSERT_TRUE(s.instrument->ProcessSendEffects(64, 0));
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(0.0f, input.GetChannel(c)[i]) << c << " " << i;
}

// The instrument's channel count reshapes its sends' inputs; a ring kept at
// the old count would be read into input channels the send no longer has
// (pointers into its freed buffer). The ring takes the new count and keeps
// its length.
TEST_F(GroupInsertEffects, ASendsRingTakesTheInstrumentsNewChannelCount)
{
    GainerDsp& effect = PlaceLockedSend();
    effect.ResizeSendRing(256);
    const int32_t capacity = effect.sendRing.GetCapacity();
    for (const int32_t channels : {1, 3}) {
        SCOPED_TRACE(channels);
        s.instrument->SetChannelCount(channels);
        EXPECT_EQ(channels, effect.rowBuffer[0]->GetChannelCount());
        EXPECT_EQ(channels, effect.sendRing.GetChannelCount());
        EXPECT_EQ(capacity, effect.sendRing.GetCapacity());
        EXPECT_TRUE(effect.HasSendRing());
    }
    GainerDsp& plain = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[2], EffectGainer);
    plain.isSendEffect = true;
    plain.CreateLock();
    s.instrument->SetChannelCount(2);
    EXPECT_FALSE(plain.HasSendRing()) << "a send without a ring gets none";
}

TEST_F(GroupInsertEffects, AVoiceGlidesToANewSendLevelAndStopsWithinATenthOfAPercent)
{
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    sends.levels[1] = 1.0f;
    sends.gainStates[1] = 0.5f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
    AudioBuffer& input = *effect.rowBuffer[0];
    // The voice's signal is 0.5: the send receives 0.5 × g, g gliding from
    // 0.5 towards 1.0 frame by frame.
    float g = 0.5f;
    for (int32_t block = 0; block < 10; ++block) {
        input.SetLength(0);
        Render(voice, 256);
        for (int32_t n = 0; n < 256; ++n) {
            ASSERT_EQ(0.5f * g, input.GetChannel(1)[n]) << block << " " << n;
            g = (g + 1e-28f) + 0.000555555569f * (1.0f - g);
        }
        ASSERT_EQ(g, copy.gainStates[1]);
    }
    // Within 0.1 % of the level the gain stays where it is; just outside it
    // moves on.
    for (float state : {0.99905f, 1.0009f, 0.998f}) {
        copy.gainStates[1] = state;
        input.SetLength(0);
        Render(voice, 64);
        const bool within = state != 0.998f;
        if (within)
            EXPECT_EQ(0.5f * state, input.GetChannel(0)[63]) << state;
        else
            EXPECT_GT(copy.gainStates[1], state);
        EXPECT_EQ(within, copy.gainStates[1] == state) << state;
    }
    EXPECT_EQ(1.0f, sends.levels[1]) << "the group object is never processed";
    EXPECT_EQ(0.5f, sends.gainStates[1]);
}

// A level turned down below 2^-16 while the voice still sends at another
// one is no reason to stop at once: the send glides down from where it
// stands and is left out only once its gain has arrived.
TEST_F(GroupInsertEffects, AVoiceGlidesDownToASendLevelBelowTheThresholdBeforeItIsLeftOut)
{
    PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
    std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.5f);
    AudioBuffer& input = *effect.rowBuffer[0];
    struct Case {
        float state, level;
        bool fed;
    } cases[] = {
        {0.5f, 0.0f, true},
        {0.5f, 1e-5f, true},
        {0.0f, 0.0f, false},
        {1e-5f, 1e-5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        copy.levels[1] = c.level;
        copy.gainStates[1] = c.state;
        input.SetLength(0);
        effect.SetInputPresent(false);
        s.engine->ProcessSendLevels(0, 0, voice, 64, 1, copy, 2);
        EXPECT_EQ(c.fed, effect.IsInputPresent());
        EXPECT_EQ(c.fed ? 64 : 0, input.GetLength());
        if (!c.fed) {
            EXPECT_EQ(c.state, copy.gainStates[1]);
            continue;
        }
        float g = c.state;
        for (int32_t n = 0; n < 64; ++n) {
            ASSERT_EQ(0.5f * g, input.GetChannel(1)[n]) << n;
            g = (g + 1e-28f) + 0.000555555569f * (c.level - g);
        }
        EXPECT_EQ(g, copy.gainStates[1]);
    }
}

// Voices of the second rendering partition feed a send's second input
// set; before the sends run it joins the first, and a send that only they
// fed in the block runs on it like any other and starts the next block
// empty.
TEST_F(GroupInsertEffects, ASendFedOnlyByTheSecondPartitionRunsOnItsInput)
{
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    sends.levels[1] = sends.gainStates[1] = 0.5f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    effect.SetUpWorkBuffer(1, 2);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    auto& copy = *static_cast<SendLevelsDsp*>(voice.insertModules[2]);
    std::fill_n(s.engine->GetChannelBuffer(1, 0), 64, 0.5f);
    for (int32_t block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        effect.SetInputPresent(false);
        s.engine->ProcessSendLevels(1, 0, voice, 64, 1, copy, 2);
        s.instrument->PrepareSendInputs();
        EXPECT_TRUE(effect.IsInputPresent());
        EXPECT_EQ(0, effect.rowBuffer[1]->GetLength());
        ASSERT_EQ(64, effect.rowBuffer[0]->GetLength());
        for (int32_t c = 0; c < 2; ++c)
            EXPECT_EQ(0.25f, effect.rowBuffer[0]->GetChannel(c)[63]) << c;
        effect.rowBuffer[0]->SetLength(0);
    }
}

TEST_F(GroupInsertEffects, StaticSendFactorsReachAFreshCopyWithoutAGlide)
{
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[2], EffectSendLevels);
    // As the note's static modulation leaves the group object: factor 0.25
    // on a level of 0.8, the working level at their product.
    sends.levels[0] = 0.8f;
    sends.factors[0] = 0.25f;
    sends.gainStates[0] = 0.8f * 0.25f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[0], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    s.group->fxIdxAmpSplitPoint = 8;
    Voice& voice = Start();
    Render(voice, 128);
    const AudioBuffer& input = *effect.rowBuffer[0];
    for (int32_t n = 0; n < 128; ++n)
        ASSERT_EQ(0.5f * 0.2f, input.GetChannel(0)[n]) << n;
    EXPECT_EQ(0.2f, static_cast<SendLevelsDsp*>(voice.insertModules[2])->gainStates[0]);
}

TEST_F(GroupInsertEffects, TheRebuildCreatesSetsAndReplacesTheModulesVoicesRun)
{
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[3]);
    record.effectType = EffectInverter;
    record.inverter.phase = true;
    record.outLevel = 0.5f;
    s.group->fxIdxAmpSplitPoint = 8;
    s.group->RebuildDspObjects(true);
    DspSlot& slot = s.group->insertObjects[3];
    ASSERT_TRUE(slot.IsActive());
    EXPECT_EQ(EffectClassId(EffectInverter), slot.object->classId);
    EXPECT_EQ(s.group->ComputeDspMemorySize(), s.group->dspMemory);
    const int32_t serial = slot.object->index;
    Voice& sounding = Start();
    EXPECT_EQ(std::vector<float>(64, -0.25f), Render(sounding, 64)) << "at its level from the first frame";

    // A parameter change keeps the object and reaches the sounding voice.
    record.inverter.phase = false;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(serial, slot.object->index);
    EXPECT_EQ(std::vector<float>(64, 0.25f), Render(sounding, 64));

    // A class change replaces the object, in the group and in the voice.
    record.effectType = EffectFilter;
    record.filter.type = 3;
    record.filter.cutoff = 0.5f;
    s.group->RebuildDspObjects(true);
    ASSERT_TRUE(slot.IsActive());
    EXPECT_EQ(EffectClassId(EffectFilter, 3), slot.object->classId);
    EXPECT_GT(slot.object->index, serial);
    ASSERT_NE(nullptr, sounding.insertModules[3]);
    EXPECT_EQ(EffectClassId(EffectFilter, 3), sounding.insertModules[3]->classId);
    s.engine->FreeVoice(sounding);
    Voice& fresh = Start();
    std::vector<float> filtered = Render(fresh, 1024);
    EXPECT_GT(filtered.front(), 0.1f);
    EXPECT_NEAR(0.0f, filtered.back(), 1e-3f) << "the high-pass removes the constant";

    // Send effects do not run in a group chain: the slot stays empty.
    s.engine->FreeVoice(fresh);
    record.effectType = EffectGainer;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(nullptr, slot.object);
    EXPECT_EQ(std::vector<float>(16, 0.5f), Render(Start(), 16));
}

TEST_F(GroupInsertEffects, ARunningDistortionFollowsANewEngineRateWithItsOwnFilters)
{
    // The engine's rate change keeps the object: its fixed 15 Hz offset
    // filter, which no setting carries, must still be designed for the rate.
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[2]);
    record.effectType = EffectDistortion;
    record.distortion.type = DistortionDsp::Transistor;
    record.distortion.drive = 0.7f;
    record.distortion.damping = 0.5f;
    s.group->RebuildDspObjects(true);
    DspSlot& slot = s.group->insertObjects[2];
    ASSERT_TRUE(slot.IsActive());
    const int32_t serial = slot.object->index;
    for (float rate : {96000.0f, 22050.0f}) {
        s.engine->SetSampleRate(int32_t(rate));
        ASSERT_EQ(serial, slot.object->index);
        const auto& running = static_cast<const DistortionDsp&>(*slot.object);
        DistortionDsp fresh;
        fresh.SetSampleRate(rate);
        EXPECT_EQ(DistortionDsp::Transistor, running.curveType) << rate;
        EXPECT_EQ(rate, running.offsetFilter.sampleRate);
        const BiquadSection& ours = running.offsetFilter.sections[0];
        const BiquadSection& theirs = fresh.offsetFilter.sections[0];
        EXPECT_EQ(theirs.b0, ours.b0) << rate;
        EXPECT_EQ(theirs.b1, ours.b1) << rate;
        EXPECT_EQ(theirs.b2, ours.b2) << rate;
        EXPECT_EQ(theirs.a1, ours.a1) << rate;
        EXPECT_EQ(theirs.a2, ours.a2) << rate;
        EXPECT_EQ(rate, running.dampingFilter.sampleRate);
    }
}

TEST_F(GroupInsertEffects, APannerIsShapedWhenCreatedAndReshapedWithTheEngineSuspended)
{
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[0]);
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    record.surroundPanner.useSpeakerDelays = true;
    s.group->RebuildDspObjects(true);
    ASSERT_TRUE(s.group->insertObjects[0].IsActive());
    auto& panner = static_cast<SurroundPannerDsp&>(*s.group->insertObjects[0].object);
    EXPECT_EQ(record.surroundPanner.numSpk, panner.speakers.count);
    EXPECT_TRUE(panner.HasWorkMemory());
    EXPECT_EQ(s.group->ComputeDspMemorySize(), s.group->dspMemory);

    // A running panner takes a new speaker count in place, around a
    // suspension that began before the rebuild's lock and has ended.
    const int32_t serial = panner.index;
    record.surroundPanner.numSpk = 2;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(&panner, s.group->insertObjects[0].object);
    EXPECT_EQ(serial, panner.index);
    EXPECT_EQ(2, panner.speakers.count);
    EXPECT_TRUE(panner.HasWorkMemory());
    EXPECT_FALSE(s.engine->IsSuspended());
}

TEST_F(GroupInsertEffects, VoiceMemoryHoldsThePoolsVoicesWithTheirPannerWorkMemory)
{
    EffectSlot& panning = *ProvideEffectSlot(s.group->insertFx[2]);
    panning.effectType = EffectSurroundPanner;
    panning.surroundPanner.numSrc = 2;
    panning.surroundPanner.useSpeakerDelays = true;
    for (int32_t i : {0, 1, 3, 4, 5, 6, 7}) {
        EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[i]);
        record.effectType = i % 2 == 0 ? EffectFilter : EffectDistortion;
    }
    // A limit as a patch may store it, far beyond what the pool can start.
    s.instrument->voiceGroups[0].maxNumVoices = 73343;
    s.group->RebuildDspObjects(true);
    ASSERT_TRUE(s.group->insertObjects[2].IsActive());
    const auto& panner = static_cast<const SurroundPannerDsp&>(*s.group->insertObjects[2].object);
    ASSERT_GT(panner.GetWorkMemorySize(), 0);
    // Per voice two heap blocks, and the chunk's reserve.
    const auto voiceCost = [&] {
        return MemoryHeap::BlockBytes(s.group->dspMemory) + MemoryHeap::BlockBytes(panner.GetWorkMemorySize());
    };
    const int64_t pool = s.engine->GetMaxVoiceCount();
    ASSERT_NE(nullptr, s.engine->voiceModuleHeap.GetHeap());
    EXPECT_EQ(std::max<int64_t>(voiceCost() * pool + MemoryHeap::ChunkReserveBytes, 1048576), s.engine->voiceModuleHeap.GetHeap()->GetTotalSize());

    // A pool as large as the instrument's voices brings the need above the
    // minimum, and the pool's voices all start.
    s.instrument->voiceGroups[0].maxNumVoices = 64;
    s.engine->SetMaxVoiceCount(64);
    s.engine->AllocateVoices();
    EXPECT_EQ(voiceCost() * 64 + MemoryHeap::ChunkReserveBytes, s.engine->voiceModuleHeap.GetHeap()->GetTotalSize());
    for (int32_t v = 0; v < 64; ++v) {
        Voice& voice = Start();
        ASSERT_NE(nullptr, voice.moduleBlock) << v;
        const auto* copy = static_cast<const SurroundPannerDsp*>(voice.insertModules[2]);
        ASSERT_NE(nullptr, copy) << v;
        EXPECT_TRUE(copy->HasWorkMemory()) << "voice " << v << " has its panner's delay lines";
    }
}

// While the editor shows the voice's group, a modulator whose frequency
// (or pulse width) another modulator moves shows the value it runs at in
// the focus record, under its slot; only an LFO shows a pulse width.
TEST_F(GroupInsertEffects, AModulatedModulatorShowsItsFrequencyAndPulseWidthToTheEditor)
{
    struct Case {
        const char* name;
        int32_t kind, subtype;
        bool focused;
        bool pulseWidth;
    } cases[] = {
        {"rectangle LFO", IntModLfo, 1, true, true},
        {"multi LFO", IntModLfo, 5, true, true},
        {"step modulator", IntModStepModulator, 0, true, false},
        {"rectangle LFO out of focus", IntModLfo, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntMod& target = *ProvideIntMod(s.group->intMods[2]);
        target.SetDefaults();
        target.kind = c.kind;
        target.lfo.type = target.arpegg.type = c.subtype;
        target.frequency = 3.0f;
        target.targets[0] = {2, 0, 0.5f};
        target.targetCount = 1;
        IntMod& source = *ProvideIntMod(s.group->intMods[0]);
        source.SetDefaults();
        source.kind = IntModLfo;
        source.frequency = 1.0f;
        source.targets[0] = {18, 2, 0.5f};
        source.targets[1] = {19, 2, 0.25f};
        source.targetCount = 2;
        s.RebuildModulators();
        Voice& voice = Start();
        int32_t m = 0;
        while (m < voice.modulatorCount && voice.modulators[m]->slotIndex != 2)
            ++m;
        ASSERT_LT(m, voice.modulatorCount);
        const Modulator& copy = *voice.modulators[m];
        FocusMonitor& monitor = s.engine->focusMonitor;
        monitor.Reset();
        monitor.instrumentAddress = c.focused ? 0 : -1;
        monitor.groupIndex = c.focused ? 0 : -1;
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
        s.engine->PrepareModulatorModulation(0, 0, voice, s.engine->GetControlBuffer(0, 1), 64, m);
        ASSERT_NE(nullptr, copy.speedSignal);
        EXPECT_EQ(c.focused, monitor.modulatorFrequency[2].valid == 1);
        if (c.focused) {
            EXPECT_GT(copy.GetFrequencyValue(), 0.0f);
            EXPECT_EQ(copy.GetFrequencyValue(), monitor.modulatorFrequency[2].value);
        }
        EXPECT_EQ(c.pulseWidth, monitor.modulatorPulseWidth[2].valid == 1);
        if (c.pulseWidth) {
            EXPECT_GT(copy.GetPulseWidthValue(), 0.0f);
            EXPECT_EQ(copy.GetPulseWidthValue(), monitor.modulatorPulseWidth[2].value);
        }
        for (int32_t slot = 0; slot < FocusMonitor::Modulators; ++slot) {
            if (slot != 2) {
                ASSERT_FALSE(monitor.modulatorFrequency[slot].valid || monitor.modulatorPulseWidth[slot].valid) << slot;
            }
        }
        s.engine->FreeVoice(voice);
    }
    s.engine->focusMonitor.Reset();
}

// While the editor shows the voice's group, a modulated module reports its
// parameters' values under its slot (an equaliser its centre in hertz)
// before it runs; a module that is neither modulated nor changed reports
// nothing.
TEST_F(GroupInsertEffects, AModulatedModuleShowsItsValuesToTheEditor)
{
    EffectSlot& eq = *ProvideEffectSlot(s.group->insertFx[1]);
    eq.effectType = EffectFilter;
    eq.filter.type = 22;
    EffectSlot& plain = *ProvideEffectSlot(s.group->insertFx[4]);
    plain.effectType = EffectDistortion;
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.frequency = 5.0f;
    lfo.targets[0] = {27, 1, 0.5f};
    lfo.targetCount = 1;
    s.group->fxIdxAmpSplitPoint = 8;
    s.RebuildModulators();
    Voice& voice = Start();
    auto* copy = dynamic_cast<ParametricEqBands<1>*>(voice.insertModules[1]);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, voice.insertModules[4]);
    voice.insertModules[4]->changed = false;
    const float hertz = float(copy->bands[0].CentreFrequency() * double(s.engine->GetSampleRate()));
    const float bandwidth = copy->bands[0].appliedBandwidth;
    FocusMonitor& monitor = s.engine->focusMonitor;
    monitor.instrumentAddress = 0;
    monitor.groupIndex = 0;
    std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
    s.engine->ProcessGroupInsertEffects(0, 0, voice, 64, 1, true);
    EXPECT_EQ(1, monitor.moduleValues[1][0].valid);
    EXPECT_EQ(hertz, monitor.moduleValues[1][0].value);
    EXPECT_GT(hertz, 20.0f);
    EXPECT_EQ(1, monitor.moduleValues[1][1].valid);
    EXPECT_EQ(bandwidth, monitor.moduleValues[1][1].value);
    EXPECT_EQ(1, monitor.moduleValues[1][2].valid);
    EXPECT_EQ(0, monitor.moduleValues[4][0].valid) << "an unmodulated, unchanged module";
    s.engine->focusMonitor.Reset();
}

// Two modulators on one parameter of a slot add up in its part of the
// control buffer: the first writes it, the second adds to it.
TEST_F(GroupInsertEffects, TwoModulatorsOnOneParameterAddUp)
{
    EffectSlot& filter = *ProvideEffectSlot(s.group->insertFx[0]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    s.group->fxIdxAmpSplitPoint = 8;
    // The control values of the cutoff for the first two grid points of a
    // block, with the LFOs in the given slots on it.
    auto cutoffValues = [&](std::vector<int32_t> slots) {
        const float frequencies[] = {3.0f, 7.0f};
        for (int32_t m = 0; m < 2; ++m) {
            IntMod& lfo = *ProvideIntMod(s.group->intMods[m]);
            lfo.SetDefaults();
            lfo.kind = IntModLfo;
            lfo.lfo.type = m;
            lfo.frequency = frequencies[m];
            lfo.targets[0] = {int16_t(std::count(slots.begin(), slots.end(), m) ? 23 : 2), 0, 0.5f};
            lfo.targetCount = 1;
        }
        s.RebuildModulators();
        Voice& voice = Start();
        auto* copy = dynamic_cast<FilterDsp*>(voice.insertModules[0]);
        EXPECT_NE(nullptr, copy);
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
        s.engine->ProcessGroupInsertEffects(0, 0, voice, 64, 1, true);
        std::vector<float> values;
        if (copy != nullptr && copy->cutoffModulation != nullptr)
            values.assign(copy->cutoffModulation, copy->cutoffModulation + 2);
        s.engine->FreeVoice(voice);
        return values;
    };
    const std::vector<float> first = cutoffValues({0});
    const std::vector<float> second = cutoffValues({1});
    const std::vector<float> both = cutoffValues({0, 1});
    ASSERT_EQ(2u, first.size());
    ASSERT_EQ(2u, second.size());
    ASSERT_EQ(2u, both.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(0.0f, second[i]);
        EXPECT_EQ(first[i] + second[i], both[i]) << i;
    }
}

TEST_F(GroupInsertEffects, AGroupModulatorReachesEveryModulatedParameterOfAVoicesModules)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t subtype; // of a filter
        int16_t tag;
        // The voice copy's modulation array for the tag's parameter.
        std::function<const float*(DspModule&)> array;
    };
    auto band = [](DspModule& m, int32_t b) -> EqBand& {
        if (auto* eq = dynamic_cast<ParametricEqBands<3>*>(&m))
            return eq->bands[b];
        if (auto* eq = dynamic_cast<ParametricEqBands<2>*>(&m))
            return eq->bands[b];
        return dynamic_cast<ParametricEqBands<1>&>(m).bands[b];
    };
    auto lofi = [](DspModule& m) -> LoFiDsp& { return dynamic_cast<LoFiDsp&>(m); };
    auto panner = [](DspModule& m) -> SurroundPannerDsp& { return dynamic_cast<SurroundPannerDsp&>(m); };
    const Case cases[] = {
        {"1-band EQ gain", EffectFilter, 22, 27, [&](DspModule& m) { return band(m, 0).gainModulation; }},
        {"2-band EQ bandwidth 2", EffectFilter, 23, 29, [&](DspModule& m) { return band(m, 1).bandwidthModulation; }},
        {"3-band EQ frequency 3", EffectFilter, 24, 31, [&](DspModule& m) { return band(m, 2).frequencyModulation; }},
        {"distortion", EffectDistortion, 0, 39,
         [](DspModule& m) { return dynamic_cast<DistortionDsp&>(m).driveModulation; }},
        {"lo-fi bit depth", EffectLoFi, 0, 48, [&](DspModule& m) { return lofi(m).bitsModulation; }},
        {"lo-fi downsampling", EffectLoFi, 0, 49, [&](DspModule& m) { return lofi(m).rateModulation; }},
        {"lo-fi noise", EffectLoFi, 0, 50, [&](DspModule& m) { return lofi(m).noiseModulation; }},
        {"panner distance", EffectSurroundPanner, 0, 53,
         [&](DspModule& m) { return panner(m).positionModulation[SurroundPannerDsp::Distance]; }},
        {"panner azimuth", EffectSurroundPanner, 0, 54,
         [&](DspModule& m) { return panner(m).positionModulation[SurroundPannerDsp::Azimuth]; }},
        {"panner x", EffectSurroundPanner, 0, 55,
         [&](DspModule& m) { return panner(m).positionModulation[SurroundPannerDsp::X]; }},
        {"panner y", EffectSurroundPanner, 0, 56,
         [&](DspModule& m) { return panner(m).positionModulation[SurroundPannerDsp::Y]; }},
    };
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[0]);
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.frequency = 5.0f;
    lfo.targetCount = 1;
    s.group->fxIdxAmpSplitPoint = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.SetDefaults();
        record.effectType = c.type;
        record.filter.type = c.subtype;
        record.surroundPanner.numSrc = 1;
        lfo.targets[0] = {c.tag, 0, 0.5f};
        s.group->RebuildDspObjects(true);
        ASSERT_EQ(1, s.group->intMods[0]->targetCount) << "the target survives the rebuild";
        Voice& voice = Start();
        ASSERT_NE(nullptr, voice.insertModules[0]);
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.25f);
        s.engine->ProcessGroupInsertEffects(0, 0, voice, 64, 1, true);
        const float* values = c.array(*voice.insertModules[0]);
        ASSERT_NE(nullptr, values);
        EXPECT_NE(0.0f, values[1]) << "the LFO's values for the block";
        s.engine->FreeVoice(voice);
    }
}

} // namespace
