/*
 * Checks the saturation module's transfer curve, its control-rate modulation and its settings
 * copy. The shape, from −0.5 to 0.5, is mapped to a drive a = (shape + 0.5) · 8, which selects an
 * expander below about 4, an unchanged signal around 4, a blend up to 5 and a clipper from there
 * on. Curve tests compare the module with a float32 model or worked values, while modulation tests
 * watch the shape change at multiples of 32 frames on the module's running counter.
 */
#include "effects/modules/SaturationDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Shaped {
    explicit Shaped(float shape, int32_t channels = 1) : rig(channels)
    {
        // The shape and its target are set together, so the very first frame already uses the
        // wanted curve.
        module.shape = module.shapeTarget = shape;
        rig.SetUp(module, EffectClassId(EffectSaturation), 44100.0f);
    }
    // Runs a single frame through the same module, whose control counter moves on with each call.
    float Of(float x)
    {
        Signal in = MakeSignal(1, 1, x), out = MakeSignal(1, 1);
        rig.Run(module, in, out, 0, 1);
        return out[0][0];
    }
    SaturationDsp module;
    ModuleRig rig;
};

// Distance in units in the last place between two floats of one sign.
int64_t Ulps(float a, float b)
{
    // For floats of one sign the bit patterns, read as integers, are ordered by magnitude, so
    // their difference counts the representable steps between them: 1.0f and the next float differ
    // by 1.
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Across signs that count has no meaning. Only +0 and −0 compare equal and give 0; other pairs
    // give the largest value and fail any limit.
    if ((ia < 0) != (ib < 0))
        return a == b ? 0 : INT64_MAX;
    return std::llabs(int64_t(ia) - int64_t(ib));
}

TEST(Saturation, CurveEqualsAFloat32ModelOverADenseGrid)
{
    std::string base = ProcessScratchFile("saturation");
    std::vector<float> shapes, inputs;
    for (int32_t k = -50; k <= 50; ++k)
        shapes.push_back(float(k) * 0.01f);
    // These lie close to the case limits: −0.0001 gives a = 3.9992, still neutral, −0.001 gives
    // 3.992, already the expander, and 0.12499 and 0.125 fall on either side of a = 5.
    shapes.insert(shapes.end(), {-0.0001f, -0.001f, 0.0625f, 0.12499f, 0.125f, 0.49999f});
    for (int32_t k = -1500; k <= 1500; ++k)
        inputs.push_back(float(k) * 0.001f);
    // At full drive the clipper reaches its limit at |x| = 0.25, so one input sits just below that
    // point and one on it. The last two lie far outside the normal range.
    inputs.insert(inputs.end(), {1e-6f, -1e-30f, 0.2499f, 0.25f, 3.0f, -7.5f});
    // The kernel, one block of every input per shape.
    std::vector<float> ours;
    for (float shape : shapes) {
        SaturationDsp module;
        ModuleRig rig(1);
        module.shape = module.shapeTarget = shape;
        rig.SetUp(module, EffectClassId(EffectSaturation), 44100.0f);
        Signal in(1, inputs), out = MakeSignal(1, int32_t(inputs.size()));
        for (size_t from = 0; from < inputs.size(); from += 1024) {
            int32_t frames = int32_t(std::min<size_t>(1024, inputs.size() - from));
            rig.Run(module, in, out, int32_t(from), frames);
        }
        ours.insert(ours.end(), out[0].begin(), out[0].end());
    }
    WriteBytes(base + ".shapes", std::string(reinterpret_cast<const char*>(shapes.data()), shapes.size() * 4));
    WriteBytes(base + ".inputs", std::string(reinterpret_cast<const char*>(inputs.data()), inputs.size() * 4));
    // The model keeps every constant and step in float32 and in a fixed order. Doubles or
    // regrouped terms would round differently and could exceed the one-step tolerance.
    RunPython("import numpy as np\n"
              "f = np.float32\n"
              "shapes = np.fromfile('" + base + ".shapes', '<f4')\n"
              "x = np.fromfile('" + base + ".inputs', '<f4')\n"
              "rows = []\n"
              "one = f(1)\n"
              "for shape in shapes:\n"
              "    a = (shape + f(0.5)) * f(8)\n"
              "    s = np.where(x < 0, f(-1), f(1)).astype(f)\n"
              "    if f(3.999) < a < f(4.0001):\n"
              "        y = x.copy()\n"
              "    elif a <= f(3.999):\n"
              "        b = f(0.975) * a + f(0.1)\n"
              "        y = (x * x * x + b * x) * (one / (one + b))\n"
              "    elif a < f(5):\n"
              "        ap = a - f(4)\n"
              "        u = np.minimum(np.abs(x), one)\n"
              "        y = (one - ap) * x + ap * s * (f(2) * u - u * u)\n"
              "    else:\n"
              "        d = a - f(4)\n"
              "        u = np.minimum(d * np.abs(x), one)\n"
              "        y = s * (f(2) * u - u * u)\n"
              "    rows.append(y.astype(f))\n"
              "np.concatenate(rows).astype('<f4').tofile('" + base + ".expected')\n");
    std::string bytes = ReadBytes(base + ".expected");
    ASSERT_EQ(ours.size() * 4, bytes.size());
    std::vector<float> expected(ours.size());
    std::memcpy(expected.data(), bytes.data(), bytes.size());
    // Results lie shape after shape, so the quotient of the index gives the shape and the
    // remainder the input.
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(Ulps(expected[i], ours[i]), 1)
            << "shape " << shapes[i / inputs.size()] << " x " << inputs[i % inputs.size()] << ": " << ours[i]
            << " vs " << expected[i];
}

