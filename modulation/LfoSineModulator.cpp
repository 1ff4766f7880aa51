#include "modulation/LfoSineModulator.h"

#include <array>

void LfoSineModulator::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    oscillator.SetSampleRate(rate);
}

void LfoSineModulator::SetRate(float rate)
{
    Modulator::SetRate(rate);
    oscillator.SetRate(rate);
}

void LfoSineModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* lfo = dynamic_cast<const LfoSineModulator*>(&other);
    if (lfo == nullptr)
        return;
    rate = lfo->rate;
    if (speedSignal == nullptr && !changed)
        oscillator.rotation = lfo->oscillator.rotation;
}

void LfoSineModulator::StartVoice()
{
    LfoModulator::StartVoice();
    oscillator.Restart();
}

void LfoSineModulator::CopyRunningState(const Modulator& other)
{
    const auto* lfo = dynamic_cast<const LfoSineModulator*>(&other);
    if (lfo == nullptr)
        return;
    CopyFade(*lfo);
    oscillator.Restore(lfo->oscillator.Save());
}

namespace {

using Map = std::array<std::array<double, 3>, 3>;

Map Product(const Map& a, const Map& b)
{
    Map p{};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            p[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return p;
}

} // namespace

bool LfoSineModulator::ProcessControlValues(float* out, int32_t n, int32_t step)
{
    // A speed signal changes the rotation on the grid, `changed` recomputes
    // it, and the fade scales sample by sample: those blocks render whole.
    if (step <= 1 || n <= 0 || speedSignal != nullptr || changed || fadeCounter >= 0)
        return false;
    controlStart = oscillator.Save();
    // One step: s' = s − k·c, c' = k·s + (1 − k²)·c, y' = α·s' + (1 − α)·y.
    const double k = oscillator.rotation, a = double(smoothing);
    const Map one = {{{1.0, -k, 0.0}, {k, 1.0 - k * k, 0.0}, {a, -a * k, 1.0 - a}}};
    Map power = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    Map base = one;
    for (int32_t e = step; e > 0; e >>= 1) {
        if (e & 1)
            power = Product(power, base);
        base = Product(base, base);
    }
    out[0] = Next();
    int32_t at = 0;
    for (; at + step < n; at += step) {
        const double s = oscillator.sine, c = oscillator.cosine, y = oscillator.output;
        oscillator.sine = power[0][0] * s + power[0][1] * c + power[0][2] * y;
        oscillator.cosine = power[1][0] * s + power[1][1] * c + power[1][2] * y;
        oscillator.output = power[2][0] * s + power[2][1] * c + power[2][2] * y;
        out[at + step] = float(oscillator.output);
    }
    for (int32_t i = at + 1; i < n; ++i)
        Next();
    return true;
}

void LfoSineModulator::RunUnfaded(float* out, int32_t count)
{
    int32_t i = 0;
    if (count >= 8) {
        // One step is the matrix [[1, −k], [k, 1 − k²]] on (s, c): s ← s − k·c,
        // then c ← c + k·s. Row j of its j-th power gives the point j steps on:
        // s_j = a_j·s + b_j·c, c_j = p_j·s + q_j·c.
        const double k = oscillator.rotation;
        double a[5] = {1.0}, b[5] = {0.0}, p[5] = {0.0}, q[5] = {1.0};
        for (int32_t j = 1; j <= 4; ++j) {
            a[j] = a[j - 1] - k * p[j - 1];
            b[j] = b[j - 1] - k * q[j - 1];
            p[j] = p[j - 1] + k * a[j];
            q[j] = q[j - 1] + k * b[j];
        }
        const SmoothingLanes<double> lanes{double(smoothing)};
        double s = oscillator.sine, c = oscillator.cosine, y = oscillator.output;
        for (; i + 4 <= count; i += 4) {
            const double x[4] = {a[1] * s + b[1] * c, a[2] * s + b[2] * c, a[3] * s + b[3] * c, a[4] * s + b[4] * c};
            c = p[4] * s + q[4] * c;
            s = x[3];
            lanes.Run(y, x, out + i);
        }
        oscillator.sine = s;
        oscillator.cosine = c;
        oscillator.output = y;
    }
    for (; i < count; ++i)
        out[i] = Next();
}
