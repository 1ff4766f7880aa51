// Thirty held voices' pitch LFOs (triangles at the converted vibrato's
// settings) pass 128-frame blocks with the wheel at rest, then the wheel
// moves and every one of them renders: one block of all thirty, timed
// alone, at rest just before the move, in the block the wheel moves and in
// the block after. The advance carried out every block stands beside the
// advance left waiting until it is read, in one run. After the 10 ms fade
// (the first four blocks), 512 blocks may wait: the block at rest timed
// after 516 is the one that carries out a wait that reached that bound.
#include "modulation/LfoWaveforms.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <xmmintrin.h>

namespace {

constexpr int32_t HeldVoices = 30;
constexpr int32_t HostBlock = 128;

enum WaitingForm : int64_t { AdvancedEveryBlock, LeftWaiting };
enum TimedBlock : int64_t { AtRest, WheelMoves, AfterTheMove };

struct alignas(16) WaitingBlock {
    float v[Modulator::BlockFrames];
};

void StartHeldVoices(std::array<LfoTriangleModulator, HeldVoices>& lfos)
{
    for (int32_t v = 0; v < HeldVoices; ++v) {
        LfoTriangleModulator& lfo = lfos[v];
        lfo.SetSampleRate(44100.0f);
        // Slightly different rates, as notes of different zones have.
        lfo.SetFrequency(4.5f + 0.05f * float(v));
        lfo.SetFadeIn(10.0f);
        lfo.StartVoice();
        ModulatorPhase phase;
        phase.phase = double(v) / HeldVoices;
        lfo.SetPhase(phase);
    }
}

void AdvanceAtRest(std::array<LfoTriangleModulator, HeldVoices>& lfos, WaitingForm form)
{
    for (LfoTriangleModulator& lfo : lfos) {
        lfo.AdvanceWithoutSignal(HostBlock);
        if (form == AdvancedEveryBlock)
            lfo.Settle();
    }
}

// Args: blocks at rest before the move, form, the block timed.
void BM_LfoWaitingRead(benchmark::State& state)
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const int64_t restBlocks = state.range(0);
    const auto form = WaitingForm(state.range(1));
    const auto timed = TimedBlock(state.range(2));
    std::array<LfoTriangleModulator, HeldVoices> lfos;
    WaitingBlock out;
    for (auto _ : state) {
        StartHeldVoices(lfos);
        // The block at rest that is timed is the last one before the move.
        for (int64_t b = 0; b + 1 < restBlocks; ++b)
            AdvanceAtRest(lfos, form);
        auto start = std::chrono::steady_clock::now();
        if (timed == AtRest) {
            AdvanceAtRest(lfos, form);
        } else {
            AdvanceAtRest(lfos, form);
            if (timed == WheelMoves)
                start = std::chrono::steady_clock::now();
            for (LfoTriangleModulator& lfo : lfos)
                lfo.ProcessBlock(out.v, HostBlock);
            if (timed == AfterTheMove) {
                start = std::chrono::steady_clock::now();
                for (LfoTriangleModulator& lfo : lfos)
                    lfo.ProcessBlock(out.v, HostBlock);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.v[HostBlock - 1]);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetLabel(std::string(form == AdvancedEveryBlock ? "advanced every block" : "left waiting") + ", " +
                   (timed == AtRest ? "at rest" : timed == WheelMoves ? "wheel moves" : "after the move"));
}

void WaitingReadArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t rest : {64, 512, 516, 4096})
        for (int64_t form : {AdvancedEveryBlock, LeftWaiting})
            for (int64_t timed : {AtRest, WheelMoves, AfterTheMove})
                b->Args({rest, form, timed});
}

BENCHMARK(BM_LfoWaitingRead)
    ->Apply(WaitingReadArgs)
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
