/*
 * Runs the surround panner over whole blocks and checks its output against a Python model, against
 * its own plain code path and against filter designs from scipy. The model comparison writes
 * layouts, input and modulation into a script as text, lets the script store its result as doubles
 * in a scratch file, and compares that frame by frame. Other tests inspect the state left by
 * set-up: derived terms, crossover sections, work memory, gains and read positions. Parameters are
 * set before the blocks run, and the literals in the scripts have to agree with those given to the
 * module.
 */
#include "dsp/src/SimdFlag.h"
#include "effects/modules/PannerTrig.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One configuration for the model comparison. The layout is a table id, and the frame count is for
// one block, of which three are run.
struct PannerBlockCase {
    const char* name;
    int32_t layout;
    int32_t sources;
    float rate;
    bool delays, doppler;
    bool modulated;
    int32_t frames;
    // The first block starts with the settings-changed flag and per-voice
    // offsets, as a note's static modulation leaves a voice's panner.
    bool changed = false;
};

// Writes the layout as a Python list of x, y, role tuples; Python accepts the trailing comma. The
// six decimals of to_string mean that a source at 1/3 reaches the model as 0.333333.
std::string PannerLayoutText(const SpeakerLayout& layout)
{
    std::string text = "[";
    for (int32_t j = 0; j < layout.count; ++j)
        text += "(" + std::to_string(layout.entries[j].x) + "," + std::to_string(layout.entries[j].y) + "," +
                std::to_string(int(layout.entries[j].role)) + "),";
    return text + "]";
}

std::string PannerFloats(const float* values, size_t count)
{
    std::string text = "[";
    for (size_t k = 0; k < count; ++k) {
        char buffer[32];
        // Nine significant digits are enough to give back the same float when the text is parsed
        // and rounded to single precision.
        std::snprintf(buffer, sizeof buffer, "%.9g,", double(values[k]));
        text += buffer;
    }
    return text + "]";
}

