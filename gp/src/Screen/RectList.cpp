/*
 * Links rectangle nodes into a list that keeps both ends and a count, with null links at the ends.
 * Nodes leave either one by one through Unlink or in bulk back to the pool.
 */
#include "gp/src/Screen/RectList.h"

namespace OV::GP {

void RectList::Append(RectNode* node)
{
    node->previous = last_;
    node->next = nullptr;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
}

void RectList::Unlink(RectNode* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        first_ = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        last_ = node->previous;
    node->previous = node->next = nullptr;
    --count_;
}

void RectList::RemoveFrom(RectNode* node)
{
    while (node) {
        // Read first, because Unlink clears the node's links.
        RectNode* next = node->next;
        Unlink(node);
        FreeRectNode(node);
        node = next;
    }
}

void RectList::Clear() { RemoveFrom(first_); }

void RectList::TakeFrom(RectList& source)
{
    if (&source == this)
        return;
    // The old nodes must go back before first_ is overwritten, or they would be lost.
    Clear();
    first_ = source.first_;
    last_ = source.last_;
    count_ = source.count_;
    source.first_ = source.last_ = nullptr;
    source.count_ = 0;
}

} // namespace OV::GP
