// Range edits reach the notes: zones holding sines of distinct frequencies
// are remapped through the range values and nudged, and a note on each key
// sounds exactly the zone whose new range covers it, at that zone's pitch
// for the key (numpy finds the peak); the zone solo silences the others.
#include "tests/engine/SoundingEngine.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr int32_t RangeFrames = 4096;
constexpr int32_t RangeMeasured = 2048;

struct RangeZone {
    double frequency;
    int32_t low, high, root;
};

// Peak frequency (0 for silence) of each row of float frames.
std::vector<double> PeakFrequencies(const std::string& file)
{
    std::string script = "import numpy as np\n"
                         "N = " + std::to_string(RangeMeasured) + "\n"
                         "d = np.fromfile('" + file + "', dtype='<f4').reshape(-1, N).astype(np.float64)\n"
                         "w = np.hanning(N)\n"
                         "out = []\n"
                         "for x in d:\n"
                         "    if np.sqrt(np.mean(x * x)) < 1e-4:\n"
                         "        out.append(0.0)\n"
                         "        continue\n"
                         "    X = np.abs(np.fft.rfft(x * w, 16 * N))\n"
                         "    out.append((np.argmax(X[1:]) + 1) * 44100.0 / (16 * N))\n"
                         "print(' '.join(repr(float(f)) for f in out))\n";
    std::istringstream printed(RunPython(script));
    std::vector<double> peaks;
    for (double f; printed >> f;)
        peaks.push_back(f);
    return peaks;
}

TEST(RangeRender, RemappedAndNudgedZonesSoundUnderTheirNewRanges)
{
    SoundingEngine s;
    const RangeZone zones[] = {{400, 0, 19, 10}, {600, 20, 39, 30}, {900, 40, 59, 50}, {1300, 60, 79, 70}};
    for (const RangeZone& z : zones) {
        double w = 2.0 * 3.14159265358979323846 * z.frequency / 44100.0;
        Sample* sample = s.LoadSample(1, 44100, [w](int32_t f, int32_t) { return 0.5f * float(std::sin(w * f)); });
        s.AddZone(sample, z.low, z.high, z.root);
    }
    Engine& engine = *s.engine;
    // Zone 0 widens to 29 and zone 1 starts at 30; zone 2 reaches 61; zone
    // 3 is nudged right twice to 62..81.
    engine.SetZoneRangeValue(0, 1, 0, 30, true);
    engine.SetZoneRangeValue(0, 0, 1, 29, true);
    engine.SetZoneRangeValue(0, 2, 1, 61, true);
    engine.SelectSingleZone(0, 3);
    engine.NudgeSelectedZones(0, false, 1, 0);
    engine.NudgeSelectedZones(0, false, 1, 0);
    engine.DeselectZones(0);

    struct Played {
        int32_t key;
        int zone; // -1 silent
        bool soloZone1;
    } played[] = {{10, 0, false}, {25, 0, false}, {29, 0, false}, {30, 1, false}, {35, 1, false},
                  {45, 2, false}, {60, 2, false}, {61, 2, false}, {62, 3, false}, {70, 3, false},
                  {81, 3, false}, {82, -1, false}, {35, 1, true},  {45, -1, true}, {25, -1, true}};
    std::string file = s.folder + "/ranges.f32";
    {
        std::ofstream out(file, std::ios::binary);
        for (const Played& p : played) {
            engine.SetZoneSolo(0, p.soloZone1);
            if (p.soloZone1)
                engine.SelectSingleZone(0, 1);
            else
                engine.DeselectZones(0);
            StereoOut rendered = s.Play({NoteOn(0, p.key), NoteOff(RangeFrames - 64, p.key)}, RangeFrames);
            while (Voice* v = engine.voicePool.GetHead())
                engine.FreeVoice(*v);
            out.write(reinterpret_cast<const char*>(rendered.left.data() + 1024), RangeMeasured * sizeof(float));
        }
    }
    std::vector<double> peaks = PeakFrequencies(file);
    ASSERT_EQ(peaks.size(), std::size(played));
    for (size_t i = 0; i < std::size(played); ++i) {
        const Played& p = played[i];
        if (p.zone < 0) {
            EXPECT_EQ(peaks[i], 0.0) << "key " << p.key;
            continue;
        }
        const RangeZone& z = zones[p.zone];
        double want = z.frequency * std::pow(2.0, double(p.key - z.root) / 12.0);
        EXPECT_NEAR(peaks[i], want, want * 0.005) << "key " << p.key << " zone " << p.zone;
    }
}

} // namespace
