/*
 * Lets several threads queue parameter writes for a single taker by passing each cell back and
 * forth through its sequence number.
 */
#include "engine/parametertable/AutomationWriteRing.h"

AutomationWriteRing::AutomationWriteRing()
{
    for (uint32_t i = 0; i < Capacity; ++i)
        cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool AutomationWriteRing::Add(const ParameterWriteCall& call)
{
    uint32_t position = addPosition_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & (Capacity - 1)];
        // The signed difference stays right when the 32-bit positions wrap. A negative lag means
        // the cell still belongs to the position 1024 earlier, so the ring is full.
        const int32_t lag = int32_t(cell.sequence.load(std::memory_order_acquire) - position);
        if (lag < 0)
            return false;
        if (lag == 0) {
            if (addPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.call = call;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else {
            // Another thread took this position: try the next free one.
            position = addPosition_.load(std::memory_order_relaxed);
        }
    }
}

const ParameterWriteCall* AutomationWriteRing::Front() const
{
    const Cell& cell = cells_[takePosition_ & (Capacity - 1)];
    if (cell.sequence.load(std::memory_order_acquire) != takePosition_ + 1)
        return nullptr;
    return &cell.call;
}

void AutomationWriteRing::DropFront()
{
    // Frees the cell for the next lap: dropping position 5 leaves 1029, which masks to cell 5
    // again.
    cells_[takePosition_ & (Capacity - 1)].sequence.store(takePosition_ + Capacity, std::memory_order_release);
    ++takePosition_;
}
