/*
 * Pins down what effect modules inherit from DspModule, mostly through a bare ProbeModule and
 * sometimes a GainerDsp. The tests follow a module's life: defaults, taking over settings, changes
 * of rate, scratch and row buffers, the send ring, copies for voices, and the dry path. Two orders
 * matter: row buffers must be attached by ProcessPerChannel before input or output is read
 * through, and the send ring does nothing until CreateLock has run.
 */
#include "effects/modules/GainerDsp.h"
#include "effects/base/ModuleClassId.h"
#include "tests/effects/ModuleRig.h"
#include "tests/effects/ProbeModule.h"
#include "tests/effects/TimeEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A new module is its own master, whereas a voice copy points at the module it came from. Kind is
// decided by class id: a and b share a C++ class, yet stop matching once their ids differ.
TEST(DspModule, NewModulesAndTheirKind)
{
    ProbeModule a, b;
    EXPECT_EQ(NoModuleClassId, a.classId);
    EXPECT_EQ(&a, a.master);
    EXPECT_EQ(-1, a.index);
    EXPECT_EQ(2, a.inputChannels);
    EXPECT_EQ(2, a.outputChannels);
    EXPECT_EQ(1.0f, a.outLevel);
    EXPECT_EQ(0.0f, a.outLevelDry);
    EXPECT_EQ(-1, a.sendFXOutPartition);
    EXPECT_FALSE(a.lockCreated);
    a.classId = b.classId = EffectClassId(EffectGainer);
    EXPECT_TRUE(a.IsSameKind(b));
    b.classId = EffectClassId(EffectInverter);
    EXPECT_FALSE(a.IsSameKind(b));
}

// Every field that must survive is given different values in the two modules, so a field copied by
// mistake shows up. Rate, channel count, control counter and the level now in use belong to the
// running module.
TEST(DspModule, CopySettingsTakesSettingsOnly)
{
    ProbeModule running, settings;
    running.SetSampleRate(48000.0f);
    running.SetChannelCount(4);
    running.controlCounter = 77;
    running.currentOutLevel = 0.3f;
    settings.bypass = true;
    settings.outLevel = 0.5f;
    settings.outLevelDry = 0.25f;
    settings.sendFXOutPartition = 3;
    settings.SetSampleRate(22050.0f);
    settings.SetChannelCount(1);
    running.CopySettings(settings);
    EXPECT_TRUE(running.bypass);
    EXPECT_EQ(0.5f, running.outLevel);
    EXPECT_EQ(0.25f, running.outLevelDry);
    EXPECT_EQ(3, running.sendFXOutPartition);
    EXPECT_EQ(48000.0f, running.sampleRate);
    EXPECT_EQ(4, running.inputChannels);
    EXPECT_EQ(77, running.controlCounter);
    EXPECT_EQ(0.3f, running.currentOutLevel);

    GainerDsp gainer;
    gainer.gainTarget = 2.0f;
    running.CopySettings(gainer);
    // The gainer's default level of 1 replaces the 0.5 copied before.
    EXPECT_EQ(1.0f, running.outLevel) << "the base part of another class is taken";
}

TEST(DspModule, RateChangesClearTheState)
{
    ProbeModule m;
    m.controlCounter = 99;
    // SetRate only stores the rate, while SetSampleRate also clears the running state.
    m.SetRate(96000.0f);
    EXPECT_EQ(96000.0f, m.sampleRate);
    EXPECT_EQ(99, m.controlCounter);
    m.SetSampleRate(44100.0f);
    EXPECT_EQ(0, m.controlCounter);
    // The sum passes 2^31 and wraps to 36. Since 2^31 is a multiple of 32, the position on the
    // 32-sample grid stays 4, as it would without the wrap.
    m.controlCounter = INT32_MAX - 3;
    m.AdvanceControlCounter(40);
    EXPECT_EQ((INT32_MAX - 3 + 40LL) & 0x7fffffff, m.controlCounter) << "wraps and keeps the grid position";
    EXPECT_EQ((INT32_MAX - 3 + 40LL) % 32, m.controlCounter % 32);
}

TEST(DspModule, ScratchLayoutAndHeldCounts)
{
    ProbeModule m;
    std::vector<float> area(DspModule::ScratchFloats);
    float* base = area.data();
    m.SetScratchMemory(base);
    // Three rows of 16 channels with 1024 floats each fill the first 49152 floats; scratch[1][3],
    // for example, starts at 19 * 1024 = 19456.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 16; ++c)
            EXPECT_EQ(base + (16 * r + c) * 1024, m.scratch[r][c]) << r << " " << c;
    // The auxiliary buffers follow directly: three of 1024 floats, then two of 4096. The area thus
    // ends at 60416 floats, or 241664 bytes.
    const int32_t aux[] = {49152, 50176, 51200, 52224, 56320};
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(base + aux[k], m.auxScratch[k]);
    EXPECT_EQ(241664, DspModule::ScratchBytes);
    EXPECT_EQ(56320 + 4096, DspModule::ScratchFloats) << "the last buffer ends the area";

    // Channel slots run from 0 to 15, so 16 and -1 are one step outside on either side and must be
    // ignored rather than stored.
    float x = 0.0f;
    m.SetInput(&x, 16);
    m.SetOutput(&x, -1);
    for (float* p : m.input)
        EXPECT_EQ(nullptr, p);
    // Counts out of range are held to the nearest limit: channels to 0 … 16 and the block length
    // to at most 1024.
    m.SetChannelCount(40);
    EXPECT_EQ(16, m.inputChannels);
    m.SetOutputChannelCount(-2);
    EXPECT_EQ(0, m.outputChannels);
    m.SetBlockLength(5000);
    EXPECT_EQ(1024, m.blockLength);
}

