/*
 * Queue keeps host events sorted by position in pending_, and SetTimeWindow moves those before the
 * window's end into delivered_, which each new window replaces. nextPending_ marks the first event
 * not yet delivered.
 */
#include "platform/rtas/MidiNode.h"

#include "platform/rtas/EffectProcess.h"

#include <algorithm>

CEffectMIDIBufferedNode::CEffectMIDIBufferedNode(CEffectProcessMIDI* process, const char* name)
    : process_(process), name_(name != nullptr ? name : "")
{
    pending_.reserve(WindowCapacity);
    // SetTimeWindow never delivers more than WindowCapacity events, so filling this list needs no
    // further allocation.
    delivered_.reserve(WindowCapacity);
    if (process_ != nullptr)
        process_->AttachMidiNode(this);
}

CEffectMIDIBufferedNode::~CEffectMIDIBufferedNode()
{
    if (process_ != nullptr)
        process_->DetachMidiNode(this);
}

int32_t CEffectMIDIBufferedNode::Activate(int32_t, int32_t)
{
    active_ = process_ != nullptr;
    return active_ ? 0 : -1;
}

int32_t CEffectMIDIBufferedNode::SetDeliveryMode(uint32_t mode)
{
    deliveryMode_ = mode;
    return active_ ? 0 : -1;
}

int32_t CEffectMIDIBufferedNode::SetTimeWindow(int64_t position, int32_t length)
{
    delivered_.clear();
    int64_t end = position + std::max(length, 0);
    while (nextPending_ < pending_.size() && pending_[nextPending_].position < end &&
           delivered_.size() < WindowCapacity) {
        const KitMidiEvent& event = pending_[nextPending_++];
        MidiNodeEvent out{};
        // For a window of 64 frames at 1000, an event at 1010 gets frame 10, a late one at 990
        // gets frame 0, and one at 1064 waits.
        out.position = int32_t(std::clamp<int64_t>(event.position - position, 0, std::max(length - 1, 0)));
        std::copy(std::begin(event.bytes), std::end(event.bytes), out.bytes);
        delivered_.push_back(out);
    }
    return active_ ? 0 : -1;
}

void CEffectMIDIBufferedNode::Queue(const KitMidiEvent* events, int32_t count)
{
    if (events == nullptr || count <= 0)
        return;
    // Delivered events are dropped before new ones arrive, so the queue only
    // grows while the host queues ahead of its render calls.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(nextPending_));
    nextPending_ = 0;
    size_t first = pending_.size();
    pending_.insert(pending_.end(), events, events + count);
    // Only the new events are sorted, then merged into the already ordered queue. Both steps are
    // stable, so events at the same position keep their order of arrival.
    std::stable_sort(pending_.begin() + std::ptrdiff_t(first), pending_.end(),
                     [](const KitMidiEvent& a, const KitMidiEvent& b) { return a.position < b.position; });
    std::inplace_merge(pending_.begin(), pending_.begin() + std::ptrdiff_t(first), pending_.end(),
                       [](const KitMidiEvent& a, const KitMidiEvent& b) { return a.position < b.position; });
}
