#pragma once
// The whole engine suspended (Engine::Suspend) for the life of the holder
// and resumed at its end, on every way out, a throw included: work that
// fails halfway (memory that runs out while a file loads again) must not
// leave the engine silent for good.
#include "engine/core/Engine.h"

class SuspensionScope {
public:
    explicit SuspensionScope(Engine& engine) : engine_(engine) { engine_.Suspend(); }
    ~SuspensionScope() { engine_.Resume(); }
    SuspensionScope(const SuspensionScope&) = delete;
    SuspensionScope& operator=(const SuspensionScope&) = delete;

private:
    Engine& engine_;
};