TEST(DspModule, RowBuffersFeedTheInputsOfRowZero)
{
    ProbeModule m;
    m.ProcessPerChannel(0, 2);
    AudioBuffer& first = *m.rowBuffer[0];
    ASSERT_NE(nullptr, first.GetData());
    EXPECT_EQ(1024, first.GetCapacity());
    EXPECT_EQ(first.GetChannel(1), m.input[1]);
    // Input and output share the same memory, so a module working on a row buffer processes in
    // place.
    EXPECT_EQ(first.GetChannel(1), m.output[1]);
    // A marker: it survives the second call only if the buffer is neither reallocated nor cleared.
    first.GetChannel(0)[5] = 3.0f;
    const float* data = first.GetData();
    m.ProcessPerChannel(0, 2);
    EXPECT_EQ(data, first.GetData()) << "the same shape is not reallocated";
    EXPECT_EQ(3.0f, first.GetChannel(0)[5]);

    // Row 1 gets four channels of its own, but the module's pointers still go to row buffer 0 with
    // its two, so channels 2 and 3 become null and must not be read through.
    m.ProcessPerChannel(1, 4);
    EXPECT_EQ(4, m.rowBuffer[1]->GetChannelCount());
    EXPECT_EQ(first.GetChannel(1), m.input[1]) << "every row points at row buffer 0";
    EXPECT_EQ(nullptr, m.input[2]) << "row buffer 0 has no third channel";
    EXPECT_EQ(nullptr, m.output[3]);
    for (int32_t i = 0; i < 4 * 1024; ++i)
        ASSERT_EQ(0.0f, m.rowBuffer[1]->GetData()[i]) << "new storage starts cleared";
}

TEST(DspModule, ClearRowTailMergesTheSecondPass)
{
    ProbeModule m;
    m.ProcessPerChannel(0, 1);
    m.ProcessPerChannel(1, 1);
    AudioBuffer& first = *m.rowBuffer[0];
    AudioBuffer& second = *m.rowBuffer[1];
    first.GetChannel(0)[0] = 1.0f;
    first.GetChannel(0)[1] = 2.0f;
    // Lies beyond the length of 2 set below, so it is stale data. The merge must overwrite it:
    // frame 2 has to become 30, not 129.
    first.GetChannel(0)[2] = 99.0f;
    first.SetLength(2);
    m.ClearRowTail();
    EXPECT_EQ(2, first.GetLength()) << "an empty second pass changes nothing";
    for (int32_t i = 0; i < 4; ++i)
        second.GetChannel(0)[i] = 10.0f * float(i + 1);
    second.SetLength(4);
    // Frames present in both buffers are added (1 + 10, 2 + 20), those only in the second are
    // taken over (30, 40), and the second is emptied so that it cannot be merged twice.
    m.ClearRowTail();
    EXPECT_EQ(4, first.GetLength());
    EXPECT_EQ(0, second.GetLength());
    const float expected[] = {11.0f, 22.0f, 30.0f, 40.0f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], first.GetChannel(0)[i]) << i;
}

