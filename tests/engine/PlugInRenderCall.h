#pragma once
// The engine's part of a render call as the plug-in instance makes it, for
// the stand-in audio threads of the tests: the writes kept since the last
// call first, then the tempo update, which also gives the worker a wake-up
// an earlier call's hand-on could not, then the block's events and the
// block, the writes its events kept made just before it. The caller holds
// the engine lock and has received the call's MIDI.

#include "engine/core/Engine.h"

#include <cstdint>

inline void RenderCallAsThePlugInMakesIt(Engine& engine, float** outputs, int32_t frames)
{
    engine.MakeDeferredWrites();
    engine.UpdateTempo(nullptr);
    engine.DispatchDueInputEvents(frames);
    engine.ProcessEvents(frames);
    engine.MakeDeferredWrites();
    engine.ProcessBlock(outputs, 0, frames);
}
