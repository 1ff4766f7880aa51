#pragma once
// Engine model objects (instruments, groups, zones, records, scripts, DSP
// objects) are taken from the engine memory heap, constructed in place, and
// destroyed and returned to the heap explicitly by their owner.

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"

#include <new>
#include <utility>

// A new object on the engine memory heap; null when the heap has no room.
template <typename T, typename... Args>
T* NewModelObject(Args&&... args)
{
    void* memory = ModelHeap != nullptr ? ModelHeap->Allocate(int32_t(sizeof(T))) : nullptr;
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// Destroys the object and returns its memory; null is allowed.
template <typename T>
void DeleteModelObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    ModelHeap->Free(object);
}

// Destroys the object the pointer holds and empties the pointer.
template <typename T>
void DeleteModelObjectAt(T*& object)
{
    DeleteModelObject(object);
    object = nullptr;
}