TEST(Saturation, EdgeCases)
{
    EXPECT_EQ(0.3f, Shaped(0.0f).Of(0.3f)) << "neutral";
    EXPECT_EQ(0.3f, Shaped(-0.0001f).Of(0.3f)) << "inside the neutral window";
    Shaped expander(-0.001f);
    // Here a = 3.992 and b = 0.975 · 3.992 + 0.1 = 3.9922. For a small x the cubic term vanishes
    // and the gain is b / (1 + b), about 0.8.
    EXPECT_NEAR(3.9922 / 4.9922 * 0.01, expander.Of(0.01f), 1e-6) << "about 2 dB quieter";
    EXPECT_EQ(1.0f, Shaped(-0.001f).Of(1.0f));
    EXPECT_EQ(-1.0f, Shaped(-0.5f).Of(-1.0f));
    EXPECT_EQ(1.0f, Shaped(0.5f).Of(0.25f));
    EXPECT_EQ(-1.0f, Shaped(0.5f).Of(-3.0f));
    // With a = 8 the drive is 4, so u = 0.4 and the result is 2 · 0.4 − 0.16 = 0.64.
    EXPECT_NEAR(0.64f, Shaped(0.5f).Of(0.1f), 1e-6);
    EXPECT_EQ(1.0f, Shaped(0.0625f).Of(1.0f));
    // Here a = 4.5 blends both curves equally: 0.5 · 0.5 + 0.5 · (1 − 0.25) = 0.625.
    EXPECT_EQ(0.625f, Shaped(0.0625f).Of(0.5f));
}

TEST(Saturation, ModulationMovesTheShapeOnTheControlGrid)
{
    SaturationDsp module;
    ModuleRig rig(1);
    rig.SetUp(module, EffectClassId(EffectSaturation), 44100.0f);
    // Offsets 1 and −1 at the two grid points: +0.5, then −0.5 shape.
    const float modulation[] = {1.0f, -1.0f};
    // The module reads one value per grid point, so 64 frames from counter 0 need two, at frames 0
    // and 32. Half of each offset is added to the shape.
    module.modulationInput = modulation;
    Signal in = MakeSignal(1, 64, 0.5f), out = MakeSignal(1, 64);
    rig.Run(module, in, out, 0, 64);
    EXPECT_EQ(1.0f, out[0][0]) << "clipper at full drive";
    EXPECT_EQ(1.0f, out[0][31]);
    EXPECT_EQ(SaturationCurve(0.0f, 0.5f), out[0][32]) << "the strongest expander from the next grid point";
    EXPECT_EQ(-0.5f, module.shape);
    EXPECT_EQ(64, module.controlCounter);

    // A static offset without an array applies at once, then the module
    // counts as unmodulated again and keeps the value.
    module.modulationInput = nullptr;
    module.shapeTarget = 0.0f;
    module.modulationOffset = 0.5f;
    module.changed = true;
    in = MakeSignal(1, 10, 0.5f);
    rig.Run(module, in, out, 0, 10);
    // Half the offset of 0.5 on a target of 0 gives shape 0.25, hence a = 6 in the next check.
    EXPECT_EQ(0.25f, module.shape);
    EXPECT_EQ(SaturationCurve(6.0f, 0.5f), out[0][0]);
    module.Reset();
    EXPECT_FALSE(module.changed);
    EXPECT_EQ(0.0f, module.modulationOffset);
}

TEST(Saturation, ARecomputationBetweenGridPointsKeepsTheValuesWithTheirPoints)
{
    SaturationDsp module;
    ModuleRig rig(1);
    rig.SetUp(module, EffectClassId(EffectSaturation), 44100.0f);
    Signal in = MakeSignal(1, 64, 0.5f), out = MakeSignal(1, 64);
    rig.Run(module, in, out, 0, 10);
    // 54 frames from counter 10 hold one grid point, at 32: the array holds
    // one value, which the recomputation at the start only reads.
    std::vector<float> values = {-1.0f};
    module.modulationInput = values.data();
    // The flag forces a recomputation at counter 10, off the grid. It must not use up the value,
    // or the point at 32 would read beyond the end of the array.
    module.changed = true;
    rig.Run(module, in, out, 10, 54);
    EXPECT_EQ(SaturationCurve(0.0f, 0.5f), out[0][10]) << "the start reads the next point's value";
    EXPECT_EQ(SaturationCurve(0.0f, 0.5f), out[0][32]) << "and the point at 32 takes it";
    EXPECT_EQ(64, module.controlCounter);
}

TEST(Saturation, CopySettingsKeepsAModulatedShape)
{
    SaturationDsp running, settings;
    settings.shape = settings.shapeTarget = 0.3f;
    running.CopySettings(settings);
    EXPECT_EQ(0.3f, running.shape);
    EXPECT_EQ(0.3f, running.shapeTarget);
    float m = 0.0f;
    // Nothing is processed here, so only the presence of the pointer counts. It marks the shape as
    // modulated: the copy then moves the target to −0.2 and leaves the shape in use at 0.3.
    running.modulationInput = &m;
    settings.shape = settings.shapeTarget = -0.2f;
    running.CopySettings(settings);
    EXPECT_EQ(0.3f, running.shape);
    EXPECT_EQ(-0.2f, running.shapeTarget);
}

}
