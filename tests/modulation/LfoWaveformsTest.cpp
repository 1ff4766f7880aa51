/*
 * Compares six LFO waveforms with formulas written out independently, either in C++ next to the
 * rendering or in Python on samples saved to a scratch file. PrepareRawLfo takes away smoothing
 * and fade so that the bare shape comes out, RenderLfo passes each sample with its index to a
 * check, and MakeLfoOfSubtype lets one test loop over the waveforms. The waveforms driven by a
 * phase counter repeat after a whole number of samples, so expectations use the period or
 * frequency the object reports rather than the hertz requested. The last two tests step their own
 * copy of the fade's level and counter beside the LFO.
 */
#include "effects/base/TempoSync.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double LfoTwoPi = 6.283185307179586;

// A raw oscillator (smoothing 1, no fade) at hz.
template <typename Lfo>
void PrepareRawLfo(Lfo& lfo, float rate, float hz)
{
    lfo.SetSampleRate(rate);
    lfo.SetFrequency(hz);
    lfo.SetFadeIn(0.0f);
    // With a smoothing of 1 each one-pole step lands on the shape's own value, so the output can
    // be compared with the ideal shape without any lag.
    lfo.SetSmoothing(1.0f);
    lfo.StartVoice();
}

// Calls check (index, value) for n samples rendered in blocks of 1024.
template <typename Check>
void RenderLfo(Modulator& lfo, int64_t n, Check check)
{
    std::vector<float> block(1024);
    for (int64_t done = 0; done < n; done += 1024) {
        const int32_t count = int32_t(std::min<int64_t>(1024, n - done));
        lfo.ProcessBlock(block.data(), count);
        for (int32_t i = 0; i < count; ++i)
            check(done + i, block[size_t(i)]);
    }
}

std::vector<float> RenderLfoBlock(Modulator& lfo, int64_t n)
{
    std::vector<float> out(static_cast<size_t>(n));
    RenderLfo(lfo, n, [&](int64_t i, float v) { out[size_t(i)] = v; });
    return out;
}

const float LfoRates[] = {44100.0f, 96000.0f};
const float LfoHertz[] = {0.5f, 1.0f, 7.0f, 40.0f};

TEST(LfoWaveforms, SineCrossesZeroOnTimeWithFullAmplitudeOverAHundredCycles)
{
    for (float rate : LfoRates)
        for (float hz : LfoHertz) {
            LfoSineModulator lfo;
            PrepareRawLfo(lfo, rate, hz);
            const double half = double(rate) / (2.0 * double(hz));
            // The extra sample lets the two-hundredth crossing be seen. At 44100 and 1 Hz a half
            // cycle is 22050 samples, that crossing falls at index 4409999, and the last index is
            // 4410000.
            const int64_t n = int64_t(200.0 * half) + 1;
            float previous = 0.0f, peak = 0.0f;
            int32_t crossings = 0;
            double worstCrossing = 0.0, worstPeak = 0.0;
            // Output k is the value after k + 1 steps: −sin(2πf(k + 1)/rate).
            RenderLfo(lfo, n, [&](int64_t k, float v) {
                if (k > 0 && (previous < 0.0f) != (v < 0.0f) && v != 0.0f) {
                    // The straight line between the two samples gives the crossing to a fraction
                    // of a sample. Crossing number c is due at c·half − 1, the −1 because output 0
                    // has already taken one step. Measuring from the start and not from the
                    // crossing before lets a drift add up over the hundred cycles, where it must
                    // stay within one sample.
                    const double t = double(k - 1) + double(previous) / double(previous - v);
                    ++crossings;
                    worstCrossing = std::max(worstCrossing, std::fabs(t - (double(crossings) * half - 1.0)));
                    worstPeak = std::max(worstPeak, std::fabs(double(peak) - 1.0));
                    // The peak starts over at each crossing, so every completed half cycle has to
                    // reach 1 within 1% by itself; one weak half cycle cannot hide behind a strong
                    // one.
                    peak = 0.0f;
                }
                peak = std::max(peak, std::fabs(v));
                previous = v;
            });
            EXPECT_EQ(200, crossings) << rate << " " << hz;
            EXPECT_LE(worstCrossing, 1.0) << rate << " " << hz;
            EXPECT_LE(worstPeak, 0.01) << rate << " " << hz;
        }
}

