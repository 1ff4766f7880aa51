/*
 * Checks that rendering, applying and voice operations leave the heap alone. Both tests finish
 * their set-up first, take the allocation count, drive the modulators block by block and compare
 * the count at the end, ignoring the values produced. The first repeats its modulators with the
 * SSE flag off and on; the second goes through more kinds and also hands a phase out and back.
 */
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/EnvelopeFollower.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "modulation/StepModulator.h"
#include "tests/modulation/TestModulators.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ModulatorAllocation, KernelsRenderingAndVoiceOperationsAllocateNothing)
{
    // The modulators share one signal area. They run one after another and their output is not
    // compared, so overwriting each other's blocks does no harm.
    std::unique_ptr<float[]> area(new float[AreaFloats]);
    alignas(16) float out[1024] = {};
    // At one control value per 32 samples a block of 1024 spans 32 values, which 40 cover.
    alignas(16) float control[40] = {};
    AhdsrEnvelope ahdsr;
    DbdEnvelope dbd;
    TestModulator ramp(SignalLfo);
    ramp.mayRunFree = ramp.freeRunning = true;
    ramp.EnableSharedBlock(true);
    ramp.BindSharedBlock(true);
    Modulator* modulators[] = {&ahdsr, &dbd, &ramp};
    for (Modulator* m : modulators) {
        m->SetSignalBuffers(area.get());
        m->SetSampleRate(48000.0f);
    }
    ahdsr.SetAttackCurve(0.3f);
    ahdsr.SetAttackTime(5.0f);
    ahdsr.SetReleaseTime(5.0f);
    dbd.SetFirstDecayTime(3.0f);
    dbd.SetSecondDecayTime(3.0f);

    long before = AllocationCount();
    // The volatile pointer keeps the compiler from removing the new and delete pair. Without a
    // seen allocation, an unconnected counter would let the test pass for nothing.
    int* volatile probe = new int(1);
    delete probe;
    ASSERT_EQ(before + 1, AllocationCount()) << "the counter sees operator new";
    before = AllocationCount();
    bool saved = SseAvailable;
    int32_t stamp = 0;
    // Passes 0 to 2 run the three modulators in scalar form, passes 3 to 5 run them again with
    // SSE.
    for (int32_t pass = 0; pass < 6; ++pass) {
        Modulator* m = modulators[pass % 3];
        SseAvailable = pass >= 3;
        m->StartVoice();
        m->SyncFreeRunningCopy(100);
        // The stamp runs on across passes, so no block repeats an earlier block's stamp.
        for (int32_t block = 0; block < 6; ++block, stamp += 1024) {
            m->intensitySignal = block % 2 ? control : nullptr;
            m->RenderSharedBlock(stamp, 1024);
            m->ApplyGain(block % 2, stamp, 0.5f, out, 1024, true);
            m->ApplyToIntensity(block % 2, stamp, 0.5f, out, 1000, 32, true, false);
            m->ApplyAdditive(block % 2, stamp, 0.5f, out, 77, 1, false);
            m->ApplyPitch(block % 2, stamp, 0.5f, out, 1024, false);
            m->GetSignalBlock(0, stamp + 1, 13);
            // Released after block 3, the voice still renders blocks 4 and 5, so the time after
            // the release is covered too.
            if (block == 3)
                m->Release(100);
        }
    }
    // The flag is global, so later tests need the old value back. The only ASSERT stands before
    // its first change and cannot skip this line.
    SseAvailable = saved;
    EXPECT_EQ(before, AllocationCount());
}

TEST(ModulatorAllocation, EveryModulatorKindRunsWithoutAllocating)
{
    std::unique_ptr<float[]> area(new float[AreaFloats]);
    alignas(16) float out[1024] = {};
    alignas(16) float audio[1024] = {};
    const float control[40] = {};
    LfoSineModulator sine;
    LfoRectangleModulator rectangle;
    LfoTriangleModulator triangle;
    LfoSawtoothModulator sawtooth;
    LfoRandomModulator random;
    LfoMultiModulator multi;
    StepModulator step;
    EnvelopeFollower follower;
    GlideModulator glide;
    ExternalModulator external;
    FlexEnvelope flex;
    Modulator* modulators[] = {&sine, &rectangle, &triangle, &sawtooth, &random, &multi,
                               &step, &follower, &glide, &external, &flex};
    for (Modulator* m : modulators) {
        m->SetSignalBuffers(area.get());
        m->SetSampleRate(48000.0f);
        m->SetFrequency(3.0f);
    }
    multi.SetMix(0.2f, 0.2f, 0.2f, 0.2f, 0.2f);
    step.SetStepCount(8);
    flex.SetPoint(0, 20.0f, 1.0f, 0.3f);
    flex.SetPoint(1, 50.0f, 0.0f, 0.5f);
    flex.SetLastPoint(1);
    glide.SetGlideTime(30.0f);
    external.SetDelay(5.0f);

    long before = AllocationCount();
    int32_t stamp = 0;
    for (Modulator* m : modulators) {
        m->StartVoice();
        m->changed = true;
        m->speedSignal = m == &step || m == &triangle ? control : nullptr;
        m->shapeSignal = m == &rectangle ? control : nullptr;
        int16_t last = 60;
        glide.StartGlide(last, 67);
        for (int32_t block = 0; block < 4; ++block, stamp += 1024) {
            m->SetInputSignal(audio);
            external.WriteTarget(0.1f * float(block), block, 0.5f);
            m->ApplyGain(block % 2, stamp, 0.5f, out, 1024, true);
            // A stamp one past the gain call's makes the same set render again instead of reusing
            // its block.
            m->ApplyPitch(block % 2, stamp + 1, 0.5f, out, 1024, false);
            if (block == 2)
                m->Release(10);
        }
        ModulatorPhase phase;
        m->GetPhase(phase);
        m->SetPhase(phase);
        m->AdvanceBy(1000);
    }
    // One count covers the whole loop, so a failure does not tell which modulator allocated.
    EXPECT_EQ(before, AllocationCount());
}

} // namespace
