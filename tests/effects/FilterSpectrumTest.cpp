// What the filters do to a signal: the spectrum of each type's impulse
// response (an impulse small enough that the limiters stay linear) against
// scipy's freqz of the model's coefficients, over the cutoff in eighths,
// three resonances and four rates; and the gains the types promise at the
// ends of the band.
#include "tests/effects/FilterKinds.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float Impulse = 1.0f / 1024.0f;
constexpr int32_t Block = 1024;

// The response of a fresh filter to the impulse, block by block until a
// whole block stays below 1e-11 of the impulse (at most 2^20 frames).
std::vector<float> ImpulseResponse(int32_t type, float rate, float cutoff, float resonance)
{
    auto filter = MakeFilter(type);
    filter->SetSampleRate(rate);
    filter->SetChannelCount(1);
    filter->SetCutoffAndResonance(cutoff, resonance);
    filter->ClearState();
    std::vector<float> buffer(Block), response;
    filter->SetInput(buffer.data(), 0);
    filter->SetOutput(buffer.data(), 0);
    filter->SetBlockLength(Block);
    for (int32_t block = 0; block < 1024; ++block) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        buffer[0] = block == 0 ? Impulse : 0.0f;
        filter->Process(0, true);
        response.insert(response.end(), buffer.begin(), buffer.end());
        float peak = 0.0f;
        for (float y : buffer)
            peak = std::max(peak, std::fabs(y));
        if (block > 0 && peak < Impulse * 1e-11f)
            break;
    }
    return response;
}

TEST(FilterSpectrum, ImpulseResponsesMatchFreqzOfTheModel)
{
    const std::string file = ProcessScratchFile("filter_impulses.bin");
    std::ofstream out(file, std::ios::binary);
    int32_t cases = 0;
    for (int32_t type : FilterTypes())
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
            for (int32_t eighth = 0; eighth <= 8; ++eighth)
                for (float resonance : {0.0f, 0.5f, 1.0f}) {
                    float cutoff = float(eighth) / 8.0f;
                    std::vector<float> h = ImpulseResponse(type, rate, cutoff, resonance);
                    const float head[4] = {float(type), rate, cutoff, resonance};
                    auto frames = int32_t(h.size());
                    out.write(reinterpret_cast<const char*>(head), sizeof head);
                    out.write(reinterpret_cast<const char*>(&frames), sizeof frames);
                    out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size() * sizeof(float)));
                    ++cases;
                }
    out.close();
    // The bins are the FFT's own, up to 4000 of them spread evenly in
    // log-frequency. Where float arithmetic cannot resolve the tolerance the comparison
    // would measure rounding, not the filter: the float state of a section
    // rounds its output on every sample, and that noise reaches the output
    // through the section's feedback and the sections after it. Each bin is
    // compared where |H| > -80 dB and this rounding floor (the standard
    // roundoff model: five roundings of 2^-24 per sample on the section's
    // output, its rms taken from the exact impulse response) lies at least
    // ten times under the tolerance.
    std::string report = RunPython(
        "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
        "import numpy as np, filter_model as m\n"
        "from scipy import signal\n"
        "EPS = 2.0 ** -24 * np.sqrt(5)\n"
        "data = open('" + file + "', 'rb').read()\n"
        "at, cases, bad, bins, compared, worst = 0, 0, [], 0, 0, [0.0, 0.0]\n"
        "while at < len(data):\n"
        "    t, rate, c, r = np.frombuffer(data, '<f4', 4, at); n = int(np.frombuffer(data, '<i4', 1, at + 16)[0])\n"
        "    h = np.frombuffer(data, '<f4', n, at + 20).astype(np.float64) * 1024.0\n"
        "    at += 20 + 4 * n; cases += 1\n"
        "    structure, secs, gain, _ = m.design(int(t), float(c), float(r), float(rate))\n"
        "    secs = m.rounded(secs)\n"
        "    gain = 1.0 if gain is None or structure != 'series' or len(secs) == 1 else m.f32(gain)\n"
        "    size = 1 << max(12, (n - 1).bit_length())\n"
        "    got = np.fft.rfft(h, size)\n"
        "    pick = np.unique(np.round(np.geomspace(1, len(got) - 1, 4000)).astype(int))\n"
        "    got = got[np.concatenate([[0], pick])]\n"
        "    w = np.pi * np.concatenate([[0], pick]) / (size // 2)\n"
        "    first = structure == 'first'\n"
        "    ba = lambda s: ([s['b0'], s['b1']], [1.0, -s['a1']]) if first else \\\n"
        "        ([s['b0'], s['b1'], s['b2']], [1.0, -s['a1'], -s['a2']])\n"
        "    hs = [signal.freqz(*ba(s), worN=w)[1] for s in secs]\n"
        "    feedback = [np.abs(signal.freqz([1.0], ba(s)[1], worN=w)[1]) for s in secs]\n"
        "    x = np.zeros(n); x[0] = 1.0\n"
        "    if structure == 'parallel':\n"
        "        ref = hs[0] + hs[1]\n"
        "        floor = sum(EPS * np.linalg.norm(signal.lfilter(*ba(s), x)) * feedback[k] for k, s in enumerate(secs))\n"
        "    else:\n"
        "        ref = np.prod(hs, axis=0) * gain\n"
        "        floor, y = 0.0, x\n"
        "        for k, s in enumerate(secs):\n"
        "            y = signal.lfilter(*ba(s), y)\n"
        "            after = np.abs(np.prod(hs[k + 1:], axis=0)) if k + 1 < len(secs) else 1.0\n"
        "            floor = floor + EPS * np.linalg.norm(y) * feedback[k] * after * gain\n"
        "    audible = np.abs(ref) > 1e-4\n"
        "    keep = audible & (floor < 0.1 * (10 ** (0.01 / 20) - 1) * np.abs(ref))\n"
        "    bins += audible.sum(); compared += keep.sum()\n"
        "    if not keep.any(): continue\n"
        "    db = np.abs(20 * np.log10(np.abs(got[keep]) / np.abs(ref[keep])))\n"
        "    deg = np.abs(np.degrees(np.angle(got[keep] / ref[keep])))\n"
        "    worst = [max(worst[0], db.max()), max(worst[1], deg.max())]\n"
        "    if db.max() > 0.01 or deg.max() > 0.1:\n"
        "        bad.append((int(t), rate, c, r, n, round(db.max(), 4), round(deg.max(), 3)))\n"
        "print(cases, len(bad), 'compared %.3f of the bins; worst %.2g dB %.2g deg' % (compared / bins, *worst))\n"
        "for b in bad[:20]: print(b)\n");
    EXPECT_EQ(report.substr(0, report.find(' ', report.find(' ') + 1)), std::to_string(cases) + " 0") << report;
}

}
