#pragma once
// The whole engine (Engine::Suspend), or one slot of it, suspended for the
// life of the holder and resumed at its end, on every way out, a throw
// included: work that fails halfway (memory that runs out while a file
// loads again) must not leave the engine or the slot silent for good.
#include "engine/core/Engine.h"

#include <cstdint>

class SuspensionScope {
public:
    explicit SuspensionScope(Engine& engine) : SuspensionScope(engine, -1) {}
    // The slot alone (the output section's too with allowExtra); the whole
    // engine for a slot below 0.
    SuspensionScope(Engine& engine, int32_t slot, bool allowExtra = false)
        : engine_(engine), slot_(slot), allowExtra_(allowExtra)
    {
        if (slot_ >= 0)
            engine_.SuspendSlot(slot_, allowExtra_);
        else
            engine_.Suspend();
    }
    ~SuspensionScope()
    {
        if (slot_ >= 0)
            engine_.ResumeSlot(slot_, allowExtra_);
        else
            engine_.Resume();
    }
    SuspensionScope(const SuspensionScope&) = delete;
    SuspensionScope& operator=(const SuspensionScope&) = delete;

private:
    Engine& engine_;
    const int32_t slot_;
    const bool allowExtra_;
};