// The ideal shapes at phase q (0..1) of the period, for output k at phase
// (k + 1)/N (triangle: after its step) or k/N (sawtooth, rectangle: before).
TEST(LfoWaveforms, RectangleTriangleAndSawtoothRepeatExactlyAtTheirQuantisedFrequency)
{
    for (float rate : LfoRates)
        for (float hz : LfoHertz) {
            LfoRectangleModulator rectangle;
            LfoTriangleModulator triangle;
            LfoSawtoothModulator sawtooth;
            PrepareRawLfo(rectangle, rate, hz);
            rectangle.SetPulseWidth(0.3f);
            PrepareRawLfo(triangle, rate, hz);
            PrepareRawLfo(sawtooth, rate, hz);
            for (LfoPhaseCounter* c : {&rectangle.counter, &triangle.counter, &sawtooth.counter}) {
                // N samples per period: rate / hz within the increment's
                // whole-unit quantisation.
                EXPECT_NEAR(double(rate) / double(hz), double(c->period), double(c->period) / c->increment + 1.0);
            }
            // The reported frequency is the one that sounds, not the one requested. At 96000
            // samples a second 7 Hz would need 13714.29 samples a period, which a whole N cannot
            // give, so the field holds rate / N.
            EXPECT_EQ(rate / float(rectangle.counter.period), rectangle.frequency);
            EXPECT_EQ(rate / float(triangle.counter.period), triangle.frequency);
            EXPECT_EQ(rate / float(sawtooth.counter.period), sawtooth.frequency);

            const int64_t nr = rectangle.counter.period, nt = triangle.counter.period, ns = sawtooth.counter.period;
            int64_t low = 0, rises = 0, at = 0;
            double worstLow = 0.0, worstTriangle = 0.0, worstSawtooth = 0.0;
            // `at` runs through the period alongside k, without a division
            // per sample.
            RenderLfo(rectangle, 100 * nr, [&](int64_t k, float v) {
                // The low samples of a period are compared once the next one begins, before the
                // count is cleared for it. With N = 6300 and a width of 0.3 that is 1890 samples,
                // give or take one.
                if (at == nr) {
                    worstLow = std::max(worstLow, std::fabs(double(low) - 0.3 * double(nr)));
                    low = at = 0;
                }
                low += v < 0.0f ? 1 : 0;
                // Every period begins low.
                if (at++ == 0) {
                    EXPECT_LT(v, -0.999f) << k;
                }
            });
            at = 0;
            const double step = 1.0 / double(nt);
            RenderLfo(triangle, 100 * nt, [&](int64_t, float v) {
                // The position moves on before the comparison because the triangle's output k
                // belongs to phase (k + 1)/N. The ideal rises from −1 at phase 0 to 1 at one half
                // and falls back from there.
                at = at + 1 == nt ? 0 : at + 1;
                const double q = double(at) * step;
                worstTriangle = std::max(worstTriangle, std::fabs(v - (q < 0.5 ? 4.0 * q - 1.0 : 3.0 - 4.0 * q)));
            });
            at = 0;
            float before = 0.0f;
            RenderLfo(sawtooth, 100 * ns, [&](int64_t k, float v) {
                worstSawtooth = std::max(worstSawtooth, std::fabs(v - (1.0 - 2.0 * double(at) / double(ns))));
                // The sawtooth falls from 1 towards −1, so a value above the one before can only
                // be the jump back, and that has to fall on the first sample of a period. Here the
                // position moves on after the comparison, since output k belongs to phase k/N.
                if (k > 0 && v > before) {
                    ++rises;
                    EXPECT_EQ(0, at) << k;
                }
                at = at + 1 == ns ? 0 : at + 1;
                before = v;
            });
            EXPECT_LE(worstLow, 1.0) << rate << " " << hz;
            EXPECT_LT(worstTriangle, 1e-6) << rate << " " << hz;
            EXPECT_LT(worstSawtooth, 1e-6) << rate << " " << hz;
            // A hundred periods contain 99 jumps, because nothing comes before the first period to
            // jump from.
            EXPECT_EQ(99, rises);
        }
}

TEST(LfoWaveforms, DefaultSmoothingIsNumpysOnePoleOfTheIdealShape)
{
    const float rate = 44100.0f;
    LfoSineModulator sine;
    LfoRectangleModulator rectangle;
    LfoTriangleModulator triangle;
    LfoSawtoothModulator sawtooth;
    LfoModulator* lfos[] = {&sine, &rectangle, &triangle, &sawtooth};
    const float hz[] = {1.0f, 7.0f, 7.0f, 7.0f};
    const std::string file = ProcessScratchFile("lfo_smoothed.f32");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string cases;
    for (int32_t i = 0; i < 4; ++i) {
        LfoModulator& lfo = *lfos[i];
        lfo.SetSampleRate(rate);
        lfo.SetFrequency(hz[i]);
        lfo.SetFadeIn(0.0f);
        lfo.SetPulseWidth(0.4f);
        lfo.StartVoice();
        const int64_t n = int64_t(3.0 * rate / hz[i]);
        const std::vector<float> out = RenderLfoBlock(lfo, n);
        std::fwrite(out.data(), sizeof(float), out.size(), f);
        // The rectangle's low part in whole samples, as its counter places it.
        const int64_t low = (int64_t(rectangle.pulse.threshold) + rectangle.counter.increment - 1) /
                            std::max<int64_t>(rectangle.counter.increment, 1);
        const int64_t period = i == 0 ? 0 : i == 1 ? rectangle.counter.period
                                         : i == 2 ? triangle.counter.period
                                                  : sawtooth.counter.period;
        char text[160];
        // Seventeen significant digits carry a double over to Python unchanged, so the filter
        // there runs with exactly the smoothing factor in use here.
        std::snprintf(text, sizeof text, "(%d,%lld,%lld,%lld,%.17g,%.17g),", i, (long long)n, (long long)period,
                      (long long)low, double(lfo.smoothing), double(hz[i]));
        cases += text;
    }
    std::fclose(f);
    // lfilter computes y = a·x + (1 − a)·(previous y), and the zi argument supplies the term for
    // the first sample. y0 is therefore the value the smoother holds at the start of a voice: 0
    // for the sine, −1 for the rectangle and the triangle, 1 for the sawtooth. Starting all of
    // them from 0 would add a decaying error to the last three.
    const std::string out =
        RunPython("import numpy as np\nfrom scipy.signal import lfilter\n"
                  "x = np.fromfile('" + file + "', dtype=np.float32).astype(np.float64)\n"
                  "at = 0\nworst = 0.0\n"
                  "for kind, n, N, low, a, hz in [" + cases + "]:\n"
                  "    k = np.arange(n)\n"
                  "    if kind == 0:\n"
                  "        ideal = -np.sin(2 * np.pi * hz * (k + 1) / 44100.0); y0 = 0.0\n"
                  "    elif kind == 1:\n"
                  "        ideal = np.where(k % N < low, -1.0, 1.0); y0 = -1.0\n"
                  "    elif kind == 2:\n"
                  "        q = ((k + 1) % N) / N; ideal = np.where(q < 0.5, 4 * q - 1, 3 - 4 * q); y0 = -1.0\n"
                  "    else:\n"
                  "        ideal = 1 - 2 * (k % N) / N; y0 = 1.0\n"
                  "    y = lfilter([a], [1, a - 1], ideal, zi=[(1 - a) * y0])[0]\n"
                  "    worst = max(worst, np.max(np.abs(y - x[at:at + n]))); at += n\n"
                  "print(worst)\n");
    EXPECT_LT(std::stod(out), 1e-4) << out;
}

