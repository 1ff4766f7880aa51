/*
 * Checks one slot of the rack at a time: which programs it holds and where, which output it feeds,
 * when it is idle, which bindings its automation reaches, and what its volume and pan do to the
 * mix. The base fixture builds an engine per test, and the automation and mix fixtures add their
 * own setup to it. The mix tests depend on order: a block rendered while the slot is silent takes
 * its targets at once, and later blocks ramp on from the reached volume and pan. The bit-exact
 * test compares the slot with a plain two-pass reference kept in this code.
 */
#include "tests/engine/EngineFixture.h"

#include "engine/kernels/BlockKernels.h"
#include "engine/model/Group.h"
#include "engine/kernels/ModelAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// The order counts in the comparisons: an entry keeps its place when its program number changes,
// so a swap can leave the list unsorted, as in {9, 3}.
std::vector<int16_t> Used(const InstrumentSlot& slot) { return slot.usedPrograms; }

// An instrument's address is its slot times 128 plus its program, so program 7 of slot 2 has
// address 263.
class InstrumentSlotTest : public ::testing::Test {
protected:
    InstrumentSlotTest() : engine(MakeEngine()) { engine->rack.SetDefaultOutputs(); }
    InstrumentSlot& Slot(int s) { return *engine->rack.GetSlot(s); }

    std::unique_ptr<Engine> engine;
};

TEST_F(InstrumentSlotTest, StoringAndRemovingInstrumentsMovesTheState)
{
    InstrumentSlot& slot = Slot(0);
    // Slot 0 has not been activated yet, so its first instrument makes it a single-program slot,
    // and removing that instrument empties it again.
    AddInstrument(*engine, 0);
    EXPECT_EQ(SlotSingleProgram, slot.state);
    EXPECT_EQ((std::vector<int16_t>{0}), Used(slot));
    Instrument* extra = NewModelObject<Instrument>();
    // Program 0 is taken and 128 is one past the last program. A refused instrument stays with the
    // caller, which therefore deletes it.
    EXPECT_FALSE(slot.SetInstrument(0, extra));
    EXPECT_FALSE(slot.SetInstrument(128, extra));
    DeleteModelObject(extra);
    EXPECT_TRUE(slot.RemoveInstrument(0));
    EXPECT_EQ(SlotEmpty, slot.state);

    engine->rack.ActivateSlot(0);
    EXPECT_EQ(SlotMultiProgram, slot.state);
    AddInstrument(*engine, 5);
    AddInstrument(*engine, 9);
    EXPECT_EQ((std::vector<int16_t>{5, 9}), Used(slot));
    EXPECT_TRUE(slot.RemoveInstrument(5));
    // An activated slot stays a bank when only one program is left in it.
    EXPECT_EQ(SlotMultiProgram, slot.state);
    EXPECT_EQ((std::vector<int16_t>{9}), Used(slot));
}

TEST_F(InstrumentSlotTest, SwappingProgramsMovesInstrumentsAndTheirAddresses)
{
    engine->rack.ActivateSlot(2);
    Instrument* seven = AddInstrument(*engine, 2 * 128 + 7);
    Instrument* nine = AddInstrument(*engine, 2 * 128 + 9);
    InstrumentSlot& slot = Slot(2);
    // The instrument moves to an empty program and leaves nullptr behind; its address has to
    // follow, here from 263 to 259.
    slot.SwapPrograms(1, 3, 7);
    EXPECT_EQ(seven, slot.GetInstrument(3));
    EXPECT_EQ(nullptr, slot.GetInstrument(7));
    EXPECT_EQ(2 * 128 + 3, seven->address);
    EXPECT_EQ((std::vector<int16_t>{3, 9}), Used(slot));
    slot.SwapPrograms(1, 3, 9);
    EXPECT_EQ(nine, slot.GetInstrument(3));
    EXPECT_EQ(2 * 128 + 9, seven->address);
    EXPECT_EQ(2 * 128 + 3, nine->address);
    EXPECT_EQ((std::vector<int16_t>{9, 3}), Used(slot));
    // Neither call may change anything: the first passes 0 where the effective swaps pass 1, and
    // the second swaps two empty programs.
    slot.SwapPrograms(0, 3, 9);
    slot.SwapPrograms(1, 20, 21);
    EXPECT_EQ(nine, slot.GetInstrument(3));
}

