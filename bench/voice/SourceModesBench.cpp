// Nanoseconds per output frame of the modes that play through a source
// object, 64 voices at a time: the tone machine and the two time machines
// stretching a sample and the beat machine playing its slices, per stored
// format, at a stretch speed with the pitch kept (unity step) and with a key
// above the root (constant step; for the tone machine, whose pitch is its
// grain period, a formant above 1); beside them SoundTouch stretching the
// same sample at the same tempo, 64 streams, in the same run.

#include "tests/voice/KernelFixture.h"
#include "voice/SliceCursor.h"
#include "voice/SourceModePaths.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The constants size both sides of the comparison; an iteration is 64 blocks of 1024 frames, one
// for each voice or stream.
constexpr int32_t Voices = 64;
constexpr int32_t BlockFrames = 1024;
constexpr int32_t SampleFrames = 1 << 18;
constexpr int32_t SliceFrames = 4410;

double SpeedOf(benchmark::State& state) { return double(state.range(0)) / 1000.0; }
float PitchOf(benchmark::State& state) { return float(state.range(1)) / 1000.0f; }

// The inverted rate divides the elapsed time by the frames rendered, 65536 per iteration, so an
// iteration of 655.36 microseconds shows as 10 ns.
void ReportPerFrame(benchmark::State& state)
{
    state.counters["per frame"] =
        benchmark::Counter(double(Voices) * double(BlockFrames) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A tone with some movement in it: two partials and a slow swell.
float ToneAt(int32_t f)
{
    const double t = double(f) / 44100.0;
    // The first partial peaks at 0.4 and the second at 0.2, so the sum stays within 0.6 and
    // scaling it by 32767 cannot overflow int16_t.
    return float(0.4 * std::sin(2.0 * M_PI * 220.0 * t) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t)) +
                 0.2 * std::sin(2.0 * M_PI * 1375.0 * t));
}

// A sample, its slices and 64 voices with their cursors. Start must run before Render, and the
// bank must stay at its address afterwards, since the voices point at its sample, loop table and
// cursors, and the cursors at its slices.
template <typename Format, typename Cursor>
struct VoiceBank {
    VoiceBank() : data(1, SampleFrames)
    {
        data.sample.playbackRatio = 1.0;
        for (int32_t f = 0; f < SampleFrames; ++f)
            data.SetInt16(0, f, int16_t(ToneAt(f) * 32767.0f));
        // 262144 / 4410 gives 59 whole slices, so there are 60 markers, from frame 0 to frame
        // 260190.
        const int32_t marks = SampleFrames / SliceFrames + 1;
        slices.markers.Reset(marks, SampleFrames);
        for (int32_t k = 0; k < marks; ++k)
            slices.markers.SetSlicePosition(k, std::min(k * SliceFrames, SampleFrames));
        for (std::vector<float>& buffer : scratch)
            buffer.assign(SourceCursor::ScratchFloats, 0.0f);
    }

    // Binds each voice to its own cursor. The voices begin 2048 frames apart, the last at 129024,
    // so even that one has half the sample ahead of it.
    void Start(double speed, int32_t mode, float pitch)
    {
        for (int32_t v = 0; v < Voices; ++v) {
            Cursor& cursor = cursors[size_t(v)];
            // The class id comes from the mode number and not from the Cursor type, so a
            // registration has to pair the two correctly.
            cursor.classId = SourceCursorClassId(mode, false);
            cursor.sliceSource = &slices;
            cursor.SetSampleRate(44100.0f);
            // All cursors share one set of scratch buffers. The voices render in turn, so a cursor
            // cannot count on finding its contents again in the next block.
            for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b)
                cursor.scratch[b] = scratch[b].data();
            // Chosen at compile time, so the other cursor types need not have these members.
            if constexpr (std::is_same_v<Cursor, TimeMachineSource>)
                cursor.SetGrainSize(20.0f);
            if constexpr (std::is_same_v<Cursor, ToneMachineCursor>) {
                cursor.smoothing = 0.5f;
                cursor.formantRateBase = pitch;
            }
            cursor.SetRateBase(speed);
            Voice& voice = voices[size_t(v)];
            voice.Init(0);
            voice.sample = &data.sample;
            voice.channelCount = 1;
            voice.loopTable = loops.loops;
            voice.playCursor = &cursor;
            voice.key = 69;
            // Spread over the sample, as voices started at different times.
            cursor.SetPosition(double(v) * SampleFrames / (2 * Voices));
        }
    }

    void Render(float pitch)
    {
        for (int32_t v = 0; v < Voices; ++v) {
            Voice& voice = voices[size_t(v)];
            // A voice that ran out goes back to the start, so that each block has 64 voices to
            // render and the frame count in ReportPerFrame holds.
            if (voice.state == VoiceFinished) {
                voice.state = VoicePlaying;
                voice.playCursor->SetPosition(0.0);
            }
            float* outputs[1] = {output.data()};
            // With no per-frame factors, the pitch is one constant step for the whole block.
            RenderSourceModePath<Format>(
                {0, &voice, data.Segments(), 1, outputs, nullptr, BlockFrames, false, pitch});
        }
        benchmark::DoNotOptimize(output.data());
    }

    KernelSample<Format> data;
    SliceSet slices;
    LoopTable loops;
    std::vector<float> scratch[SourceCursor::ScratchBuffers];
    Cursor cursors[Voices];
    Voice voices[Voices];
    std::vector<float> output = std::vector<float>(BlockFrames);
};