TEST(LfoWaveforms, RandomHoldsTheGeneratorsValuesForEachHalfPeriod)
{
    LfoRandomModulator lfo;
    PrepareRawLfo(lfo, 44100.0f, 7.0f);
    // The second member is the generator's state. Setting it replaces the seed taken from the
    // clock at the start, so the script can run the same sequence.
    lfo.SetPhase({0.0, int32_t(0x1234567), {}});
    const int64_t period = lfo.counter.period, n = 3 * period;
    const std::vector<float> out = RenderLfoBlock(lfo, n);
    int32_t changes = 0;
    for (size_t i = 1; i < out.size(); ++i)
        changes += std::fabs(out[i] - out[i - 1]) > 1e-6f ? 1 : 0;
    // Six half periods; the last sample already starts the seventh.
    EXPECT_EQ(6, changes);
    // The generator's formula from the set state, sample by sample.
    const std::string file = ProcessScratchFile("lfo_random.f32");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(out.data(), sizeof(float), out.size(), f);
    std::fclose(f);
    char text[200];
    std::snprintf(text, sizeof text, "state, inc, span, n = %u, %u, %u, %lld\n", 0x1234567u, lfo.counter.increment,
                  lfo.counter.span, (long long)n);
    // The generator runs on every sample and writes into the register of the half that is not
    // sounding. When the half turns, that register stops changing and is what is heard, so the
    // held value is the last one drawn before the turn. During the first half the sounding
    // register was filled before the script began, so None skips the comparison. The 23 random
    // bits form the fraction of a float from 2 up to but not including 4, and subtracting 3 moves
    // it to −1 up to 1.
    const std::string out2 = RunPython(std::string("import numpy as np\n") + text +
                                       "x = np.fromfile('" + file + "', dtype=np.float32)\n"
                                       "reg = [None, None]; pos = 0; bad = 0\n"
                                       "for k in range(n):\n"
                                       "    pos = (pos + inc) % span\n"
                                       "    h = 1 if pos >= span // 2 else 0\n"
                                       "    state = (state * 0x0BB38435 + 0x3619636B) & 0xFFFFFFFF\n"
                                       "    bits = np.array([(state & 0x7FFFFF) | 0x40000000], dtype=np.uint32)\n"
                                       "    reg[1 - h] = bits.view(np.float32)[0] - np.float32(3)\n"
                                       "    if reg[h] is not None and x[k] != reg[h]: bad += 1\n"
                                       "print(bad)\n");
    EXPECT_EQ(0, std::stoi(out2)) << out2;
}

TEST(LfoWaveforms, MultiIsTheWeightedSumOfItsParts)
{
    LfoMultiModulator base;
    PrepareRawLfo(base, 44100.0f, 7.0f);
    base.SetPulseWidth(0.3f);
    // The copies below all start from this phase, generator state and pair of held values. Without
    // that the random part rendered alone would differ from the one inside the mix, and the sum
    // could not match.
    base.SetPhase({0.0, 99, {}});
    base.held[0] = 0.25f;
    base.held[1] = -0.5f;
    const int64_t period = base.counter.period, n = 2 * period;
    const float mix[5] = {0.3f, -0.5f, 0.7f, 0.2f, 0.4f};
    std::vector<float> sum(static_cast<size_t>(n), 0.0f);
    std::vector<float> parts[5];
    for (int32_t p = 0; p < 5; ++p) {
        // Copying the prepared object gives every part the same starting state; a weight of 1 on
        // one part and 0 on the others then isolates it. The weights go in the order sine,
        // rectangle, triangle, sawtooth, random.
        LfoMultiModulator one = base;
        float w[5] = {};
        w[p] = 1.0f;
        one.SetMix(w[0], w[1], w[2], w[3], w[4]);
        parts[p] = RenderLfoBlock(one, n);
        for (int64_t k = 0; k < n; ++k)
            sum[size_t(k)] += mix[p] * parts[p][size_t(k)];
    }
    LfoMultiModulator mixed = base;
    mixed.SetMix(mix[0], mix[1], mix[2], mix[3], mix[4]);
    const std::vector<float> all = RenderLfoBlock(mixed, n);
    double worstSum = 0.0, worstSine = 0.0, worstSaw = 0.0, worstTriangle = 0.0;
    int32_t randomChanges = 0;
    int64_t low = 0;
    for (int64_t k = 0; k < n; ++k) {
        const size_t i = size_t(k);
        worstSum = std::max(worstSum, std::fabs(double(all[i]) - double(sum[i])));
        worstSine = std::max(worstSine, std::fabs(parts[0][i] + std::sin(LfoTwoPi * double(k + 1) / double(period))));
        const double q = double(k % period) / double(period), after = double((k + 1) % period) / double(period);
        // The sawtooth inside the multi waveform differs from LfoSawtoothModulator: it rises from
        // −1 to 1 and does so twice a period. At phase 0.25 it is 4·0.25 − 1 = 0, and at 0.5 it is
        // back at −1.
        worstSaw = std::max(worstSaw, std::fabs(parts[3][i] - (4.0 * std::fmod(q, 0.5) - 1.0)));
        worstTriangle =
            std::max(worstTriangle, std::fabs(parts[2][i] - (after < 0.5 ? 4.0 * after - 1.0 : 3.0 - 4.0 * after)));
        // One period is enough for the width, so samples of the second one do not count.
        low += k < period && parts[1][i] < 0.0f ? 1 : 0;
        randomChanges += k > 0 && std::fabs(parts[4][i] - parts[4][i - 1]) > 1e-6f ? 1 : 0;
    }
    EXPECT_LT(worstSum, 1e-5);
    EXPECT_LT(worstSine, 1e-3);
    EXPECT_LT(worstSaw, 1e-6);
    EXPECT_LT(worstTriangle, 1e-6);
    EXPECT_NEAR(0.3, double(low) / double(period), 1.01 / double(period));
    // A new held value at every quarter period: 8 quarters in two periods.
    EXPECT_EQ(7, randomChanges);
}