TEST_F(InstrumentSlotTest, OutputsSetTheChannelCountAndAuxOutputsAreRefused)
{
    InstrumentSlot& slot = Slot(1);
    Instrument* instrument = AddInstrument(*engine, 128);
    // The output's width goes through to the slot's mix and to the instruments already in the
    // slot.
    slot.SetOutput(2, false);
    EXPECT_EQ(2, slot.currentOutput);
    EXPECT_EQ(6, slot.GetOutputChannelCount());
    EXPECT_EQ(6, slot.mixBuffers[0].GetChannelCount());
    EXPECT_EQ(6, instrument->channelCount);
    // A refused output does not leave the slot on its previous one: it goes back to output 0 and
    // its two channels.
    slot.SetOutput(3, false);
    EXPECT_EQ(0, slot.currentOutput);
    EXPECT_EQ(2, instrument->channelCount);
    // The 24 channels would show up in the mix buffer if the refused output were taken even in
    // part.
    engine->rack.outputs[7].numChannels = 24;
    slot.SetOutput(7, true);
    EXPECT_EQ(0, slot.currentOutput);
    EXPECT_EQ(2, slot.mixBuffers[0].GetChannelCount());
}

TEST_F(InstrumentSlotTest, VoiceCounterKeepsTheIdleEvent)
{
    InstrumentSlot& slot = Slot(3);
    slot.BeginVoice();
    slot.BeginVoice();
    // A wait of 0 only polls: 0 means voices still run, 1 means the slot is idle. With two voices
    // begun, one end is not enough.
    EXPECT_EQ(0, slot.idleEvent.WaitFor(0));
    slot.EndVoice();
    EXPECT_EQ(0, slot.idleEvent.WaitFor(0));
    slot.EndVoice();
    // One end more than there were begins: the count must stop at 0, or the next voice would not
    // bring it above idle.
    slot.EndVoice();
    EXPECT_EQ(0, slot.voiceCount);
    slot.WaitUntilIdle();
    EXPECT_EQ(1, slot.idleEvent.WaitFor(0));
}

class AutomationTest : public InstrumentSlotTest {
protected:
    // Binds the objects in a chain on controller 7 and host parameter 5.
    void Bind(InstrumentSlot& slot, std::vector<AutObj*> objects)
    {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(ResultOk, slot.automationEntries.SetCount(uint32_t(objects.size())));
        for (size_t i = 0; i < objects.size(); ++i) {
            AutomationEntry* entry = slot.automationEntries.GetElement(uint32_t(i));
            entry->object = objects[i];
            // The link is an index into the same array, and -1 ends the chain.
            entry->next = i + 1 < objects.size() ? int32_t(i + 1) : -1;
        }
        // Both tables hold the index of a chain's first entry, so the one chain can be driven by
        // controller or by host parameter.
        slot.controllerAutomation[7] = 0;
        slot.hostAutomation[5] = 0;
    }
};

TEST_F(AutomationTest, ABankReachesOnlyTheBindingsOfItsCurrentProgram)
{
    engine->rack.ActivateSlot(4);
    // The setting is the channel plus one, so 0 names no single channel; the event on channel 0
    // below still gets through.
    engine->rack.midiChannel[4] = 0;
    InstrumentSlot& slot = Slot(4);
    AutObj first, second;
    first.instrumentAddress = 4 * 128 + 0;
    second.instrumentAddress = 4 * 128 + 1;
    Bind(slot, {&first, &second});
    // Both objects hang on the same chain; only the address tells them apart. Program 1 of slot 4
    // is address 513, which is the second object's.
    slot.currentProgram = 1;
    slot.ApplyMidiController(4, 0, 7, 0.5f);
    EXPECT_EQ(0.0f, first.currentValue);
    EXPECT_EQ(0.5f, second.currentValue);
    slot.ApplyHostParameter(4, 5, 0.25f);
    EXPECT_EQ(0.25f, second.currentValue);
    // A host parameter, a channel and a controller number that are out of range each leave the
    // value at 0.25.
    slot.ApplyHostParameter(4, 1024, 0.75f);
    slot.ApplyMidiController(4, 64, 7, 0.75f);
    slot.ApplyMidiController(4, 0, 128, 0.75f);
    EXPECT_EQ(0.25f, second.currentValue);
}

