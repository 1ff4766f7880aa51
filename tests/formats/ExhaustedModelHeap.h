#pragma once
// The engine memory heap with no room left while the object lives, the
// engine's own back when it goes.

#include "engine/kernels/ModelAllocation.h"

class ExhaustedModelHeap {
public:
    ExhaustedModelHeap() : saved_(ModelHeap)
    {
        full_.SetDefaultChunkSize(4096);
        full_.AddChunk(0);
        full_.SetFixed(true);
        while (full_.Allocate(16) != nullptr) {
        }
        ModelHeap = &full_;
    }
    ~ExhaustedModelHeap() { ModelHeap = saved_; }
    ExhaustedModelHeap(const ExhaustedModelHeap&) = delete;
    ExhaustedModelHeap& operator=(const ExhaustedModelHeap&) = delete;

private:
    MemoryHeap full_;
    MemoryHeap* saved_;
};
