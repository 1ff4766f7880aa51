#include "modulation/LfoSineModulator.h"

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
