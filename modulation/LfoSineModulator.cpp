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