TEST_F(AutomationTest, AGroupChannelOverridesTheSlotChannel)
{
    Instrument* instrument = AddInstrument(*engine, 5 * 128);
    instrument->EnsureGroup();
    instrument->GetGroup(0)->midiChannel = 2;
    InstrumentSlot& slot = Slot(5);
    AutObj slotWide, grouped;
    slotWide.instrumentAddress = grouped.instrumentAddress = 5 * 128;
    grouped.groupIdx = 0;
    // Both objects share slot, program and controller, so only the channel decides which one
    // moves.
    Bind(slot, {&slotWide, &grouped});
    // Slot 5 listens on channel 5 (value 6); the group on channel 1.
    slot.ApplyMidiController(5, 1, 7, 0.5f);
    EXPECT_EQ(0.0f, slotWide.currentValue);
    EXPECT_EQ(0.5f, grouped.currentValue);
    // The group's channel replaces the slot's rather than adding to it, so the grouped object
    // keeps 0.5.
    slot.ApplyMidiController(5, 5, 7, 0.75f);
    EXPECT_EQ(0.75f, slotWide.currentValue);
    EXPECT_EQ(0.5f, grouped.currentValue);
}

TEST_F(AutomationTest, AChainThatLoopsOrLeavesTheArrayEnds)
{
    InstrumentSlot& slot = Slot(6);
    AddInstrument(*engine, 6 * 128);
    engine->rack.midiChannel[6] = 0;
    AutObj a;
    a.instrumentAddress = 6 * 128;
    Bind(slot, {&a, &a});
    // The links now run 0, 1, 0 and so on. The call must return by itself, having applied the
    // value.
    slot.automationEntries.GetElement(1)->next = 0;
    slot.ApplyMidiController(6, 0, 7, 0.5f);
    EXPECT_EQ(0.5f, a.currentValue);
    // Index 99 lies outside the two entries: the walk has to stop there but keep what entry 0
    // already received.
    slot.automationEntries.GetElement(1)->next = 99;
    slot.ApplyMidiController(6, 0, 7, 0.25f);
    EXPECT_EQ(0.25f, a.currentValue);
}

class VolumeAndPanTest : public InstrumentSlotTest {
protected:
    void SetUp() override
    {
        engine->rack.ActivateSlot(0);
        slot().SetOutput(0, true);
        ASSERT_EQ(2, slot().mixBuffers[0].GetChannelCount());
    }
    InstrumentSlot& slot() { return Slot(0); }
    // With ones as input, each output sample is the gain itself. Only 64 frames are filled, so
    // blocks checked this way must not be longer.
    void FillOnes()
    {
        for (int c = 0; c < 2; ++c)
            std::fill(slot().mixBuffers[0].GetChannel(c), slot().mixBuffers[0].GetChannel(c) + 64, 1.0f);
    }
    float At(int c, int k) { return slot().mixBuffers[0].GetChannel(c)[k]; }
};

