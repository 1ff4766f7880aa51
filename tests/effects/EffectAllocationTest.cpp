#include "effects/GainerDsp.h"
#include "effects/InverterDsp.h"
#include "effects/SaturationDsp.h"
#include "effects/StereoModellerDsp.h"
#include "tests/support/CountingAllocator.h"
#include "tests/effects/ModuleRig.h"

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
    const float modulation[33] = {0.1f, -0.2f};
    saturation.modulationInput = modulation;
    DspModule* modules[] = {&gainer, &inverter, &saturation, &modeller};
    ModuleRig rig(2);
    Signal in = MakeSignal(2, 1024, 0.5f), out = MakeSignal(2, 1024);
    for (DspModule* m : modules) {
        rig.SetUp(*m, EffectClassId(EffectGainer), 48000.0f);
        m->currentOutLevel = 0.1f;
    }
    long before = AllocationCount();
    int* volatile probe = new int(1);
    delete probe;
    ASSERT_EQ(before + 1, AllocationCount()) << "the counter sees operator new";
    before = AllocationCount();
    for (int32_t block = 0; block < 8; ++block)
        for (DspModule* m : modules)
            rig.Run(*m, in, out, 0, block % 2 ? 1024 : 37);
    EXPECT_EQ(before, AllocationCount());
}

}