TEST(DspModule, SendRing)
{
    ProbeModule m;
    m.SetChannelCount(2);
    m.ProcessPerChannel(0, 2);
    std::vector<float> left(8, 1.0f), right(8, 2.0f);
    const float* block[2] = {left.data(), right.data()};
    m.ResizeSendRing(100);
    m.WriteToSendRing(block, 0, 8);
    m.ReadFromSendRing(8);
    EXPECT_EQ(0, m.sendRing.GetCapacity()) << "nothing before the lock exists";
    EXPECT_EQ(0.0f, m.input[0][0]);

    // The second call must be harmless.
    m.CreateLock();
    m.CreateLock();
    EXPECT_TRUE(m.lockCreated);
    m.ResizeSendRing(100);
    EXPECT_EQ(2, m.sendRing.GetChannelCount());
    // The ring holds the requested 100 frames plus one full block of 1024.
    EXPECT_EQ(1124, m.sendRing.GetCapacity());
    // Writes add up: two blocks of 1 at offset 3 leave 2 in frames 3 … 10 on the left, and 4 on
    // the right.
    m.WriteToSendRing(block, 3, 8);
    m.WriteToSendRing(block, 3, 8);
    m.ReadFromSendRing(12);
    const float expectedLeft[] = {0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0};
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(expectedLeft[i], m.input[0][i]) << i;
        EXPECT_EQ(2.0f * expectedLeft[i], m.input[1][i]) << i;
    }
    m.ReadFromSendRing(12);
    EXPECT_EQ(0.0f, m.input[0][3]) << "what was read is cleared in the ring";

    // Stands in for a resize in progress. The writer neither waits nor writes, so the block is
    // lost.
    m.ringResizing = true;
    m.WriteToSendRing(block, 0, 8);
    m.ringResizing = false;
    m.ReadFromSendRing(8);
    EXPECT_EQ(0.0f, m.input[0][0]) << "a block that meets a resize is dropped";

    m.SetChannelCount(4);
    m.ResizeSendRing(100);
    EXPECT_EQ(4, m.sendRing.GetChannelCount());
    for (int32_t i = 0; i < 4 * 1124; ++i)
        ASSERT_EQ(0.0f, m.sendRing.GetData()[i]) << "a reshaped ring starts cleared";
    // The ring now has four channels, but the inputs still come from a two-channel row buffer, so
    // the read has to skip the null ones.
    m.ReadFromSendRing(8);
    EXPECT_EQ(0.0f, m.input[0][0]) << "no read into missing input channels";
}

TEST(DspModule, VoiceCopyKeepsSettingsStateAndBuffers)
{
    GainerDsp group;
    std::vector<float> area(DspModule::ScratchFloats);
    ModuleRig rig(2);
    group.gain = 0.5f;
    group.gainTarget = 0.25f;
    group.outLevelDry = 0.5f;
    rig.SetUp(group, EffectClassId(EffectGainer), 44100.0f);
    group.controlCounter = 12;
    // The group module gets a lock and a ring so that their absence in the copy is a real finding.
    group.CreateLock();
    group.ResizeSendRing(16);

    // The size has to be that of the derived class, because callers reserve memory through a
    // DspModule pointer.
    ASSERT_EQ(int32_t(sizeof(GainerDsp)), group.GetObjectSize());
    std::vector<unsigned char> memory(size_t(group.GetObjectSize()) + 16);
    // Rounds the address up to a multiple of 16. An address ending in 8 moves by 8, an aligned one
    // by 0; the move is at most 15, which the 16 extra bytes cover.
    void* place = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
    DspModule* copy = group.CloneInto(place);
    auto* gainer = static_cast<GainerDsp*>(copy);
    EXPECT_EQ(place, static_cast<void*>(copy));
    EXPECT_EQ(&group, copy->master);
    EXPECT_EQ(group.classId, copy->classId);
    EXPECT_EQ(0.5f, gainer->gain);
    EXPECT_EQ(0.25f, gainer->gainTarget);
    EXPECT_EQ(12, copy->controlCounter);
    EXPECT_EQ(group.scratch[1][3], copy->scratch[1][3]);
    EXPECT_EQ(group.rowBuffer[1], copy->rowBuffer[1]) << "the copy works in the group module's buffers";
    EXPECT_FALSE(copy->lockCreated) << "a copy has no send ring";
    EXPECT_EQ(0, copy->sendRing.GetCapacity());
    // A copy is never destroyed on its own: its memory is simply dropped.
}


// The effects with a dry path ask a chain for row buffers of their own even
// as inserts: without them the dry copy has nowhere to go and is lost. With
// the wet level at 0 and the dry level at 1 such an effect passes its input
// through unchanged.
TEST(DspModule, DryPathEffectsKeepTheirDryCopy)
{
    std::vector<TimeEffect> kinds = TimeEffects();
    kinds.push_back({EffectGainer, [] { return std::unique_ptr<DspModule>(new GainerDsp); }});
    Signal in = MakeSignal(2, 512);
    for (int32_t i = 0; i < 512; ++i) {
        in[0][size_t(i)] = std::sin(0.05f * float(i));
        in[1][size_t(i)] = 0.5f * std::cos(0.11f * float(i));
    }
    for (const TimeEffect& kind : kinds) {
        std::unique_ptr<DspModule> module = kind.make();
        EXPECT_TRUE(module->UsesOwnBuffers()) << kind.effect;
        module->outLevel = 0.0f;
        module->outLevelDry = 1.0f;
        ModuleRig rig(2);
        rig.SetUp(*module, EffectClassId(kind.effect), 44100.0f);
        SetLively(*module);
        Signal out = MakeSignal(2, 512);
        // Two blocks, so that anything the effect carries over from the first would show in the
        // second.
        rig.Run(*module, in, out, 0, 256);
        rig.Run(*module, in, out, 256, 256);
        for (int32_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 512; ++i)
                ASSERT_EQ(in[size_t(c)][i], out[size_t(c)][i]) << kind.effect << " channel " << c << " frame " << i;
    }
}

}
