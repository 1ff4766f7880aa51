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
