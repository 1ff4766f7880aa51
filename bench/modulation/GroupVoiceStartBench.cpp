// The start of a voice of a group with 16 modulators and 8 insert effects
// (the copies of the group's objects cloned into the voice's block, their
// settings taken over, the static modulation of the note applied) beside
// libfluidsynth's note-on with its default modulators, in the same run: per
// note started, 64 notes a batch, the voices ended outside the timing.
#include "VantrelUI/base/Preferences.h"
#include "bench/BenchFolder.h"
#include "bench/FluidSynthPeer.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "script/EventRecords.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "effects/base/ModuleClassId.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One rate serves the sample file, the engine and libfluidsynth's synth, so both benchmarks start
// their notes at the same sample rate.
constexpr int32_t StartRate = 44100;
constexpr int32_t StartFrames = 44100;
// Sets the engine's voice limit, the group's voice limit, the note count and the count checked
// after each batch, so these stay equal. Keys run from 36 to 36 + 63 = 99 and velocities from 40
// to 40 + 63 = 103. Above 88 notes the velocities would pass 127, the top of the MIDI range and of
// the zone.
constexpr int32_t NotesPerBatch = 64;

std::string StartScratchFile(const char* name)
{
    // Being static, the folder is made on the first call and the same one is used by later calls.
    static const std::string folder = MakeBenchFolder("vantrel-start-bench");
    return folder + "/" + name;
}

// A second of a sine as a 16-bit WAV file, the zone's sample.
std::string WriteStartSample()
{
    Sample sample;
    sample.sampleRate = StartRate;
    sample.AllocateData(SampleFormatInt16, 1, StartFrames);
    // At 441 Hz a period is 44100 / 441 = 100 frames, so the file holds 441 whole cycles, with
    // peaks at half of full scale.
    for (int32_t i = 0; i < StartFrames; ++i)
        sample.SetSampleValue(i, 0, float(0.5 * std::sin(2 * M_PI * 441.0 * i / StartRate)));
    std::string file = StartScratchFile("sample.wav");
    Path path;
    path.SetFromNativeText(file.c_str());
    sample.WriteWav(path, 16, nullptr, false);
    return file;
}

// Sixteen modulators of every kind, on voice parameters, module parameters
// and one another; eight insert effects that voices copy.
void FillGroup(Group& group)
{
    // Row i fills modulator slot i. The array has exactly IntModCount elements: a row too many
    // does not compile, but a missing one would silently leave a slot with kind, subtype and
    // target all zero.
    const struct {
        int32_t kind, subtype;
        ModTarget target;
    } modulators[Group::IntModCount] = {
        {IntModEnvelope, 0, {2, -1, 1.0f}},   {IntModLfo, 0, {6, -1, 0.01f}},     {IntModLfo, 1, {3, -1, 0.2f}},
        {IntModLfo, 2, {23, 4, 0.3f}},        {IntModLfo, 3, {39, 7, 0.2f}},      {IntModLfo, 5, {42, 6, 0.2f}},
        {IntModEnvelope, 1, {23, 4, 0.5f}},   {IntModEnvelope, 2, {24, 4, 0.2f}}, {IntModStepModulator, 0, {6, -1, 0.05f}},
        {IntModEnvelopeFollower, 0, {45, 3, 0.3f}}, {IntModGlide, 0, {6, -1, 1.0f}}, {IntModLfo, 4, {18, 1, 0.2f}},
        {IntModLfo, 0, {16, 2, 0.5f}},        {IntModEnvelope, 0, {48, 5, 0.3f}}, {IntModLfo, 2, {3, -1, 0.1f}},
        {IntModEnvelope, 0, {17, 1, 0.4f}},
    };
    for (int32_t i = 0; i < Group::IntModCount; ++i) {
        IntMod& record = *ProvideIntMod(group.intMods[i]);
        record.kind = modulators[i].kind;
        // The subtype goes into both the LFO and the envelope settings, so the loop needs no
        // branch on the kind.
        record.lfo.type = record.envelope.type = modulators[i].subtype;
        // Each slot gets a rate of its own, from 3 in slot 0 to 18 in slot 15.
        record.frequency = 3.0f + float(i);
        record.glide.coef = 50.0f;
        record.targets[0] = modulators[i].target;
        record.targetCount = 1;
    }
    // Indexed by insert slot like the table above; all eight slots get an effect, which the check
    // for a module in slot 7 after each batch relies on.
    const int32_t types[Group::InsertSlotCount] = {EffectCompressor, EffectLimiter,        EffectInverter,   EffectSaturation,
                                                   EffectFilter,     EffectLoFi,           EffectStereoModeller,
                                                   EffectDistortion};
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i) {
        EffectSlot& record = *ProvideEffectSlot(group.insertFx[i]);
        record.effectType = types[i];
        record.filter.type = 1;
    }
    // The note's velocity shortens the volume envelope's attack.
    ExtMod& velocity = *ProvideExtMod(group.extMods[0]);
    velocity.active = 1;
    velocity.source = ExtModSourceVelocity;
    velocity.targets[0] = {73, 0, 0.5f};
    velocity.targetCount = 1;
    // Comes after every modulator and effect record has been filled in, so that the rebuild sees
    // the complete settings.
    group.RebuildDspObjects(true);
}

