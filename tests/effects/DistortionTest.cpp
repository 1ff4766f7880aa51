/*
 * Checks the distortion from its bare curves up to whole blocks: both curves against a Python
 * model and hand-worked values, the two filters against filters run on their own, then settings,
 * drive modulation and the vector and plain forms. Most tests set a module up through a ModuleRig,
 * apply settings with ApplyDistortion and push a signal through in blocks. That order counts,
 * because a sample rate change puts the curve back to tube. The tests that switch the global
 * SseAvailable save it first and put it back, so that later tests see the original value.
 */
#include "dsp/src/SimdFlag.h"
#include "effects/modules/DistortionDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

namespace {

// A distortion set up as the module management applies its settings.
void ApplyDistortion(DistortionDsp& d, float drive, int32_t type, float damping)
{
    // A modulated drive is worked out from the base, so both fields take the same figure and start
    // in agreement.
    d.drive = d.driveBase = drive;
    d.curveType = type;
    // Negative damping leaves the filter as the module built it, which the damping test expects to
    // be a cutoff of 1.
    if (damping >= 0.0f) {
        // Damping 0 … 1 maps to a cutoff of 1 … 0.6; 0.5, for example, gives 0.8.
        d.dampingFilter.SetCutoffAndResonance(1.0f - 0.4f * damping, 0.0f);
        // Without this the cutoff would glide to its target over the first samples, and tests
        // comparing against a settled filter would see the glide.
        d.dampingFilter.currentCutoff = d.dampingFilter.targetCutoff;
    }
}

// Both sides work on the same raw floats: the test writes drives and inputs to scratch files, the
// Python model writes its results to a third, and the two result arrays are compared entry by
// entry.
TEST(Distortion, CurvesEqualAFloat32ModelOverInputsAndDrives)
{
    // 41 drives from 0 to 1 plus 3 extra, and 3201 inputs from -1.6 to 1.6 plus 13 extra, make 44
    // * 3214 results per curve.
    std::vector<float> drives, inputs;
    for (int32_t k = 0; k <= 40; ++k)
        drives.push_back(float(k) * 0.025f);
    drives.insert(drives.end(), {0.2499f, 0.7501f, 0.001f});
    for (int32_t k = -1600; k <= 1600; ++k)
        inputs.push_back(float(k) * 0.001f);
    // These fall between the steps of the regular sweep: values on both sides of 1/4096 (about
    // 0.00024414), values close to ±0.25, tiny values, both zeros and inputs far beyond full
    // scale.
    inputs.insert(inputs.end(), {1.0f / 4096.0f, 0.000244f, 0.0002445f, 0.0625f, -0.0625f, 0.2499f, -0.2501f, 1e-7f,
                                 -1e-7f, 0.0f, -0.0f, 3.0f, -5.0f});
    std::vector<float> ours;
    // The nesting of curve, drive, input has to match the order in which the Python script
    // concatenates its rows, since the results carry no labels.
    for (int32_t type : {0, 1})
        for (float drive : drives)
            for (float x : inputs)
                ours.push_back(type == 0 ? TubeCurve(drive, x) : TransistorCurve(drive, x));
    std::string base = ProcessScratchFile("distortion");
    WriteBytes(base + ".drives", std::string(reinterpret_cast<const char*>(drives.data()), drives.size() * 4));
    WriteBytes(base + ".inputs", std::string(reinterpret_cast<const char*>(inputs.data()), inputs.size() * 4));
    // '<f4' reads and writes little-endian 32-bit floats, so the files match the raw memory
    // written above on a little-endian host.
    RunPython("import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
              "import numpy as np, effect_models as m\n"
              "drives = np.fromfile('" + base + ".drives', '<f4')\n"
              "x = np.fromfile('" + base + ".inputs', '<f4')\n"
              "rows = [curve(d, x) for curve in (m.tube, m.transistor) for d in drives]\n"
              "np.concatenate(rows).astype('<f4').tofile('" + base + ".expected')\n");
    std::string bytes = ReadBytes(base + ".expected");
    // Has to come before the memcpy, which copies as many bytes as the file holds into a vector
    // sized from our own results.
    ASSERT_EQ(ours.size() * 4, bytes.size());
    std::vector<float> expected(ours.size());
    std::memcpy(expected.data(), bytes.data(), bytes.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Rows 0 … 43 are tube and 44 … 87 transistor. Index 141421 is row 44, column 5: the
        // transistor at the first drive and the sixth input.
        size_t row = i / inputs.size();
        ASSERT_NEAR(expected[i], ours[i], 1e-6) << (row < drives.size() ? "tube" : "transistor") << " drive "
                                                << drives[row % drives.size()] << " x " << inputs[i % inputs.size()];
    }
}

TEST(Distortion, CurveValues)
{
    // The tube curve treats the two signs differently: at full drive 0.5 goes to 63/64, but -0.5
    // only to -27/64. An input of 2 is held at 1.
    EXPECT_NEAR(0.984375, TubeCurve(1.0f, 0.5f), 1e-6);
    EXPECT_NEAR(-0.421875, TubeCurve(1.0f, -0.5f), 1e-6);
    EXPECT_NEAR(1.0, TubeCurve(1.0f, 1.0f), 1e-6);
    EXPECT_NEAR(-1.0, TubeCurve(1.0f, -1.0f), 1e-6);
    EXPECT_NEAR(1.0, TubeCurve(1.0f, 2.0f), 1e-6);
    EXPECT_NEAR(0.76159, TubeCurve(0.5f, 0.5f), 1e-5);
    EXPECT_NEAR(-0.35050, TubeCurve(0.5f, -0.5f), 1e-5);
    // At full drive and below 0.25 in magnitude, a positive x becomes 0.25 * (x / 0.25)^(1/5) and
    // a negative one -0.25 * (|x| / 0.25)^5. For 0.0625 the ratio is 0.25, which gives 0.25 *
    // 0.75786 = 0.18946 and -0.25 / 1024.
    EXPECT_NEAR(0.18946, TransistorCurve(1.0f, 0.0625f), 1e-5);
    EXPECT_NEAR(-0.25 * std::pow(0.25, 5.0), TransistorCurve(1.0f, -0.0625f), 1e-7);
    // Drive 0 is the identity. The tube has to return it exactly, which the damping test builds
    // on; the transistor may be off by a relative 1e-7, which leaves no slack at x = 0.
    for (float x : {-0.9f, -0.3f, -0.01f, -1e-5f, 0.0f, 2e-5f, 0.1f, 0.7f}) {
        EXPECT_EQ(x, TubeCurve(0.0f, x));
        EXPECT_NEAR(x, TransistorCurve(0.0f, x), 1e-7 * std::fabs(x));
    }
    // From a magnitude of 0.25 upwards the transistor curve returns its input exactly at these
    // drives, the boundary value 0.25 included.
    for (float drive : {0.0f, 0.3f, 1.0f})
        for (float x : {0.25f, -0.2500001f, 0.5f, -0.9f, 1.0f})
            EXPECT_EQ(x, TransistorCurve(drive, x)) << drive;
    // The two halves are inverse functions of one another.
    for (float drive : {1.0f})
        for (float x : {0.001f, 0.01f, 0.1f})
            EXPECT_NEAR(x, -TransistorCurve(drive, -TransistorCurve(drive, x)), 1e-6);
}

// The offset filter's response at f hertz.
double OffsetFilterGain(const Hp2Filter& filter, double f, double rate)
{
    // The feedback coefficients are stored with the sign with which they are added to the output,
    // hence the minus signs in the denominator. z1 stands for a delay of one sample, and working
    // in double keeps rounding here out of the measured response.
    const BiquadSection& k = filter.sections[0];
    std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    std::complex<double> num = double(k.b0) + double(k.b1) * z1 + double(k.b2) * z1 * z1;
    std::complex<double> den = 1.0 - double(k.a1) * z1 - double(k.a2) * z1 * z1;
    return std::abs(num / den);
}

TEST(Distortion, OffsetFilterIsA15HertzButterworthHighPass)
{
    // The gain of a high-pass rises with frequency, so the corner stays between low and high: low
    // is where the gain is below sqrt(0.5), high where it is not. Sixty halvings of a 99 Hz span
    // reach the limit of double precision.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        DistortionDsp d;
        d.SetSampleRate(float(rate));
        // The -3 dB corner by bisection.
        double low = 1.0, high = 100.0;
        for (int32_t k = 0; k < 60; ++k) {
            double mid = 0.5 * (low + high);
            (OffsetFilterGain(d.offsetFilter, mid, rate) < std::sqrt(0.5) ? low : high) = mid;
        }
        // Within 0.5 %; at 192 kHz the float-stored feedback (below) moves it
        // by up to 1 %.
        EXPECT_NEAR(15.0, low, 15.0 * (rate > 96000.0 ? 0.01 : 0.005)) << rate;
        EXPECT_NEAR(1.0, OffsetFilterGain(d.offsetFilter, rate / 2.0, rate), 1e-6) << "unity at the Nyquist frequency";
        const BiquadSection& k = d.offsetFilter.sections[0];
        // With b1 = -2 * b0 and b2 = b0 the numerator is b0 * (1 - z1)^2, which is exactly zero at
        // 0 Hz. This must hold for the stored floats, or a constant input would leak through.
        EXPECT_EQ(-2.0f * k.b0, k.b1) << "a double zero at DC";
        EXPECT_EQ(k.b0, k.b2);
        // The shape of an order-2 Butterworth high-pass by the bilinear
        // transform at that corner. At 15 Hz the poles lie so close to z = 1
        // that the float-stored feedback coefficients move the response near
        // the corner by up to 0.6 dB at 96 kHz and above; the shape is held
        // to 0.05 dB at the rates where storage allows it.
        if (rate > 48000.0)
            continue;
        // The bilinear transform maps f to tan(pi * f / rate), so the squared order-2 response is
        // t / (t + tc^4). At the corner that is one half, or -3 dB; at 10 Hz with a 15 Hz corner
        // it is about 0.165, or -7.8 dB. The measured corner is used, so that this checks the
        // shape alone.
        double tc = std::tan(std::numbers::pi * low / rate);
        for (double f : {10.0, 15.0, 20.0, 30.0, 100.0, 1000.0, 15000.0}) {
            double t = std::pow(std::tan(std::numbers::pi * f / rate), 4.0);
            double butterworth = std::sqrt(t / (t + std::pow(tc, 4.0)));
            EXPECT_NEAR(20.0 * std::log10(butterworth), 20.0 * std::log10(OffsetFilterGain(d.offsetFilter, f, rate)),
                        0.05)
                << rate << " Hz at " << f;
        }
    }
}

