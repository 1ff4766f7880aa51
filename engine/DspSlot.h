#pragma once
// The holder of one running DSP object in a chain: the object, the byte size
// of its allocation on the engine memory heap and an in-use flag.

#include <cstdint>

class DspObject;

class DspSlot {
public:
    DspSlot() = default;
    DspSlot(const DspSlot&) = delete;
    DspSlot& operator=(const DspSlot&) = delete;
    ~DspSlot() { Reset(); }

    // Destroys the object (without freeing it through its destructor),
    // returns its memory to the engine memory heap and empties the slot.
    void Reset();

    bool HoldsObject() const { return object != nullptr; }
    bool IsActive() const { return inUse && object != nullptr; }

    DspObject* object = nullptr;
    int32_t size = 0;
    bool inUse = false;
};
