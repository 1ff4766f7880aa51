// Nanoseconds per voice-frame of 256 held voices of one looped sample (4-point
// interpolation at varied pitches, an AHDSR on the volume, a panned group,
// mixed into a stereo output), rendered through the engine's blocks and
// through libfluidsynth from the same data written as a SoundFont (reverb and
// chorus off, one thread), side by side. The argument adds modulation part by
// part, on both sides: a two-pole low-pass (bit 1), a sine LFO on the pitch
// (bit 2) and a second one on the cutoff (bit 4, with the filter); 0 is the
// plain voice, 7 the modulated one.
#include "VantrelUI/base/Preferences.h"
#include "bench/BenchFolder.h"
#include "bench/FluidSynthPeer.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/FilterDesign.h"
#include "engine/core/Engine.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t Voices = 256;
constexpr int32_t Channels = 16;
constexpr int32_t KeysPerChannel = Voices / Channels;
constexpr int32_t SampleFrames = 44100;
constexpr int32_t LoopStart = 4410;
constexpr int32_t Block = 1024;

// The modulation parts a run adds to the plain voice.
enum Parts : int64_t {
    PartFilter = 1,
    PartPitchLfo = 2,
    PartCutoffLfo = 4,
};
// The same modulation on both sides: the low-pass at 2 kHz with a little
// resonance, the pitch LFO at 5 Hz 50 cents deep, the cutoff LFO at 3 Hz an
// octave deep.
constexpr double CutoffHz = 2000.0;
constexpr double PitchLfoHz = 5.0;
constexpr double PitchLfoCents = 50.0;
constexpr double CutoffLfoHz = 3.0;
constexpr double CutoffLfoCents = 1200.0;

// The sample both synthesizers play: a second of a few partials whose loop
// covers whole periods of each.
std::vector<int16_t> SampleData()
{
    std::vector<int16_t> data(SampleFrames);
    for (int32_t i = 0; i < SampleFrames; ++i) {
        double t = double(i) / Rate;
        double v = 0.5 * std::sin(2 * M_PI * 441.0 * t) + 0.2 * std::sin(2 * M_PI * 882.0 * t) +
                   0.1 * std::sin(2 * M_PI * 1323.0 * t);
        data[size_t(i)] = int16_t(std::lround(v * 16000.0));
    }
    return data;
}

int32_t KeyOf(int32_t voice) { return 48 + (voice % KeysPerChannel) * 2 + voice / KeysPerChannel % 3; }

void StartModule()
{
    static const bool started = [] {
        StartEngineServices();
        return true;
    }();
    (void)started;
}

std::string ScratchFile(const char* name)
{
    static const std::string folder = MakeBenchFolder("vantrel-voice-bench");
    return folder + "/" + name;
}