// The reference is a separate low-pass followed by a separate high-pass, given the same cutoffs
// and blocks as the module. Only EXPECT checks are used in the loops, so a mismatch does not
// return early and skip restoring SseAvailable.
TEST(Distortion, DampingIsAOnePoleLowPassBeforeTheOffsetFilter)
{
    // With drive 0 the tube curve is the identity: the module's output is
    // the two filters alone, bit for bit, in either form (the module runs
    // both filters in one pass).
    const bool saved = SseAvailable;
    for (bool vector : {false, true}) {
        SseAvailable = vector;
        for (float damping : {0.0f, 0.5f, 1.0f, -1.0f}) {
            DistortionDsp d;
            ModuleRig rig(2);
            rig.SetUp(d, EffectClassId(EffectDistortion), 44100.0f);
            ApplyDistortion(d, 0.0f, DistortionDsp::Tube, damping);
            const float cutoff = damping >= 0.0f ? 1.0f - 0.4f * damping : 1.0f;
            EXPECT_EQ(cutoff, d.dampingFilter.targetCutoff);

            Lp1Filter lp;
            Hp2Filter hp;
            ModuleRig filters(2);
            filters.SetUp(lp, EffectClassId(EffectFilter, 2), 44100.0f);
            filters.SetUp(hp, EffectClassId(EffectFilter, 7), 44100.0f);
            lp.SetCutoffAndResonance(cutoff, 0.0f);
            lp.currentCutoff = lp.targetCutoff;
            hp.DesignFromHertz(15.0f);
            // Set after both cutoffs were made to rest at 0.8, so current and target differ and
            // the two filters glide towards 0.3 at the same pace.
            if (damping == 0.5f) {
                // A glide under way in the first block (two passes), over in
                // the next (one pass).
                for (FilterDsp* f : {static_cast<FilterDsp*>(&d.dampingFilter), static_cast<FilterDsp*>(&lp)}) {
                    f->glideCoefficient = 0.5f;
                    f->SetCutoffAndResonance(0.3f, 0.0f);
                }
            }

            Signal in = MakeSignal(2, 3000), ours = MakeSignal(2, 3000), theirs = MakeSignal(2, 3000);
            for (size_t i = 0; i < 3000; ++i) {
                // The left channel carries a constant 0.2 for the high-pass to remove; the right
                // one is a square wave with a period of 50 samples, rich in the highs that the
                // low-pass takes away.
                in[0][i] = 0.5f * std::sin(0.37f * float(i)) + 0.2f;
                in[1][i] = (i % 50) < 25 ? 0.6f : -0.6f;
            }
            for (int32_t from = 0; from < 3000; from += 1000) {
                rig.Run(d, in, ours, from, 1000);
                filters.Run(lp, in, theirs, from, 1000);
                // Reads and writes the same signal: the high-pass runs in place on what the
                // low-pass has just written.
                filters.Run(hp, theirs, theirs, from, 1000);
            }
            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ(0, std::memcmp(ours[c].data(), theirs[c].data(), 3000 * sizeof(float))) << damping << vector;
        }
    }
    SseAvailable = saved;
}

