#pragma once
// The doubly linked list of pooled rectangle nodes behind a region. The list
// owns its nodes and gives them back to the pool when cleared or destroyed.

#include "gp/src/Screen/RectNodePool.h"

namespace OV::GP {

class RectList {
public:
    RectList() = default;
    RectList(const RectList&) = delete;
    RectList& operator=(const RectList&) = delete;
    ~RectList() { Clear(); }

    RectNode* First() { return first_; }
    RectNode* Last() { return last_; }
    const RectNode* First() const { return first_; }
    const RectNode* Last() const { return last_; }
    int Count() const { return count_; }

    // Links an unlinked node at the end.
    void Append(RectNode* node);
    // Unlinks the node; the caller owns it afterwards.
    void Unlink(RectNode* node);
    // Unlinks and frees the node and every node after it.
    void RemoveFrom(RectNode* node);
    // Returns every node to the pool; the list is empty afterwards.
    void Clear();
    // Frees this list's nodes and takes over those of the source, which is
    // left empty.
    void TakeFrom(RectList& source);

private:
    RectNode* first_ = nullptr;
    RectNode* last_ = nullptr;
    int count_ = 0;
};

} // namespace OV::GP