Path NativePath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// --- The SoundFont: RIFF chunks written field by field, little-endian. ---
class Riff {
public:
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Id(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void Name(const char* name)
    {
        char field[20] = {};
        std::strncpy(field, name, sizeof field - 1);
        bytes.insert(bytes.end(), field, field + sizeof field);
    }
    // Starts a chunk (with a list type for "LIST"); End fills in its size.
    size_t Begin(const char* id, const char* type = nullptr)
    {
        Id(id);
        size_t at = bytes.size();
        U32(0);
        if (type != nullptr)
            Id(type);
        return at;
    }
    void End(size_t at)
    {
        uint32_t size = uint32_t(bytes.size() - at - 4);
        for (int32_t i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(size >> (8 * i));
        if (size & 1)
            U8(0);
    }
    std::vector<uint8_t> bytes;
};

// Generator operators of the SoundFont format.
enum Generator : uint16_t {
    GenVibLfoToPitch = 6,
    GenInitialFilterFc = 8,
    GenInitialFilterQ = 9,
    GenModLfoToFilterFc = 10,
    GenPan = 17,
    GenFreqModLfo = 22,
    GenFreqVibLfo = 24,
    GenAttackVolEnv = 34,
    GenHoldVolEnv = 35,
    GenDecayVolEnv = 36,
    GenSustainVolEnv = 37,
    GenReleaseVolEnv = 38,
    GenInstrument = 41,
    GenSampleId = 53,
    GenSampleModes = 54,
    GenOverridingRootKey = 58,
};

// Envelope times as timecents.
uint16_t Timecents(double seconds) { return uint16_t(int16_t(std::lround(1200.0 * std::log2(seconds)))); }
// Frequencies as absolute cents above 8.176 Hz.
uint16_t AbsoluteCents(double hertz) { return uint16_t(int16_t(std::lround(1200.0 * std::log2(hertz / 8.176)))); }
uint16_t Cents(double cents) { return uint16_t(int16_t(std::lround(cents))); }

void WriteSoundFont(const std::string& path, const std::vector<int16_t>& data, int64_t parts)
{
    Riff f;
    size_t riff = f.Begin("RIFF", "sfbk");
    size_t info = f.Begin("LIST", "INFO");
    size_t ifil = f.Begin("ifil");
    f.U16(2);
    f.U16(1);
    f.End(ifil);
    size_t isng = f.Begin("isng");
    f.Name("EMU8000");
    f.End(isng);
    size_t inam = f.Begin("INAM");
    f.Name("bench");
    f.End(inam);
    f.End(info);

    size_t sdta = f.Begin("LIST", "sdta");
    size_t smpl = f.Begin("smpl");
    for (int16_t v : data)
        f.U16(uint16_t(v));
    for (int32_t i = 0; i < 46; ++i)
        f.U16(0);
    f.End(smpl);
    f.End(sdta);

    size_t pdta = f.Begin("LIST", "pdta");
    size_t phdr = f.Begin("phdr");
    f.Name("bench");
    f.U16(0), f.U16(0), f.U16(0), f.U32(0), f.U32(0), f.U32(0);
    f.Name("EOP");
    f.U16(0), f.U16(0), f.U16(1), f.U32(0), f.U32(0), f.U32(0);
    f.End(phdr);
    size_t pbag = f.Begin("pbag");
    f.U16(0), f.U16(0), f.U16(1), f.U16(0);
    f.End(pbag);
    size_t pmod = f.Begin("pmod");
    for (int32_t i = 0; i < 5; ++i)
        f.U16(0);
    f.End(pmod);
    size_t pgen = f.Begin("pgen");
    f.U16(GenInstrument), f.U16(0), f.U16(0), f.U16(0);
    f.End(pgen);
    size_t inst = f.Begin("inst");
    f.Name("bench");
    f.U16(0);
    f.Name("EOI");
    f.U16(1);
    f.End(inst);
    std::vector<std::pair<uint16_t, uint16_t>> generators = {
        {GenPan, 150},
        {GenAttackVolEnv, Timecents(0.005)},
        {GenHoldVolEnv, Timecents(0.001)},
        {GenDecayVolEnv, Timecents(0.2)},
        {GenSustainVolEnv, 60},
        {GenReleaseVolEnv, Timecents(0.1)},
        {GenSampleModes, 1},
        {GenOverridingRootKey, 60},
    };
    if (parts & PartFilter) {
        generators.push_back({GenInitialFilterFc, AbsoluteCents(CutoffHz)});
        generators.push_back({GenInitialFilterQ, 30});
    }
    if (parts & PartPitchLfo) {
        generators.push_back({GenFreqVibLfo, AbsoluteCents(PitchLfoHz)});
        generators.push_back({GenVibLfoToPitch, Cents(PitchLfoCents)});
    }
    if (parts & PartCutoffLfo) {
        generators.push_back({GenFreqModLfo, AbsoluteCents(CutoffLfoHz)});
        generators.push_back({GenModLfoToFilterFc, Cents(CutoffLfoCents)});
    }
    // The sample is the zone's last generator.
    generators.push_back({GenSampleId, 0});
    size_t ibag = f.Begin("ibag");
    f.U16(0), f.U16(0), f.U16(uint16_t(generators.size())), f.U16(0);
    f.End(ibag);
    size_t imod = f.Begin("imod");
    for (int32_t i = 0; i < 5; ++i)
        f.U16(0);
    f.End(imod);
    size_t igen = f.Begin("igen");
    for (auto [op, amount] : generators)
        f.U16(op), f.U16(amount);
    f.U16(0), f.U16(0);
    f.End(igen);
    size_t shdr = f.Begin("shdr");
    f.Name("bench");
    f.U32(0), f.U32(SampleFrames), f.U32(LoopStart), f.U32(SampleFrames);
    f.U32(Rate), f.U8(60), f.U8(0), f.U16(0), f.U16(1);
    f.Name("EOS");
    for (int32_t i = 0; i < 5; ++i)
        f.U32(0);
    f.U8(0), f.U8(0), f.U16(0), f.U16(0);
    f.End(shdr);
    f.End(pdta);
    f.End(riff);

    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
    std::fclose(file);
}

void ReportNsPerVoiceFrame(benchmark::State& state, int64_t voiceFrames)
{
    state.counters["ns/voice-frame"] =
        benchmark::Counter(double(voiceFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- The engine ---
// The two-pole low-pass's normalised cutoff whose warped half angle (pi/2 at
// the Nyquist frequency) is that of the hertz given, on the filter's own
// curve.
float EngineCutoff(double hertz)
{
    const double target = M_PI * hertz / Rate;
    float low = 0.0f, high = 1.0f;
    for (int32_t i = 0; i < 40; ++i) {
        const float middle = (low + high) / 2.0f;
        (FilterDesign::Warp(FilterDesign::CutoffCurve(middle, FilterDesign::RateFactor(Rate)), 0.99f) >= target ? high : low) = middle;
    }
    return high;
}

// A sine LFO (type 0) on one target; the LFO's signal runs from -1 to 1.
void AddSineLfo(Group& group, int32_t slot, double hertz, ModTarget target)
{
    IntMod& lfo = *ProvideIntMod(group.intMods[slot]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = float(hertz);
    lfo.targets[0] = target;
    lfo.targetCount = 1;
}

// The parts as the group's insert filter and modulators: the pitch factor is
// 2 to the LFO's signal times the intensity in octaves; the cutoff moves by
// the intensity on the normalised curve, whose octave is ln 2 / 6.15 there.
void AddModulation(Group& group, int64_t parts)
{
    if (parts & PartFilter) {
        EffectSlot& filter = *ProvideEffectSlot(group.insertFx[0]);
        filter.effectType = EffectFilter;
        filter.filter.type = 6;
        filter.filter.cutoff = EngineCutoff(CutoffHz);
        filter.filter.resonance = 0.2f;
    }
    if (parts & PartPitchLfo)
        AddSineLfo(group, 1, PitchLfoHz, {6, -1, float(PitchLfoCents / 1200.0)});
    if (parts & PartCutoffLfo)
        AddSineLfo(group, 2, CutoffLfoHz, {23, 0, float(CutoffLfoCents / 1200.0 * M_LN2 / 6.15)});
}

void EngineVoices(benchmark::State& state)
{
    const int64_t parts = state.range(0);
    StartModule();
    GetPreferences().multiProcessorInEffect = false;
    GetPreferences().overloadVoiceKillMode = 0;
    Engine engine;
    engine.SetHostMidiInputs();
    engine.SetSampleRate(Rate);
    engine.rack.SetDefaultOutputs();
    engine.rack.midiChannel[0] = 0;
    engine.SetMaxVoiceCount(Voices);
    engine.AllocateVoices();
    engine.rack.CreateInstrument(0, false);
    Instrument& instrument = *engine.rack.GetInstrument(0);
    instrument.volume = 1.0f;
    engine.rack.GetSlot(0)->SetOutput(0, true);
    instrument.EnsureGroup();
    instrument.GetVoiceGroup(0)->maxNumVoices = Voices;
    Group& group = *instrument.GetGroup(0);
    group.pan = 0.5f;
    // A new group routes nothing: its two channels go one to one, as a
    // loaded patch's do, so the mix is part of what is measured.
    group.volume = 1.0f;
    group.channelCount = 2;
    group.ResetOutputRouting();

    std::vector<int16_t> data = SampleData();
    Sample source;
    source.sampleRate = Rate;
    source.AllocateData(SampleFormatInt16, 1, SampleFrames);
    for (int32_t i = 0; i < SampleFrames; ++i)
        source.SetSampleValue(i, 0, float(data[size_t(i)]) / 32767.0f);
    std::string wav = ScratchFile("sample.wav");
    source.WriteWav(NativePath(wav), 16, nullptr, false);
    Zone& zone = *instrument.GetZone(instrument.AddZone(0));
    zone.sample = engine.samplePool.Acquire(NativePath(wav), 0, 0, false, 0);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.highVelocity = 127;
    zone.rootKey = 60;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = LoopStart;
    zone.loops[0].loopLength = SampleFrames - LoopStart;
    instrument.RebuildKeyMap();
    IntMod*& record = group.intMods[0];
    record = NewModelObject<IntMod>();
    record->Reset();
    record->kind = IntModEnvelope;
    record->envelope.type = 0;
    record->envelope.attack = 5.0f;
    record->envelope.hold = 1.0f;
    record->envelope.decay = 200.0f;
    record->envelope.sustain = 0.5f;
    record->envelope.release = 100.0f;
    record->targets[0].target = 2;
    record->targets[0].intensity = 1.0f;
    record->targetCount = 1;
    AddModulation(group, parts);
    group.RebuildDspObjects(true);
    engine.ResizeVoiceModuleHeap();

    std::vector<float> left(Block), right(Block);
    float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
    for (int32_t v = 0; v < Voices; ++v)
        engine.ReceiveMidiEvent(uint8_t(0x90 | (v / KeysPerChannel)), uint8_t(KeyOf(v)), 100, 0, 0);
    engine.DispatchDueInputEvents(Block);
    engine.ProcessEvents(Block);
    engine.ProcessBlock(outputs, 0, Block);
    if (engine.playedVoices != Voices)
        state.SkipWithError("the engine did not start every voice");
    const Voice* first = engine.voicePool.GetHead();
    if (first == nullptr || first->modulatorCount != 1 + (parts & PartPitchLfo ? 1 : 0) + (parts & PartCutoffLfo ? 1 : 0) ||
        (first->insertModules[0] != nullptr) != ((parts & PartFilter) != 0))
        state.SkipWithError("a voice did not take the group's modulation");
    for (auto _ : state) {
        engine.ProcessBlock(outputs, 0, Block);
        benchmark::DoNotOptimize(left.data());
    }
    ReportNsPerVoiceFrame(state, int64_t(state.iterations()) * Block * Voices);
    std::remove(wav.c_str());
}

// --- libfluidsynth ---
void FluidSynthVoices(benchmark::State& state)
{
    std::string sf2 = ScratchFile("bench.sf2");
    WriteSoundFont(sf2, SampleData(), state.range(0));
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = NewPeerFluidSynth(settings, Rate, Voices * 2);
    int soundFont = fluid_synth_sfload(synth, sf2.c_str(), 1);
    if (soundFont == FLUID_FAILED)
        state.SkipWithError("libfluidsynth did not load the SoundFont");
    // Channel 10 is a drum channel by default: every channel plays the
    // SoundFont's one melodic preset here, as every engine channel does.
    for (int32_t c = 0; c < Channels; ++c) {
        fluid_synth_set_channel_type(synth, c, CHANNEL_TYPE_MELODIC);
        fluid_synth_program_select(synth, c, soundFont, 0, 0);
    }
    fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_4THORDER);
    for (int32_t v = 0; v < Voices; ++v)
        fluid_synth_noteon(synth, v / KeysPerChannel, KeyOf(v), 100);
    std::vector<float> left(Block), right(Block);
    fluid_synth_write_float(synth, Block, left.data(), 0, 1, right.data(), 0, 1);
    if (fluid_synth_get_active_voice_count(synth) != Voices)
        state.SkipWithError("libfluidsynth did not start every voice");
    for (auto _ : state) {
        fluid_synth_write_float(synth, Block, left.data(), 0, 1, right.data(), 0, 1);
        benchmark::DoNotOptimize(left.data());
    }
    ReportNsPerVoiceFrame(state, int64_t(state.iterations()) * Block * Voices);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    std::remove(sf2.c_str());
}

// Plain, each part, the filter with each LFO, and the modulated voice.
void PartArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("parts");
    for (int64_t parts : {0, 1, 2, 3, 5, 7})
        b->Arg(parts);
}

BENCHMARK(EngineVoices)->Unit(benchmark::kMicrosecond)->Apply(PartArgs);
BENCHMARK(FluidSynthVoices)->Unit(benchmark::kMicrosecond)->Apply(PartArgs);

} // namespace
