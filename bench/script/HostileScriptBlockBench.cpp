// The slowest processing call of an engine whose instrument script never
// ends its note callback, against the call's own real time (frames / 44.1
// kHz): a loop that asks for notes until the note pool refuses one, with 16
// keys held, and an endless loop of 200 arithmetic statements. Each
// iteration is one run of the script from a fresh engine, timed call by
// call; its time is the slowest call, and the counters give the slowest
// call of all runs (wall and thread processor time) and the call's real
// time.
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int32_t Rate = 44100;

// The calling thread's processor time: on a busy machine a call's wall
// time also holds the time other processes ran.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const std::string NoteLoop = "on init\ndeclare $id\nend on\n"
                             "on note\nwhile (1 = 1)\n$id := play_note(60, 100, 0, 0)\nend while\nend on\n";

std::string ArithmeticLoop()
{
    std::string text = "on init\ndeclare $x\nend on\non note\nwhile (1 = 1)\n";
    for (int32_t i = 0; i < 200; ++i)
        text += "$x := $x + " + std::to_string(i % 7 + 1) + "\n";
    return text + "end while\nend on\n";
}

std::unique_ptr<Engine> NewEngine(const std::string& script)
{
    StartEngineServices();
    GetPreferences().multiProcessorInEffect = false;
    auto engine = std::make_unique<Engine>();
    engine->SetHostMidiInputs();
    engine->SetSampleRate(Rate);
    engine->rack.SetDefaultOutputs();
    engine->rack.midiChannel[0] = 0;
    engine->rack.CreateInstrument(0, false);
    engine->rack.GetInstrument(0)->EnsureGroup();
    engine->rack.GetSlot(0)->SetOutput(0, true);
    engine->SetScriptSource(0, 0, script.c_str(), true);
    return engine;
}

// Arguments: the call's frames, the keys held, the calls of a run.
void SlowestCall(benchmark::State& state, const std::string& script)
{
    const int32_t frames = int32_t(state.range(0));
    const int32_t keys = int32_t(state.range(1));
    const int32_t calls = int32_t(state.range(2));
    double slowest = 0.0;
    double slowestCpu = 0.0;
    for (auto _ : state) {
        auto engine = NewEngine(script);
        for (int32_t k = 0; k < keys; ++k)
            engine->ReceiveMidiEvent(0x90, uint8_t(40 + k), 100, 0, 0);
        double slowestOfRun = 0.0;
        for (int32_t c = 0; c < calls; ++c) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadSeconds();
            engine->DispatchDueInputEvents(frames);
            engine->ProcessEvents(frames);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowestOfRun = std::max(slowestOfRun, took.count());
            slowestCpu = std::max(slowestCpu, ThreadSeconds() - cpuStart);
        }
        state.SetIterationTime(slowestOfRun);
        slowest = std::max(slowest, slowestOfRun);
    }
    const double real = double(frames) / Rate;
    state.counters["slowest_ms"] = slowest * 1e3;
    state.counters["slowest_cpu_ms"] = slowestCpu * 1e3;
    state.counters["real_ms"] = real * 1e3;
    state.counters["slowest_per_real"] = slowest / real;
    state.counters["slowest_cpu_per_real"] = slowestCpu / real;
}

void NoteLoopCall(benchmark::State& state) { SlowestCall(state, NoteLoop); }
void ArithmeticLoopCall(benchmark::State& state) { SlowestCall(state, ArithmeticLoop()); }

// The arithmetic loop runs to its turn limit in about 610 calls of 64
// frames and 76 of 512; the note loop's work is in its first calls. A run
// is long, so a few runs are made whatever their time.
BENCHMARK(NoteLoopCall)
    ->Args({64, 16, 200})
    ->Args({512, 16, 50})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ArithmeticLoopCall)
    ->Args({64, 1, 700})
    ->Args({512, 1, 100})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