// The steps a fade of ms takes to end: its 31-bit counter advances by
// trunc(2^31 / b) a step, b the fade in samples.
int64_t LfoFadeSteps(float rate, float ms)
{
    const double b = double(ms) * double(0.001f) * double(rate);
    const int64_t increment = int64_t(2147483648.0 / b);
    return (int64_t(2147483648) + increment - 1) / increment;
}

// The random waveforms seed their generators from the millisecond clock at a
// start, so two of them compared sample for sample must start within one
// millisecond: start() runs again until the clock reads the same before and
// after it, which only a millisecond turning during it can prevent.
template <typename Start>
void StartInOneMillisecond(Start&& start)
{
    for (;;) {
        const uint32_t before = SeedRandom();
        start();
        if (SeedRandom() == before)
            return;
    }
}

// The tests rely on this numbering: 1 and 5 have a pulse width to read back, 4 and 5 a random
// generator, and 5 keeps its phase when the sample rate changes. Any number outside 0 to 4 gives
// the multi waveform.
std::unique_ptr<LfoModulator> MakeLfoOfSubtype(int32_t subtype)
{
    switch (subtype) {
    case 0: return std::make_unique<LfoSineModulator>();
    case 1: return std::make_unique<LfoRectangleModulator>();
    case 2: return std::make_unique<LfoTriangleModulator>();
    case 3: return std::make_unique<LfoSawtoothModulator>();
    case 4: return std::make_unique<LfoRandomModulator>();
    default: return std::make_unique<LfoMultiModulator>();
    }
}

double LfoPhaseDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

TEST(LfoWaveforms, PhasesRoundTripAndAdvanceByTheElapsedCycles)
{
    for (int32_t subtype = 0; subtype < 6; ++subtype) {
        std::unique_ptr<LfoModulator> lfo = MakeLfoOfSubtype(subtype);
        PrepareRawLfo(*lfo, 44100.0f, 7.3f);
        for (double p : {0.1, 0.25, 0.4, 0.7311, 0.9}) {
            lfo->SetPhase({p, 777, {}});
            ModulatorPhase back;
            lfo->GetPhase(back);
            EXPECT_LT(LfoPhaseDistance(p, back.phase), 1e-6) << subtype << " " << p;
            // Phase and generator state travel together for the random and multi waveforms, so the
            // state must come back unchanged along with the position.
            if (subtype >= 4) {
                EXPECT_EQ(777, back.word);
            }
        }
        for (int32_t samples : {1000, 50000}) {
            lfo->SetPhase({0.1, 0, {}});
            lfo->AdvanceBy(samples);
            ModulatorPhase moved;
            lfo->GetPhase(moved);
            // The elapsed cycles follow from the frequency the LFO reports. At 7.3 Hz a period
            // would be 6041.1 samples, and working with 7.3 itself would put the result off by
            // 1e-4 or more after 50000 samples, far above the tolerance. That longer advance also
            // covers eight whole cycles, which have to drop out.
            const double expected = std::fmod(0.1 + double(samples) * double(lfo->frequency) / 44100.0, 1.0);
            EXPECT_LT(LfoPhaseDistance(expected, moved.phase), 1e-6) << subtype << " " << samples;
        }
    }
}

// Up-going zero crossings of an LFO over `periods` periods at its rate-law
// frequency: the frequency they give.
double MeasureLfoHertz(Modulator& lfo, float rate, double hz, int32_t periods)
{
    double first = -1.0, last = 0.0;
    int32_t count = 0;
    float previous = 0.0f;
    RenderLfo(lfo, int64_t(double(periods) * double(rate) / hz) + 2, [&](int64_t k, float v) {
        if (k > 0 && previous < 0.0f && v >= 0.0f) {
            last = double(k - 1) + double(previous) / double(previous - v);
            // A negative `first` means that no crossing has been found yet; real positions are
            // never below 0.
            first = first < 0.0 ? last : first;
            ++count;
        }
        previous = v;
    });
    return double(rate) * double(count - 1) / (last - first);
}

