// A host whose time information brings a rate other than the one it gave,
// so that its first blocks wait, silent, for the worker to apply it: the
// rig of the tests of those blocks and of the MIDI they keep.
#pragma once

#include "ab/src/InterfaceRTAS.h"
#include "engine/core/Engine.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"
#include "tests/rtas/ReportedTimeInfo.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <cstdint>

// The rate as the blocks see it: the worker writes it under the engine lock
// while this thread renders.
inline float EngineRate(Engine& engine)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    return engine.sampleRate;
}

// The events of a type for a key that wait in the engine's MIDI queue.
inline int32_t QueuedEvents(const Engine& engine, int32_t type, int32_t key)
{
    int32_t n = 0;
    for (const InputEvent* event = engine.midiEventPool.GetHead(); event != nullptr; event = event->next)
        n += event->type == type && event->data1 == key;
    return n;
}

// A host that gives 44.1 kHz, then reports 48 kHz in its time information
// from the first block on, so that its first blocks wait for the worker to
// apply the rate.
struct RateWaitingHost {
    // The frames of the blocks that wait for the rate.
    static constexpr int32_t BlockFrames = 256;

    RateWaitingHost()
    {
        host.kit.SetSampleRate(process, 44100);
        transport.given.sampleRate = 48000.0;
        static_cast<OV::AB::InterfaceRTAS*>(KitHost::Native(process)->GetSynth())->SetHostProcess(&transport);
    }
    // An instrument in slot 0 for the MIDI to play.
    bool CreateInstrument()
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        engine->rack.CreateInstrument(0, false);
        return engine->rack.GetInstrument(0) != nullptr;
    }
    // Renders blocks with the worker held back; the rate they rendered at.
    float RenderHeld(KitHost::Buffers& buffers, int32_t blocks, int32_t frames)
    {
        HeldWorker heldWorker(*engine);
        for (int32_t b = 0; b < blocks; ++b)
            host.Render(process, buffers, frames);
        return engine->sampleRate;
    }
    // Waits for the worker to have applied the rate the held blocks handed
    // on, groups and chains rebuilt (blocks wait until then), then renders
    // blocks until one has rendered at it; false if that never came. No
    // block renders while the worker works, so the blocks that waited are
    // those rendered held however slow the worker is: a slow worker must not
    // carry the wait past the frames the blocks keep MIDI for.
    bool RenderUntilTheRate(KitHost::Buffers& buffers)
    {
        if (!ComesBeforeHang([this] { return engine->handedOnRate.load() == 0 && EngineRate(*engine) == 48000.0f; }))
            return false;
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (EngineRate(*engine) != 48000.0f || !engine->outputsChanged) {
            if (std::chrono::steady_clock::now() >= ceiling)
                return false;
            host.Render(process, buffers, BlockFrames);
        }
        return true;
    }

    ReportedTimeInfo transport;
    KitHost host;
    KitProcessHandle* process = host.Create();
    Engine* engine = KitHost::EngineOf(process);
};