TEST(SurroundPannerBlocks, MatchTheModel)
{
    const PannerBlockCase cases[] = {
        {"mono into 5.1 cinema", 16, 1, 44100.0f, false, false, false, 96},
        {"mono into 5.1 cinema, delays and Doppler", 16, 1, 8000.0f, true, true, true, 96},
        {"stereo into 7.1 music", 29, 2, 44100.0f, false, false, true, 80},
        {"stereo into 7.1 music, delays", 29, 2, 8000.0f, true, false, false, 96},
        {"stereo into 7.1 music, Doppler", 29, 2, 8000.0f, false, true, true, 72},
        {"stereo into 7.1 music, delays and Doppler", 29, 2, 8000.0f, true, true, true, 88},
        {"16 into 16.0 theater surround", 41, 16, 8000.0f, false, false, false, 96},
        {"16 into 10.2 surround th, delays and Doppler", 35, 16, 8000.0f, true, true, false, 96},
        {"mono into 5.1 cinema, changed", 16, 1, 44100.0f, false, false, false, 96, true},
        {"stereo into 7.1 music, delays, changed", 29, 2, 8000.0f, true, false, false, 72, true},
        {"stereo into 7.1 music, Doppler, modulated and changed", 29, 2, 8000.0f, false, true, true, 80, true},
        {"stereo into 7.1 music, delays and Doppler, modulated and changed", 29, 2, 8000.0f, true, true, true, 88,
         true},
    };
    const float voiceOffsets[4] = {0.1f, 0.05f, 0.2f, -0.15f};
    constexpr int32_t Blocks = 3;
    // Three values per block, one for each started period of 32 frames: 96 frames fill three
    // periods, while 72 frames make two full ones and one of 8.
    const float modulation[Blocks][3] = {{0.0f, 0.1f, 0.2f}, {0.3f, 0.25f, 0.2f}, {-0.1f, -0.3f, -0.5f}};
    for (const PannerBlockCase& c : cases) {
        const int32_t Frames = c.frames;
        SpeakerLayout speakers, sources;
        GetSpeakerLayout(speakers, c.layout);
        sources.count = c.sources;
        // Spreads the sources over a 4 by 4 grid with steps of 1/3; source 5 lands at 1/3, 1/3. A
        // single source is moved to y = 0.2, away from the speaker at 0, 0.
        for (int32_t i = 0; i < c.sources; ++i)
            sources.entries[i] = {float(i % 4) / 3.0f, float(i / 4) / 3.0f + (c.sources == 1 ? 0.2f : 0.0f), 0};
        SurroundPannerDsp p;
        ModuleRig rig(16);
        rig.SetUp(p, EffectClassId(EffectSurroundPanner), c.rate);
        // Size 0.6, divergence 0.75, crossover 250 Hz, the level 0.8, gain law 0 and the four
        // offsets appear again in the script below, so a change here needs the same change there.
        p.SetParameters(&speakers, &sources, 0.6f, 0.75f, 250.0f, 0.8f, c.delays, true, c.doppler, 0.5f, 0.5f, 0.5f,
                        0, 0.05f, -0.1f, 0.1f, 0.2f, false);
        p.SetInputChannelCount(c.sources);
        p.SetOutputChannelCount(speakers.count);
        Signal in = MakeSignal(16, Frames * Blocks), out = MakeSignal(16, Frames * Blocks);
        std::vector<float> flat;
        for (int32_t i = 0; i < c.sources; ++i)
            for (int32_t k = 0; k < Frames * Blocks; ++k) {
                // Each source gets its own frequency and phase, so swapped sources would show. The
                // impulse at frame 7 of the whole run makes a misplaced delay stand out.
                in[size_t(i)][size_t(k)] = float(std::sin(0.05 * k * (i + 1) + i)) * 0.5f + (k == 7 ? 1.0f : 0.0f);
                // Samples are stored source after source, the order that the reshape in the script
                // expects.
                flat.push_back(in[size_t(i)][size_t(k)]);
            }
        // Has to follow SetParameters and come before the first block, because it marks the panner
        // as changed with offsets that the parameters do not contain.
        if (c.changed) {
            std::copy(voiceOffsets, voiceOffsets + 4, p.positionModulationOffset);
            p.changed = true;
        }
        for (int32_t b = 0; b < Blocks; ++b) {
            // A null pointer means no modulation on that axis.
            p.positionModulation[SurroundPannerDsp::X] = c.modulated ? modulation[b] : nullptr;
            // The azimuth takes the rows in reverse block order, so the two axes differ in the
            // first and last block. The script mirrors this with its 2 - b.
            p.positionModulation[SurroundPannerDsp::Azimuth] = c.modulated ? modulation[Blocks - 1 - b] : nullptr;
            rig.Run(p, in, out, b * Frames, Frames);
        }
        const std::string base = ProcessScratchFile("panner_blocks");
        // The model transforms the module's own prototype sections, passed in the order b1, b2,
        // a1, a2, b0.
        const std::string prototypes =
            "[(" + std::to_string(p.crossover.prototype[0].b1) + "," + std::to_string(p.crossover.prototype[0].b2) +
            "," + std::to_string(p.crossover.prototype[0].a1) + "," + std::to_string(p.crossover.prototype[0].a2) +
            "," + std::to_string(p.crossover.prototype[0].b0) + "),(" + std::to_string(p.crossover.prototype[1].b1) +
            "," + std::to_string(p.crossover.prototype[1].b2) + "," + std::to_string(p.crossover.prototype[1].a1) +
            "," + std::to_string(p.crossover.prototype[1].a2) + "," + std::to_string(p.crossover.prototype[1].b0) +
            ")]";
        // The script rounds the crossover sections to single precision, as the module holds them
        // in floats, and then calls the model block by block so that its state carries over too.
        // The changed flag goes to the first block alone. The joined output is written speaker
        // after speaker as little-endian doubles.
        RunPython(std::string("import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
                              "import numpy as np, panner_model as m\n"
                              "spk = ") +
                  PannerLayoutText(speakers) + "\nsrc = " + PannerLayoutText(sources) +
                  "\nx = np.array(" + PannerFloats(flat.data(), flat.size()) + ").reshape(" +
                  std::to_string(c.sources) + ", -1)\n"
                  "mods = " + PannerFloats(&modulation[0][0], 9) + "\n"
                  "p = m.Panner(spk, src, 0.6, 0.75, (0.05, -0.1, 0.1, 0.2), 0, rate=" + std::to_string(c.rate) +
                  ")\n"
                  "sections, _ = m.crossover_sections(" + prototypes + ", 250.0, " + std::to_string(c.rate) + ")\n"
                  "sec = [(s[0], s[1], s[2], s[3], s[4]) for s in sections]\n"
                  "sec = [(float(np.float32(a1)), float(np.float32(a2)), float(np.float32(b0)), "
                  "float(np.float32(b1)), float(np.float32(b2))) for a1, a2, b0, b1, b2 in sec]\n"
                  "pr = m.Processor(p, " + (c.delays ? "True" : "False") + ", " + (c.doppler ? "True" : "False") +
                  ", True, 0.8, sec)\n"
                  "changed = " + (c.changed ? "True" : "False") + "\n"
                  "if changed:\n"
                  "  p.voice = [np.float32(v) for v in " + PannerFloats(voiceOffsets, 4) + "]\n"
                  "outs = []\nF = " + std::to_string(Frames) + "\n"
                  "for b in range(3):\n"
                  "  if " + (c.modulated ? "True" : "False") + ":\n"
                  "    p.mod[0] = [np.float32(v) for v in mods[3 * b:3 * b + 3]]\n"
                  "    p.mod[3] = [np.float32(v) for v in mods[3 * (2 - b):3 * (2 - b) + 3]]\n"
                  "  outs.append(np.array(pr.block([x[i, F * b:F * b + F] for i in range(len(src))], "
                  "changed and b == 0)))\n"
                  "np.concatenate(outs, axis=1).astype('<f8').tofile('" + base + "')\n");
        const std::string bytes = ReadBytes(base);
        // The size is checked before the copy and the indexing below rely on it. For 5.1 with 96
        // frames it is 6 × 96 × 3 × 8 = 13824 bytes.
        ASSERT_EQ(size_t(speakers.count) * Frames * Blocks * 8, bytes.size()) << c.name;
        std::vector<double> expected(bytes.size() / 8);
        std::memcpy(expected.data(), bytes.data(), bytes.size());
        // The model's output is one run of all blocks per speaker, so speaker j starts at j ×
        // Frames × Blocks and block b lies b × Frames further on.
        for (int32_t b = 0; b < Blocks; ++b)
            for (int32_t j = 0; j < speakers.count; ++j)
                for (int32_t k = 0; k < Frames; ++k)
                    ASSERT_NEAR(expected[size_t(j) * Frames * Blocks + size_t(b * Frames + k)],
                                out[size_t(j)][size_t(b * Frames + k)], 1e-5)
                        << c.name << " block " << b << " speaker " << j << " frame " << k;
    }
}

}