void EngineGroupVoiceStart(benchmark::State& state)
{
    StartEngineServices();
    GetPreferences().multiProcessorInEffect = false;
    GetPreferences().overloadVoiceKillMode = 0;
    Engine engine;
    engine.SetSampleRate(StartRate);
    engine.rack.SetDefaultOutputs();
    // The voices of a batch are freed only after all 64 have started, so the engine's limit, and
    // the group's below, must admit the whole batch at once.
    engine.SetMaxVoiceCount(NotesPerBatch);
    engine.AllocateVoices();
    engine.rack.CreateInstrument(0, false);
    Instrument& instrument = *engine.rack.GetInstrument(0);
    engine.rack.GetSlot(0)->SetOutput(0, true);
    instrument.EnsureGroup();
    instrument.GetVoiceGroup(0)->maxNumVoices = NotesPerBatch;
    const std::string wav = WriteStartSample();
    Path path;
    path.SetFromNativeText(wav.c_str());
    Zone& zone = *instrument.GetZone(instrument.AddZone(0));
    zone.sample = engine.samplePool.Acquire(path, 0, 0, false, 0);
    // The zone spans every MIDI key, so each of the keys 36 to 99 falls inside it. The ranges are
    // set before RebuildKeyMap is called.
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.highVelocity = 127;
    zone.rootKey = 60;
    instrument.RebuildKeyMap();
    Group& group = *instrument.GetGroup(0);
    FillGroup(group);
    // Follows FillGroup, as the group has its modulators and effects only from then on.
    engine.ResizeVoiceModuleHeap();

    std::vector<NoteRecord*> notes;
    for (int32_t k = 0; k < NotesPerBatch; ++k) {
        // The 64 records are allocated once and played again in every iteration, which keeps their
        // allocation out of the timing.
        NoteRecord* note = engine.notePool.Allocate();
        note->Reset();
        note->key = int16_t(36 + k);
        note->velocity = int16_t(40 + k);
        note->address = 0;
        notes.push_back(note);
    }
    for (auto _ : state) {
        for (NoteRecord* note : notes)
            engine.StartVoice(0, 0, *note, -1, -1);
        state.PauseTiming();
        // Only the pool's head voice is looked into, for its 16 modulators and the module of the
        // last insert slot; the count covers the rest of the batch.
        if (engine.voicePool.GetCount() != NotesPerBatch || engine.voicePool.GetHead()->modulatorCount != 16 ||
            engine.voicePool.GetHead()->insertModules[7] == nullptr)
            state.SkipWithError("a voice did not start with every copy");
        // Takes the head again on each pass, so it ends only because FreeVoice removes that voice
        // from the pool. The next batch then starts from an empty pool.
        while (Voice* voice = engine.voicePool.GetHead())
            engine.FreeVoice(*voice);
        state.ResumeTiming();
    }
    // A rate inverted is time per item: if an iteration of 64 notes takes 640 microseconds, the
    // counter shows 10 microseconds per note.
    state.counters["per note-on"] = benchmark::Counter(double(NotesPerBatch) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::remove(wav.c_str());
}

// The Debian General MIDI bank's piano: each note-on builds its voices with
// the default modulators (velocity, controllers, pitch bend).
void FluidSynthNoteOn(benchmark::State& state)
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = NewPeerFluidSynth(settings, StartRate, NotesPerBatch * 2);
    const char* soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // The last argument makes libfluidsynth assign the channels' presets anew, so that channel 0
    // plays from the bank just loaded.
    if (fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED)
        state.SkipWithError("libfluidsynth did not load the SoundFont");
    std::vector<float> left(64), right(64);
    for (auto _ : state) {
        // The same keys and velocities as the engine's notes.
        for (int32_t k = 0; k < NotesPerBatch; ++k)
            fluid_synth_noteon(synth, 0, 36 + k, 40 + k);
        state.PauseTiming();
        // More than 64 voices is no error, since one SoundFont note can start several; only fewer
        // shows that a note is missing.
        if (fluid_synth_get_active_voice_count(synth) < NotesPerBatch)
            state.SkipWithError("libfluidsynth did not start every voice");
        fluid_synth_all_sounds_off(synth, -1);
        // Channel -1 above stands for all channels. Rendering 64 frames then lets the synth finish
        // the voices just switched off, so they do not pile up over the batches.
        fluid_synth_write_float(synth, 64, left.data(), 0, 1, right.data(), 0, 1);
        state.ResumeTiming();
    }
    state.counters["per note-on"] = benchmark::Counter(double(NotesPerBatch) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The synth uses its settings for as long as it exists, so it has to be deleted first.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

BENCHMARK(EngineGroupVoiceStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(FluidSynthNoteOn)->Unit(benchmark::kMicrosecond);

} // namespace
