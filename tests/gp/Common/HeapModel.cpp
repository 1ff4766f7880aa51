/*
 * Predicts where a heap puts its blocks by replaying allocations and frees on maps of unit
 * offsets, a unit being 16 bytes. Allocate and Free keep three things in step: the blocks of each
 * chunk, the free blocks grouped by size, and the designated block, which is free but stays out of
 * those groups. Expected turns that state into a Picture, translating chunk ids into current chunk
 * indices.
 */
#include "HeapModel.h"

#include <algorithm>
#include <stdexcept>

using heapwalk::Block;
using heapwalk::Location;

HeapModel::Chunk& HeapModel::ChunkOf(int id)
{
    for (Chunk& chunk : chunks_)
        if (chunk.id == id)
            return chunk;
    throw std::logic_error("model: no such chunk");
}

int HeapModel::IndexOf(int id) const
{
    for (int i = 0; i < int(chunks_.size()); ++i)
        if (chunks_[i].id == id)
            return i;
    throw std::logic_error("model: no such chunk");
}

void HeapModel::InsertFree(Place at) { free_[BlockAt(at).units].push_back(at); }

// The block must still have the size it was filed under, so Free calls this before it changes any
// size.
void HeapModel::RemoveFree(Place at)
{
    auto found = free_.find(BlockAt(at).units);
    std::vector<Place>& same = found->second;
    auto position = std::find(same.begin(), same.end(), at);
    // With members A, B, C, removing A leaves C, B, while removing B leaves A, C.
    if (position == same.begin() && same.size() > 1) {
        // The node's place goes to the member that joined last.
        same.front() = same.back();
        same.pop_back();
    } else {
        same.erase(position);
    }
    if (same.empty())
        free_.erase(found);
}

uint32_t HeapModel::LargestFree()
{
    uint32_t largest = free_.empty() ? 0 : free_.rbegin()->first;
    if (designated_)
        largest = std::max(largest, BlockAt(*designated_).units);
    // One unit goes to the block's header, so a block of 10 units counts as 9.
    return largest ? largest - 1 : 0;
}

void HeapModel::AddChunk(int64_t bytes)
{
    if (bytes <= 0)
        bytes = chunkBytes_;
    Chunk chunk{nextId_++, uint32_t(bytes / 16), {}, 0};
    // The last unit is left to the end marker: a chunk of 4096 bytes has 256 units and starts with
    // one free block of 255.
    chunk.blocks[0] = Block{0, chunk.units - 1, false, 0};
    chunks_.push_back(chunk);
    InsertFree({chunk.id, 0});
}

std::optional<Location> HeapModel::Allocate(int64_t n)
{
    if (n <= 0)
        return std::nullopt;
    // Four more bytes hold the requested size at the end of the block.
    int64_t need = n + 4;
    if (need > chunkBytes_ - 32) {
        if (fixed_)
            return std::nullopt;
        // With chunks of 4096 bytes, n = 5000 gives need 5004 and a chunk of 5040 bytes, or 315
        // units. Its 314 free units are exactly what the request takes.
        AddChunk((need + 32 + 15) / 16 * 16);
    } else if (need > 16 * int64_t(LargestFree()) - 32) {
        if (fixed_)
            return std::nullopt;
        // The test is stricter than the fit: a largest block of 10 units could hold a need of 144
        // bytes, but anything above 9 * 16 - 32 = 112 already brings a new chunk.
        AddChunk(0);
    }
    // Data units plus the header unit: n = 28 needs 3 units, n = 29 needs 4.
    uint32_t needed = std::max<uint32_t>(uint32_t((need + 15) / 16) + 1, 2);
    // The designated block joins its size group before the search, so it competes by size and, as
    // the latest member, wins among equals.
    if (designated_) {
        InsertFree(*designated_);
        designated_.reset();
    }
    auto fit = free_.lower_bound(needed);
    if (fit == free_.end())
        return std::nullopt;
    // Same size: the latest member first, the node last.
    Place taken = fit->second.back();
    fit->second.pop_back();
    if (fit->second.empty())
        free_.erase(fit);

    Chunk& chunk = ChunkOf(taken.chunk);
    Block& block = chunk.blocks.at(taken.offset);
    // A rest of one unit cannot be a block. With needed = 3, a block of 5 is split into 3 and 2,
    // but a block of 4 is handed out whole.
    if (block.units >= needed + 2) {
        uint32_t rest = block.units - needed;
        block.units = needed;
        chunk.blocks[taken.offset + needed] = Block{taken.offset + needed, rest, false, 0};
        designated_ = Place{taken.chunk, taken.offset + needed};
    }
    Block& used = chunk.blocks.at(taken.offset);
    used.used = true;
    used.requested = uint32_t(n);
    ++chunk.usedBlocks;
    return Locate(taken);
}

void HeapModel::Free(Location location)
{
    Chunk& chunk = chunks_.at(location.chunk);
    Place at{chunk.id, location.offset};
    Block& freed = chunk.blocks.at(at.offset);
    freed.used = false;
    freed.requested = 0;
    --chunk.usedBlocks;

    auto isFree = [&](uint32_t offset) {
        return !chunk.blocks.at(offset).used;
    };
    auto take = [&](uint32_t offset) {
        Place place{chunk.id, offset};
        if (designated_ && *designated_ == place)
            designated_.reset();
        else
            RemoveFree(place);
    };

    auto self = chunk.blocks.find(at.offset);
    // The freed block is in no group yet, so only the neighbour has to be taken out before the two
    // merge.
    if (self != chunk.blocks.begin()) {
        auto previous = std::prev(self);
        if (isFree(previous->first)) {
            take(previous->first);
            previous->second.units += self->second.units;
            chunk.blocks.erase(self);
            self = previous;
        }
    }
    auto next = std::next(self);
    if (next != chunk.blocks.end() && isFree(next->first)) {
        take(next->first);
        self->second.units += next->second.units;
        chunk.blocks.erase(next);
    }
    bool reachesEnd = std::next(self) == chunk.blocks.end();
    // For a block at offset 0 the end marker is added, so a wholly free chunk of 256 units gives
    // 255 + 1 = 256 and passes the release test below.
    uint32_t endReached = reachesEnd ? self->second.units + (self->first == 0 ? 1 : 0) : 0;

    // If the old designated block was merged above, take has already reset it and nothing is filed
    // twice.
    if (designated_)
        InsertFree(*designated_);
    designated_ = Place{chunk.id, self->first};

    // The last remaining chunk is kept even when it is empty.
    if (chunk.usedBlocks == 0 && !fixed_ && chunks_.size() > 1 && endReached == chunk.units) {
        designated_.reset();
        chunks_.erase(chunks_.begin() + location.chunk);
    }
}

heapwalk::Picture HeapModel::Expected() const
{
    heapwalk::Picture picture;
    for (const Chunk& chunk : chunks_) {
        std::vector<Block> blocks;
        for (const auto& [offset, block] : chunk.blocks)
            blocks.push_back(block);
        picture.chunks.push_back(blocks);
    }
    for (const auto& [size, places] : free_)
        for (const Place& place : places)
            picture.freeBySize[size].push_back(Locate(place));
    if (designated_)
        picture.designated = Locate(*designated_);
    return picture;
}
