// One automation write of a group's lowpass cutoff (tag 15, from the fader
// position) per call, to one group or to 16 selected groups, with 0 or 32
// voices sounding in the first group. A write stores the cutoff into each
// group's insert slot and rebuilds the group's objects under the engine
// lock; the voices take the new cutoff when they next synchronise with
// their group. The peer is PeerVolumeController (ParameterWriteBench.cpp):
// libfluidsynth's controller write on a channel with 32 sounding voices,
// which this binary runs in the same pass.
#include "VantrelUI/base/Preferences.h"
#include "bench/BenchFolder.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t SampleFrames = Rate;
constexpr int32_t Block = 256;

Path NativeFile(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// A second of a looped sine, written as a WAV file the zone takes.
std::string WriteSine()
{
    Sample sine;
    sine.sampleRate = Rate;
    sine.AllocateData(SampleFormatInt16, 1, SampleFrames);
    for (int32_t i = 0; i < SampleFrames; ++i)
        sine.SetSampleValue(i, 0, float(0.5 * std::sin(2.0 * M_PI * 441.0 * i / Rate)));
    static const std::string folder = MakeBenchFolder("vantrel-cutoff-bench");
    std::string file = folder + "/cutoff.wav";
    sine.WriteWav(NativeFile(file), 16, nullptr, false);
    return file;
}

void GroupCutoffWrite(benchmark::State& state)
{
    static const bool started = [] {
        StartEngineServices();
        return true;
    }();
    (void)started;
    const int32_t groups = int32_t(state.range(0));
    const int32_t voices = int32_t(state.range(1));
    GetPreferences().multiProcessorInEffect = false;
    Engine engine;
    engine.SetHostMidiInputs();
    engine.SetSampleRate(Rate);
    engine.rack.SetDefaultOutputs();
    engine.rack.midiChannel[0] = 0;
    engine.SetMaxVoiceCount(64);
    engine.AllocateVoices();
    engine.rack.CreateInstrument(0, false);
    Instrument& instrument = *engine.rack.GetInstrument(0);
    engine.rack.GetSlot(0)->SetOutput(0, true);
    for (int32_t g = 0; g < groups; ++g) {
        Group& group = *instrument.GetGroup(instrument.AddGroup(-1));
        group.selectedForEdit = 1;
        EffectSlot& filter = *ProvideEffectSlot(group.insertFx[0]);
        filter.effectType = EffectFilter;
        filter.filter.type = 6;
        group.RebuildDspObjects(true);
    }
    instrument.GetVoiceGroup(0)->maxNumVoices = 64;
    const std::string wav = WriteSine();
    Zone& zone = *instrument.GetZone(instrument.AddZone(0));
    zone.sample = engine.samplePool.Acquire(NativeFile(wav), 0, 0, false, 0);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.highVelocity = 127;
    zone.rootKey = 60;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopLength = SampleFrames;
    instrument.RebuildKeyMap();
    std::vector<float> left(Block), right(Block);
    float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
    for (int32_t v = 0; v < voices; ++v)
        engine.ReceiveMidiEvent(0x90, uint8_t(40 + v), 100, 0, 0);
    engine.DispatchDueInputEvents(Block);
    engine.ProcessEvents(Block);
    engine.ProcessBlock(outputs, 0, Block);
    if (engine.playedVoices != voices)
        state.SkipWithError("the engine did not start every voice");
    float x = 0.0f;
    for (auto _ : state) {
        engine.SetParameter(0, 15, ValueForm::Normalized, x, 0, 0, 0, false, false);
        x = x < 1.0f ? x + 0.001f : 0.0f;
    }
    benchmark::DoNotOptimize(instrument.GetGroup(0)->insertFx[0]->filter.cutoff);
    state.counters["voices"] = double(voices);
    state.counters["groups"] = double(groups);
    std::remove(wav.c_str());
}
BENCHMARK(GroupCutoffWrite)->ArgsProduct({{1, 16}, {0, 32}});

} // namespace
