// The parameter set-up of the chorus, flanger, phaser, delay, reverb and
// lo-fi effects: the internal values each derives from its slot's values.
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/modules/ReverbDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(EffectSetUp, ChorusAndFlangerDelaysAndDepths)
{
    // The delay is rate × time / 1000 cut to a whole number, between 0 and 4096: 44.1 × 1.5 =
    // 66.15 gives 66, and 48 × 100 = 4800 gives 4096. The depth is scaled by 75 for the chorus and
    // 50 for the flanger, then held to at most the delay less one: 0.75 × 75 = 56.25 stays, 12 ×
    // 75 = 900 becomes 881.
    struct Case {
        bool chorus;
        float rate, time, depth;
        int32_t delay;
        double modulationDepth;
    };
    const Case cases[] = {
        {true, 44100.0f, 20.0f, 0.75f, 882, 56.25},
        {true, 48000.0f, 100.0f, 60.0f, 4096, 4095.0},
        {true, 44100.0f, 20.0f, 12.0f, 882, 881.0},
        {false, 44100.0f, 1.5f, 1.0f, 66, 50.0},
        {false, 44100.0f, 1.5f, 2.0f, 66, 65.0},
        {false, 44100.0f, 1.5f, 0.5f, 66, 25.0},
        // A depth of exactly the delay is held one below it.
        {false, 44100.0f, 1.5f, 1.32f, 66, 65.0},
        // Colour 0: no delay, and a depth of -1.
        {false, 44100.0f, 0.0f, 1.0f, 0, -1.0},
        {false, 44100.0f, -2.0f, 0.0f, 0, -1.0},
        // Just under and at the ring's length.
        {true, 40960.0f, 99.99f, 0.0f, 4095, 0.0},
        {true, 40960.0f, 100.0f, 0.0f, 4096, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + " ms, depth " + std::to_string(c.depth));
        if (c.chorus) {
            ChorusDsp chorus;
            chorus.SetSampleRate(c.rate);
            chorus.SetParameters(c.time, c.depth, 2.0f, 0.5f);
            EXPECT_EQ(chorus.baseDelay, c.delay);
            // Integer division, so an odd delay rounds down: 4095 gives 2047.
            EXPECT_EQ(chorus.halfDelay, c.delay / 2);
            EXPECT_EQ(chorus.depth, c.modulationDepth);
            // The phase control spans a quarter of a cycle: 0.5 × 0.25 = 0.125.
            EXPECT_EQ(chorus.phaseOffset, 0.125f);
        } else {
            FlangerDsp flanger;
            flanger.SetSampleRate(c.rate);
            flanger.SetParameters(c.time, c.depth, 2.0f, 0.5f, 0.5f);
            EXPECT_EQ(flanger.baseDelay, c.delay);
            EXPECT_EQ(flanger.depth, c.modulationDepth);
            EXPECT_EQ(flanger.feedback, 0.95f * 0.5f);
        }
    }
}