TEST(LfoWaveforms, RateLawSetsTheFrequencyOfTheFirstBlockAsMeasured)
{
    struct Case {
        float set, runs, tolerance;
    };
    // Each case holds the hertz passed to HertzToSpeed, the hertz the LFO then runs at, and a
    // tolerance. The two conversions do not cancel: the gap is 0.0003 Hz at 1 Hz, but 210 Hz comes
    // out as 141.1.
    for (const Case c : {Case{1.0f, 0.9997f, 1e-4f}, Case{10.0f, 9.65f, 0.005f}, Case{50.0f, 42.4f, 0.05f},
                         Case{210.0f, 141.1f, 0.05f}}) {
        LfoSineModulator sine;
        LfoTriangleModulator triangle;
        for (LfoModulator* lfo : {static_cast<LfoModulator*>(&sine), static_cast<LfoModulator*>(&triangle)}) {
            lfo->SetSampleRate(44100.0f);
            lfo->SetFadeIn(0.0f);
            lfo->SetSmoothing(1.0f);
            lfo->rate = Modulator::HertzToSpeed(c.set);
            lfo->StartVoice();
            // The rate field is written directly, so the flag is needed to make the next block
            // work out the frequency from it. Until that block has run, the frequency field does
            // not follow the rate.
            lfo->changed = true;
        }
        const double sineHz = MeasureLfoHertz(sine, 44100.0f, c.runs, 100);
        EXPECT_NEAR(c.runs, sine.frequency, c.tolerance) << c.set;
        EXPECT_NEAR(1.0, sineHz / double(sine.frequency), 1e-4) << c.set;
        const double triangleHz = MeasureLfoHertz(triangle, 44100.0f, c.runs, 100);
        // The triangle's period is a whole number of samples, and one sample more or less shifts
        // the frequency by about f/N. At 141.1 Hz a period is some 312 samples, which adds about
        // 0.45 Hz to the tolerance.
        EXPECT_NEAR(c.runs, triangle.frequency, c.tolerance + c.runs / float(triangle.counter.period)) << c.set;
        // The measured frequency times the period must give back the sample rate almost exactly,
        // because the signal repeats every N samples without drift.
        EXPECT_NEAR(1.0, triangleHz * double(triangle.counter.period) / 44100.0, 1e-9) << c.set;
    }
}

TEST(LfoWaveforms, TempoSynchronisedRatesFollowTheRateLaw)
{
    TempoSync sync;
    sync.SetDefaults(false);
    sync.enabled = 1;
    for (float tempo : {60.0f, 120.0f, 133.7f})
        for (float notes : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f}) {
            sync.noteValue = notes;
            const float hz = sync.NotesToHertz(1.0f, tempo, 0.02f, 210.0f);
            // The tempo gives beats a minute and the note value the beats in one cycle: 120 with a
            // value of 0.5 makes 120/60/0.5 = 4 Hz.
            EXPECT_NEAR(tempo / 60.0 / notes, hz, 1e-4 * hz);
            LfoTriangleModulator lfo;
            lfo.SetSampleRate(48000.0f);
            lfo.SetFadeIn(0.0f);
            lfo.SetSmoothing(1.0f);
            lfo.rate = Modulator::HertzToSpeed(hz);
            lfo.StartVoice();
            lfo.changed = true;
            // One block has to be rendered before the frequency and the period are read, since the
            // pending change takes effect there.
            RenderLfoBlock(lfo, 1024);
            const double law = Modulator::SpeedToHertz(lfo.rate);
            // Within the quantisation of the increment and of the period.
            EXPECT_NEAR(law, lfo.frequency, law * (1.0 / lfo.counter.increment + 1.0 / lfo.counter.period))
                << tempo << " " << notes;
            // The rate law runs a little below the frequency asked for, more so as it rises. The
            // highest here is about 8.9 Hz (tempo 133.7, value 0.25), where 4% still covers the
            // difference.
            EXPECT_NEAR(1.0, law / hz, 0.04) << tempo << " " << notes;
            // The period the frequency names is the one the signal repeats at.
            const int64_t period = lfo.counter.period;
            EXPECT_EQ(48000.0f / float(period), lfo.frequency);
            // Rendering goes on from where the first block stopped. Equal samples one period apart
            // do not depend on the starting phase, so nothing has to be reset.
            const std::vector<float> out2 = RenderLfoBlock(lfo, 2 * period);
            for (int64_t k = 0; k < period; k += 7)
                ASSERT_EQ(out2[size_t(k)], out2[size_t(k + period)]) << tempo << " " << notes << " " << k;
        }
}

TEST(LfoWaveforms, FadeInGainFollowsItsExponentialLaw)
{
    const double x = double(LfoModulator::FadeRange);
    struct Case {
        float rate, ms;
    };
    for (const Case c : {Case{44100.0f, 1000.0f}, Case{96000.0f, 250.0f}, Case{48000.0f, 5000.0f}}) {
        LfoRectangleModulator lfo;
        // At 0.05 Hz a cycle lasts 20 s, and with the full pulse width the rectangle stays at −1
        // far longer than the longest fade here, 5 s. The negated output is then the gain itself.
        PrepareRawLfo(lfo, c.rate, 0.05f);
        lfo.SetPulseWidth(1.0f);
        lfo.SetFadeIn(c.ms);
        lfo.StartVoice();
        const int64_t samples = LfoFadeSteps(c.rate, c.ms);
        double worst = 0.0;
        RenderLfo(lfo, samples, [&](int64_t k, float v) {
            // The level grows from 0.3 by the same factor at each step and the gain is the level
            // minus 0.3, so it runs from 0 to 1. Output k has already taken step k + 1, which is
            // why the first sample is not silent.
            const double gain = 0.3 * std::pow(x, double(k + 1) / double(samples)) - 0.3;
            worst = std::max(worst, std::fabs(-double(v) - gain));
        });
        EXPECT_LT(worst, 1e-5) << c.rate << " " << c.ms;
        float after = 0.0f;
        lfo.ProcessBlock(&after, 1);
        EXPECT_EQ(-1.0f, after) << c.rate << " " << c.ms;
    }
}