namespace {

TEST(SurroundPannerSetUp, DerivedValuesCrossoverAndReallocation)
{
    // 0.0177878 is the warped position of 250 Hz at 44100 Hz: 250 / 22050 × π/2 × 0.99878. The
    // ratio is the coefficient that shifts the prototype from 0.5 to that position.
    EXPECT_NEAR(0.93693, WarpSine(0.5 - 0.0177878) / WarpSine(0.5 + 0.0177878), 1e-5);
    SurroundPannerDsp p;
    p.SetSampleRate(44100.0f);
    SpeakerLayout speakers, sources;
    GetSpeakerLayout(speakers, 16);
    sources.count = 2;
    // Captures the layouts by reference, so edits made to them between calls take effect at the
    // next call.
    const auto setUp = [&](bool delays, bool doppler, float size, float divergence, bool temporary) {
        p.SetParameters(&speakers, &sources, size, divergence, 250.0f, 0.5f, delays, true, doppler, 0.5f, 0.5f, 0.5f,
                        0, 0.0f, 0.0f, 0.0f, 0.0f, temporary);
    };
    setUp(false, false, 1.0f, 0.75f, false);
    // A larger size gives a smaller term: size 1.0 gives 0.1 here, and size 0.1 gives 1.0 further
    // down.
    EXPECT_NEAR(0.1f, p.sizeTerm, 1e-7);
    EXPECT_EQ(1.5f, p.divergenceTerm);
    EXPECT_FALSE(p.HasWorkMemory()) << "no delays, no Doppler: no work memory";
    EXPECT_EQ(0, p.GetWorkMemorySize());
    EXPECT_TRUE(p.crossover.plainKernel);
    // The crossover: unit gain at 0 Hz, the sections of the transformation.
    const BiquadSection* k = p.crossover.sections;
    // At 0 Hz a section's gain is the sum of its numerator over 1 − a1 − a2, since the feedback
    // terms are stored with the sign they are added with. The sections run in series, so their
    // gains multiply.
    double dc = 1.0;
    for (int32_t s = 0; s < 2; ++s)
        dc *= (double(k[s].b0) + k[s].b1 + k[s].b2) / (1.0 - k[s].a1 - k[s].a2);
    EXPECT_NEAR(1.0, dc, 1e-4);

    // A crossover at x = 0.5 (a quarter of the rate, warped) moves nothing:
    // α = 0 leaves the prototype's sections, their numerators normalised to
    // gain 1 at 0 Hz.
    const float unmoved = float(0.5 * 22050.0 / (M_PI / 2.0 * 0.9987809049669));
    p.SetParameters(&speakers, &sources, 1.0f, 0.75f, unmoved, 0.5f, false, true, false, 0.5f, 0.5f, 0.5f, 0, 0.0f,
                    0.0f, 0.0f, 0.0f, false);
    const BiquadSection* proto = p.crossover.prototype;
    // Both denominators at 0 Hz added together, divided by both numerators added together. The one
    // factor scales the two sections alike, while the feedback terms must stay exactly as they
    // were.
    const double g = (2.0 - (double(proto[0].a1) + proto[0].a2 + proto[1].a1 + proto[1].a2)) /
                     (double(proto[0].b0) + proto[0].b1 + proto[0].b2 + proto[1].b0 + proto[1].b1 + proto[1].b2);
    // The pointer k was taken before the second SetParameters but points into the crossover
    // itself, so it now sees the new sections.
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(proto[s].a1, k[s].a1) << s;
        EXPECT_EQ(proto[s].a2, k[s].a2) << s;
        EXPECT_FLOAT_EQ(float(proto[s].b0 * g), k[s].b0) << s;
        EXPECT_FLOAT_EQ(float(proto[s].b1 * g), k[s].b1) << s;
        EXPECT_FLOAT_EQ(float(proto[s].b2 * g), k[s].b2) << s;
    }

