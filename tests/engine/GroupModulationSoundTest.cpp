// The rebuilt modulators heard: an LFO on the pitch of a rendered sine,
// measured through the analytic signal.
#include "engine/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/Commands.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

TEST(GroupModulationSound, AnLfoOnThePitchSwingsTheSineByItsIntensity)
{
    SoundingEngine s;
    constexpr double Pi = 3.14159265358979323846;
    s.AddZone(s.LoadSample(1, 88200, [](int32_t f, int32_t) { return float(0.5 * std::sin(2 * Pi * 440.0 * f / 44100)); }),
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

} // namespace
