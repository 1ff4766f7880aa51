#pragma once
// The parameter writes that the audio thread could not make when it made
// them: another thread held the rebuilds, and a store beside a rebuild would
// change a record that the rebuild reads. The audio thread keeps them here
// in the order made, one entry per target, and makes them once it
// holds the rebuilds itself. Only the audio thread touches the list; it is
// fixed in size and never allocates.
//
// A later write of a target already listed drops the earlier one and goes
// to the end: each field then ends with the value of the last write that
// reached it, as if each write had been made when it came.

#include "engine/ParameterWriteCall.h"

#include <cstdint>

class DeferredParameterWrites {
public:
    static constexpr int32_t Capacity = 64;

    // False when the list is full and holds no write of the call's target.
    bool Add(const ParameterWriteCall& call)
    {
        for (int32_t i = 0; i < count_; ++i)
            if (writes_[i].SameTarget(call)) {
                Remove(i);
                break;
            }
        if (count_ == Capacity)
            return false;
        writes_[count_++] = call;
        return true;
    }
    bool Empty() const { return count_ == 0; }
    // The oldest write, taken out of the list; the list must not be empty.
    ParameterWriteCall TakeOldest()
    {
        ParameterWriteCall oldest = writes_[0];
        Remove(0);
        return oldest;
    }

private:
    void Remove(int32_t index)
    {
        for (int32_t i = index + 1; i < count_; ++i)
            writes_[i - 1] = writes_[i];
        --count_;
    }

    ParameterWriteCall writes_[Capacity];
    int32_t count_ = 0;
};
