/*
 * Builds, extends and trims a singly linked chain of node blocks on the model heap. Resize creates
 * the first block, appends one at the tail, or cuts the chain behind the block that reaches the
 * target; kept nodes never move. Destroying a block takes its successors with it, so whoever
 * linked to it must then clear that link.
 */
#include "engine/kernels/NodePool.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <new>

NodeBlock* NodeBlock::Create(int32_t firstIndex, int32_t count)
{
    void* place = ModelHeap->Allocate(int32_t(sizeof(NodeBlock)));
    if (!place)
        return nullptr;
    auto* block = new (place) NodeBlock();
    // The heap's chunks are locked in RAM already.
    block->SetHeap(ModelHeap);
    // The product is taken in 64 bits: 67,108,864 nodes of 32 bytes make 2^31, one past INT32_MAX,
    // and are refused before the 32-bit multiplication runs.
    if (count <= 0 || int64_t(count) * int64_t(sizeof(VoiceNode)) > INT32_MAX ||
        block->Allocate(count * int32_t(sizeof(VoiceNode)), true) != ResultOk) {
        Destroy(block);
        return nullptr;
    }
    block->nodeCount_ = count;
    for (int32_t i = 0; i < count; ++i) {
        VoiceNode* node = block->GetNode(i);
        node->link = nullptr;
        node->available = 1;
        node->index = firstIndex + i;
        node->words[0] = node->words[1] = 0;
    }
    return block;
}

void NodeBlock::FreeChain()
{
    Free();
    nodeCount_ = 0;
    if (next_) {
        NodeBlock* next = next_;
        next_ = nullptr;
        Destroy(next);
    }
}

void NodeBlock::Destroy(NodeBlock* block)
{
    block->FreeChain();
    block->~NodeBlock();
    ModelHeap->Free(block);
}

void NodePool::Clear()
{
    if (first_)
        NodeBlock::Destroy(first_);
    first_ = nullptr;
    count_ = 0;
}

void NodePool::Resize(int32_t target)
{
    if (target < 0)
        target = 0;
    if (!first_) {
        Clear();
        if (target == 0)
            return;
        first_ = NodeBlock::Create(0, target);
        if (first_)
            count_ = target;
        return;
    }
    if (count_ < target) {
        NodeBlock* last = first_;
        while (last->next_)
            last = last->next_;
        NodeBlock* added = NodeBlock::Create(count_, target - count_);
        if (!added)
            return;
        last->next_ = added;
        count_ = target;
    } else if (count_ > target) {
        // With blocks of 64, 32 and 32 nodes and target 80, reached goes from 64 to 96 and stops;
        // the third block is destroyed and the count becomes 80.
        NodeBlock* block = first_;
        int32_t reached = block->nodeCount_;
        while (reached < target && block->next_) {
            block = block->next_;
            reached += block->nodeCount_;
        }
        if (block->next_) {
            NodeBlock::Destroy(block->next_);
            block->next_ = nullptr;
        }
        count_ = target;
    }
}
