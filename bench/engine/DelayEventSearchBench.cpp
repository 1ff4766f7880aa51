// The time a multi script's midi_in callbacks take to hold back every event
// of a block for a loading slot, 16 to 4096 events a block, each callback
// naming its own event: found by its id from the head of the queue, where
// the events held back before it wait, beside found as the event whose
// callbacks run. The first grows with the square of the events, the second
// with the events.
#include "engine/core/Engine.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// range(0) events a block, range(1) 1 when each is the event whose
// callbacks run.
void BM_DelayEventForLoadingSlots(benchmark::State& state)
{
    StartEngineServices();
    const int32_t count = int32_t(state.range(0));
    const bool ownEvent = state.range(1) != 0;
    Engine engine;
    engine.SetHostMidiInputs();
    engine.SetSampleRate(44100);
    std::vector<InputEvent*> events;
    for (int32_t i = 0; i < count; ++i)
        engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
    for (InputEvent* event = engine.midiEventPool.GetHead(); event != nullptr; event = event->next)
        events.push_back(event);
    if (int32_t(events.size()) != count) {
        state.SkipWithError("the queue did not take the block's events");
        return;
    }
    for (auto _ : state) {
        int32_t found = 0;
        for (InputEvent* event : events) {
            engine.midiInEvent = ownEvent ? event : nullptr;
            found += engine.DelayEventForLoadingSlots(event->id);
        }
        engine.midiInEvent = nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_DelayEventForLoadingSlots)
    ->ArgNames({"events", "own"})
    ->ArgsProduct({{16, 64, 256, 1024, 4096}, {0, 1}});

} // namespace
