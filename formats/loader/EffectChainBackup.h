#pragma once
// Copies of the effect slots of a chain, put back when a module preset that
// changed them is refused: each slot takes its copy again, a slot that did
// not exist when the copies were kept is emptied.

#include "engine/modules/EffectSlot.h"

#include <cstdint>
#include <memory>
#include <vector>

class EffectChainBackup {
public:
    void Keep(EffectSlot* const* slots, int32_t count);
    void Restore(EffectSlot* const* slots) const;

private:
    std::vector<std::unique_ptr<EffectSlot>> kept_;
};
