#include "engine/parametertable/DeferredParameterWrites.h"

namespace {

// Twice the list's size, so that the probe chains of a full list stay short.
constexpr int32_t TargetSlots = 2 * DeferredParameterWrites::Capacity;
static_assert((TargetSlots & (TargetSlots - 1)) == 0);

uint32_t TargetHash(const ParameterWriteCall& call)
{
    uint32_t h = uint32_t(call.address) * 0x9E3779B1u;
    h ^= uint32_t(call.id) * 0x85EBCA77u;
    h ^= uint32_t(call.subIndex) * 0xC2B2AE3Du;
    h ^= uint32_t(call.group) * 0x27D4EB2Fu;
    h ^= uint32_t(call.element) * 0x165667B1u;
    h ^= uint32_t(call.singleGroup);
    return h ^ (h >> 15);
}

} // namespace

bool DeferredParameterWrites::Add(const ParameterWriteCall& call)
{
    // A handed-on write belongs to the worker's job, which has its own copy.
    if (count_ > handedOn_ && At(count_ - 1).SameTarget(call)) {
        At(count_ - 1) = call;
        return true;
    }
    if (count_ == Capacity && !DropOverwritten(call))
        return false;
    At(count_++) = call;
    return true;
}

void DeferredParameterWrites::DropNext()
{
    head_ = (head_ + 1) % Capacity;
    --count_;
}

void DeferredParameterWrites::DropHandedOn()
{
    head_ = (head_ + handedOn_) % Capacity;
    count_ -= handedOn_;
    handedOn_ = 0;
}

bool DeferredParameterWrites::DropOverwritten(const ParameterWriteCall& call)
{
    // From the newest write back: one whose target a newer one has already
    // named is dropped. The positions of the named targets sit in an open
    // hash of TargetSlots entries (-1: free; Capacity: the call).
    int16_t named[TargetSlots];
    for (int16_t& slot : named)
        slot = -1;
    auto nameOnce = [&](const ParameterWriteCall& write, int32_t position) {
        uint32_t slot = TargetHash(write) & (TargetSlots - 1);
        for (; named[slot] != -1; slot = (slot + 1) & (TargetSlots - 1)) {
            const ParameterWriteCall& other = named[slot] == Capacity ? call : At(named[slot]);
            if (other.SameTarget(write))
                return false;
        }
        named[slot] = int16_t(position);
        return true;
    };
    nameOnce(call, Capacity);
    const int32_t first = handedOn_;
    bool keep[Capacity];
    for (int32_t position = count_ - 1; position >= first; --position)
        keep[position] = nameOnce(At(position), position);
    int32_t kept = first;
    for (int32_t position = first; position < count_; ++position)
        if (keep[position])
            At(kept++) = At(position);
    count_ = kept;
    return count_ < Capacity;
}