TEST(Distortion, ConstantInputEndsInSilence)
{
    // Silence within float rounding: the high-pass sums a full-scale input
    // with its tiny feedback terms, which leaves a floor near -100 dB at
    // these rates (and higher at higher rates, where the poles lie closer
    // to z = 1).
    for (float rate : {44100.0f, 48000.0f})
        for (int32_t type : {0, 1}) {
            DistortionDsp d;
            ModuleRig rig(1);
            rig.SetUp(d, EffectClassId(EffectDistortion), rate);
            ApplyDistortion(d, 0.8f, type, 0.3f);
            const int32_t frames = int32_t(rate);
            // Each level lies where its curve bends the input; the transistor leaves magnitudes
            // from 0.25 upwards alone.
            Signal in = MakeSignal(1, frames, type == 0 ? 0.7f : -0.1f), out = MakeSignal(1, frames);
            for (int32_t from = 0; from < frames; from += 1000)
                rig.Run(d, in, out, from, std::min(1000, frames - from));
            // Proves that the signal got through at first; a module that is silent throughout
            // would otherwise pass the check below. That limit, 1e-4, is -80 dB.
            EXPECT_GT(std::fabs(out[0][10]), 0.01f);
            EXPECT_LT(std::fabs(out[0].back()), 1e-4f) << type << " at " << rate;
        }
}

