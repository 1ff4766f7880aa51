/*
 * Hands out and takes back blocks, measured in units, inside memory regions given by the caller,
 * and joins free neighbours as blocks come back. Each block's header holds the size of the block
 * before it and its own, so both neighbours can be reached from it. Free blocks form a
 * height-balanced tree ordered by size, with further blocks of one size listed behind their tree
 * node; the links lie in the free blocks themselves. One free block, the designated one, stays
 * outside the tree until a later Allocate or Free files or merges it. Size words that disagree set
 * a flag that lasts until TakeCorruption or Reset.
 */
#include "gp/src/Memory/BlockAllocator.h"

#include <cstring>

namespace {

constexpr uint32_t Flag = 0x80000000u;
constexpr uint32_t SizeMask = 0x7FFFFFFFu;
constexpr std::ptrdiff_t Unit = BlockAllocator::UnitBytes;

// Directions in the tree: 0 left (smaller sizes), 1 right (larger sizes).
// Balance: height of the right subtree minus that of the left.
constexpr int Sign(int direction) { return direction ? 1 : -1; }

// Words and pointers go through memcpy because they lie in raw bytes, where a cast pointer could
// break the aliasing and alignment rules.
uint32_t Load32(const std::byte* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store32(std::byte* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

std::byte* LoadPointer(const std::byte* at)
{
    std::byte* value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StorePointer(std::byte* at, std::byte* value) { std::memcpy(at, &value, sizeof value); }

uint32_t Word0(const std::byte* header) { return Load32(header); }
uint32_t Word1(const std::byte* header) { return Load32(header + 4); }
uint32_t SizeOf(const std::byte* header) { return Word1(header) & SizeMask; }
uint32_t PreviousSizeOf(const std::byte* header) { return Word0(header) & SizeMask; }
// Blocks in the tree or in a list have at least one of the two top bits set; Allocate clears both
// before it hands a block out.
bool HasFlag(const std::byte* header) { return ((Word0(header) | Word1(header)) & Flag) != 0; }

void ClearFlags(std::byte* header)
{
    Store32(header, Word0(header) & SizeMask);
    Store32(header + 4, Word1(header) & SizeMask);
}

// Both size setters keep the top bit of their word, so changing a size does not disturb the
// balance stored beside it.
void SetSize(std::byte* header, uint32_t units) { Store32(header + 4, (Word1(header) & Flag) | units); }

void SetPreviousSize(std::byte* header, uint32_t units) { Store32(header, (Word0(header) & Flag) | units); }

std::byte* NextOf(std::byte* header) { return header + SizeOf(header) * Unit; }
std::byte* PayloadOf(std::byte* header) { return header + Unit; }
std::byte* HeaderOf(std::byte* payload) { return payload - Unit; }

// The three link words of a free block, addressed from its payload.
std::byte* Slot(std::byte* payload, int index) { return payload - 8 + 8 * index; }
std::byte* Child(std::byte* payload, int direction) { return LoadPointer(Slot(payload, direction)); }
void SetChild(std::byte* payload, int direction, std::byte* child) { StorePointer(Slot(payload, direction), child); }
std::byte* ListOf(std::byte* payload) { return LoadPointer(Slot(payload, 2)); }
void SetList(std::byte* payload, std::byte* first) { StorePointer(Slot(payload, 2), first); }
// A list member: mark, previous, next.
bool IsListMember(std::byte* payload) { return LoadPointer(Slot(payload, 0)) == payload; }
std::byte* PreviousOf(std::byte* payload) { return LoadPointer(Slot(payload, 1)); }
void SetPrevious(std::byte* payload, std::byte* previous) { StorePointer(Slot(payload, 1), previous); }
std::byte* NextMemberOf(std::byte* payload) { return LoadPointer(Slot(payload, 2)); }

// The top bit of the second word stands for left and that of the first for right; both set means
// balanced.
int BalanceOf(std::byte* payload)
{
    std::byte* header = HeaderOf(payload);
    bool left = Word1(header) & Flag, right = Word0(header) & Flag;
    return left == right ? 0 : right ? 1 : -1;
}

// A balance of 0 sets both bits rather than none, so that a filed block can be told from an
// allocated one.
void SetBalance(std::byte* payload, int balance)
{
    std::byte* header = HeaderOf(payload);
    uint32_t word0 = Word0(header) & SizeMask, word1 = Word1(header) & SizeMask;
    if (balance >= 0)
        word0 |= Flag;
    if (balance <= 0)
        word1 |= Flag;
    Store32(header, word0);
    Store32(header + 4, word1);
}

// y is two levels taller on `side`; its child there leans the other way.
// Answers the new root of the subtree.
std::byte* RotateDouble(std::byte* y, int side)
{
    std::byte* x = Child(y, side);
    std::byte* w = Child(x, 1 - side);
    SetChild(x, 1 - side, Child(w, side));
    SetChild(w, side, x);
    SetChild(y, side, Child(w, 1 - side));
    SetChild(w, 1 - side, y);
    // Read from w's header after the links have moved, which is fine as the links and the balance
    // bits are separate. With side 1 and w leaning left, y receives w's taller subtree and ends at
    // 0, while x receives the shorter one and ends at 1.
    int balance = BalanceOf(w);
    SetBalance(x, balance == -Sign(side) ? Sign(side) : 0);
    SetBalance(y, balance == Sign(side) ? -Sign(side) : 0);
    SetBalance(w, 0);
    return w;
}

// Lifts y's child on `side` above y; balances are the caller's.
std::byte* RotateSingle(std::byte* y, int side)
{
    std::byte* x = Child(y, side);
    SetChild(y, side, Child(x, 1 - side));
    SetChild(x, 1 - side, y);
    return x;
}

} // namespace

// The size is stored twice, in the block and in the header after it, and the two must agree. Sizes
// below 2 fail too, as no block is smaller than a header and one payload unit.
bool BlockAllocator::CheckBoundary(const std::byte* header)
{
    uint32_t size = SizeOf(header);
    if (size >= 2 && PreviousSizeOf(header + size * Unit) == size)
        return true;
    corruption_ = true;
    return false;
}

bool BlockAllocator::TakeCorruption()
{
    bool seen = corruption_;
    corruption_ = false;
    return seen;
}

void BlockAllocator::Reset() { *this = BlockAllocator(); }

// The last unit becomes an end marker whose own size is 0, and the first block's previous size of
// 0 marks the region's start. A region of 100 units gives one free block of 99, which can serve a
// payload of 98.
void BlockAllocator::AddRegion(std::byte* start, uint32_t units)
{
    uint32_t blockUnits = units - 1;
    Store32(start, 0);
    Store32(start + 4, blockUnits);
    std::byte* marker = start + blockUnits * Unit;
    Store32(marker, blockUnits);
    Store32(marker + 4, 0);
    Insert(start);
}

// Files a free block by its size. Only a new size adds a tree node, and then at most one rotation,
// at y, restores the balance.
void BlockAllocator::Insert(std::byte* header)
{
    std::byte* payload = PayloadOf(header);
    uint32_t size = SizeOf(header);
    SetBalance(payload, 0);
    SetChild(payload, 0, nullptr);
    SetChild(payload, 1, nullptr);
    SetList(payload, nullptr);

    // y: the deepest node on the way whose balance is not zero (or the root);
    // directions[] holds the way from y down.
    std::byte* ySlot = RootSlot();
    std::byte* y = root_;
    uint8_t directions[MaxDepth];
    int depth = 0;
    std::byte* slot = RootSlot();
    for (std::byte* node = root_; node;) {
        CheckBoundary(HeaderOf(node));
        uint32_t nodeSize = SizeOf(HeaderOf(node));
        if (nodeSize == size) {
            // Same size: the block joins the front of the node's list.
            std::byte* first = ListOf(node);
            // The link to itself marks a list member; in a tree node this word is the left child,
            // which is never the node itself.
            StorePointer(Slot(payload, 0), payload);
            SetPrevious(payload, node);
            SetList(payload, first);
            if (first)
                SetPrevious(first, payload);
            SetList(node, payload);
            return;
        }
        if (BalanceOf(node) != 0) {
            ySlot = slot;
            y = node;
            // The way restarts at each unbalanced node, so directions[0] is the step taken from y.
            depth = 0;
        }
        int direction = size > nodeSize;
        directions[depth++] = uint8_t(direction);
        slot = Slot(node, direction);
        node = LoadPointer(slot);
    }
    StorePointer(slot, payload);
    if (!y)
        return;

    // Every node below y was balanced and leans towards the new leaf now.
    int yBalance = BalanceOf(y) + Sign(directions[0]);
    std::byte* node = Child(y, directions[0]);
    for (int k = 1; node != payload; ++k) {
        SetBalance(node, Sign(directions[k]));
        node = Child(node, directions[k]);
    }
    // A y that leaned 1 to the right ends at 0 after a left insertion and needs no rotation; after
    // a right insertion it reaches 2 and does.
    if (yBalance > -2 && yBalance < 2) {
        SetBalance(y, yBalance);
        return;
    }
    int side = directions[0];
    std::byte* x = Child(y, side);
    std::byte* top;
    if (BalanceOf(x) == Sign(side)) {
        top = RotateSingle(y, side);
        SetBalance(x, 0);
        SetBalance(y, 0);
    } else {
        top = RotateDouble(y, side);
    }
    StorePointer(ySlot, top);
}

// Takes the tree node of this size out and rebalances on the way back to the root. The node's list
// must be empty, since its members would be lost with it. A size that is not in the tree counts as
// corruption and changes nothing.
void BlockAllocator::DeleteBySize(uint32_t size)
{
    std::byte* nodes[MaxDepth];
    uint8_t directions[MaxDepth];
    int depth = 0;
    auto slotOf = [&](int level) { return level == 0 ? RootSlot() : Slot(nodes[level - 1], directions[level - 1]); };

    std::byte* node = root_;
    while (node) {
        CheckBoundary(HeaderOf(node));
        uint32_t nodeSize = SizeOf(HeaderOf(node));
        if (nodeSize == size)
            break;
        int direction = size > nodeSize;
        nodes[depth] = node;
        directions[depth++] = uint8_t(direction);
        node = Child(node, direction);
    }
    if (!node) {
        corruption_ = true;
        return;
    }

    if (!Child(node, 0) || !Child(node, 1)) {
        StorePointer(slotOf(depth), Child(node, 0) ? Child(node, 0) : Child(node, 1));
    } else {
        // The in-order neighbour from the taller side takes the node's place;
        // a balanced node takes its successor.
        int side = BalanceOf(node) < 0 ? 0 : 1;
        int level = depth;
        nodes[depth] = node;
        directions[depth++] = uint8_t(side);
        std::byte* neighbour = Child(node, side);
        while (Child(neighbour, 1 - side)) {
            nodes[depth] = neighbour;
            directions[depth++] = uint8_t(1 - side);
            neighbour = Child(neighbour, 1 - side);
        }
        // The neighbour is unhooked before it takes over the node's children. If it is itself a
        // child of the node, this store updates the link that is copied next; otherwise the
        // neighbour would become its own child.
        StorePointer(slotOf(depth), Child(neighbour, side));
        SetChild(neighbour, 0, Child(node, 0));
        SetChild(neighbour, 1, Child(node, 1));
        // The neighbour takes over the node's balance and children but keeps its own list, which
        // belongs to its size.
        SetBalance(neighbour, BalanceOf(node));
        StorePointer(slotOf(level), neighbour);
        // The climb below must adjust the block now in the tree, not the one taken out.
        nodes[level] = neighbour;
    }

    // Climb back: the subtree on directions[k] of nodes[k] became lower.
    for (int k = depth - 1; k >= 0; --k) {
        std::byte* y = nodes[k];
        int other = 1 - directions[k];
        int balance = BalanceOf(y) + Sign(other);
        // The node was balanced and now leans by 1, so its height is unchanged and nothing above
        // it needs adjusting.
        if (balance == Sign(other)) {
            SetBalance(y, balance);
            return;
        }
        // The taller side shrank, so this subtree is lower as well and the climb goes on.
        if (balance == 0) {
            SetBalance(y, 0);
            continue;
        }
        std::byte* x = Child(y, other);
        if (BalanceOf(x) == -Sign(other)) {
            StorePointer(slotOf(k), RotateDouble(y, other));
            continue;
        }
        StorePointer(slotOf(k), RotateSingle(y, other));
        // With a balanced x the rotation leaves the subtree as high as before the removal, so the
        // climb can stop here.
        if (BalanceOf(x) == 0) {
            SetBalance(x, -Sign(other));
            SetBalance(y, Sign(other));
            return;
        }
        SetBalance(x, 0);
        SetBalance(y, 0);
    }
}

// Finds the link that points to a tree node by descending by size, as nodes keep no parent link.
std::byte* BlockAllocator::FindSlotOf(std::byte* target)
{
    uint32_t size = SizeOf(HeaderOf(target));
    std::byte* slot = RootSlot();
    for (std::byte* node = root_; node && node != target; node = LoadPointer(slot))
        slot = Slot(node, size > SizeOf(HeaderOf(node)));
    return slot;
}

// Puts the first list member in the node's place. Both have the same size, so the tree keeps its
// shape and needs no rebalancing. Writing the left child also overwrites the member's mark.
void BlockAllocator::ReplaceNodeByListHead(std::byte* node)
{
    std::byte* first = ListOf(node);
    std::byte* rest = NextMemberOf(first);
    std::byte* slot = FindSlotOf(node);
    SetChild(first, 0, Child(node, 0));
    SetChild(first, 1, Child(node, 1));
    SetBalance(first, BalanceOf(node));
    SetList(first, rest);
    if (rest)
        SetPrevious(rest, first);
    StorePointer(slot, first);
}

// Takes a filed block out of its list or the tree. The designated block is in neither and must not
// be passed here.
void BlockAllocator::Remove(std::byte* header)
{
    std::byte* payload = PayloadOf(header);
    if (IsListMember(payload)) {
        std::byte* next = NextMemberOf(payload);
        // The previous element's next word and a node's list word share a slot.
        SetList(PreviousOf(payload), next);
        if (next)
            SetPrevious(next, PreviousOf(payload));
    } else if (ListOf(payload)) {
        ReplaceNodeByListHead(payload);
    } else {
        DeleteBySize(SizeOf(header));
    }
}

// Best fit: takes the smallest free block that is large enough and answers its payload, or null
// when none fits.
std::byte* BlockAllocator::Allocate(uint32_t payloadUnits)
{
    // One more unit is added for the header, and the sum must stay below the flag bit.
    if (payloadUnits >= SizeMask)
        return nullptr;
    uint32_t needed = payloadUnits + 1 < 2 ? 2 : payloadUnits + 1;
    // The designated block is filed first so that the search considers it along with the others.
    if (designated_) {
        Insert(designated_);
        designated_ = nullptr;
    }

    std::byte* best = nullptr;
    for (std::byte* node = root_; node;) {
        CheckBoundary(HeaderOf(node));
        uint32_t size = SizeOf(HeaderOf(node));
        if (size == needed) {
            best = node;
            break;
        }
        // The search then goes on to the left, so a later candidate is always smaller than this
        // one.
        if (size > needed)
            best = node;
        node = Child(node, size < needed);
    }
    if (!best)
        return nullptr;

    std::byte* taken = best;
    // Taking a list member rather than the node itself leaves the tree untouched.
    if (std::byte* first = ListOf(best)) {
        taken = first;
        std::byte* next = NextMemberOf(first);
        SetList(best, next);
        if (next)
            SetPrevious(next, best);
    } else {
        DeleteBySize(SizeOf(HeaderOf(best)));
    }

    std::byte* header = HeaderOf(taken);
    ClearFlags(header);
    uint32_t size = SizeOf(header);
    // A remainder must hold at least 2 units. For a payload of 5, needed is 6: a block of 8 is
    // split into 6 and 2, but a block of 7 is handed out whole.
    if (size >= needed + 2) {
        uint32_t rest = size - needed;
        Store32(header + 4, needed);
        std::byte* remainder = header + needed * Unit;
        Store32(remainder, needed);
        Store32(remainder + 4, rest);
        SetPreviousSize(NextOf(remainder), rest);
        designated_ = remainder;
    }
    return taken;
}

// Notes that a free block now reaches its region's end. The units include the marker only if the
// block also starts the region, so they then equal the whole region's size.
void BlockAllocator::RecordEndReached(const std::byte* header, std::byte* marker)
{
    endReachedMarker_ = PayloadOf(marker);
    endReachedUnits_ = SizeOf(header) + (PreviousSizeOf(header) == 0 ? 1 : 0);
}

// Joins the block with free neighbours on both sides and makes the result the designated block. A
// block with a broken boundary, or one that is already free, is refused and recorded as
// corruption.
bool BlockAllocator::Free(std::byte* payload)
{
    endReachedUnits_ = 0;
    std::byte* header = HeaderOf(payload);
    // A flag bit marks a block in the tree or a list; the designated block
    // may carry none, so it is recognised by its address.
    if (!CheckBoundary(header) || HasFlag(header) || header == designated_) {
        corruption_ = true;
        return false;
    }

    if (uint32_t previousSize = PreviousSizeOf(header)) {
        std::byte* previous = header - previousSize * Unit;
        CheckBoundary(previous);
        bool free = previous == designated_ || HasFlag(previous);
        // The neighbour leaves the tree or list before its size changes, because removal finds a
        // node by its size.
        if (free) {
            if (previous == designated_)
                designated_ = nullptr;
            else
                Remove(previous);
            uint32_t merged = SizeOf(previous) + SizeOf(header);
            SetSize(previous, merged);
            SetPreviousSize(NextOf(previous), merged);
            header = previous;
        }
    }

    std::byte* next = NextOf(header);
    if (Word1(next) == 0) {
        RecordEndReached(header, next);
    } else {
        CheckBoundary(next);
        if (next == designated_ || HasFlag(next)) {
            if (next == designated_)
                designated_ = nullptr;
            else
                Remove(next);
            uint32_t merged = SizeOf(header) + SizeOf(next);
            SetSize(header, merged);
            std::byte* after = NextOf(header);
            SetPreviousSize(after, merged);
            if (Word1(after) == 0)
                RecordEndReached(header, after);
        }
    }

    // Any earlier designated block that was not merged is filed now, so that there is only one at
    // a time.
    if (designated_)
        Insert(designated_);
    designated_ = header;
    return true;
}

// The designated block is compared separately because it is not in the tree, whose largest size is
// its rightmost node. The answer is in payload units, without the header.
uint32_t BlockAllocator::GetLargestFree()
{
    uint32_t largest = designated_ ? SizeOf(designated_) : 0;
    std::byte* node = root_;
    while (node && Child(node, 1))
        node = Child(node, 1);
    if (node) {
        CheckBoundary(HeaderOf(node));
        if (SizeOf(HeaderOf(node)) > largest)
            largest = SizeOf(HeaderOf(node));
    }
    return largest ? largest - 1 : 0;
}

// Gives up a region that is free as a single block, which must still be the designated one, so no
// Allocate may come between the Free that joined it and this call. For a region of 100 units that
// block has 99.
bool BlockAllocator::ReleaseRegion(uint32_t units)
{
    bool whole = false;
    if (endReachedMarker_) {
        std::byte* marker = HeaderOf(endReachedMarker_);
        std::byte* last = marker - PreviousSizeOf(marker) * Unit;
        whole = Word1(marker) == 0 && last == designated_ && PreviousSizeOf(last) == 0 &&
                SizeOf(last) + 1 == units;
    }
    if (!whole) {
        corruption_ = true;
        return false;
    }
    designated_ = nullptr;
    endReachedMarker_ = nullptr;
    endReachedUnits_ = 0;
    return true;
}
