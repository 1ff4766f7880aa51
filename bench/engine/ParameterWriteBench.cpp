// One automation write of a volume per call: the instrument's (tag 138) and
// its rack slot's (tag 142), from the fader position, as host automation
// writes them; beside it the peer's volume controller (controller 7) on a
// channel with 32 sounding voices. A write is a conversion and a store
// under the engine lock, with no walk over the voices.
#include "bench/FluidSynthPeer.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr const char* PeerSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

void VolumeWrite(benchmark::State& state)
{
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    engine->rack.ActivateSlot(0);
    engine->rack.CreateInstrument(0, false);
    const int32_t tag = int32_t(state.range(0));
    float x = 0.0f;
    for (auto _ : state) {
        engine->SetParameter(0, tag, ValueForm::Normalized, x, -1, -1, 0, true, false);
        x = x < 1.0f ? x + 0.001f : 0.0f;
    }
    benchmark::DoNotOptimize(engine->rack.GetInstrument(0)->volume);
    state.SetLabel(tag == 138 ? "instrument volume" : "rack slot volume");
}
BENCHMARK(VolumeWrite)->Arg(138)->Arg(142);

void PeerVolumeController(benchmark::State& state)
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = NewPeerFluidSynth(settings, 44100.0, 64);
    if (fluid_synth_sfload(synth, PeerSoundFont, 1) < 0) {
        state.SkipWithError("the peer's SoundFont is missing");
    } else {
        // 32 sustained notes of a pad on channel 0.
        fluid_synth_program_change(synth, 0, 89);
        for (int key = 40; key < 72; ++key)
            fluid_synth_noteon(synth, 0, key, 100);
        float left[64], right[64];
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        state.counters["voices"] = fluid_synth_get_active_voice_count(synth);
        int value = 0;
        for (auto _ : state) {
            fluid_synth_cc(synth, 0, 7, value);
            value = (value + 1) & 127;
        }
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(PeerVolumeController);

} // namespace
