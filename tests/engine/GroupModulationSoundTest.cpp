// The rebuilt modulators heard: an LFO on the pitch of a rendered sine,
// a glide between two keys and a pitch bend through a drawn table, measured
// through the analytic signal; an LFO moving a low-pass over noise, measured
// by Welch's method; the velocity scaling an envelope's attack.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/Commands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

constexpr double SoundPi = 3.14159265358979323846;
// Where the pressure comes in the pressure test: within a block.
constexpr int32_t PressureFrame = 22050 + 77;

// A sine of 440 Hz at key 69, a second long.
Sample* LoadSoundSine(SoundingEngine& s)
{
    return s.LoadSample(1, 44100, [](int32_t f, int32_t) { return float(0.5 * std::sin(2 * SoundPi * 440.0 * f / 44100)); });
}

// The left channel as raw floats in a file of the test's own, for the
// oracle; removed with the object.
struct SoundFile {
    explicit SoundFile(const std::string& name, const std::vector<float>& samples)
        : path(std::string(VANTREL_TEST_BINARY_DIR) + "/" + name + "-" + std::to_string(getpid()) + ".f32")
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                                    std::streamsize(samples.size() * sizeof(float)));
    }
    ~SoundFile() { unlink(path.c_str()); }
    std::string path;
};

// Python that leaves in `o` the pitch of the file's sine in octaves above
// 440 Hz, sample by sample (the analytic signal's instantaneous frequency,
// averaged over 10 ms against the interpolation's ripple).
std::string OctavesAbove440(const std::string& file)
{
    return "import numpy as np\n"
           "from scipy.signal import hilbert\n"
           "x = np.fromfile('" + file + "', dtype=np.float32).astype(float)\n"
           "f = np.diff(np.unwrap(np.angle(hilbert(x)))) * 44100 / (2 * np.pi)\n"
           "o = np.convolve(np.log2(np.abs(f) / 440.0), np.ones(441) / 441, mode='same')\n";
}

TEST(GroupModulationSound, TheVelocityScalesTheAttackByItsCube)
{
    // Velocity on "ahdsr_attack" at intensity 1: the scale factor is the
    // velocity itself, and the attack of 200 ms lasts 200 ms × v³: the
    // envelope on the volume of a constant sample reaches its hold level
    // on that frame.
    for (int32_t velocity : {127, 96, 64, 32, 1}) {
        SCOPED_TRACE(velocity);
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, 30000, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
        IntMod& envelope = s.AddVolumeEnvelope(0, 0);
        envelope.envelope.attack = 200.0f;
        envelope.envelope.hold = 100.0f;
        envelope.envelope.sustain = 0.5f;
        ExtMod& source = *ProvideExtMod(s.group->extMods[0]);
        source.active = 1;
        source.source = ExtModSourceVelocity;
        source.targets[0] = {73, 0, 1.0f};
        source.targetCount = 1;
        s.RebuildModulators();
        const std::vector<float> out = s.Play({NoteOn(0, 60, velocity)}, 16384).left;

        const float v = float(velocity) * 0.007874016f;
        const uint32_t expected = uint32_t(200.0f * (v * v * v) * 0.001f * 44100.0f);
        const auto first = std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; });
        ASSERT_NE(first, out.end());
        const float peak = *std::max_element(out.begin(), out.end());
        ASSERT_GT(peak, 0.0f);
        const auto top = std::find_if(first, out.end(), [peak](float x) { return x >= peak * (1.0f - 1e-6f); });
        EXPECT_NEAR(double(expected), double(top - first), 2.0);
        EXPECT_EQ(peak, out[size_t(top - out.begin()) + 2000]) << "the hold follows at the attack's level";
    }
}