TEST(Distortion, RateChangeAndUnknownCurves)
{
    DistortionDsp d;
    ModuleRig rig(1);
    rig.SetUp(d, EffectClassId(EffectDistortion), 44100.0f);
    ApplyDistortion(d, 1.0f, DistortionDsp::Transistor, 0.5f);
    d.SetSampleRate(48000.0f);
    EXPECT_EQ(DistortionDsp::Tube, d.curveType) << "until the parameters are applied again";
    EXPECT_EQ(0.8f, d.dampingFilter.targetCutoff) << "the damping is kept";

    Signal in = MakeSignal(1, 64, 0.3f), out = MakeSignal(1, 64);
    // One negative sample makes sure that both signs pass.
    in[0][5] = -0.6f;
    for (int32_t type : {2, -1, 99}) {
        d.curveType = type;
        // Setting the current level along with its target keeps the output level from gliding, so
        // every frame is scaled by exactly 0.5. The constant 0.3 also shows that the high-pass is
        // not applied, as it would make the output sag.
        d.outLevel = d.currentOutLevel = 0.5f;
        rig.Run(d, in, out, 0, 64);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(0.5f * in[0][i], out[0][i]) << "curve " << type << " passes the input";
    }
}

TEST(Distortion, CopySettingsAndActivity)
{
    DistortionDsp settings, running;
    settings.SetSampleRate(44100.0f);
    running.SetSampleRate(44100.0f);
    ApplyDistortion(settings, 0.6f, DistortionDsp::Transistor, 1.0f);
    // Marks the drive as modulated: CopySettings then takes the new base but leaves the drive in
    // use alone, so 0.1 survives beside a base of 0.6.
    running.changed = true;
    running.drive = 0.1f;
    running.CopySettings(settings);
    EXPECT_EQ(0.6f, running.driveBase);
    EXPECT_EQ(0.1f, running.drive) << "a modulated drive is not copied";
    EXPECT_EQ(DistortionDsp::Transistor, running.curveType);
    EXPECT_EQ(0.6f, running.dampingFilter.targetCutoff);
    running.Reset();
    // Gives the second Reset a non-zero offset to clear. With the changed flag also cleared, the
    // next CopySettings copies the drive itself.
    running.driveOffset = 0.3f;
    running.Reset();
    EXPECT_FALSE(running.changed);
    EXPECT_EQ(0.0f, running.driveOffset);
    running.CopySettings(settings);
    EXPECT_EQ(0.6f, running.drive);

    // Active while either filter rings after the input stops.
    ModuleRig rig(1);
    rig.SetUp(running, EffectClassId(EffectDistortion), 44100.0f);
    Signal loud = MakeSignal(1, 512, 0.9f), out = MakeSignal(1, 1024);
    rig.Run(running, loud, out, 0, 512);
    EXPECT_TRUE(running.IsActive());
    Signal quiet = MakeSignal(1, 1024);
    // Gives the filters up to 200 * 1024 frames, about 4.6 seconds, to die away, and stops at the
    // first block after which the module reports itself idle.
    for (int32_t k = 0; k < 200 && running.IsActive(); ++k)
        rig.Run(running, quiet, out, 0, 1024);
    EXPECT_FALSE(running.IsActive());
    running.SetKeepActive(true);
    EXPECT_TRUE(running.IsActive());
}

