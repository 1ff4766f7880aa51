#pragma once
// Moving a voice's copy of a group object to new memory. A copy is cloned
// to its new place and destroyed in place at the old one; a surround
// panner's copy owns work memory of the voice memory beside the copy block,
// which the moved copy takes over with its lines and contents.

#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"

#include <type_traits>

// The copy as a surround panner, or null.
inline SurroundPannerDsp* AsPannerCopy(DspModule* copy)
{
    return copy != nullptr && IsSurroundPannerClass(copy->classId) ? static_cast<SurroundPannerDsp*>(copy) : nullptr;
}

// A discarded copy gives its work memory back.
inline void DiscardCopy(DspModule* copy)
{
    if (SurroundPannerDsp* panner = AsPannerCopy(copy))
        panner->FreeWorkBuffers();
}

template <typename T>
T* MoveCopy(T* copy, void* memory)
{
    T* moved = static_cast<T*>(copy->CloneInto(memory));
    if constexpr (std::is_same_v<T, DspModule>)
        if (SurroundPannerDsp* panner = AsPannerCopy(moved))
            panner->TakeOverWorkBuffers(*AsPannerCopy(copy));
    copy->~T();
    return moved;
}
