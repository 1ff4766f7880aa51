// One note-on and its note-off through an instrument's generated system
// scripts (the sustain pedal, 8 round-robin groups, one release-trigger
// group), beside the same events with no scripts compiled, and the peer's
// note-on of one voice, all in one run. The difference of the first two is
// the scripts' share of a note; the peer's whole note-on sets up a voice and
// its modulators.
#include "bench/FluidSynthPeer.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t Block = 64;
constexpr int32_t RoundRobinGroups = 8;

std::unique_ptr<Engine> NewEngine(bool scripted)
{
    StartEngineServices();
    GetPreferences().multiProcessorInEffect = false;
    auto engine = std::make_unique<Engine>();
    engine->SetHostMidiInputs();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    engine->rack.midiChannel[0] = 0;
    engine->rack.CreateInstrument(0, false);
    Instrument& instrument = *engine->rack.GetInstrument(0);
    engine->rack.GetSlot(0)->SetOutput(0, true);
    instrument.EnsureGroup();
    for (int32_t g = 1; g <= RoundRobinGroups; ++g)
        instrument.AddGroup(-1);
    for (int32_t g = 0; g < RoundRobinGroups; ++g) {
        StartCriteria& c = instrument.GetGroup(g)->startCriteria[0];
        c.mode = StartCriteriaCycleRoundRobin;
        c.cycleClass = g;
    }
    instrument.GetGroup(RoundRobinGroups)->releaseTrigger = 1;
    if (scripted)
        engine->RecompileInstrumentScripts(0, false);
    return engine;
}

void NoteThroughScripts(benchmark::State& state)
{
    const bool scripted = state.range(0) != 0;
    auto engine = NewEngine(scripted);
    int32_t key = 40;
    for (auto _ : state) {
        engine->ReceiveMidiEvent(0x90, uint8_t(key), 100, 0, 0);
        engine->ReceiveMidiEvent(0x80, uint8_t(key), 0, 0, 32 * 1024);
        engine->DispatchDueInputEvents(Block);
        engine->ProcessEvents(Block);
        key = key < 80 ? key + 1 : 40;
    }
    state.SetLabel(scripted ? "generated scripts" : "no scripts");
}
BENCHMARK(NoteThroughScripts)->Arg(1)->Arg(0);

void PeerNoteOn(benchmark::State& state)
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = NewPeerFluidSynth(settings, 44100.0, 64);
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) == FLUID_FAILED)
        state.SkipWithError("libfluidsynth did not load the SoundFont");
    std::vector<float> left(Block), right(Block);
    int key = 40;
    for (auto _ : state) {
        fluid_synth_noteon(synth, 0, key, 100);
        state.PauseTiming();
        fluid_synth_all_sounds_off(synth, -1);
        fluid_synth_write_float(synth, Block, left.data(), 0, 1, right.data(), 0, 1);
        key = key < 80 ? key + 1 : 40;
        state.ResumeTiming();
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(PeerNoteOn);

} // namespace
