// Each modulator kind's ProcessBlock per voice-frame, a flexible envelope
// shaped as a converted SoundFont volume envelope through whole notes, and
// a voice's whole
// modulation (an AHDSR on the volume, a DBD envelope and a sine LFO on the
// pitch, a triangle LFO on the pan) beside the voice kernel's 4-point
// render of the same frames, in one run: the modulation should cost at most
// a quarter of the render.
#include "dsp/src/SimdFlag.h"
#include "effects/base/ModuleClassId.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/EnvelopeFollower.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/FlexEnvelopeLanes.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "modulation/OctaveTable.h"
#include "modulation/StepModulator.h"
#include "programs/startup/EngineStartup.h"
#include "tests/voice/KernelFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr int32_t VoiceFrames = 1024;

struct alignas(16) KindBlock {
    float data[VoiceFrames];
};

void ReportPerVoiceFrame(benchmark::State& state)
{
    state.counters["per voice-frame"] = benchmark::Counter(double(VoiceFrames) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// As on the audio thread: flush-to-zero, and the vector paths wherever the
// processor has them, as the module's start-up chooses.
void FlushToZero()
{
    // The program's one start-up, shared with the voice-start benchmark.
    StartEngineServices();
    _mm_setcsr(_mm_getcsr() | 0x8040);
}

// Settings that keep every kind busy: running LFOs, a looping step
// sequence, a flexible envelope in a loop, a long glide, a moving source.
void Configure(Modulator& m)
{
    m.SetSampleRate(48000.0f);
    m.SetFrequency(5.0f);
    if (auto* lfo = dynamic_cast<LfoModulator*>(&m))
        lfo->SetFadeIn(0.0f);
    if (auto* multi = dynamic_cast<LfoMultiModulator*>(&m))
        multi->SetMix(0.2f, 0.2f, 0.2f, 0.2f, 0.2f);
    if (auto* step = dynamic_cast<StepModulator*>(&m)) {
        step->SetStepCount(16);
        for (int32_t i = 0; i < 16; ++i)
            step->SetStepValue(i, float(i % 5) * 0.4f - 1.0f);
    }
    if (auto* flex = dynamic_cast<FlexEnvelope*>(&m)) {
        flex->SetPoint(0, 30.0f, 1.0f, 0.3f);
        flex->SetPoint(1, 200.0f, 0.2f, 0.7f);
        flex->SetPoint(2, 300.0f, 0.8f, 0.5f);
        flex->SetPoint(3, 100.0f, 0.0f, 0.5f);
        flex->SetLastPoint(3);
        flex->SetLoop(0, 2);
    }
    if (auto* ahdsr = dynamic_cast<AhdsrEnvelope*>(&m)) {
        ahdsr->SetAttackTime(5000.0f);
        ahdsr->SetSustainLevel(0.7f);
    }
    if (auto* dbd = dynamic_cast<DbdEnvelope*>(&m)) {
        dbd->SetFirstDecayTime(5000.0f);
        dbd->SetSecondDecayTime(5000.0f);
    }
    if (auto* glide = dynamic_cast<GlideModulator*>(&m))
        glide->SetGlideTime(10000.0f);
    if (auto* source = dynamic_cast<ExternalModulator*>(&m))
        source->SetDelay(20.0f);
    m.StartVoice();
}

template <typename Kind>
void BM_ProcessBlock(benchmark::State& state)
{
    FlushToZero();
    Kind m;
    Configure(m);
    KindBlock out, input;
    std::minstd_rand random(5);
    for (float& v : input.data)
        v = float(int16_t(random())) / 32768.0f;
    int16_t last = 40;
    if (auto* glide = dynamic_cast<GlideModulator*>(static_cast<Modulator*>(&m)))
        glide->StartGlide(last, 70);
    float target = 0.0f;
    for (auto _ : state) {
        m.SetInputSignal(input.data);
        if (auto* source = dynamic_cast<ExternalModulator*>(static_cast<Modulator*>(&m)))
            source->WriteTarget(target = 1.0f - target, 0, 0.0f);
        m.ProcessBlock(out.data, VoiceFrames);
        benchmark::DoNotOptimize(out.data);
    }
    ReportPerVoiceFrame(state);
}

// An LFO while its fade runs, as a converted vibrato's delay makes it for
// the first seconds of every note: its blocks rendered (render 1) or moved
// on without the signal (render 0), the voice started again before the
// fade ends.
template <typename Kind>
void BM_FadingBlock(benchmark::State& state)
{
    FlushToZero();
    Kind m;
    Configure(m);
    m.SetFadeIn(2000.0f);
    m.StartVoice();
    const bool render = state.range(0) != 0;
    KindBlock out;
    int32_t blocks = 0;
    for (auto _ : state) {
        // 64 blocks are 1.4 s at 48 kHz.
        if (++blocks == 64) {
            m.StartVoice();
            blocks = 0;
        }
        if (render)
            m.ProcessBlock(out.data, VoiceFrames);
        else
            m.AdvanceWithoutSignal(VoiceFrames);
        benchmark::DoNotOptimize(out.data);
        benchmark::DoNotOptimize(m);
    }
    ReportPerVoiceFrame(state);
}

// Notes of a flexible envelope as the SoundFont conversion writes a volume
// envelope: straight attack to full level, hold, decay straight in decibels
// to a sustain 12 dB down held by a loop, and after a second the release,
// straight in decibels, until the envelope tells it has fallen silent (when
// the engine ends the voice); then the next note.
void BM_FlexEnvelopeNotes(benchmark::State& state)
{
    FlushToZero();
    constexpr float Rate = 44100.0f;
    constexpr double Sustain = 0.25118864315095801;  // 12 dB down
    // The slopes whose curves are the sustain level and 1e-10 (the
    // release's 200 dB).
    constexpr float DecaySlope = 0.591429f, ReleaseSlope = 0.997764f;
    FlexEnvelope envelope;
    envelope.SetSampleRate(Rate);
    envelope.SetPoint(0, 10.0f, 1.0f, 0.5f);
    envelope.SetPoint(1, 20.0f, 1.0f, 0.5f);
    envelope.SetPoint(2, 240.0f, float(Sustain), DecaySlope);
    envelope.SetPoint(3, 601.0f, 0.0f, ReleaseSlope);
    envelope.SetLastPoint(3);
    envelope.SetLoop(1, 2);
    envelope.StartVoice();
    KindBlock out;
    int32_t played = 0;
    for (auto _ : state) {
        if (played >= int32_t(Rate) && !envelope.IsReleased())
            envelope.Release(0);
        envelope.ProcessBlock(out.data, VoiceFrames);
        played += VoiceFrames;
        if (played > int32_t(Rate) && (envelope.HasFallenSilent() || envelope.IsFinished())) {
            envelope.StartVoice();
            played = 0;
        }
        benchmark::DoNotOptimize(out.data);
    }
    ReportPerVoiceFrame(state);
}

// Eight voices' pairs of flexible envelopes (the volume's notes above and a
// shorter one, as on a filter), at phases of their own, each block rendered
// alone, as pairs side by side, or in the sixteen lanes ahead of the requests
// that take them (2: eight lanes a vector where the processor has AVX; 3:
// four a vector); per envelope-frame. The second argument: frames a block.
void BM_FlexEnvelopeVoices(benchmark::State& state)
{
    FlushToZero();
    constexpr float Rate = 44100.0f;
    constexpr int32_t Count = FlexEnvelopeLanes::Lanes;
    const int64_t way = state.range(0);
    const int32_t frames = int32_t(state.range(1));
    std::vector<FlexEnvelope> envelopes(Count);
    for (int32_t i = 0; i < Count; ++i) {
        FlexEnvelope& envelope = envelopes[size_t(i)];
        const float scale = i % 2 == 0 ? 1.0f : 0.4f;
        envelope.SetSampleRate(Rate);
        envelope.SetPoint(0, 10.0f * scale, 1.0f, 0.5f);
        envelope.SetPoint(1, 20.0f * scale, 1.0f, 0.5f);
        envelope.SetPoint(2, 240.0f * scale, 0.25f, 0.591429f);
        envelope.SetPoint(3, 601.0f * scale, 0.0f, 0.997764f);
        envelope.SetLastPoint(3);
        envelope.SetLoop(1, 2);
        envelope.StartVoice();
        // Phases of their own: the voices started apart.
        std::vector<float> lead(size_t(37 * i + 1));
        envelope.ProcessBlock(lead.data(), int32_t(lead.size()));
    }
    std::vector<KindBlock> out(Count);
    FlexEnvelopeLanes lanes;
    lanes.wide = way == 2;
    FlexEnvelope* pointers[Count];
    int32_t counts[Count];
    for (int32_t i = 0; i < Count; ++i) {
        pointers[i] = &envelopes[size_t(i)];
        counts[i] = frames;
    }
    int32_t played = 0;
    for (auto _ : state) {
        if (way >= 2)
            lanes.Render(pointers, counts, Count);
        for (int32_t i = 0; i < Count; i += 2) {
            FlexEnvelope& a = envelopes[size_t(i)];
            FlexEnvelope& b = envelopes[size_t(i + 1)];
            if (way == 1) {
                FlexEnvelope::ProcessBlocks(a, out[size_t(i)].data, b, out[size_t(i + 1)].data, frames);
            } else {
                a.ProcessBlock(out[size_t(i)].data, frames);
                b.ProcessBlock(out[size_t(i + 1)].data, frames);
            }
        }
        // A note a second long, then its release to silence; the next note.
        played += frames;
        for (FlexEnvelope& envelope : envelopes) {
            if (played >= int32_t(Rate) && !envelope.IsReleased())
                envelope.Release(0);
            if (played > 2 * int32_t(Rate))
                envelope.StartVoice();
        }
        if (played > 2 * int32_t(Rate))
            played = 0;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["per envelope-frame"] = benchmark::Counter(
        double(Count) * double(frames) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The modulation of one voice per block: each modulator renders its block
// once and applies it to its target.
void BM_VoiceModulation(benchmark::State& state)
{
    FlushToZero();
    InitOctaveTable();
    std::unique_ptr<float[]> area(new float[Modulator::SignalSets * Modulator::Slots * Modulator::BlockFrames]);
    AhdsrEnvelope volume;
    DbdEnvelope pitchEnvelope;
    LfoSineModulator vibrato;
    LfoTriangleModulator panning;
    Modulator* modulators[] = {&volume, &pitchEnvelope, &vibrato, &panning};
    // The class ids the group rebuild gives them: kernel D picks the DBD
    // envelope's octave table by it.
    const int32_t classes[] = {IntModClassId(IntModEnvelope, EnvelopeAhdsr), IntModClassId(IntModEnvelope, EnvelopeDbd),
                               IntModClassId(IntModLfo, 0), IntModClassId(IntModLfo, 2)};
    for (int32_t i = 0; i < 4; ++i) {
        modulators[i]->classId = classes[i];
        modulators[i]->slotIndex = i;
        modulators[i]->SetSignalBuffers(area.get());
        Configure(*modulators[i]);
    }
    KindBlock gain, pitch;
    float pan[VoiceFrames / Modulator::ControlPeriod];
    int32_t stamp = 0;
    for (auto _ : state) {
        volume.ApplyGain(0, stamp, 1.0f, gain.data, VoiceFrames, true);
        pitchEnvelope.ApplyPitch(0, stamp, 0.2f, pitch.data, VoiceFrames, true);
        vibrato.ApplyPitch(0, stamp, 0.02f, pitch.data, VoiceFrames, false);
        panning.ApplyAdditive(0, stamp, 0.5f, pan, VoiceFrames, Modulator::ControlPeriod, true);
        stamp += VoiceFrames;
        benchmark::DoNotOptimize(gain.data);
        benchmark::DoNotOptimize(pitch.data);
        benchmark::DoNotOptimize(pan);
    }
    ReportPerVoiceFrame(state);
}

// The voice kernel's 4-point interpolating render of a mono 16-bit voice at
// a ratio of 1.5, with its vector paths: the reference for the modulation.
void BM_VoiceRender4Point(benchmark::State& state)
{
    constexpr int32_t Frames = 1 << 20;
    KernelSample<Int16Samples> data(1, Frames);
    std::minstd_rand random(3);
    for (int32_t f = 0; f < Frames; ++f)
        data.SetInt16(0, f, int16_t(random()));
    LoopTable table;
    table[0].mode = SampleLoopUntilEnd;
    table[0].loopStart = 1000;
    table[0].loopLength = Frames - 2000;
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 5000, 1);
    KindBlock out;
    float* outputs[Sample::MaxChannels] = {out.data};
    for (auto _ : state) {
        ResampleVoice<Int16Samples>(
            {0, &voice, data.Segments(), outputs, nullptr, VoiceFrames, false, 1.5f, nullptr, nullptr});
        benchmark::DoNotOptimize(out.data);
    }
    ReportPerVoiceFrame(state);
}

} // namespace

BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoSineModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoRectangleModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoTriangleModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoSawtoothModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoRandomModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, LfoMultiModulator);
BENCHMARK_TEMPLATE(BM_FadingBlock, LfoSineModulator)->ArgName("render")->Arg(1);
BENCHMARK_TEMPLATE(BM_FadingBlock, LfoRectangleModulator)->ArgName("render")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(BM_FadingBlock, LfoTriangleModulator)->ArgName("render")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(BM_FadingBlock, LfoSawtoothModulator)->ArgName("render")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(BM_FadingBlock, LfoMultiModulator)->ArgName("render")->Arg(1)->Arg(0);
BENCHMARK_TEMPLATE(BM_ProcessBlock, AhdsrEnvelope);
BENCHMARK_TEMPLATE(BM_ProcessBlock, DbdEnvelope);
BENCHMARK_TEMPLATE(BM_ProcessBlock, FlexEnvelope);
BENCHMARK(BM_FlexEnvelopeNotes);
// Alone, pairs, lanes; 1024 to 32 frames a block.
BENCHMARK(BM_FlexEnvelopeVoices)->ArgsProduct({{0, 1, 2, 3}, {1024, 512, 256, 128, 64, 32}});
BENCHMARK_TEMPLATE(BM_ProcessBlock, StepModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, EnvelopeFollower);
BENCHMARK_TEMPLATE(BM_ProcessBlock, GlideModulator);
BENCHMARK_TEMPLATE(BM_ProcessBlock, ExternalModulator);
BENCHMARK(BM_VoiceModulation);
BENCHMARK(BM_VoiceRender4Point);