TEST(GroupModulationSound, AGlideFollowsItsLineInOctaves)
{
    // A silent key 60 leaves the group's last key; key 72 then glides from
    // key 60's pitch to its own in 300 ms, along a straight line in octaves.
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.0f; }), 60, 60, 60);
    s.AddZone(LoadSoundSine(s), 61, 127, 69);
    IntMod& glide = *ProvideIntMod(s.group->intMods[0]);
    glide.kind = IntModGlide;
    glide.glide.type = 1;
    glide.glide.coef = 300.0f;
    glide.targets[0] = {6, -1, 1.0f};
    glide.targetCount = 1;
    s.RebuildModulators();
    constexpr int32_t Start = 4096;
    const std::vector<float> out = s.Play({NoteOn(0, 60), NoteOn(Start, 72)}, Start + 22050).left;
    ASSERT_TRUE(std::all_of(out.begin(), out.begin() + Start, [](float x) { return x == 0.0f; }));
    SoundFile file("glide", std::vector<float>(out.begin() + Start, out.end()));

    // Cents between the measured pitch and the line from -9 to +3
    // semitones over the glide's 13230 samples, then flat (away from the
    // edges and the bend of the line).
    std::istringstream printed(RunPython(OctavesAbove440(file.path) +
                                         "n = 13230\n"
                                         "t = np.arange(len(o))\n"
                                         "line = -0.75 + np.minimum(t / n, 1.0)\n"
                                         "keep = (t > 882) & (t < len(o) - 882) & (np.abs(t - n) > 882)\n"
                                         "e = 1200 * np.abs(o - line)[keep]\n"
                                         "print(float(np.max(e)), 1200 * float(o[n // 2] + 0.75))\n"));
    double worst = 1e9, halfway = 0.0;
    printed >> worst >> halfway;
    EXPECT_LT(worst, 2.0);
    EXPECT_NEAR(600.0, halfway, 2.0) << "half an octave up at half the time";
}

TEST(GroupModulationSound, APitchBendSoundsThroughItsDrawnTable)
{
    // A pitch bend whose table holds a parabola from -0.3 to +0.3 octaves:
    // each bend's upper seven bits pick the table point the pitch follows.
    SoundingEngine s;
    s.AddZone(LoadSoundSine(s), 0, 127, 69);
    ExtMod& bend = *ProvideExtMod(s.group->extMods[0]);
    bend.active = 1;
    bend.source = ExtModSourcePitchBend;
    bend.delay = 0.0f;
    bend.targets[0] = {6, -1, 1.0f};
    bend.targetCount = 1;
    bend.useModTable = 1;
    bend.modTableValid = 1;
    for (int32_t i = 0; i < ExtMod::TablePointCount; ++i)
        bend.modTable[i] = 0.6f * float(i * i) / (127.0f * 127.0f) - 0.3f;
    s.RebuildModulators();
    const int32_t points[] = {0, 32, 96, 127};
    std::vector<MidiEvent> events;
    for (int32_t k = 0; k < 4; ++k)
        events.push_back({k * 11025, 0xE0, 0, uint8_t(points[k])});
    events.push_back(NoteOn(0, 69));
    SoundFile file("bend", s.Play(events, 44100).left);

    // The median pitch of the middle half of each quarter second.
    std::istringstream printed(RunPython(OctavesAbove440(file.path) +
                                         "for k in range(4):\n"
                                         "    print(float(np.median(o[k * 11025 + 2756 : k * 11025 + 8269])))\n"));
    for (int32_t point : points) {
        SCOPED_TRACE(point);
        double octaves = 1e9;
        printed >> octaves;
        EXPECT_NEAR(double(bend.modTable[point]), octaves, 1.0 / 1200.0);
    }
}

