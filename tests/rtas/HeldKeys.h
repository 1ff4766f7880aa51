#pragma once
// What the engine still holds of the notes the host began: the keys, in the
// note pool's order, of its notes in the range that have no release.
#include "engine/core/Engine.h"

#include <cstdint>
#include <vector>

inline std::vector<int32_t> HeldKeys(const Engine& engine, int32_t first, int32_t last)
{
    std::vector<int32_t> keys;
    for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next)
        if (note->release == nullptr && note->key >= first && note->key <= last)
            keys.push_back(note->key);
    return keys;
}