TEST(Distortion, ModulatedDriveIsOffsetPlusValuePlusBaseHeldToItsRange)
{
    // Per grid point, drive = offset + value + base held to 0 … 1; each
    // 32-frame stretch bends a constant input by the curve at that drive.
    struct Case {
        float base, offset, value, drive;
    };
    // The third case sums to 1.3 and is held to 1, the fourth to -0.4 and is held to 0; the others
    // stay inside the range.
    const Case cases[] = {{0.3f, 0.0f, 0.2f, 0.5f}, {0.3f, 0.25f, 0.2f, 0.75f}, {0.6f, 0.2f, 0.5f, 1.0f},
                          {0.2f, -0.1f, -0.5f, 0.0f}, {0.5f, -0.25f, 0.0f, 0.25f}};
    for (int32_t type : {DistortionDsp::Tube, DistortionDsp::Transistor}) {
        DistortionDsp d;
        ModuleRig rig(1);
        rig.SetUp(d, EffectClassId(EffectDistortion), 44100.0f);
        // Filters out of the way: no damping, and the offset filter's
        // response undone by comparing against a twin fed the curve alone.
        ApplyDistortion(d, 0.0f, type, 0.0f);
        // Inputs at which the drive shows in the output: the tube turns -0.5 into about -0.3505 at
        // drive 0.5 and -0.4219 at drive 1.
        Signal in = MakeSignal(1, 32, type == DistortionDsp::Tube ? -0.5f : 0.0625f);
        for (const Case& c : cases) {
            d.driveBase = c.base;
            d.driveOffset = c.offset;
            // A block of 32 frames meets a single grid point, so one value is enough. The array
            // has to outlive the Run call that reads it.
            const float values[1] = {c.value};
            d.driveModulation = values;
            // The module is reused from case to case while the twin is new, so leftover filter
            // memory would make the outputs differ.
            d.ClearState();
            Signal out = MakeSignal(1, 32);
            rig.Run(d, in, out, 0, 32);
            EXPECT_EQ(c.drive, d.drive) << type << " base " << c.base << " offset " << c.offset << " value " << c.value;

            DistortionDsp twin;
            ModuleRig twinRig(1);
            twinRig.SetUp(twin, EffectClassId(EffectDistortion), 44100.0f);
            ApplyDistortion(twin, c.drive, type, 0.0f);
            Signal expected = MakeSignal(1, 32);
            twinRig.Run(twin, in, expected, 0, 32);
            EXPECT_EQ(expected[0], out[0]) << type << " at drive " << c.drive;
        }
    }
}

TEST(Distortion, VectorAndPlainFormsAgreeBitForBit)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
    Signal in = MakeSignal(2, 3000);
    for (auto& channel : in)
        for (float& x : channel)
            x = noise(random);
    in[0][7] = 0.0f;
    in[0][8] = -0.0f;
    // NaN never equals itself, which is why the outputs are compared by memcmp; that also tells
    // 0.0 from -0.0.
    in[1][9] = NAN;
    const bool saved = SseAvailable;
    Signal out[2];
    for (bool vector : {false, true}) {
        SseAvailable = vector;
        DistortionDsp d;
        ModuleRig rig(2);
        rig.SetUp(d, EffectClassId(EffectDistortion), 44100.0f);
        ApplyDistortion(d, 0.7f, DistortionDsp::Tube, 0.2f);
        out[vector] = MakeSignal(2, 3000);
        // 333 is no multiple of four and the last block has 3 frames, so the vector form also
        // meets leftover samples.
        for (int32_t from = 0; from < 3000; from += 333)
            rig.Run(d, in, out[vector], from, std::min(333, 3000 - from));
    }
    // Restored before the comparison, because a failing ASSERT returns from the test at once.
    SseAvailable = saved;
    for (size_t c = 0; c < 2; ++c)
        ASSERT_EQ(0, std::memcmp(out[0][c].data(), out[1][c].data(), 3000 * sizeof(float))) << c;
}

}
