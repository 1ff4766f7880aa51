// The slowest processing call of an engine whose instrument scripts never
// end their callbacks, against the call's own real time (frames / 44.1
// kHz). The shapes are what a hostile script may make dear: a loop asking
// for notes until the note pool refuses one, with 16 keys held; an endless
// loop of 200 arithmetic statements; loops of texts built from numbers and
// long texts, of run-time warnings, of engine parameters written, read and
// shown, and of changes to every note of a full note pool; and a second
// slot whose callbacks, one for each note the first slot plays, wait a
// microsecond in endless loops. Each iteration is
// one run of the scripts from a fresh engine, timed call by call; its time
// is the slowest call, and the counters give the slowest call of all runs
// (wall and thread processor time, and the 99th percentile of the latter)
// and the call's real time.
#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"
#include "script/Script.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// An endless loop whose body is 200 statements.
std::string EndlessLoop(const std::string& declarations, const std::string& statement)
{
    std::string text = "on init\n" + declarations + "end on\non note\nwhile (1 = 1)\n";
    for (int32_t i = 0; i < 200; ++i)
        text += statement + "\n";
    return text + "end while\nend on\n";
}

std::string ArithmeticLoop()
{
    std::string text = "on init\ndeclare $x\nend on\non note\nwhile (1 = 1)\n";
    for (int32_t i = 0; i < 200; ++i)
        text += "$x := $x + " + std::to_string(i % 7 + 1) + "\n";
    return text + "end while\nend on\n";
}

// Each text node formats a number or copies a text of 320 characters.
std::string TextLoop()
{
    return EndlessLoop("declare $x\ndeclare @s\ndeclare !t[4]\n@s := \"" + std::string(320, 'x') + "\"\n",
                       "!t[$x mod 4] := @s & $x & @s & $x & $x & $x");
}

// Every statement writes a warning into the status text.
std::string WarningLoop() { return EndlessLoop("declare %a[2]\n", "%a[-1] := 1"); }

// The instrument's volume written, read and shown as a text.
std::string EngineParameterLoop()
{
    return EndlessLoop("declare $x\ndeclare @s\n", "_set_engine_par($ENGINE_PAR_VOLUME, 500000, 0, -1, -1)\n"
                                                    "$x := _get_engine_par($ENGINE_PAR_VOLUME, 0, -1, -1)\n"
                                                    "@s := _get_engine_par_disp($ENGINE_PAR_VOLUME, 0, -1, -1)");
}

// Each key plays 500 notes, which fill the pool with the held keys; then
// every statement changes every note of the instrument.
std::string NoteChangeLoop()
{
    return "on init\ndeclare polyphonic $n\nend on\non note\nwhile ($n < 500)\nplay_note(60, 100, 0, 0)\n"
           "inc($n)\nend while\nwhile (1 = 1)\nchange_tune(-1, 1, 1)\nend while\nend on\n";
}

// The first slot's keys play 128 notes each: 2048 note callbacks of the
// second slot, as many as can wait at once.
const std::string NotePlayer = "on init\ndeclare polyphonic $n\nend on\non note\nwhile ($n < 128)\n"
                               "play_note(60, 100, 0, 0)\ninc($n)\nend while\nend on\n";
const std::string WaitingLoop = "on init\ndeclare $x\nend on\non note\nwhile (1 = 1)\nwait(1)\ninc($x)\n"
                                "end while\nend on\n";

std::unique_ptr<Engine> NewEngine(const std::vector<std::string>& scripts)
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
    for (size_t n = 0; n < scripts.size(); ++n)
        engine->SetScriptSource(0, int32_t(n), scripts[n].c_str(), true);
    return engine;
}

// Arguments: the call's frames, the keys held, the calls of a run. On a
// busy machine a few calls take far longer than the rest (another process
// took the core's caches), so the 99th percentile of the calls' processor
// time is given beside the slowest.
void SlowestCall(benchmark::State& state, const std::vector<std::string>& scripts)
{
    const int32_t frames = int32_t(state.range(0));
    const int32_t keys = int32_t(state.range(1));
    const int32_t calls = int32_t(state.range(2));
    double slowest = 0.0;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        auto engine = NewEngine(scripts);
        for (size_t n = 0; n < scripts.size(); ++n) {
            const Script* script = engine->rack.GetInstrument(0)->scripts[n];
            if (script == nullptr || script->errorText.Text() != nullptr) {
                state.SkipWithError("a script did not compile");
                return;
            }
        }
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
            cpuTimes.push_back(ThreadSeconds() - cpuStart);
        }
        state.SetIterationTime(slowestOfRun);
        slowest = std::max(slowest, slowestOfRun);
    }
    if (cpuTimes.empty())
        return;
    std::sort(cpuTimes.begin(), cpuTimes.end());
    const double slowestCpu = cpuTimes.back();
    const double cpu99 = cpuTimes[cpuTimes.size() * 99 / 100];
    const double real = double(frames) / Rate;
    state.counters["slowest_ms"] = slowest * 1e3;
    state.counters["slowest_cpu_ms"] = slowestCpu * 1e3;
    state.counters["real_ms"] = real * 1e3;
    state.counters["slowest_per_real"] = slowest / real;
    state.counters["slowest_cpu_per_real"] = slowestCpu / real;
    state.counters["cpu_p99_per_real"] = cpu99 / real;
}

void NoteLoopCall(benchmark::State& state) { SlowestCall(state, {NoteLoop}); }
void ArithmeticLoopCall(benchmark::State& state) { SlowestCall(state, {ArithmeticLoop()}); }
void TextLoopCall(benchmark::State& state) { SlowestCall(state, {TextLoop()}); }
void WarningLoopCall(benchmark::State& state) { SlowestCall(state, {WarningLoop()}); }
void EngineParameterLoopCall(benchmark::State& state) { SlowestCall(state, {EngineParameterLoop()}); }
void NoteChangeLoopCall(benchmark::State& state) { SlowestCall(state, {NoteChangeLoop()}); }
void WaitingLoopCall(benchmark::State& state) { SlowestCall(state, {NotePlayer, WaitingLoop}); }

// Every shape runs on without end: 700 calls of 64 frames (1 s of sound)
// and 100 of 512 (1.2 s) hold the filling of the note pool and the steady
// state after it. A run is long, so a few runs are made whatever their
// time.
void Calls(benchmark::internal::Benchmark* b, int64_t keys)
{
    b->Args({64, keys, 700})->Args({512, keys, 100})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}
void OneKey(benchmark::internal::Benchmark* b) { Calls(b, 1); }
void SixteenKeys(benchmark::internal::Benchmark* b) { Calls(b, 16); }

BENCHMARK(NoteLoopCall)->Apply(SixteenKeys);
BENCHMARK(ArithmeticLoopCall)->Apply(OneKey);
BENCHMARK(TextLoopCall)->Apply(OneKey);
BENCHMARK(WarningLoopCall)->Apply(OneKey);
BENCHMARK(EngineParameterLoopCall)->Apply(OneKey);
BENCHMARK(NoteChangeLoopCall)->Apply(SixteenKeys);
BENCHMARK(WaitingLoopCall)->Apply(SixteenKeys);

} // namespace