TEST(LfoWaveforms, FadeEndsAtExactlyOneAndHoldsForEveryFadeTime)
{
    struct Case {
        float rate, ms;
    };
    // Short fades (a few samples, b just above a whole number) and long ones,
    // at rates where 2^31 / b is and is not a whole number.
    const Case cases[] = {{44100.0f, 0.0f},   {44100.0f, 0.01f},  {44100.0f, 0.03f},   {44100.0f, 0.05f},
                          {44100.0f, 0.1f},   {44100.0f, 0.25f},  {44100.0f, 1.0f},    {44100.0f, 2.9f},
                          {44100.0f, 10.0f},  {44100.0f, 77.7f},  {44100.0f, 1000.0f}, {48000.0f, 0.0417f},
                          {48000.0f, 5000.0f}, {96000.0f, 0.02f}, {96000.0f, 250.0f},  {32000.0f, 4.0f},
                          {22050.0f, 3333.3f}};
    for (const Case c : cases)
        for (int32_t block : {1024, 7}) {
            LfoRectangleModulator lfo;
            PrepareRawLfo(lfo, c.rate, 0.05f);
            lfo.SetPulseWidth(1.0f);
            lfo.SetFadeIn(c.ms);
            lfo.StartVoice();
            const double b = double(c.ms) * double(0.001f) * double(c.rate);
            // The 3000 samples beyond b leave room for the extra steps of a truncated increment
            // and for checking that the gain then stays at 1.
            const int64_t total = int64_t(b) + 3000;
            std::vector<float> out(size_t(total), 0.0f);
            for (int64_t done = 0; done < total; done += block)
                lfo.ProcessBlock(out.data() + done, int32_t(std::min<int64_t>(block, total - done)));
            // The rectangle sits at −1 for 19.5 s, so the output is −gain.
            int64_t end = -1;
            float last = 0.0f;
            for (int64_t k = 0; k < total; ++k) {
                const float gain = -out[size_t(k)];
                ASSERT_LE(gain, 1.0f) << c.rate << " " << c.ms << " " << block << " " << k;
                // The gain may neither fall nor pass 1, not even in the last float digit. This
                // also covers the step where the level is set to its end value in place of the
                // running product.
                ASSERT_GE(gain, last) << c.rate << " " << c.ms << " " << block << " " << k;
                if (end < 0 && gain == 1.0f)
                    end = k;
                if (end >= 0) {
                    ASSERT_EQ(1.0f, gain) << c.rate << " " << c.ms << " " << block << " " << k;
                }
                last = gain;
            }
            // It ends after about b samples: the truncated step may take a
            // few more.
            ASSERT_GE(end, 0) << c.rate << " " << c.ms << " " << block;
            // A length just above a whole number shows the rounding: 0.0417 ms at 48000 samples a
            // second is b = 2.0016, the increment falls just short of 2^30, and the fade takes
            // three steps. The upper bound is then 2.002 + 1, which still admits them.
            EXPECT_GE(double(end + 1), std::max(1.0, std::floor(b))) << c.rate << " " << c.ms;
            EXPECT_LE(double(end + 1), std::max(1.0, b * 1.0002 + 1.0)) << c.rate << " " << c.ms;
        }
}

TEST(LfoWaveforms, NewSampleRateLeavesTheFadeAndTheMultisPhase)
{
    for (int32_t subtype = 0; subtype < 6; ++subtype)
        for (int64_t rendered : {2000, 6000}) {
            std::unique_ptr<LfoModulator> lfo = MakeLfoOfSubtype(subtype);
            PrepareRawLfo(*lfo, 44100.0f, 3.0f);
            lfo->SetFadeIn(100.0f);
            lfo->StartVoice();
            RenderLfoBlock(*lfo, rendered);
            const double level = lfo->fadeLevel;
            const int32_t counter = lfo->fadeCounter;
            ModulatorPhase before{};
            lfo->GetPhase(before);
            lfo->SetSampleRate(48000.0f);
            EXPECT_EQ(level, lfo->fadeLevel) << subtype << " " << rendered;
            EXPECT_EQ(counter, lfo->fadeCounter) << subtype << " " << rendered;
            ModulatorPhase after{};
            lfo->GetPhase(after);
            if (subtype == 5) {
                EXPECT_EQ(before.phase, after.phase) << rendered;
            } else {
                // The others' oscillators go back to where a voice starts them.
                std::unique_ptr<LfoModulator> fresh = MakeLfoOfSubtype(subtype);
                PrepareRawLfo(*fresh, 44100.0f, 3.0f);
                ModulatorPhase start{};
                fresh->GetPhase(start);
                EXPECT_NEAR(start.phase, after.phase, 1e-9) << subtype << " " << rendered;
            }
        }
}

