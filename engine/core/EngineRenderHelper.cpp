// The render helper: a second rendering thread, on machines with two or
// more processors and the multiprocessor preference on, that renders part 1
// of a block's voices or slots while the audio thread renders part 0.
#include "engine/core/Engine.h"
#include "VantrelUI/base/Preferences.h"

void Engine::StartRenderHelper()
{
    if (!GetPreferences().UsesMultiProcessorRendering())
        return;
    renderHelperStop_.store(false, std::memory_order_relaxed);
    renderHelperThread_.engine = this;
    renderHelperThread_.priority.Set(0);
    renderHelperRunning_ =
        renderHelperThread_.handle.Start(&renderHelperThread_, renderHelperThread_.priority.value, 0, false) != 0;
    renderHelperPriority_ = false;
}

// The helper is told to stop and joined: a helper left running after the
// engine is gone would wake into freed memory (and, in a module being
// unloaded, into unmapped code).
void Engine::StopRenderHelper()
{
    if (!renderHelperRunning_)
        return;
    renderHelperStop_.store(true, std::memory_order_relaxed);
    renderHelperStarts_.fetch_add(1, std::memory_order_release);
    renderHelperStarts_.notify_one();
    renderHelperThread_.handle.Wait();
    renderHelperThread_.handle.Close();
    renderHelperRunning_ = false;
}

void Engine::RunRenderHelper()
{
    uint32_t seen = 0;
    for (;;) {
        renderHelperStarts_.wait(seen, std::memory_order_acquire);
        seen = renderHelperStarts_.load(std::memory_order_acquire);
        if (renderHelperStop_.load(std::memory_order_relaxed))
            return;
        if (renderHelperMode_.load(std::memory_order_relaxed) == 1)
            RenderVoices(1, false);
        else
            RenderInstruments(1);
        renderHelperDone_.fetch_add(1, std::memory_order_release);
        renderHelperDone_.notify_one();
    }
}

void Engine::RunSplit(int32_t mode)
{
    if (!renderHelperPriority_) {
        renderHelperThread_.handle.SetPriority(OV::GP::ThreadPriority(3).value);
        renderHelperPriority_ = true;
    }
    uint32_t done = renderHelperDone_.load(std::memory_order_acquire);
    renderHelperMode_.store(mode, std::memory_order_relaxed);
    renderHelperStarts_.fetch_add(1, std::memory_order_release);
    renderHelperStarts_.notify_one();
    if (mode == 1)
        RenderVoices(0, false);
    else
        RenderInstruments(0);
    renderHelperDone_.wait(done, std::memory_order_acquire);
}
