#pragma once
// The holder of one running DSP object of a group, an instrument chain or an
// output channel: the object, the byte size of its allocation on the engine
// memory heap and an in-use flag. The owner decides from its records which
// class each slot must hold and creates and destroys the objects; the in-use
// flag, written only under the engine lock, hands an object to the audio
// path, which ignores slots that are not in use.

#include "effects/base/DspObject.h"
#include "engine/kernels/ModelAllocation.h"

#include <cstdint>

class DspSlot {
public:
    DspSlot() = default;
    DspSlot(const DspSlot&) = delete;
    DspSlot& operator=(const DspSlot&) = delete;
    ~DspSlot() { Clear(); }

    // Destroys the object (its destructor frees nothing of the object's own
    // memory), returns its memory to the engine memory heap and empties the
    // slot.
    void Clear();
    // The same operation under the name the model code uses.
    void Reset() { Clear(); }

    bool HoldsObject() const { return object != nullptr; }
    bool IsActive() const { return inUse && object != nullptr; }

    DspObject* object = nullptr;
    // The allocation size: the class's size, also when the allocation
    // failed (the object is then null).
    int32_t size = 0;
    bool inUse = false;
};

// The creation operation of a class: unless the slot is active, a new T on
// the engine memory heap (null when the heap has none to give) and T's size.
// The in-use flag, the class id, the serial and every setting are the
// caller's. Safe on several threads at once: the heap has its own lock.
template <typename T>
void CreateDspObject(DspSlot& slot)
{
    if (slot.IsActive())
        return;
    slot.object = NewModelObject<T>();
    slot.size = int32_t(sizeof(T));
}
