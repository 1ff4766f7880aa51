/*
 * Checks that processing audio allocates no heap memory in the effect modules gathered here. One
 * test builds the modules, sets each up through a shared rig, moves them off their resting states
 * with glides and modulation, then runs them in turn over blocks of two sizes. The allocation
 * count is taken after set-up and compared after the last block, so set-up may allocate, while a
 * buffer made lazily during a block fails the test.
 */
#include "dsp/src/SimdFlag.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "tests/effects/FilterKinds.h"
#include "tests/effects/ModuleRig.h"
#include "tests/effects/TimeEffects.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(EffectAllocation, ProcessAllocatesNothing)
{
    GainerDsp gainer;
    InverterDsp inverter;
    SaturationDsp saturation;
    StereoModellerDsp modeller;
    gainer.gainTarget = 0.5f;
    gainer.outLevelDry = 0.3f;
    inverter.phase = inverter.panorama = true;
    saturation.shape = 0.3f;
    modeller.pseudo = true;
    // The control grid is 32 samples, so a 1024-frame block meets 32 grid points wherever it
    // starts, and 33 values cover it. The values after the first two are zero.
    const float modulation[33] = {0.1f, -0.2f};
    saturation.modulationInput = modulation;
    std::vector<DspModule*> modules = {&gainer, &inverter, &saturation, &modeller};
    // The dynamics, distortion, lo-fi and surround panner, modulated where
    // they can be.
    CompressorDsp compressor, enhanced, pro;
    LimiterDsp limiter;
    DistortionDsp distortion, transistor;
    LoFiDsp lofi;
    SurroundPannerDsp panner;
    distortion.driveModulation = transistor.driveModulation = modulation;
    lofi.bitsModulation = lofi.rateModulation = lofi.noiseModulation = modulation;
    lofi.noiseBase = 0.5f;
    panner.useSpeakerDelays = true;
    modules.insert(modules.end(), {&compressor, &enhanced, &pro, &limiter, &distortion, &transistor, &lofi, &panner});
    // Every filter type gliding, modulated, or changed with both arrays.
    std::vector<std::unique_ptr<FilterDsp>> filters;
    for (int32_t type : FilterTypes())
        for (int32_t mode = 0; mode < 3; ++mode) {
            filters.push_back(MakeFilter(type));
            // The raw pointer stays valid when the vector grows: only the unique_ptr moves, not
            // the filter it owns.
            modules.push_back(filters.back().get());
        }
    // The time-based effects, rings allocated at set-up.
    std::vector<std::unique_ptr<DspModule>> timeEffects;
    for (const TimeEffect& kind : TimeEffects()) {
        timeEffects.push_back(kind.make());
        modules.push_back(timeEffects.back().get());
    }
    ModuleRig rig(2);
    Signal in = MakeSignal(2, 1024, 0.5f), out = MakeSignal(2, 1024);
    for (DspModule* m : modules) {
        rig.SetUp(*m, EffectClassId(EffectGainer), 48000.0f);
        m->currentOutLevel = 0.1f;
        SetLively(*m);
    }
    // k % 3 equals the mode of the loop that built the filters, three per type: 0 glides the
    // cutoff from 0.1 towards 0.9, 1 modulates the cutoff, 2 modulates cutoff and resonance and
    // raises changed.
    for (size_t k = 0; k < filters.size(); ++k) {
        FilterDsp& f = *filters[k];
        f.SetCutoffAndResonance(0.9f, 0.8f);
        if (k % 3 == 0)
            f.currentCutoff = 0.1f;
        if (k % 3 != 0)
            f.cutoffModulation = modulation;
        if (k % 3 == 2) {
            f.resonanceModulation = modulation;
            f.changed = true;
        }
    }
    transistor.curveType = DistortionDsp::Transistor;
    compressor.SetParameters(0.1f, 0.3f, 2.0f, 50.0f, CompressorDsp::Classic, true);
    enhanced.SetParameters(0.1f, 0.3f, 2.0f, 50.0f, CompressorDsp::Enhanced, true);
    pro.SetParameters(0.1f, 0.3f, 2.0f, 50.0f, CompressorDsp::Pro, false);
    // The filters' four-channel kernels too.
    const bool savedSse = SseAvailable;
    SseAvailable = true;
    long before = AllocationCount();
    // The volatile pointer keeps the compiler from dropping the new and delete pair, which the
    // language permits. Without this check, a counter that sees nothing would let the test pass
    // for no reason.
    int* volatile probe = new int(1);
    delete probe;
    ASSERT_EQ(before + 1, AllocationCount()) << "the counter sees operator new";
    // Read again, because the probe itself raised the count by one.
    before = AllocationCount();
    // Even blocks have 37 frames, not a multiple of 32, so the 1024-frame block after each one
    // starts off the control grid.
    for (int32_t block = 0; block < 8; ++block)
        for (DspModule* m : modules)
            rig.Run(*m, in, out, 0, block % 2 ? 1024 : 37);
    EXPECT_EQ(before, AllocationCount());
    SseAvailable = savedSse;
}

}