    // Delays are switched on here, so it is the temporary flag in the last argument that keeps the
    // memory from being allocated.
    setUp(true, false, 0.1f, 0.0f, true);
    EXPECT_NEAR(1.0f, p.sizeTerm, 1e-7);
    EXPECT_FALSE(p.HasWorkMemory()) << "a temporary never allocates";
    setUp(true, true, 0.1f, 0.0f, false);
    ASSERT_TRUE(p.HasWorkMemory());
    // Counts 4-byte floats in lines of 1411 frames. Two sources and six speakers need 2 × 6 + 3 =
    // 15 lines, 84660 bytes; the third source further down raises this to 22.
    EXPECT_EQ(4 * 1411 * (2 * 6 + 3), p.GetWorkMemorySize());
    // The address is kept to tell a reused block from a new one.
    void* block = p.history.block.GetData();
    speakers.entries[0].x = 0.3f;
    setUp(true, true, 0.5f, 0.5f, false);
    EXPECT_EQ(block, p.history.block.GetData()) << "positions alone never reallocate";
    // Another source changes the number of lines, so unlike a moved speaker it does change the
    // size of the block.
    sources.count = 3;
    setUp(true, true, 0.5f, 0.5f, false);
    EXPECT_EQ(4 * 1411 * (3 * 6 + 4), p.history.block.GetSize());
    setUp(false, false, 0.5f, 0.5f, false);
    EXPECT_FALSE(p.HasWorkMemory());
}

