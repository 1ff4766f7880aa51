/*
 * Builds a sample's seam frames in raw heap memory on first demand; Release must therefore call
 * the destructor itself before it frees that memory.
 */
#include "samples/core/LoopSeamFrames.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"

#include <new>

LoopSeamFrames* HeldLoopSeam::Make()
{
    if (frames_ == nullptr)
        if (void* memory = SampleHeap->Allocate(int32_t(sizeof(LoopSeamFrames))))
            frames_ = new (memory) LoopSeamFrames();
    return frames_;
}

void HeldLoopSeam::Release()
{
    if (frames_ == nullptr)
        return;
    frames_->~LoopSeamFrames();
    SampleHeap->Free(frames_);
    frames_ = nullptr;
}