TEST_F(VolumeAndPanTest, ASilentSlotStartsAtItsTargetsThenRamps)
{
    slot().volume = 0.5f;
    slot().pan = 0.5f;
    FillOnes();
    slot().ApplyVolumeAndPan(0, 64);
    // Left is 0.5 * (1 - 0.5) = 0.25; right keeps its full pan gain and shows the volume alone,
    // 0.5.
    EXPECT_FLOAT_EQ(0.25f, At(0, 0));
    EXPECT_FLOAT_EQ(0.5f, At(1, 63));

    slot().volume = 1.0f;
    // The pan moves too little to ramp, so the volume ramp can be checked alone.
    slot().pan = 0.5f + 1e-7f;
    FillOnes();
    slot().ApplyVolumeAndPan(0, 64);
    // The gain is applied before it is stepped: frame 0 still has the old 0.5, and the value after
    // the last step is where the next block starts.
    float g = 0.5f;
    for (int k = 0; k < 64; ++k) {
        EXPECT_FLOAT_EQ(g * 0.5f, At(0, k)) << k;
        EXPECT_FLOAT_EQ(g, At(1, k)) << k;
        g = SmoothGainStep(g, 1.0f);
    }
    EXPECT_FLOAT_EQ(g, slot().currentVolume);
    EXPECT_EQ(0.5f + 1e-7f, slot().pan);

    // A pan ramp towards the left raises the left channel; the right one
    // keeps full gain while the pan stays at or above 0.
    slot().volume = slot().currentVolume;
    slot().pan = -1.0f;
    FillOnes();
    slot().ApplyVolumeAndPan(0, 64);
    EXPECT_GT(At(0, 63), At(0, 0));
    EXPECT_EQ(At(1, 63), At(1, 0));
    EXPECT_LT(slot().currentPan, 0.5f);
    EXPECT_GT(slot().currentPan, -1.0f);
}

TEST_F(VolumeAndPanTest, APanChangeAboveAMillionthRamps)
{
    struct Case {
        float change;
        bool ramps;
    } cases[] = {{5e-7f, false}, {2e-4f, true}, {-0.25f, true}};
    for (const Case& c : cases) {
        slot().volume = 1.0f;
        slot().pan = 0.5f;
        // Makes the next block start at its targets, so no case inherits the ramp of the one
        // before.
        slot().silent = true;
        FillOnes();
        slot().ApplyVolumeAndPan(0, 64);
        slot().pan = 0.5f + c.change;
        FillOnes();
        slot().ApplyVolumeAndPan(0, 64);
        // The first frame takes the pan the last block reached, or at once
        // the new one.
        EXPECT_FLOAT_EQ(c.ramps ? 0.5f : 0.5f - c.change, At(0, 0)) << c.change;
        if (c.ramps) {
            EXPECT_NE(slot().pan, slot().currentPan) << "the ramp goes on in the next block";
        }
    }
}

// The volume and pan as two passes, the volume over both channels and then
// the pan: each sample is rounded after the volume and again after the pan.
void VolumeThenPan(float* left, float* right, int32_t frames, float& volume, float targetVolume, float& pan,
                   float targetPan)
{
    float* channels[2] = {left, right};
    float reached = volume;
    for (float* channel : channels) {
        // Each channel starts again from the same volume, so both get the same curve; that is why
        // the volume is only updated after the loop.
        float g = volume;
        for (int32_t k = 0; k < frames; ++k) {
            channel[k] *= GainsDiffer(volume, targetVolume) ? g : targetVolume;
            g = SmoothGainStep(g, targetVolume);
        }
        reached = g;
    }
    const bool rampPan = ValuesDiffer(pan, targetPan);
    if (GainsDiffer(volume, targetVolume))
        volume = reached;
    float p = rampPan ? pan : targetPan;
    for (int32_t k = 0; k < frames; ++k) {
        // At pan 0.5 the left gain is 0.5 and the right 1; at -0.4 the left is 1 and the right
        // 0.6.
        left[k] *= 1.0f - std::clamp(p, 0.0f, 1.0f);
        right[k] *= std::clamp(1.0f + p, 0.0f, 1.0f);
        if (rampPan)
            p = SmoothGainStep(p, targetPan);
    }
    if (rampPan)
        pan = p;
}