// The sources' air filters four at a time and the vector gain mix against
// the one-source, one-frame-at-a-time forms: the same floats, whether the
// block is steady, gliding to new targets or modulated, for source counts
// that fill groups of four and leave remainders.
TEST(SurroundPannerBlocks, VectorAndPlainFormsAgreeBitForBit)
{
    // The flag is shared by the whole program, so its value is put back at the end for the tests
    // that run later.
    const bool saved = SseAvailable;
    // One source is a remainder alone, six make a group of four and two left over, and sixteen
    // fill four groups.
    for (int32_t sourceCount : {1, 6, 16})
        for (int32_t law : {0, 1}) {
            SpeakerLayout speakers, sources;
            GetSpeakerLayout(speakers, sourceCount == 16 ? 41 : 16);
            sources.count = sourceCount;
            for (int32_t i = 0; i < sourceCount; ++i)
                sources.entries[i] = {float(i % 4) / 3.0f, float(i / 4) / 3.0f, 0};
            // The output is indexed with the bool of the loop below: 0 holds the plain form, 1 the
            // vector form.
            Signal in = MakeSignal(16, 1000), out[2] = {MakeSignal(16, 1000), MakeSignal(16, 1000)};
            for (int32_t i = 0; i < sourceCount; ++i)
                for (int32_t k = 0; k < 1000; ++k)
                    in[size_t(i)][size_t(k)] = float(std::sin(0.07 * k * (i + 1) + i)) * 0.5f;
            // One value per 32-frame period of the last block.
            const float modulation[9] = {0.0f, 0.1f, 0.2f, 0.3f, 0.25f, 0.2f, 0.1f, 0.0f, -0.1f};
            for (bool vector : {false, true}) {
                // Set before the panner is created, so that set-up and processing see the same
                // choice. A new panner for each pass gives both forms the same starting state.
                SseAvailable = vector;
                SurroundPannerDsp p;
                ModuleRig rig(16);
                rig.SetUp(p, EffectClassId(EffectSurroundPanner), 44100.0f);
                auto setUp = [&](float size) {
                    p.SetParameters(&speakers, &sources, size, 0.75f, 250.0f, 0.8f, false, true, false, 0.5f, 0.5f,
                                    0.5f, law, 0.05f, -0.1f, 0.1f, 0.2f, false);
                };
                setUp(0.6f);
                p.SetInputChannelCount(sourceCount);
                p.SetOutputChannelCount(speakers.count);
                // Steady (in blocks whose lengths are no multiple of four),
                // then a new size (the gains glide), then modulated.
                rig.Run(p, in, out[vector], 0, 253);
                // Ends at frame 256, after a block shorter than a group of four frames.
                rig.Run(p, in, out[vector], 253, 3);
                // Changes the size between blocks without clearing, so the gains have to move from
                // their present values to the new ones.
                setUp(0.3f);
                rig.Run(p, in, out[vector], 256, 256);
                rig.Run(p, in, out[vector], 512, 200);
                // The remaining 288 frames are nine periods of 32, matching the nine modulation
                // values.
                p.positionModulation[SurroundPannerDsp::X] = modulation;
                rig.Run(p, in, out[vector], 712, 288);
            }
            // Comparing bytes is stricter than comparing floats, as it also tells 0 from −0.
            for (int32_t j = 0; j < speakers.count; ++j)
                ASSERT_EQ(0, std::memcmp(out[0][size_t(j)].data(), out[1][size_t(j)].data(), 1000 * sizeof(float)))
                    << sourceCount << " sources, law " << law << ", speaker " << j;
        }
    SseAvailable = saved;
}

