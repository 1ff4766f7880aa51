#pragma once
// Sets of integer rectangles: the dirty areas of forms and controls and the
// clip areas of drawing. A region is a list of rectangles in bands plus its
// bounding box; a single rectangle is held as the box alone, without a node.
//
// With nodes the list is banded: a band is a run of rectangles with the same
// top and bottom; bands follow each other by increasing top without
// overlapping; inside a band the rectangles go by increasing left and neither
// overlap nor touch; two bands that touch vertically never have the same
// left and right edges (they would have been merged into one). The box is the
// smallest rectangle holding every node, or all zeros when the region is
// empty. A region with exactly one node is a single rectangle too.
//
// Regions have no lock of their own: one region is used by one thread at a
// time. Their nodes come from the shared pool (InitRegions).

#include "gp/src/Screen/RectList.h"

#include <cstdint>

namespace OV::GP {

class Region {
public:
    // Answers of TestRect.
    enum RectTest : int { Inside = 0, Outside = 1, PartlyInside = 2 };

    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // The target may be the same object as a or b. When the pool runs out
    // the exception passes on and the target holds the rectangles made so
    // far, as a list with a matching box.
    static void Union(Region& target, const Region& a, const Region& b);
    static void Subtract(Region& target, const Region& a, const Region& b);
    static void Intersect(Region& target, const Region& a, const Region& b);
    // target = source, reusing the target's nodes; nothing when both are the
    // same object.
    static void Copy(const Region& source, Region& target);
    // Takes the source's content; the source becomes empty.
    void MoveFrom(Region& source);
    // Moves every rectangle and the box; an empty region does not change.
    void Offset(int dx, int dy);
    // Inside, Outside (also for an empty region or an empty rectangle) or
    // PartlyInside.
    int TestRect(int left, int top, int right, int bottom) const;
    // Recomputes the box from the nodes (all zeros without nodes).
    void UpdateBounds();

    // The one rectangle, or empty when it is empty.
    void SetRect(int left, int top, int right, int bottom);
    void Clear();

    bool IsEmpty() const { return rects_.Count() == 0 && !HasBox(); }
    const RectList& Rects() const { return rects_; }
    int Count() const { return rects_.Count(); }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }

private:
    // Adds to `out` the rectangles of two bands (each from its first node to
    // the node after its last) within top..bottom.
    using BandHandler = void (*)(RectList& out, const RectNode* band1, const RectNode* end1, const RectNode* band2,
                                 const RectNode* end2, int32_t top, int32_t bottom);

    static void Combine(Region& target, const Region& a, const Region& b, BandHandler overlap, bool keepAOnly,
                        bool keepBOnly);
    static void Walk(RectList& out, const RectNode* r1, const RectNode* r2, BandHandler overlap, bool keepAOnly,
                     bool keepBOnly);

    bool HasBox() const { return left_ < right_ && top_ < bottom_; }
    bool IsSingle() const { return rects_.Count() <= 1 && HasBox(); }
    bool BoxContains(const Region& other) const;
    bool BoxOverlaps(const Region& other) const;
    void SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom);

    RectList rects_;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t right_ = 0;
    int32_t bottom_ = 0;
};

} // namespace OV::GP
