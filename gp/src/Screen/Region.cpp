/*
 * Keeps a region's bounding box in step with its rectangle nodes while it is set, copied, moved,
 * shifted or tested. One rectangle needs no node, so an empty list alone does not mean an empty
 * region; the box decides. Code that changes the nodes must set the box afterwards, from known
 * values or through UpdateBounds. TestRect answers from the box where it can and otherwise walks
 * the nodes, relying on their band order.
 */
#include "gp/src/Screen/Region.h"

#include <algorithm>

namespace OV::GP {

bool Region::BoxContains(const Region& other) const
{
    return left_ <= other.left_ && top_ <= other.top_ && right_ >= other.right_ && bottom_ >= other.bottom_;
}

bool Region::BoxOverlaps(const Region& other) const
{
    // Edges that only meet do not overlap, as right and bottom lie outside: 0..10 and 10..20 share
    // no column.
    return left_ < other.right_ && other.left_ < right_ && top_ < other.bottom_ && other.top_ < bottom_;
}

void Region::SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

void Region::SetRect(int left, int top, int right, int bottom)
{
    rects_.Clear();
    if (left < right && top < bottom)
        SetBox(left, top, right, bottom);
    else
        SetBox(0, 0, 0, 0);
}

void Region::Clear()
{
    rects_.Clear();
    SetBox(0, 0, 0, 0);
}

void Region::UpdateBounds()
{
    const RectNode* first = rects_.First();
    if (!first) {
        SetBox(0, 0, 0, 0);
        return;
    }
    int32_t left = first->left;
    int32_t right = first->right;
    for (const RectNode* node = first->next; node; node = node->next) {
        left = std::min(left, node->left);
        right = std::max(right, node->right);
    }
    // Bands go downwards, so the first node has the least top and the last the greatest bottom;
    // only left and right need the search.
    SetBox(left, first->top, right, rects_.Last()->bottom);
}

void Region::Copy(const Region& source, Region& target)
{
    if (&source == &target)
        return;
    if (source.IsSingle()) {
        target.rects_.Clear();
        target.SetBox(source.left_, source.top_, source.right_, source.bottom_);
        return;
    }
    RectNode* reused = target.rects_.First();
    const RectNode* from = source.rects_.First();
    for (; from && reused; from = from->next, reused = reused->next) {
        reused->left = from->left;
        reused->top = from->top;
        reused->right = from->right;
        reused->bottom = from->bottom;
    }
    // Spare nodes are freed; when the source was the longer one, reused is null and nothing
    // happens.
    target.rects_.RemoveFrom(reused);
    try {
        for (; from; from = from->next)
            target.rects_.Append(AllocateRectNode(from->left, from->top, from->right, from->bottom));
    } catch (...) {
        // The list holds just the rectangles copied so far, and the box must fit them before the
        // exception goes on.
        target.UpdateBounds();
        throw;
    }
    target.SetBox(source.left_, source.top_, source.right_, source.bottom_);
}

void Region::MoveFrom(Region& source)
{
    if (&source == this)
        return;
    rects_.TakeFrom(source.rects_);
    SetBox(source.left_, source.top_, source.right_, source.bottom_);
    source.SetBox(0, 0, 0, 0);
}

void Region::Offset(int dx, int dy)
{
    if (IsEmpty())
        return;
    for (RectNode* node = rects_.First(); node; node = node->next) {
        node->left += dx;
        node->right += dx;
        node->top += dy;
        node->bottom += dy;
    }
    SetBox(left_ + dx, top_ + dy, right_ + dx, bottom_ + dy);
}

int Region::TestRect(int left, int top, int right, int bottom) const
{
    if (IsEmpty() || left >= right || top >= bottom)
        return Outside;
    if (left >= right_ || left_ >= right || top >= bottom_ || top_ >= bottom)
        return Outside;
    if (IsSingle())
        return left_ <= left && top_ <= top && right_ >= right && bottom_ >= bottom ? Inside : PartlyInside;

    // Walk down the rectangle's left edge band by band: y is the first row
    // not yet known to be covered across the rectangle's width.
    bool partIn = false;
    bool partOut = false;
    int32_t x = left;
    int32_t y = top;
    for (const RectNode* node = rects_.First(); node; node = node->next) {
        if (node->bottom <= y)
            continue;
        if (node->top > y) {
            partOut = true;
            if (partIn || node->top >= bottom)
                break;
            y = node->top;
        }
        if (node->right <= x)
            continue;
        if (node->left > x) {
            partOut = true;
            if (partIn)
                break;
        }
        if (node->left < right) {
            partIn = true;
            if (partOut)
                break;
        }
        // Rectangles in a band never touch, so one that ends before right leaves a gap; y stays
        // short of bottom and the answer is PartlyInside. With nodes 0,0,10,5 and 0,5,6,10 the
        // test of 0,0,10,10 gets y = 5 from the first and stops here at the second.
        if (node->right < right)
            break;
        y = node->bottom;
        if (y >= bottom)
            break;
    }
    if (!partIn)
        return Outside;
    return y >= bottom ? Inside : PartlyInside;
}

} // namespace OV::GP