TEST(GroupModulationSound, AnLfoMovesTheCutoffOfALowPassOverNoiseAsTheCutoffLawSays)
{
    // White noise through a group's two-pole low-pass at cutoff 0.6, a
    // rectangle LFO of 1 Hz on the cutoff with intensity 0.2: each half
    // second the filter sits at 0.8 or at 0.4. Its -3 dB point, from the
    // transfer function that Welch's cross-spectrum of noise in and sound
    // out gives, lies where the cutoff law puts it: the fraction of the
    // Nyquist frequency (e^6.15c - 1) / (e^6.15 - 1), lifted by 0.002,
    // scaled by 1 / 1.002, the low-pass shift's 0.99878 and the two-pole
    // warp of 0.99.
    SoundingEngine s;
    std::mt19937 random(39);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(4 * 44100);
    for (float& x : noise)
        x = uniform(random);
    s.AddZone(s.LoadSample(1, int32_t(noise.size()), [&noise](int32_t f, int32_t) { return noise[size_t(f)]; }), 0,
              127, 60);
    EffectSlot& filter = *ProvideEffectSlot(s.group->insertFx[0]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    filter.filter.cutoff = 0.6f;
    filter.filter.resonance = 0.0f;
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 1;
    lfo.frequency = 1.0f;
    lfo.targets[0] = {23, 0, 0.2f};
    lfo.targetCount = 1;
    s.RebuildModulators();
    ASSERT_TRUE(s.group->insertObjects[0].IsActive());
    SoundFile in("noise-in", noise);
    SoundFile out("noise-out", s.Play({NoteOn(0, 60)}, int32_t(noise.size())).left);

    // Per half second (its first 100 ms left to the step): the frequency
    // where |H| falls 3 dB below its level at the lowest bins.
    std::istringstream printed(RunPython("import numpy as np\n"
                                         "from scipy.signal import csd, welch\n"
                                         "x = np.fromfile('" + in.path + "', dtype=np.float32).astype(float)\n"
                                         "y = np.fromfile('" + out.path + "', dtype=np.float32).astype(float)\n"
                                         "for h in range(8):\n"
                                         "    a, b = h * 22050 + 4410, (h + 1) * 22050\n"
                                         "    f, pxy = csd(x[a:b], y[a:b], fs=44100, nperseg=2048)\n"
                                         "    f, pxx = welch(x[a:b], fs=44100, nperseg=2048)\n"
                                         "    g = 20 * np.log10(np.abs(pxy / pxx))\n"
                                         "    g -= np.mean(g[1:5])\n"
                                         "    k = int(np.argmax(g < -3.0))\n"
                                         "    print(f[k - 1] + (f[k] - f[k - 1]) * (-3.0 - g[k - 1]) / (g[k] - g[k - 1]))\n"));
    // The exponential as the nine-term series the law is written with.
    auto series = [](double t) {
        double sum = 1.0, term = 1.0;
        for (int32_t k = 1; k <= 8; ++k)
            sum += term *= t / k;
        return sum;
    };
    auto law = [&series](double c) {
        const double fraction = (series(6.15 * c) - 1.0) / (series(6.15) - 1.0);
        return 22050.0 * 0.9987809049669 * 0.99 * (fraction + 0.002) / 1.002;
    };
    double corners[8] = {};
    for (double& corner : corners)
        printed >> corner;
    // The LFO starts in one half of its period and keeps alternating.
    const bool highFirst = corners[0] > corners[1];
    for (int32_t h = 0; h < 8; ++h) {
        SCOPED_TRACE(h);
        const double expected = law((h % 2 == 0) == highFirst ? 0.8 : 0.4);
        EXPECT_NEAR(expected, corners[h], expected * 0.02);
    }
}

TEST(GroupModulationSound, AnLfoOnThePitchSwingsTheSineByItsIntensity)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 88200, [](int32_t f, int32_t) { return float(0.5 * std::sin(2 * SoundPi * 440.0 * f / 44100)); }),
              0, 127, 69);
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = 5.0f;
    // One octave per unit of intensity: a twelfth swings by a semitone.
    lfo.targets[0] = {6, -1, 1.0f / 12.0f};
    lfo.targetCount = 1;
    s.group->RebuildDspObjects(true);
    StereoOut out = s.Play({NoteOn(0, 69)}, 44100);

    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/lfo-pitch-" + std::to_string(getpid()) + ".f32";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.left.data()),
                                                std::streamsize(out.left.size() * sizeof(float)));
    // Cents of the instantaneous frequency against 440 Hz (averaged over
    // 10 ms against the interpolation's ripple), fitted by the sinusoid of the best rate near 5 Hz:
    // its amplitude and the largest deviation from the fit.
    std::istringstream printed(RunPython("import numpy as np\n"
                                         "from scipy.signal import hilbert\n"
                                         "x = np.fromfile('" + file + "', dtype=np.float32).astype(float)\n"
                                         "phase = np.unwrap(np.angle(hilbert(x)))\n"
                                         "f = np.diff(phase) * 44100 / (2 * np.pi)\n"
                                         "c = 1200 * np.log2(np.abs(f) / 440.0)\n"
                                         "c = np.convolve(c, np.ones(441) / 441, mode='same')\n"
                                         "t = np.arange(len(c)) / 44100.0\n"
                                         "keep = slice(4410, len(c) - 4410)\n"
                                         "best = None\n"
                                         "for r in np.arange(4.8, 5.2, 0.0005):\n"
                                         "    A = np.stack([np.sin(2*np.pi*r*t), np.cos(2*np.pi*r*t), np.ones_like(t)], 1)[keep]\n"
                                         "    w, *_ = np.linalg.lstsq(A, c[keep], rcond=None)\n"
                                         "    e = float(np.max(np.abs(A @ w - c[keep])))\n"
                                         "    if best is None or e < best[2]:\n"
                                         "        best = (r, float(np.hypot(w[0], w[1])), e)\n"
                                         "print(best[0], best[1], best[2])\n"));
    unlink(file.c_str());
    double measuredRate = 0.0, amplitude = 0.0, deviation = 1e9;
    printed >> measuredRate >> amplitude >> deviation;
    EXPECT_GT(measuredRate, 4.8);
    EXPECT_LT(measuredRate, 5.2);
    EXPECT_NEAR(100.0, amplitude, 2.0);
    EXPECT_LT(deviation, 2.0);
}

