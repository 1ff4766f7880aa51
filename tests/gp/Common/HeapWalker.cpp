/*
 * Checks a heap by reading its chunks as raw bytes and builds a Picture of the blocks it finds.
 * The passes in Run share state and depend on their order: the chunk walk records the headers, the
 * tree and designated passes accept only links to recorded headers and mark what they reach as
 * seen, and classification then takes the unseen blocks as used. Accounting comes last because it
 * adds up those used blocks. A broken rule is reported as a test failure and the walk carries on
 * where it still can.
 */
#include "HeapWalker.h"

#include "gp/src/Memory/HeapChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace heapwalk {

namespace {

// The block format, as the allocator documents it.
constexpr uint32_t UnitBytes = 16;
// The top bit of each of the two header words is a flag; the lower 31 bits count units.
constexpr uint32_t Flag = 0x80000000u;
constexpr uint32_t Mask = 0x7FFFFFFFu;
// In a tree node these are the left child, the right child and the first list member; in a list
// member they are the mark, the previous and the next member. The last two lie past the 16-byte
// header, in the payload, which is why a block needs at least two units.
constexpr int LinkOffset[3] = {8, 16, 24}; // from the header

uint32_t ReadWord(const std::byte* at)
{
    // Copying the bytes avoids reading them through a pointer of another type.
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

const std::byte* ReadLink(const std::byte* header, int index)
{
    const std::byte* value;
    std::memcpy(&value, header + LinkOffset[index], sizeof value);
    return value;
}

struct Area {
    const std::byte* start;
    uint32_t units;
};

class Walker {
public:
    // The areas are captured once, in chain order, so the heap must not change while a Walker is
    // in use.
    explicit Walker(const MemoryHeap& heap) : heap_(heap)
    {
        for (int i = 0; const HeapChunk* chunk = heap.GetChunk(i); ++i)
            areas_.push_back({static_cast<const std::byte*>(chunk->GetData()), uint32_t(chunk->GetSize() / UnitBytes)});
    }

    Picture Run()
    {
        WalkChunks();
        WalkTree();
        WalkDesignated();
        CheckClassification();
        CheckAccounting();
        return picture_;
    }

private:
    // Works only after WalkChunks has filled headers_. A pointer into the middle of a unit, or to
    // a unit where no block starts, gives nullopt just as one outside the areas does.
    std::optional<Location> LocateHeader(const std::byte* header) const
    {
        for (int i = 0; i < int(areas_.size()); ++i) {
            const Area& area = areas_[i];
            if (header < area.start || header >= area.start + area.units * UnitBytes)
                continue;
            uint32_t offset = uint32_t((header - area.start) / UnitBytes);
            if (header != area.start + offset * UnitBytes || !headers_.count({i, offset}))
                return std::nullopt;
            return Location{i, offset};
        }
        return std::nullopt;
    }

    std::optional<Location> LocatePayload(const std::byte* payload) const
    {
        // Tree and list links point to payloads, one unit after the header.
        return payload ? LocateHeader(payload - UnitBytes) : std::nullopt;
    }

    const std::byte* HeaderAt(Location at) const { return areas_[at.chunk].start + at.offset * UnitBytes; }
    uint32_t UnitsAt(Location at) const { return ReadWord(HeaderAt(at) + 4) & Mask; }

    // Word 0 holds the units of the block before, word 1 the block's own. In an area of 256 units
    // with blocks of 3 and 252, headers lie at 0 and 3, and the end marker at 255 has 252 in word
    // 0 and zero in word 1.
    void WalkChunks()
    {
        picture_.chunks.resize(areas_.size());
        for (int i = 0; i < int(areas_.size()); ++i) {
            const Area& area = areas_[i];
            uint32_t position = 0, previous = 0;
            for (;;) {
                // Tested before the header is read, so that a wrong size cannot lead the walk
                // outside the area.
                if (position >= area.units) {
                    ADD_FAILURE() << "chunk " << i << ": blocks run past the area";
                    break;
                }
                const std::byte* header = area.start + position * UnitBytes;
                uint32_t word0 = ReadWord(header), word1 = ReadWord(header + 4);
                if ((word0 & Mask) != previous)
                    ADD_FAILURE() << "chunk " << i << " unit " << position << ": word 0 is " << (word0 & Mask)
                                  << ", the previous block has " << previous;
                if (word1 == 0) {
                    if (position != area.units - 1)
                        ADD_FAILURE() << "chunk " << i << ": end marker at " << position << " of " << area.units;
                    if (word0 & Flag)
                        ADD_FAILURE() << "chunk " << i << ": end marker carries a flag";
                    break;
                }
                uint32_t units = word1 & Mask;
                // Stopping here also keeps the loop finite, since a size of zero would never move
                // the position.
                if (units < 2) {
                    ADD_FAILURE() << "chunk " << i << " unit " << position << ": block of " << units << " units";
                    break;
                }
                headers_.insert({i, position});
                // Entered as unused for now; CheckClassification fills in the last two values.
                picture_.chunks[i].push_back({position, units, false, 0});
                previous = units;
                position += units;
            }
        }
    }

    // Answers the height of the subtree; sizes must lie strictly between
    // the bounds.
    int WalkNode(const std::byte* payload, uint32_t above, uint32_t below, int depth)
    {
        if (!payload)
            return 0;
        // Sizes in the tree are distinct 31-bit numbers, and a balanced tree of them stays far
        // below 64 levels.
        if (depth > 64) {
            ADD_FAILURE() << "tree deeper than 64";
            return 0;
        }
        std::optional<Location> at = LocatePayload(payload);
        if (!at) {
            ADD_FAILURE() << "tree link to something that is not a block";
            return 0;
        }
        // Catches both cycles and blocks linked from two places.
        if (!seen_.insert(*at).second) {
            ADD_FAILURE() << "block reached twice from the tree";
            return 0;
        }
        const std::byte* header = HeaderAt(*at);
        uint32_t size = UnitsAt(*at);
        // Equal sizes are refused too, because a second block of the same size belongs in the
        // node's list.
        if (size <= above || size >= below)
            ADD_FAILURE() << "tree order broken at size " << size;
        // The mark of a list member is a first link that points to its own payload.
        if (ReadLink(header, 0) == payload)
            ADD_FAILURE() << "tree node carries the list-member mark";
        bool rightFlag = ReadWord(header) & Flag, leftFlag = ReadWord(header + 4) & Flag;
        if (!rightFlag && !leftFlag)
            ADD_FAILURE() << "tree node of size " << size << " without balance flags";
        // Both flags mean equal heights, the right one alone +1 and the left one alone -1. The
        // heights measured below have to confirm it.
        int balance = leftFlag == rightFlag ? 0 : rightFlag ? 1 : -1;

        int left = WalkNode(ReadLink(header, 0), above, size, depth + 1);
        int right = WalkNode(ReadLink(header, 1), size, below, depth + 1);
        if (right - left != balance)
            ADD_FAILURE() << "node of size " << size << " stores balance " << balance << " but heights are "
                          << left << " and " << right;

        std::vector<Location> sameSize{*at};
        // Collected apart because they come in reverse: a node N linked to C and then B gives N,
        // B, C in the picture.
        std::vector<Location> members;
        // The first member's previous link must lead back to the tree node itself.
        const std::byte* previous = payload;
        for (const std::byte* member = ReadLink(header, 2); member; member = ReadLink(member - UnitBytes, 2)) {
            std::optional<Location> where = LocatePayload(member);
            if (!where || !seen_.insert(*where).second) {
                ADD_FAILURE() << "bad or repeated list member of size " << size;
                break;
            }
            const std::byte* memberHeader = HeaderAt(*where);
            if (ReadLink(memberHeader, 0) != member)
                ADD_FAILURE() << "list member without its mark";
            if (ReadLink(memberHeader, 1) != previous)
                ADD_FAILURE() << "list member's previous link is wrong";
            if (!(ReadWord(memberHeader) & Flag) || !(ReadWord(memberHeader + 4) & Flag))
                ADD_FAILURE() << "list member without both flags";
            if (UnitsAt(*where) != size)
                ADD_FAILURE() << "list member of size " << UnitsAt(*where) << " in the list of " << size;
            members.push_back(*where);
            previous = member;
        }
        // The list runs from the latest to the earliest member.
        sameSize.insert(sameSize.end(), members.rbegin(), members.rend());
        picture_.freeBySize[size] = sameSize;
        return std::max(left, right) + 1;
    }

    // The bounds lie outside the possible sizes, so the root is free to have any of them.
    void WalkTree() { WalkNode(heap_.Allocator().Root(), 0, UINT32_MAX, 0); }

    void WalkDesignated()
    {
        // This pointer is to the header, not to the payload as tree links are, so it is looked up
        // without the one-unit shift.
        const std::byte* designated = heap_.Allocator().Designated();
        if (!designated)
            return;
        std::optional<Location> at = LocateHeader(designated);
        if (!at) {
            ADD_FAILURE() << "designated block is not a block";
            return;
        }
        if (!seen_.insert(*at).second)
            ADD_FAILURE() << "designated block is also in the tree";
        picture_.designated = at;
    }

    void CheckClassification()
    {
        for (int i = 0; i < int(picture_.chunks.size()); ++i) {
            // Starts afresh for each chunk, since blocks merge only within one. Two free
            // neighbours mean that a merge was missed.
            bool previousFree = false;
            for (Block& block : picture_.chunks[i]) {
                bool free = seen_.count({i, block.offset}) != 0;
                if (free && previousFree)
                    ADD_FAILURE() << "chunk " << i << ": free neighbours at unit " << block.offset;
                previousFree = free;
                if (free)
                    continue;
                const std::byte* header = areas_[i].start + block.offset * UnitBytes;
                if ((ReadWord(header) | ReadWord(header + 4)) & Flag)
                    ADD_FAILURE() << "chunk " << i << ": block at " << block.offset
                                  << " carries a flag but is in neither tree, list nor designated";
                block.used = true;
                // A used block keeps its requested size in its last four bytes.
                block.requested = ReadWord(header + block.units * UnitBytes - 4);
                // A request of 29 bytes needs (29 + 4 + 15) / 16 + 1 = 4 units. Five are accepted
                // as well, because a single spare unit cannot be split off.
                uint32_t needed = std::max<uint32_t>((block.requested + 4 + UnitBytes - 1) / UnitBytes + 1, 2);
                if (block.requested == 0 || (block.units != needed && block.units != needed + 1))
                    ADD_FAILURE() << "used block of " << block.units << " units holds a request of "
                                  << block.requested << " bytes";
            }
        }
    }

    void CheckAccounting()
    {
        int64_t total = 0, used = 0;
        for (int i = 0; const HeapChunk* chunk = heap_.GetChunk(i); ++i) {
            uint32_t blocks = 0, bytes = 0;
            for (const Block& block : picture_.chunks[i])
                if (block.used) {
                    ++blocks;
                    // Used bytes count what was requested, without headers or rounding.
                    bytes += block.requested;
                }
            EXPECT_EQ(chunk->BlockCount(), blocks) << "block count of chunk " << i;
            EXPECT_EQ(chunk->UsedBytes(), bytes) << "used bytes of chunk " << i;
            total += chunk->GetSize();
            used += bytes;
        }
        EXPECT_EQ(heap_.GetTotalSize(), total);
        EXPECT_EQ(heap_.GetUsedSize(), used);
    }

    const MemoryHeap& heap_;
    std::vector<Area> areas_;
    std::set<Location> headers_;
    std::set<Location> seen_;
    Picture picture_;
};

} // namespace

// A Walker gathers state for a single run, so each call starts with a new one.
Picture Walk(const MemoryHeap& heap) { return Walker(heap).Run(); }

// Needs no walk, and so does not check that a block really starts there. A payload 64 bytes into
// the area is in unit 4, which puts its header at offset 3.
std::optional<Location> Locate(const MemoryHeap& heap, const void* payload)
{
    const std::byte* at = static_cast<const std::byte*>(payload);
    for (int i = 0; const HeapChunk* chunk = heap.GetChunk(i); ++i) {
        const std::byte* start = static_cast<const std::byte*>(chunk->GetData());
        if (at > start && at < start + chunk->GetSize())
            return Location{i, uint32_t((at - start) / UnitBytes) - 1};
    }
    return std::nullopt;
}

} // namespace heapwalk
