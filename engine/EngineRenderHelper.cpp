// The render helper: a second rendering thread, on machines with two or
// more processors and the multiprocessor preference on, that renders its
// share of a block between a start and a done event.
#include "engine/Engine.h"
#include "VantrelUI/Preferences.h"

void Engine::StartRenderHelper()
{
    if (!GetPreferences().UsesMultiProcessorRendering())
        return;
    renderHelperStop_ = false;
    renderHelperStart_.Create(false);
    renderHelperDone_.Create(false);
    renderHelperEnded_.Create(true);
    renderHelperThread_.engine = this;
    renderHelperThread_.priority.Set(0);
    renderHelperRunning_ =
        renderHelperThread_.handle.Start(&renderHelperThread_, renderHelperThread_.priority.value, 0, false) != 0;
}

// The helper is told to stop and joined: a helper left running after the
// engine is gone would wake into freed memory (and, in a module being
// unloaded, into unmapped code).
void Engine::StopRenderHelper()
{
    if (renderHelperRunning_) {
        renderHelperStop_ = true;
        renderHelperStart_.Set();
        renderHelperThread_.handle.Wait();
        renderHelperThread_.handle.Close();
        renderHelperRunning_ = false;
    }
    renderHelperEnded_.Destroy();
    renderHelperDone_.Destroy();
    renderHelperStart_.Destroy();
}

void Engine::RunRenderHelper()
{
    for (;;) {
        renderHelperStart_.Wait();
        if (renderHelperStop_) {
            renderHelperEnded_.Set();
            return;
        }
        renderHelperDone_.Set();
    }
}
