#pragma once
// The engine's load lock (Engine::LockLoads) for a caller whose engine may
// be gone: an editor's page, list or dialog that edits an instrument a load
// on another thread may free meanwhile.
#include "engine/core/Engine.h"

#include <mutex>

// Engine::LockLoads, or no lock without an engine.
inline std::unique_lock<std::recursive_mutex> LockLoadsOf(Engine* engine)
{
    return engine != nullptr ? engine->LockLoads() : std::unique_lock<std::recursive_mutex>();
}

// The load lock when no load on another thread holds it, else no lock: for
// a readout (a hover's hit test) that may skip a turn, and must neither wait
// for a load nor make the load's questions take their defaults.
inline std::unique_lock<std::recursive_mutex> TryLockLoadsOf(Engine* engine)
{
    return engine != nullptr ? std::unique_lock<std::recursive_mutex>(engine->loadMutex, std::try_to_lock)
                             : std::unique_lock<std::recursive_mutex>();
}

// Whether TryLockLoadsOf found a load holding the lock, so that the readout
// skips its turn. Without an engine no load runs and nothing is held: the
// readout has nothing a load could free and takes its turn.
inline bool LoadHeld(const std::unique_lock<std::recursive_mutex>& tried)
{
    return tried.mutex() != nullptr && !tried.owns_lock();
}