TEST(LfoWaveforms, SettingsCopyTakesTheRateOnlyWhenNothingRecomputesIt)
{
    const float control[32] = {};
    struct Case {
        bool speed, shape, changed, takesRate, takesWidth;
    };
    // The rows are: nothing attached, a speed signal, a pending change, and a shape signal. A
    // speed signal keeps the copy's own frequency, a shape signal its own pulse width, and a
    // pending change both.
    const Case cases[] = {{false, false, false, true, true},
                          {true, false, false, false, true},
                          {false, false, true, false, false},
                          {false, true, false, true, false}};
    for (int32_t subtype = 1; subtype < 6; ++subtype)
        for (const Case c : cases) {
            std::unique_ptr<LfoModulator> group = MakeLfoOfSubtype(subtype), copy = MakeLfoOfSubtype(subtype);
            PrepareRawLfo(*group, 48000.0f, 9.0f);
            PrepareRawLfo(*copy, 48000.0f, 2.0f);
            group->SetPulseWidth(0.2f);
            copy->SetPulseWidth(0.7f);
            group->rate = 0.4f;
            copy->speedSignal = c.speed ? control : nullptr;
            copy->shapeSignal = c.shape ? control : nullptr;
            copy->changed = c.changed;
            const float ownHertz = copy->frequency, ownWidth = copy->GetPulseWidthValue();
            copy->CopySettings(*group);
            // The rate value itself is copied in all four cases, so whatever recomputes the
            // frequency later starts from the group's setting.
            EXPECT_EQ(0.4f, copy->rate) << subtype;
            EXPECT_EQ(c.takesRate ? group->frequency : ownHertz, copy->frequency) << subtype << " " << c.speed;
            if (subtype == 1 || subtype == 5) {
                EXPECT_EQ(c.takesWidth ? 0.2f : ownWidth, copy->GetPulseWidthValue()) << subtype << " " << c.shape;
            }
        }
}

TEST(LfoWaveforms, FrequenciesOutsideTheRangeHoldThePeriodBetweenTwoSamplesAnd2To31)
{
    for (int32_t subtype = 1; subtype < 6; ++subtype)
        for (float hz : {0.0f, -3.0f, NAN, 1e-9f, 30000.0f, 1e9f, INFINITY}) {
            std::unique_ptr<LfoModulator> lfo = MakeLfoOfSubtype(subtype);
            PrepareRawLfo(*lfo, 48000.0f, hz);
            EXPECT_TRUE(std::isfinite(lfo->frequency)) << subtype << " " << hz;
            // A frequency above zero is required even for 0, negative and NaN input, so a
            // counter-driven waveform never stands still. The limits at 48000 samples a second are
            // 24000 Hz, two samples a period, and about 2.2e-5 Hz.
            EXPECT_GT(lfo->frequency, 0.0f) << subtype << " " << hz;
            EXPECT_LE(lfo->frequency, 24000.0f) << subtype << " " << hz;
            EXPECT_GE(lfo->frequency, 48000.0f / 2147483648.0f) << subtype << " " << hz;
            std::vector<float> out = RenderLfoBlock(*lfo, 256);
            for (float v : out)
                ASSERT_TRUE(std::fabs(v) <= 1.5f) << subtype << " " << hz;
        }
}

// While the fade runs, each sample takes its own fade step and its own
// smoothing step: a triangle against the law written out sample by sample
// (the fade's level multiplied in order, the counter's sign bit its end),
// and every waveform against itself rendered one sample a call, through
// fades that end within a block, on a block boundary and after many.
TEST(LfoWaveforms, FadingBlocksTakeTheFadeAndTheSmoothingSampleBySample)
{
    // 1.4512 ms is just under 64 samples, so that fade ends on the last sample of a 64-frame
    // block. 0 ms ends on the first sample, and 77.7 ms takes about 3427, which many blocks share.
    const float fades[] = {0.0f, 0.05f, 0.1f, 1.0f, 1.4512f, 10.0f, 77.7f};
    const int32_t blocks[] = {1024, 64, 37, 5, 1};
    for (const float ms : fades)
        for (const int32_t block : blocks) {
            LfoTriangleModulator lfo;
            lfo.SetSampleRate(44100.0f);
            lfo.SetFrequency(40.0f);
            lfo.SetFadeIn(ms);
            lfo.StartVoice();
            // The model takes its starting level, counter, oscillator and smoother value from the
            // LFO right after the start, then runs on by itself. It reads only the fade's factor,
            // its step and the smoothing from the LFO.
            double level = lfo.fadeLevel;
            int32_t counter = lfo.fadeCounter;
            LfoPhaseCounter oscillator = lfo.counter;
            float y = lfo.y;
            std::vector<float> out(static_cast<size_t>(block));
            int32_t fadedBlocks = 0;
            for (int32_t at = 0; at < 8000 && lfo.fadeCounter >= 0; at += block, ++fadedBlocks) {
                lfo.ProcessBlock(out.data(), block);
                for (int32_t i = 0; i < block; ++i) {
                    const bool over = counter < 0;
                    level *= over ? 1.0 : lfo.fadeFactor[0];
                    // The addition is done unsigned because the last step is meant to pass 2^31,
                    // and signed overflow is undefined. Once the counter is negative it adds 0;
                    // further steps would carry it round to positive values and restart the fade.
                    counter = int32_t(uint32_t(counter) + uint32_t(over ? 0 : lfo.fadeStep[0]));
                    if (counter < 0)
                        level = 1.3;
                    oscillator.Step();
                    const float x = LfoTriangleModulator::Shape(oscillator.Phase());
                    y += (x - y) * lfo.smoothing;
                    const float expected = y * float(level - 0.3);
                    // Comparing bits is stricter than comparing values, since it also tells −0
                    // from 0. It holds the block code to the same order of rounding as the loop
                    // above.
                    ASSERT_EQ(std::bit_cast<uint32_t>(expected), std::bit_cast<uint32_t>(out[size_t(i)]))
                        << ms << " ms, blocks of " << block << ", sample " << at + i;
                }
                ASSERT_EQ(std::bit_cast<uint64_t>(level), std::bit_cast<uint64_t>(lfo.fadeLevel)) << ms << " " << at;
                ASSERT_EQ(counter, lfo.fadeCounter) << ms << " " << at;
            }
            EXPECT_LT(lfo.fadeCounter, 0) << ms << " ms, blocks of " << block;
            EXPECT_GE(fadedBlocks, 1);
        }

    for (int32_t subtype = 0; subtype < 6; ++subtype)
        for (const float ms : fades)
            for (const int32_t block : {1024, 64, 37}) {
                std::unique_ptr<LfoModulator> blocked, single;
                // Both objects are built and started inside the call, so a repeated try gives them
                // a common seed again. The mix is set afterwards, as it does not touch the
                // generator.
                StartInOneMillisecond([&] {
                    blocked = MakeLfoOfSubtype(subtype);
                    single = MakeLfoOfSubtype(subtype);
                    for (LfoModulator* lfo : {blocked.get(), single.get()}) {
                        lfo->SetSampleRate(44100.0f);
                        lfo->SetFrequency(7.0f);
                        lfo->SetFadeIn(ms);
                        lfo->SetPulseWidth(0.3f);
                        lfo->StartVoice();
                    }
                });
                if (auto* multi = dynamic_cast<LfoMultiModulator*>(blocked.get())) {
                    multi->SetMix(0.3f, 0.2f, 0.2f, 0.2f, 0.1f);
                    static_cast<LfoMultiModulator&>(*single).SetMix(0.3f, 0.2f, 0.2f, 0.2f, 0.1f);
                }
                std::vector<float> out(static_cast<size_t>(block));
                for (int32_t at = 0; at < 8000 && blocked->fadeCounter >= 0; at += block) {
                    blocked->ProcessBlock(out.data(), block);
                    for (int32_t i = 0; i < block; ++i) {
                        float expected = 0.0f;
                        // One call a sample gives the reference, so a difference points at how a
                        // block carries the fade, the smoother or the oscillator across its
                        // samples.
                        single->ProcessBlock(&expected, 1);
                        ASSERT_EQ(std::bit_cast<uint32_t>(expected), std::bit_cast<uint32_t>(out[size_t(i)]))
                            << subtype << ": " << ms << " ms, blocks of " << block << ", sample " << at + i;
                    }
                    ASSERT_EQ(std::bit_cast<uint64_t>(single->fadeLevel), std::bit_cast<uint64_t>(blocked->fadeLevel));
                    ASSERT_EQ(single->fadeCounter, blocked->fadeCounter);
                }
            }
}

