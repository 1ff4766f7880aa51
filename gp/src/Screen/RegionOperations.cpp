// Union, subtraction and intersection. Both operands are walked band by band;
// where only one operand has rectangles its band is kept or dropped, where
// both have, a handler combines the two bands. Every band added is merged
// with the band above when the two touch and have the same edges, so results
// stay in their shortest banded form.
#include "gp/src/Screen/Region.h"

#include <algorithm>

namespace OV::GP {

namespace {

// The handlers call this from left to right within a band; BandEnd and Coalesce rely on the nodes
// of one band standing together in the list.
void Add(RectList& out, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    out.Append(AllocateRectNode(left, top, right, bottom));
}

// The node after the band that starts at `band`.
const RectNode* BandEnd(const RectNode* band)
{
    // `band` must not be null, as the loop steps before it tests. The answer is null after the
    // last band.
    const RectNode* node = band;
    do
        node = node->next;
    while (node && node->top == band->top);
    return node;
}

// Only the left and right edges come from the nodes; the caller passes top and bottom because a
// band can be split over several stretches.
void CopyBand(RectList& out, const RectNode* band, const RectNode* end, int32_t top, int32_t bottom)
{
    for (const RectNode* node = band; node != end; node = node->next)
        Add(out, node->left, top, node->right, bottom);
}

// Sweeps both bands as one sequence and grows a pending span until a gap follows. Each band must
// hold at least one rectangle when called.
void UnionBands(RectList& out, const RectNode* r1, const RectNode* end1, const RectNode* r2, const RectNode* end2,
                int32_t top, int32_t bottom)
{
    // Both bands in order of left edge, b's first on equal edges.
    auto next = [&] {
        const RectNode* node;
        if (r1 != end1 && (r2 == end2 || r1->left < r2->left)) {
            node = r1;
            r1 = r1->next;
        } else {
            node = r2;
            r2 = r2->next;
        }
        return node;
    };
    const RectNode* node = next();
    int32_t left = node->left;
    int32_t right = node->right;
    while (r1 != end1 || r2 != end2) {
        node = next();
        // Only a real gap ends the span: with right at 4, a node from 4 to 8 extends it to 8,
        // while one starting at 5 begins a new span.
        if (node->left > right) {
            Add(out, left, top, right, bottom);
            left = node->left;
            right = node->right;
        } else {
            // A rectangle inside the span must not shrink it: 0 to 10 followed by 2 to 5 stays 0
            // to 10.
            right = std::max(right, node->right);
        }
    }
    Add(out, left, top, right, bottom);
}

// Cuts b's rectangles out of a's from left to right. With a 0 to 10 and b 2 to 4 and 8 to 12, it
// adds 0 to 2, moves x to 4, adds 4 to 8 and moves x to 12, which finishes the rectangle of a.
// Where b covers everything, nothing is added.
void SubtractBands(RectList& out, const RectNode* r1, const RectNode* end1, const RectNode* r2, const RectNode* end2,
                   int32_t top, int32_t bottom)
{
    // x is the left edge of what remains of the current rectangle of a.
    int32_t x = r1->left;
    auto nextMinuend = [&] {
        r1 = r1->next;
        if (r1 != end1)
            x = r1->left;
    };
    while (r1 != end1 && r2 != end2) {
        if (r2->right <= x) {
            r2 = r2->next;
        } else if (r2->left <= x) {
            x = r2->right;
            // When the rectangle of a is used up, r2 stays, since it may reach into the next one
            // too; otherwise r2 is spent and advances.
            if (x >= r1->right)
                nextMinuend();
            else
                r2 = r2->next;
        } else if (r2->left < r1->right) {
            Add(out, x, top, r2->left, bottom);
            x = r2->right;
            if (x >= r1->right)
                nextMinuend();
            else
                r2 = r2->next;
        } else {
            if (r1->right > x)
                Add(out, x, top, r1->right, bottom);
            nextMinuend();
        }
    }
    // Here b may be used up before a. x still holds the last cut, so the current rectangle loses
    // its covered left part and the later ones are added whole.
    while (r1 != end1) {
        Add(out, x, top, r1->right, bottom);
        nextMinuend();
    }
}

// Moves past whichever rectangle ends first, because the other may still meet the next one. With a
// 0 to 10 and b 2 to 4 and 8 to 12, it adds 2 to 4, then 8 to 10.
void IntersectBands(RectList& out, const RectNode* r1, const RectNode* end1, const RectNode* r2, const RectNode* end2,
                    int32_t top, int32_t bottom)
{
    while (r1 != end1 && r2 != end2) {
        int32_t left = std::max(r1->left, r2->left);
        int32_t right = std::min(r1->right, r2->right);
        if (left < right)
            Add(out, left, top, right, bottom);
        if (r1->right < r2->right) {
            r1 = r1->next;
        } else if (r2->right < r1->right) {
            r2 = r2->next;
        } else {
            r1 = r1->next;
            r2 = r2->next;
        }
    }
}

// Merges the bands just added (from `added` to the end of the list) into
// `previous` when the first of them continues it with the same edges.
// Answers the band the next merge compares with.
RectNode* Coalesce(RectList& out, RectNode* previous, RectNode* added)
{
    // Several bands can arrive at once when Walk copies the remainder, so this steps back to the
    // first node of the last one.
    RectNode* lastBand = out.Last();
    while (lastBand != added && lastBand->previous->top == lastBand->top)
        lastBand = lastBand->previous;
    if (!previous || previous->bottom != added->top)
        return lastBand;

    int32_t addedTop = added->top;
    const RectNode* above = previous;
    const RectNode* below = added;
    for (; above != added && below && below->top == addedTop; above = above->next, below = below->next) {
        if (above->left != below->left || above->right != below->right)
            return lastBand;
    }
    // Equal edges are not enough: both bands must also run out together, or one has more
    // rectangles than the other.
    if (above != added || (below && below->top == addedTop))
        return lastBand;

    // The old band grows before the new one is freed, since this loop reads `added` for its bottom
    // and as its end mark.
    for (RectNode* node = previous; node != added; node = node->next)
        node->bottom = added->bottom;
    bool onlyOneBand = lastBand == added;
    while (added && added->top == addedTop) {
        RectNode* next = added->next;
        out.Unlink(added);
        FreeRectNode(added);
        added = next;
    }
    // If only one band was added, lastBand has just been freed, so the grown `previous` takes its
    // place.
    return onlyOneBand ? previous : lastBand;
}

} // namespace

void Region::Walk(RectList& out, const RectNode* r1, const RectNode* r2, BandHandler overlap, bool keepAOnly,
                  bool keepBOnly)
{
    RectNode* previousBand = nullptr;
    // The old end of the list is noted first so that the first new node can be found afterwards. A
    // handler may add nothing, and previousBand then stays as it was.
    auto addBand = [&](auto&& produce) {
        RectNode* last = out.Last();
        produce();
        RectNode* added = last ? last->next : out.First();
        if (added)
            previousBand = Coalesce(out, previousBand, added);
    };

    // ybot is the bottom of the stretch already handled. With a from 0 to 10 and b from 4 to 6,
    // the first pass copies a for 0 to 4 and combines 4 to 6, leaving ybot at 6; the remainder
    // step then copies a for 6 to 10.
    int32_t ybot = std::min(r1->top, r2->top);
    while (r1 && r2) {
        const RectNode* end1 = BandEnd(r1);
        const RectNode* end2 = BandEnd(r2);
        int32_t ytop;
        if (r1->top < r2->top) {
            int32_t top = std::max(r1->top, ybot);
            int32_t bottom = std::min(r1->bottom, r2->top);
            if (keepAOnly && top < bottom)
                addBand([&] { CopyBand(out, r1, end1, top, bottom); });
            ytop = r2->top;
        } else if (r2->top < r1->top) {
            int32_t top = std::max(r2->top, ybot);
            int32_t bottom = std::min(r2->bottom, r1->top);
            if (keepBOnly && top < bottom)
                addBand([&] { CopyBand(out, r2, end2, top, bottom); });
            ytop = r1->top;
        } else {
            ytop = r1->top;
        }

        ybot = std::min(r1->bottom, r2->bottom);
        if (ytop < ybot)
            addBand([&] { overlap(out, r1, end1, r2, end2, ytop, ybot); });

        // A band that reaches below ybot stays current for the next pass; with equal bottoms both
        // operands advance.
        if (r1->bottom == ybot)
            r1 = end1;
        if (r2->bottom == ybot)
            r2 = end2;
    }

    const RectNode* rest = r1 && keepAOnly ? r1 : r2 && keepBOnly ? r2 : nullptr;
    if (rest) {
        addBand([&] {
            const RectNode* end = BandEnd(rest);
            // Only the first remaining band can be partly used, so it alone is cut at ybot; the
            // later bands keep their own top and bottom.
            CopyBand(out, rest, end, std::max(rest->top, ybot), rest->bottom);
            for (const RectNode* node = end; node; node = node->next)
                Add(out, node->left, node->top, node->right, node->bottom);
        });
    }
}

void Region::Combine(Region& target, const Region& a, const Region& b, BandHandler overlap, bool keepAOnly,
                     bool keepBOnly)
{
    // Clearing the target would destroy the nodes of an operand that is the same object, so the
    // result is built apart and moved in last.
    if (&target == &a || &target == &b) {
        Region result;
        Combine(result, a, b, overlap, keepAOnly, keepBOnly);
        target.MoveFrom(result);
        return;
    }
    target.Clear();
    // An operand held as its box alone takes part as one node.
    RectNode boxA{nullptr, nullptr, a.left_, a.top_, a.right_, a.bottom_};
    RectNode boxB{nullptr, nullptr, b.left_, b.top_, b.right_, b.bottom_};
    const RectNode* r1 = a.rects_.Count() ? a.rects_.First() : &boxA;
    const RectNode* r2 = b.rects_.Count() ? b.rects_.First() : &boxB;
    try {
        Walk(target.rects_, r1, r2, overlap, keepAOnly, keepBOnly);
    } catch (...) {
        // The list may hold some bands already; the bounds are brought in line with them before
        // the exception goes on.
        target.UpdateBounds();
        throw;
    }
    target.UpdateBounds();
}

void Region::Union(Region& target, const Region& a, const Region& b)
{
    // Empty operands are answered before Combine, which would take the box of a region without
    // nodes as a rectangle.
    if (&a == &b || a.IsEmpty())
        return Copy(b, target);
    if (b.IsEmpty())
        return Copy(a, target);
    if (a.IsSingle() && a.BoxContains(b))
        return Copy(a, target);
    if (b.IsSingle() && b.BoxContains(a))
        return Copy(b, target);
    Combine(target, a, b, UnionBands, true, true);
}

void Region::Subtract(Region& target, const Region& a, const Region& b)
{
    if (a.IsEmpty() || b.IsEmpty() || !a.BoxOverlaps(b))
        return Copy(a, target);
    Combine(target, a, b, SubtractBands, true, false);
}

void Region::Intersect(Region& target, const Region& a, const Region& b)
{
    if (a.IsEmpty() || b.IsEmpty() || !a.BoxOverlaps(b))
        return target.Clear();
    if (&a == &b)
        return Copy(a, target);
    if (a.IsSingle() && b.IsSingle()) {
        int32_t left = std::max(a.left_, b.left_);
        int32_t top = std::max(a.top_, b.top_);
        int32_t right = std::min(a.right_, b.right_);
        int32_t bottom = std::min(a.bottom_, b.bottom_);
        // All four edges are computed before the target changes, so it may be a or b itself.
        return target.SetRect(left, top, right, bottom);
    }
    if (a.IsSingle() && a.BoxContains(b))
        return Copy(b, target);
    if (b.IsSingle() && b.BoxContains(a))
        return Copy(a, target);
    Combine(target, a, b, IntersectBands, false, false);
}

} // namespace OV::GP