TEST(EffectSetUp, LfoSpeedsAndPhases)
{
    // The rate control inverts the LFO rate law: 8 Hz gives 0.6450, 0 Hz
    // (and NaN) 0, very fast 1.
    struct Speed {
        float hz, rate;
    };
    // 0 Hz has no finite logarithm and 1000 Hz lands above 1, so both ends depend on the result
    // being held to 0..1. NaN must come out as 0 rather than spread into the oscillators.
    for (const Speed& s : {Speed{8.0f, float((std::log(64.0) + 2.74) / 10.695)}, Speed{0.0f, 0.0f},
                           Speed{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Speed{1000.0f, 1.0f}}) {
        PhaserDsp phaser;
        phaser.SetSampleRate(44100.0f);
        phaser.SetParameters(0.5f, s.hz, 0.0f, 0.5f);
        EXPECT_NEAR(phaser.lfo[1].rateParameter, s.rate, 1e-6) << s.hz;
        EXPECT_NEAR(phaser.lfo[0].rateParameter, s.rate, 1e-6) << s.hz;
    }
    EXPECT_NEAR((std::log(64.0) + 2.74) / 10.695, 0.6450, 1e-4);

    // Phase 1 with L1 at 0.9 puts L2 at 0.15; a second call re-places L2
    // from L1's current phase and keeps the speeds.
    PhaserDsp phaser;
    phaser.SetSampleRate(44100.0f);
    // Set before SetParameters, which reads this phase to place the second oscillator: 0.9 + 0.25
    // = 1.15 wraps to 0.15.
    phaser.lfo[0].SetPhase(0.9);
    phaser.SetParameters(0.7f, 3.0f, 1.0f, 1.0f);
    EXPECT_NEAR(phaser.lfo[1].GetPhase(), 0.15, 1e-6);
    EXPECT_NEAR(phaser.lfo[0].GetPhase(), 0.9, 1e-6) << "L1 is never reset";
    EXPECT_EQ(phaser.depth, 0.7f);
    EXPECT_EQ(phaser.feedback, float(0.85 * 1.0));
    EXPECT_EQ(phaser.lfo[0].frequency, 3.0f);
    // A new phase stands in for an oscillator that has run on since the first call: 0.4 + 0.25 =
    // 0.65.
    phaser.lfo[0].SetPhase(0.4);
    phaser.SetParameters(0.7f, 3.0f, 1.0f, 1.0f);
    EXPECT_NEAR(phaser.lfo[1].GetPhase(), 0.65, 1e-6);
    EXPECT_EQ(phaser.lfo[1].frequency, 3.0f);

    // The chorus moves L3 on by 0.015 per call and L4 follows it by the
    // offset; the flanger leaves L3 and L4 alone.
    ChorusDsp chorus;
    chorus.SetSampleRate(44100.0f);
    chorus.lfo[0].SetPhase(0.5);
    chorus.lfo[2].SetPhase(0.2);
    // A phase of 0.4 makes the offset 0.1, so the second oscillator goes to 0.5 + 0.1 = 0.6. The
    // third steps from 0.2 to 0.215, and the fourth lands 0.1 past that new position, not the old
    // one.
    chorus.SetParameters(20.0f, 0.5f, 1.5f, 0.4f);
    EXPECT_NEAR(chorus.lfo[1].GetPhase(), 0.6, 1e-6);
    EXPECT_NEAR(chorus.lfo[2].GetPhase(), 0.215, 1e-6);
    EXPECT_NEAR(chorus.lfo[3].GetPhase(), 0.315, 1e-6);
    for (const SineLfo& l : chorus.lfo)
        EXPECT_EQ(l.frequency, 1.5f);
    FlangerDsp flanger;
    flanger.SetSampleRate(44100.0f);
    // A speed that differs from the 4 Hz passed below, so that an overwrite of the third
    // oscillator would be noticed.
    flanger.lfo[2].SetFrequency(0.25f);
    flanger.SetParameters(1.5f, 1.0f, 4.0f, 0.0f, 0.0f);
    EXPECT_EQ(flanger.lfo[1].frequency, 4.0f);
    EXPECT_EQ(flanger.lfo[2].frequency, 0.25f);
    EXPECT_EQ(flanger.lfo[3].frequency, 0.0f);
}

TEST(EffectSetUp, DelayTimesAndCoefficients)
{
    // A delay of the whole line would put the write position on the read
    // position: the longest delay is 262143 samples.
    struct Case {
        float rate, ms;
        int32_t delay;
    };
    for (const Case& c : {Case{44100.0f, 500.0f, 22050}, Case{44100.0f, 5800.0f, 255780},
                          Case{48000.0f, 5800.0f, 262143}, Case{48000.0f, 0.0f, 0}, Case{48000.0f, -3.0f, 0}}) {
        DelayDsp delay;
        // Lets the line work with positions alone, so the test needs no sample memory; HasRing
        // confirms it below.
        delay.line.memoryless = true;
        delay.SetSampleRate(c.rate);
        // Set before SetParameters, which places the write position relative to it. Starting at
        // 1000 makes the longest delay wrap round the ring.
        delay.line.readPosition = 1000;
        delay.SetParameters(c.ms, 0.0f, 0.5f, 0.25f);
        // The mask undoes the wrap and relies on RingLength being a power of two: positions 999
        // and 1000 differ by -1, which masks to 262143.
        EXPECT_EQ((delay.line.writePosition - delay.line.readPosition) & (DelayDsp::RingLength - 1), c.delay)
            << c.ms;
        EXPECT_FALSE(delay.line.HasRing()) << "indices only";
    }
    DelayDsp delay;
    delay.SetParameters(10.0f, 0.0f, 1.0f, 0.6f);
    EXPECT_EQ(delay.dampingCoefficient, 1.0f);
    // Full feedback comes out at 0.98, below 1, so the repeats still die away.
    EXPECT_EQ(delay.feedback, 0.98f);
    EXPECT_EQ(delay.panning, 0.6f);
    delay.SetParameters(10.0f, 1.0f, 0.0f, 0.0f);
    // Full damping takes 0.7 off the coefficient, while no damping left it at 1 above.
    EXPECT_EQ(delay.dampingCoefficient, 1.0f - 0.7f);
    EXPECT_NEAR(delay.dampingCoefficient, 0.3f, 1e-7f);
}

TEST(EffectSetUp, ReverbCoefficientsAndPreDelay)
{
    // The inputs come first, then the expected results. 25 ms is 1102.5 samples, cut to 1102, and
    // 500 ms is held at 8191. The others are linear: room 0.65 + 0.3 × size, damping 0.65 + 0.35 ×
    // colour, width 0.5 + 0.5 × stereo, cutoff 1 - 0.75 × filter. The last row checks the middle
    // of each range.
    struct Case {
        float preDelay, roomsize, color, stereo, filter;
        int32_t delay;
        float room, colour, width, cutoff;
    };
    const Case cases[] = {
        {25.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1102, 0.65f, 1.0f, 0.5f, 1.0f},
        {500.0f, 1.0f, 0.0f, 1.0f, 1.0f, 8191, 0.95f, 0.65f, 1.0f, 0.25f},
        {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.8f, 0.825f, 0.75f, 0.625f},
    };
    for (const Case& c : cases) {
        ReverbDsp reverb;
        for (DelayLine& line : reverb.allpassLine)
            line.memoryless = true;
        for (DelayLine& line : reverb.combLine)
            line.memoryless = true;
        reverb.preDelayLine.memoryless = true;
        reverb.SetSampleRate(44100.0f);
        // Close to the end of the 8192-sample ring, so the 1102-sample delay wraps: 8000 + 1102 -
        // 8192 = 910, and the mask below turns 910 - 8000 back into 1102.
        reverb.ringPosition = 8000;
        reverb.SetParameters(c.preDelay, c.roomsize, c.color, c.stereo, c.filter);
        EXPECT_EQ((reverb.preDelayLine.writePosition - reverb.ringPosition) & 8191, c.delay) << c.preDelay;
        EXPECT_NEAR(reverb.combFeedback, c.room, 1e-7f);
        EXPECT_EQ(reverb.allpassCoefficient, 0.5f);
        EXPECT_NEAR(reverb.damping, c.colour, 1e-7f);
        // Widths and cutoffs in the table are exact in binary, so they are compared without a
        // tolerance.
        EXPECT_EQ(reverb.stereoWidth, c.width);
        EXPECT_EQ(reverb.inputFilter.targetCutoff, c.cutoff);
        EXPECT_EQ(reverb.inputFilter.currentCutoff, c.cutoff) << "no glide";
        EXPECT_EQ(reverb.inputFilter.resonance, 0.0f);
    }
    // The reverb's output level is three times the slot's.
    ReverbDsp reverb;
    reverb.SetOutputGain(0.5f);
    EXPECT_EQ(reverb.outLevel, 1.5f);
}

TEST(EffectSetUp, LoFiDerivedValues)
{
    // The booleans say which stages should run. Bits of 0.5 give 256 levels and 0.01 still gives
    // 2, while 0.99999 already switches the crusher off. The hold length is 1 / down: 0.1 gives 10
    // samples, and 0.0001 would give 10000 but is held at 882, which is 20 ms. The whole flag
    // turns 3.33 into 3.
    struct Case {
        float bits, down, colour;
        bool whole;
        bool crush, hold;
        float levels, holdLength, colourCoefficient;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 1.0f, false, true, false, 256.0f, 7.0f, 1.0f - 0.9f},
        {0.01f, 0.1f, -1.0f, false, true, true, 2.0f, 10.0f, 0.55f},
        {1.0f, 0.0001f, 0.0f, false, false, true, 9.0f, 882.0f, 1.0f},
        {0.99999f, 0.3f, 0.5f, false, false, true, 9.0f, 44100.0f / (0.3f * 44100.0f), 1.0f - 0.45f},
        {0.99999f, 0.3f, 0.5f, true, false, true, 9.0f, 3.0f, 1.0f - 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.down));
        LoFiDsp lofi;
        lofi.SetSampleRate(44100.0f);
        // Values of an earlier derivation that a stage switched off keeps.
        lofi.quantScale = 9.0f;
        // The first case has down at 1, so the hold stage is off and this 7 must survive. In the
        // same way the 9 survives when the crusher is off, and the 0.55 when the colour is
        // negative.
        lofi.holdLength = 7.0f;
        lofi.noiseColour = 0.55f;
        lofi.SetParameters(c.bits, c.down, 0.3f, c.colour, c.whole);
        EXPECT_EQ(lofi.crushActive, c.crush);
        EXPECT_EQ(lofi.holdActive, c.hold);
        EXPECT_EQ(lofi.quantScale, c.levels);
        // The reciprocal is checked only while the crusher runs; otherwise it is not derived, and
        // no earlier value was planted for it.
        if (c.crush) {
            EXPECT_EQ(lofi.quantReciprocal, 1.0f / c.levels);
        }
        EXPECT_FLOAT_EQ(lofi.holdLength, c.holdLength);
        EXPECT_FLOAT_EQ(lofi.noiseColour, c.colourCoefficient);
        EXPECT_EQ(lofi.noiseLevel, 0.3f);
        // The values as passed in are kept beside the derived ones, unclamped: 0.0001 stays in
        // rateBase although the hold length was limited.
        EXPECT_EQ(lofi.bitsBase, c.bits);
        EXPECT_EQ(lofi.rateBase, c.down);
        EXPECT_EQ(lofi.noiseBase, 0.3f);
        EXPECT_EQ(lofi.integerHold, c.whole);
        EXPECT_EQ(lofi.currentBits, c.bits);
    }
}

} // namespace