template <typename Format, typename Cursor, int32_t Mode>
void BM_SourceMode(benchmark::State& state)
{
    // The cursors and voices are plain arrays inside the bank, so it goes on the heap; its setup
    // stays outside the timed loop.
    auto bank = std::make_unique<VoiceBank<Format, Cursor>>();
    bank->Start(SpeedOf(state), Mode, PitchOf(state));
    for (auto _ : state)
        bank->Render(PitchOf(state));
    ReportPerFrame(state);
}

// SoundTouch at the same tempo (and pitch), 64 streams fed from the same
// tone as floats, BlockFrames frames out of each per iteration.
void BM_SoundTouch(benchmark::State& state)
{
    std::vector<float> tone(SampleFrames);
    // Cut to int16_t as in VoiceBank, so both sides stretch the same 16-bit tone.
    for (int32_t f = 0; f < SampleFrames; ++f)
        tone[size_t(f)] = float(int16_t(ToneAt(f) * 32767.0f)) / 32768.0f;
    std::vector<std::unique_ptr<soundtouch::SoundTouch>> streams;
    std::vector<int32_t> read(Voices);
    for (int32_t v = 0; v < Voices; ++v) {
        auto stream = std::make_unique<soundtouch::SoundTouch>();
        stream->setSampleRate(44100);
        stream->setChannels(1);
        stream->setTempo(SpeedOf(state));
        stream->setPitch(PitchOf(state));
        streams.push_back(std::move(stream));
        read[size_t(v)] = v * SampleFrames / (2 * Voices);
    }
    std::vector<float> output(BlockFrames);
    for (auto _ : state) {
        for (int32_t v = 0; v < Voices; ++v) {
            soundtouch::SoundTouch& stream = *streams[size_t(v)];
            int32_t got = 0;
            // Takes what is ready, then feeds 512 frames and tries again. A fresh stream gives
            // nothing until it has enough input, so its first block needs more feeding; later, a
            // tempo of 1.5 uses about 1536 input frames per block, three feeds.
            while (got < BlockFrames) {
                got += int32_t(stream.receiveSamples(output.data() + got, uint32_t(BlockFrames - got)));
                if (got < BlockFrames) {
                    int32_t& at = read[size_t(v)];
                    // Start positions and steps are multiples of 512, so a stream reads exactly to
                    // the last frame before it wraps.
                    if (at + 512 > SampleFrames)
                        at = 0;
                    stream.putSamples(tone.data() + at, 512);
                    at += 512;
                }
            }
            benchmark::DoNotOptimize(output.data());
        }
    }
    ReportPerFrame(state);
}

void ModeArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"speed", "pitch"});
    for (int64_t speed : {750, 1500})
        for (int64_t pitch : {1000, 1189})
            b->Args({speed, pitch});
}

} // namespace

// The last template argument is the mode: 1 goes with ToneMachineCursor, 2 with TimeMachineSource,
// 5 with TimeMachine2Cursor and 4 with SliceCursor.
BENCHMARK_TEMPLATE(BM_SourceMode, Int16Samples, ToneMachineCursor, 1)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int24Samples, ToneMachineCursor, 1)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, FloatSamples, ToneMachineCursor, 1)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int16Samples, TimeMachineSource, 2)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int24Samples, TimeMachineSource, 2)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, FloatSamples, TimeMachineSource, 2)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int16Samples, TimeMachine2Cursor, 5)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int24Samples, TimeMachine2Cursor, 5)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, FloatSamples, TimeMachine2Cursor, 5)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int16Samples, SliceCursor, 4)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, Int24Samples, SliceCursor, 4)->Apply(ModeArgs);
BENCHMARK_TEMPLATE(BM_SourceMode, FloatSamples, SliceCursor, 4)->Apply(ModeArgs);
BENCHMARK(BM_SoundTouch)->Apply(ModeArgs);
