#pragma once
// Per-voice node pools of the engine: chains of blocks of 32-byte nodes that
// follow the size of the voice pool. A pool stands for as many nodes as the
// maximum voice count, indexed from 0; growing appends a block, shrinking
// releases whole blocks past the one that reaches the new count, so the kept
// blocks may hold nodes past it.

#include "gp/src/Memory/MemoryBlock.h"

#include <cstdint>

// One node as created with its index; the rest of its 32 bytes belong to the
// pool's users.
struct VoiceNode {
    VoiceNode* link;
    uint8_t available;
    int32_t index;
    int32_t words[2];
    uint8_t unused[8];
};
static_assert(sizeof(VoiceNode) == 32);

// A run of nodes in one block of the engine model heap, chained to the next.
class NodeBlock : public MemoryBlock {
public:
    // A block of count nodes indexed from firstIndex, or null when the heap
    // has no room for it.
    static NodeBlock* Create(int32_t firstIndex, int32_t count);
    // Releases the memory of this block, then destroys every later block.
    void FreeChain();
    static void Destroy(NodeBlock* block);

    VoiceNode* GetNode(int32_t i) const { return static_cast<VoiceNode*>(GetData()) + i; }
    int32_t GetNodeCount() const { return nodeCount_; }
    NodeBlock* GetNext() const { return next_; }

private:
    friend class NodePool;
    NodeBlock() = default;
    ~NodeBlock() override = default;

    int32_t nodeCount_ = 0;
    NodeBlock* next_ = nullptr;
};

class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() { Clear(); }

    // Destroys every block; the pool is empty.
    void Clear();
    // Makes the pool stand for target nodes. When the heap has no room for a
    // new block the pool stays as it was.
    void Resize(int32_t target);

    int32_t GetCount() const { return count_; }
    NodeBlock* GetFirstBlock() const { return first_; }

private:
    NodeBlock* first_ = nullptr;
    int32_t count_ = 0;
};
