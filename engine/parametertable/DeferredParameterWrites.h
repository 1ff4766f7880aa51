#pragma once
// The audio thread's parameter writes that wait for their turn, oldest
// first. Once one waits (another thread held the rebuilds, or the write is
// one the worker must make), every later write of the audio thread queues
// behind it, so that each takes effect after the writes made before it, as
// if made when it came. Only the audio thread touches the list; it is a
// fixed ring and never allocates.
//
// The oldest writes may be handed on to the parameter-job worker, which
// makes them in the order handed on: they stay at the head, untouched,
// until the worker has made them all, and hold the writes behind them back.
//
// Writes are merged only where no other write's place changes: a repeat of
// the last write's target replaces it. A full list drops each waiting write
// whose target a later write (the new one included) writes again; the later
// one keeps its own place. Every target thus still ends with the value of
// its last write, and no write is ever made before one made earlier; what
// is lost is only an intermediate value that a write in between might have
// met (a type switched there and back). Only when all the waiting writes
// name different targets is the new one refused.

#include "engine/parametertable/ParameterWriteCall.h"

#include <cstdint>

class DeferredParameterWrites {
public:
    static constexpr int32_t Capacity = 256;

    // False when the list is full of writes of different targets, none of
    // them the call's: the call is not kept.
    bool Add(const ParameterWriteCall& call);
    bool Empty() const { return count_ == 0; }
    // How many of the oldest writes are with the worker.
    int32_t HandedOn() const { return handedOn_; }
    // A write waits that is not with the worker.
    bool HasNext() const { return handedOn_ < count_; }
    // The oldest write not with the worker; HasNext must hold.
    const ParameterWriteCall& Next() const { return writes_[(head_ + handedOn_) % Capacity]; }
    void HandOnNext() { ++handedOn_; }
    // Takes the next write out, none being with the worker.
    void DropNext();
    // Takes out the writes that were with the worker, once it has made them.
    void DropHandedOn();

private:
    ParameterWriteCall& At(int32_t position) { return writes_[(head_ + position) % Capacity]; }
    // Drops the waiting writes that a later one, or the call, overwrites;
    // true when that made room.
    bool DropOverwritten(const ParameterWriteCall& call);

    ParameterWriteCall writes_[Capacity];
    int32_t head_ = 0;
    int32_t count_ = 0;
    int32_t handedOn_ = 0;
};
