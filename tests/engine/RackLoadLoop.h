// A stand-in for a load on another thread (the worker's, for a script):
// slot 0's programs filled and emptied again, round after round, with the
// load lock held as the loaders hold it, each instrument added and freed
// under the engine lock as a load adds and frees it, and filled (when a
// fill is given) as a load fills it, under the load lock alone; and the
// turns a test's own thread takes with it.
#pragma once

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace rack_load_loop {

constexpr int32_t Rounds = 200;
constexpr int32_t ProgramsPerRound = 24;

inline void LoadAndUnload(Engine& engine, std::atomic<bool>& done, const std::function<void(Instrument&)>& fill = {})
{
    for (int32_t round = 0; round < Rounds; ++round) {
        std::lock_guard<std::recursive_mutex> loading(engine.loadMutex);
        for (int32_t program = 1; program <= ProgramsPerRound; ++program) {
            engine.rack.AddNewInstrument(program);
            if (fill)
                fill(*engine.rack.GetInstrument(program));
        }
        for (int32_t program = 1; program <= ProgramsPerRound; ++program)
            engine.rack.RemoveInstrument(program, false);
    }
    done = true;
}

// Takes turns with LoadAndUnload on another thread: turn runs on this
// thread, given how many turns came before it, until the load is done.
// Returns the turns taken.
inline int32_t TurnsWhileLoading(Engine& engine, const std::function<void(int32_t)>& turn,
                                 const std::function<void(Instrument&)>& fill = {})
{
    std::atomic<bool> done{false};
    std::thread loader([&] { LoadAndUnload(engine, done, fill); });
    int32_t turns = 0;
    while (!done)
        turn(turns++);
    loader.join();
    return turns;
}

} // namespace rack_load_loop
