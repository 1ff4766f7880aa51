/*
 * Writes a numpy script around the caller's file and rates, runs it through RunPython and parses
 * the frequencies it prints, in row order.
 */
#include "tests/support/ToneFrequencies.h"

#include "tests/support/Commands.h"

#include <sstream>

std::vector<double> MeasureToneFrequencies(const std::string& file, int32_t frames,
                                           const std::vector<double>& rates)
{
    std::ostringstream listed;
    // Seventeen significant digits carry a double through text unchanged.
    listed.precision(17);
    for (double rate : rates)
        listed << rate << ",";
    // The first guess skips bin 0, the constant part: with N = 1000 a peak at bin 80 of the
    // 8000-point transform is 480 Hz at 48000. Each of the twelve rounds then fits a cosine and a
    // sine at omega, takes the residual r and the slope j of the fitted wave by omega, and moves
    // omega by the step that best explains r.
    const std::string script = "import numpy as np\n"
                               "N = " + std::to_string(frames) + "\n"
                               "d = np.fromfile('" + file + "', dtype='<f4').reshape(-1, N).astype(np.float64)\n"
                               "rates = [" + listed.str() + "]\n"
                               "if len(rates) == 1:\n"
                               "    rates = rates * len(d)\n"
                               "n = np.arange(N, dtype=np.float64)\n"
                               "w = np.hanning(N)\n"
                               "out = []\n"
                               "for x, rate in zip(d, rates):\n"
                               "    if np.sqrt(np.mean(x * x)) < 1e-4:\n"
                               "        out.append(0.0)\n"
                               "        continue\n"
                               "    X = np.abs(np.fft.rfft(x * w, 8 * N))\n"
                               "    omega = 2 * np.pi * (np.argmax(X[1:]) + 1) / (8 * N)\n"
                               "    for _ in range(12):\n"
                               "        c, s = np.cos(omega * n), np.sin(omega * n)\n"
                               "        a, b = np.linalg.lstsq(np.stack([c, s], 1), x, rcond=None)[0]\n"
                               "        r = x - a * c - b * s\n"
                               "        j = n * (-a * s + b * c)\n"
                               "        omega += np.dot(j, r) / np.dot(j, j)\n"
                               "    out.append(omega * rate / (2 * np.pi))\n"
                               "print(' '.join(repr(float(f)) for f in out))\n";
    std::istringstream printed(RunPython(script));
    // Reading stops at the first text that is no number, so empty output gives an empty vector.
    std::vector<double> frequencies;
    for (double f; printed >> f;)
        frequencies.push_back(f);
    return frequencies;
}