// Channel pressure deepening a vibrato from nothing, as a converted
// SoundFont voice has it: the pressure source rests block after block at 0
// (its depth read on the control grid alone), then the pressure comes in
// the middle of a block and must reach the pitch at once, as it reaches the
// pitch of a render whose source is read whole every block.
TEST(GroupModulationSound, PressureAfterARestDeepensTheVibratoFromItsEvent)
{
    // alsoGain: the pressure also drives the amplitude at intensity 0, a
    // per-sample reader that takes the source's whole block every block.
    auto play = [](bool pressure, bool alsoGain, const std::vector<int32_t>& blocks) {
        SoundingEngine s;
        s.AddZone(LoadSoundSine(s), 0, 127, 69);
        IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
        lfo.kind = IntModLfo;
        lfo.lfo.type = 0;
        lfo.frequency = 5.0f;
        lfo.targets[0] = {6, -1, 1.0f / 12.0f};
        lfo.targetCount = 1;
        ExtMod& touch = *ProvideExtMod(s.group->extMods[0]);
        touch.active = 1;
        touch.source = ExtModSourceMonoAfterTouch;
        touch.delay = 0.0f;
        touch.targets[0] = {16, 0, 1.0f};
        touch.targets[1] = {2, -1, 0.0f};
        touch.targetCount = alsoGain ? 2 : 1;
        s.RebuildModulators();
        std::vector<MidiEvent> events = {NoteOn(0, 69)};
        if (pressure)
            events.push_back({PressureFrame, 0xD0, 127, 0});
        return s.Play(events, 44100, blocks).left;
    };
    for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{1024}, std::vector<int32_t>{300, 37}}) {
        const std::vector<float> still = play(false, false, blocks), pressed = play(true, false, blocks),
                                 whole = play(true, true, blocks);
        ASSERT_EQ(still.size(), pressed.size());
        size_t first = 0;
        while (first < still.size() && still[first] == pressed[first])
            ++first;
        // The vibrato starts in the host block of the event (the source
        // ramps to the pressure over it).
        int32_t start = 0, b = 0;
        while (start + blocks[size_t(b) % blocks.size()] <= PressureFrame)
            start += blocks[size_t(b++) % blocks.size()];
        EXPECT_GE(first, size_t(start)) << blocks.size();
        EXPECT_LT(first, size_t(start + blocks[size_t(b) % blocks.size()])) << blocks.size();
        // And sounds as where the source's whole block is rendered every
        // block.
        EXPECT_EQ(whole, pressed) << blocks.size();
    }
}

} // namespace