// Gains and read positions glide in later blocks, but after set-up there is no earlier value to
// glide from. One block is run, and the state it leaves must already belong to the targets.
TEST(SurroundPannerSetUp, FirstBlockAfterClearStartsAtTheTargets)
{
    SpeakerLayout speakers, sources;
    GetSpeakerLayout(speakers, 16);
    sources.count = 1;
    sources.entries[0] = {0.2f, 0.3f, 0};
    SurroundPannerDsp p;
    ModuleRig rig(6);
    rig.SetUp(p, EffectClassId(EffectSurroundPanner), 44100.0f);
    p.SetParameters(&speakers, &sources, 0.6f, 0.75f, 250.0f, 1.0f, true, false, false, 0.5f, 0.5f, 0.5f, 1, 0.0f,
                    0.0f, 0.0f, 0.0f, false);
    p.SetInputChannelCount(1);
    p.SetOutputChannelCount(6);
    Signal in = MakeSignal(6, 64, 1.0f), out = MakeSignal(6, 64);
    rig.Run(p, in, out, 0, 64);
    // Stops before entry 5 of the 5.1 layout, the low-frequency speaker.
    for (int32_t j = 0; j < 5; ++j) {
        EXPECT_NEAR(p.GetPairGain(0, j), p.gains[0][j], 1e-20) << j;
        const int32_t delay = p.GetSpeakerDelay(p.GetPairDistance(0, j, true));
        // Reading starts the delay's length behind the write position at historyLength and moves
        // on by the 64 frames of the block. With a line of 1411 frames, a delay of 344 would end
        // at 1411 − 344 + 64 = 1131.
        EXPECT_EQ(float(p.historyLength - delay + 64), p.routes[0][j].readPosition + 0.0f) << j;
    }
}

}

namespace {

// The low-frequency crossover is a fourth-order Butterworth low-pass at the
// crossover frequency: its sections answer as scipy's design does.
TEST(SurroundPannerSetUp, CrossoverAnswersAsAFourthOrderButterworthLowPass)
{
    struct Case {
        float rate, frequency;
    } cases[] = {{44100.0f, 250.0f}, {48000.0f, 120.0f}, {96000.0f, 80.0f}};
    for (const Case& c : cases) {
        SurroundPannerDsp p;
        p.SetSampleRate(c.rate);
        SpeakerLayout speakers, sources;
        GetSpeakerLayout(speakers, 16);
        sources.count = 1;
        p.SetParameters(&speakers, &sources, 1.0f, 0.75f, c.frequency, 1.0f, false, true, false, 0.5f, 0.5f, 0.5f,
                        1, 0.0f, 0.0f, 0.0f, 0.0f, false);
        // Collects the sections as rows of a Python list in scipy's order b0, b1, b2, 1, a1, a2.
        std::string sos = "[";
        for (const BiquadSection& k : p.crossover.sections) {
            char row[160];
            // The feedback terms change sign because scipy writes the denominator as 1 + a1 + a2,
            // whereas the module adds its feedback.
            std::snprintf(row, sizeof row, "[%.9g,%.9g,%.9g,1,%.9g,%.9g],", double(k.b0), double(k.b1), double(k.b2),
                          -double(k.a1), -double(k.a2));
            sos += row;
        }
        sos += "]";
        // Compares the magnitudes at 0 Hz, half, one, two and four times the crossover frequency,
        // and prints the largest difference in decibels.
        const std::string answer = RunPython(
            "import numpy as np\nfrom scipy import signal\n"
            "fs, fc = " + std::to_string(c.rate) + ", " + std::to_string(c.frequency) + "\n"
            "f = [0.0, 0.5 * fc, fc, 2 * fc, 4 * fc]\n"
            "ours = abs(signal.sosfreqz(np.array(" + sos + "), worN=f, fs=fs)[1])\n"
            "b, a = signal.butter(4, fc, fs=fs)\n"
            "theirs = abs(signal.freqz(b, a, worN=f, fs=fs)[1])\n"
            "print(max(abs(20 * np.log10(ours) - 20 * np.log10(theirs))))\n");
        // The limit of 0.05 is in decibels and applies to the worst of the five frequencies.
        EXPECT_LT(std::stod(answer), 0.05) << c.rate << " Hz, crossover at " << c.frequency << " Hz";
    }
}

}