TEST_F(VolumeAndPanTest, AStereoBlockIsTheVolumePassThenThePanPassToTheLastBit)
{
    struct Case {
        float volume, targetVolume, pan, targetPan;
    } cases[] = {
        {0.8f, 0.8f, 0.3f, 0.3f},    // neither ramps
        {0.1f, 0.93f, -0.4f, -0.4f}, // the volume ramps
        {0.7f, 0.7f, 0.9f, -0.85f},  // the pan ramps, through the centre
        {0.9f, 0.2f, -1.0f, 0.6f},   // both ramp
    };
    // Limits the block lengths below, so that the copies stay inside the mix buffer.
    const int32_t capacity = slot().mixBuffers[0].GetCapacity();
    for (const Case& c : cases) {
        slot().volume = c.volume;
        slot().pan = c.pan;
        slot().silent = true;
        FillOnes();
        slot().ApplyVolumeAndPan(0, 64);
        slot().volume = c.targetVolume;
        slot().pan = c.targetPan;
        float volume = c.volume, pan = c.pan;
        // Blocks of several lengths carry the ramps on from where the last
        // one left them.
        for (int32_t frames : {std::min(capacity, 333), std::min(capacity, 1024), 7}) {
            std::vector<float> left(frames), right(frames);
            for (int32_t k = 0; k < frames; ++k) {
                // Ones would not do here: their product with the volume is exact, so a single
                // multiplication by the combined gain would round the same way.
                left[k] = std::sin(0.37f * float(k)) * 0.77f + 0.01f;
                right[k] = std::cos(0.23f * float(k)) * 1.3f - 0.02f;
            }
            std::copy(left.begin(), left.end(), slot().mixBuffers[0].GetChannel(0));
            std::copy(right.begin(), right.end(), slot().mixBuffers[0].GetChannel(1));
            // The reference carries its volume and pan from block to block in these two variables,
            // as the slot does in its current values.
            VolumeThenPan(left.data(), right.data(), frames, volume, c.targetVolume, pan, c.targetPan);
            slot().ApplyVolumeAndPan(0, frames);
            for (int32_t k = 0; k < frames; ++k) {
                // Comparing bits also tells 0 from -0, which compare equal as floats.
                ASSERT_EQ(std::bit_cast<uint32_t>(left[k]), std::bit_cast<uint32_t>(At(0, k)))
                    << c.targetVolume << " " << c.targetPan << " frame " << k << " of " << frames;
                ASSERT_EQ(std::bit_cast<uint32_t>(right[k]), std::bit_cast<uint32_t>(At(1, k)))
                    << c.targetVolume << " " << c.targetPan << " frame " << k << " of " << frames;
            }
            EXPECT_EQ(std::bit_cast<uint32_t>(volume), std::bit_cast<uint32_t>(slot().currentVolume));
            EXPECT_EQ(std::bit_cast<uint32_t>(pan), std::bit_cast<uint32_t>(slot().currentPan));
        }
    }
}

TEST_F(VolumeAndPanTest, AnInstrumentMixesWithItsVolumeAndPanInABank)
{
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->volume = 0.5f;
    instrument->pan = -0.5f;
    AudioBuffer& source = instrument->mixBuffers[0];
    source.SetChannelCount(2);
    for (int c = 0; c < 2; ++c)
        std::fill(source.GetChannel(c), source.GetChannel(c) + 32, 2.0f);
    // An empty destination is written, not added to, so whatever the buffer held before does not
    // matter.
    slot().mixBuffers[0].SetLength(0);
    slot().MixInstrument(0, *instrument, 32);
    // Left is 2 * 0.5 * 1 = 1; right is 2 * 0.5 * (1 - 0.5) = 0.5.
    EXPECT_FLOAT_EQ(1.0f, At(0, 0));
    EXPECT_FLOAT_EQ(0.5f, At(1, 31));
    // Mixing sets the source's length to 0 but leaves its samples, so restoring the length is
    // enough to mix them again. This time they are added: 1 + 1 = 2.
    source.SetLength(32);
    slot().MixInstrument(0, *instrument, 32);
    EXPECT_FLOAT_EQ(2.0f, At(0, 0));
    EXPECT_EQ(32, slot().mixBuffers[0].GetLength());
    EXPECT_EQ(0, source.GetLength());
}

} // namespace