// Every waveform's fade against the fade's law written out: each sample is
// the same waveform's unfaded output (no fade, one sample a call) times that
// sample's gain, the level multiplied in order and set to its end where the
// counter's sign bit turns, through blocks of 1 to 3 frames as well as long
// and odd ones.
TEST(LfoWaveforms, EveryWaveformFadesInAsItsUnfadedOutputTimesTheLaw)
{
    for (int32_t subtype = 0; subtype < 6; ++subtype)
        for (const float ms : {0.05f, 1.0f, 10.0f, 77.7f})
            for (const int32_t block : {1024, 37, 5, 3, 2, 1}) {
                std::unique_ptr<LfoModulator> faded, plain;
                StartInOneMillisecond([&] {
                    faded = MakeLfoOfSubtype(subtype);
                    plain = MakeLfoOfSubtype(subtype);
                    for (LfoModulator* lfo : {faded.get(), plain.get()}) {
                        lfo->SetSampleRate(44100.0f);
                        lfo->SetFrequency(7.0f);
                        // The two objects differ in the fade time alone. With 0 ms the plain one
                        // has a gain of 1 from its first sample, so it delivers the smoothed
                        // waveform itself.
                        lfo->SetFadeIn(lfo == faded.get() ? ms : 0.0f);
                        lfo->SetPulseWidth(0.3f);
                        lfo->StartVoice();
                        if (auto* multi = dynamic_cast<LfoMultiModulator*>(lfo))
                            multi->SetMix(0.3f, 0.2f, 0.2f, 0.2f, 0.1f);
                    }
                });
                double level = faded->fadeLevel;
                int32_t counter = faded->fadeCounter;
                std::vector<float> out(static_cast<size_t>(block));
                for (int32_t at = 0; at < 8000 && faded->fadeCounter >= 0; at += block) {
                    faded->ProcessBlock(out.data(), block);
                    for (int32_t i = 0; i < block; ++i) {
                        const bool over = counter < 0;
                        level *= over ? 1.0 : faded->fadeFactor[0];
                        counter = int32_t(uint32_t(counter) + uint32_t(over ? 0 : faded->fadeStep[0]));
                        // The end value replaces the product on the same sample whose step turns
                        // the sign, so that sample already has a gain of 1. At 0.05 ms, b is 2.205
                        // and this happens on the third sample.
                        if (counter < 0)
                            level = 1.3;
                        float unfaded = 0.0f;
                        plain->ProcessBlock(&unfaded, 1);
                        const float expected = unfaded * float(level - 0.3);
                        ASSERT_EQ(std::bit_cast<uint32_t>(expected), std::bit_cast<uint32_t>(out[size_t(i)]))
                            << subtype << ": " << ms << " ms, blocks of " << block << ", sample " << at + i;
                    }
                    ASSERT_EQ(std::bit_cast<uint64_t>(level), std::bit_cast<uint64_t>(faded->fadeLevel));
                    ASSERT_EQ(counter, faded->fadeCounter);
                }
                // The longest fade takes about 3427 samples, so the loop has to stop because the
                // counter turned negative and not because of its limit of 8000.
                EXPECT_LT(faded->fadeCounter, 0) << subtype << ": " << ms << " ms, blocks of " << block;
            }
}

} // namespace
