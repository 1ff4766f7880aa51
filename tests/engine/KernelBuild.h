#pragma once
// Test switch between the two kernel builds: while it exists the dispatching
// kernels take the generic (or the SSE) build, whatever the processor has.

#include "engine/kernels/HighResolutionCounter.h"

class KernelBuild {
public:
    explicit KernelBuild(bool sse) : saved_(SseAvailable) { SseAvailable = sse; }
    ~KernelBuild() { SseAvailable = saved_; }
    KernelBuild(const KernelBuild&) = delete;
    KernelBuild& operator=(const KernelBuild&) = delete;

private:
    bool saved_;
};
