#pragma once
// The parameter writes that the audio thread could not make when it made
// them: another thread held the rebuilds, and a store beside a rebuild would
// change a record that the rebuild reads. The audio thread keeps them here
// in the order made and makes them once it holds the rebuilds itself. Only the audio thread touches the list; it is
// fixed in size and never allocates.
//
// A write of the target the last listed write names replaces that one: the
// field ends with the same value. Any other write goes to the end, even when
// an earlier entry names its target, since a write in between (a type
// change, say) can decide what the earlier one stores.

#include "engine/ParameterWriteCall.h"

#include <cstdint>

class DeferredParameterWrites {
public:
    static constexpr int32_t Capacity = 64;

    // False when the list is full and its last write names another target.
    bool Add(const ParameterWriteCall& call)
    {
        if (count_ > 0 && writes_[count_ - 1].SameTarget(call)) {
            writes_[count_ - 1] = call;
            return true;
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
