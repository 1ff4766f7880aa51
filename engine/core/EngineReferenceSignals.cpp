// The two reference signals on engine output 0: a sine tuning tone at the
// pitch of the chosen key under the master tuning, and a metronome click of
// 880 Hz that falls to silence in 80 ms on every beat of the engine tempo.
// Their oscillators and levels carry on from block to block.
#include "engine/core/Engine.h"
#include "engine/core/SharedValues.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// 2π × 880 Hz.
constexpr double ClickOmega = 2764.601535159018;
constexpr float LevelCoefficient = 0.000555556f;
constexpr float Headroom = 0.999f;
constexpr double ClickSeconds = 0.08;

struct Channels {
    float* data[InstrumentRack::MixChannelCount] = {};
    int32_t count = 0;

    void Put(int32_t frame, float value, bool replace) const
    {
        for (int32_t c = 0; c < count; ++c) {
            if (data[c] == nullptr)
                continue;
            if (replace)
                data[c][frame] = value;
            else
                data[c][frame] += value;
        }
    }
};

} // namespace

void Engine::SetMetronomePosition(double framesToBeat)
{
    if (LoadShared(hostSync))
        referenceSignals.framesToNextClick = framesToBeat;
}

void Engine::RenderReferenceSignals(bool replace, int32_t frames)
{
    Channels output;
    output.count = rack.GetOutputChannelBuffers(0, 0, output.data);
    if (output.count <= 0 || !(sampleRate > 0.0f))
        return;
    ReferenceSignals& r = referenceSignals;
    const Preferences& preferences = GetPreferences();

    if (LoadShared(toneOn)) {
        int32_t key = preferences.refTone.load(std::memory_order_relaxed);
        float tuning = preferences.GetMasterTuneFactor();
        if (key != r.toneKey || tuning != r.toneTuning) {
            r.toneKey = key;
            r.toneTuning = tuning;
            r.toneCoefficient =
                2.0 * std::sin(Pi * 440.0 * std::exp2(double(key - 69) / 12.0) * double(tuning) / double(sampleRate));
        }
        float gain = preferences.refToneGain.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < frames; ++i) {
            output.Put(i, r.toneLevel * Headroom * float(r.toneSine), replace);
            r.toneLevel = r.toneLevel + (gain - r.toneLevel) * LevelCoefficient + 1e-28f;
            r.toneSine -= r.toneCoefficient * r.toneCosine;
            r.toneCosine += r.toneCoefficient * r.toneSine;
        }
        replace = false;
    }

    if (!LoadShared(clickOn))
        return;
    if (r.clickCoefficient == -1000.0)
        r.clickCoefficient = 2.0 * std::sin(ClickOmega / double(sampleRate));
    const double period = 60.0 / double(tempo) * double(sampleRate);
    r.framesToNextClick = r.framesToNextClick / (60.0 / double(r.tempo) * double(sampleRate)) * period;
    r.tempo = tempo;
    const float gain = preferences.metronomeGain.load(std::memory_order_relaxed);
    auto render = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            output.Put(i, r.clickEnvelope * r.clickLevel * Headroom * float(r.clickSine), replace);
            r.clickEnvelope = std::clamp(r.clickEnvelope - r.clickStep, 0.0f, 1.0f);
            r.clickLevel = r.clickLevel + (gain - r.clickLevel) * LevelCoefficient + 1e-28f;
            r.clickSine -= r.clickCoefficient * r.clickCosine;
            r.clickCosine += r.clickCoefficient * r.clickSine;
        }
    };
    int32_t n = int32_t(std::clamp(std::round(r.framesToNextClick), 0.0, double(frames)));
    render(0, n);
    r.framesToNextClick -= n;
    // The click starts on the frame nearest to the beat: once less than half
    // a frame is left, whatever the block size.
    if (r.framesToNextClick < 0.5) {
        r.clickSine = 0.0;
        r.clickCosine = 1.0;
        r.framesToNextClick += period;
        // The editor counts the mark down on its own thread.
        std::atomic_ref<int16_t>(r.beatDisplay).store(3);
        r.clickEnvelope = 1.0f;
        r.clickStep = float(1.0 / (double(sampleRate) * ClickSeconds));
    }
    render(n, frames);
    r.framesToNextClick -= frames - n;
}
