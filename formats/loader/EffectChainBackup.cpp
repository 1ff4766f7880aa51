/*
 * Copies a chain's slots into kept_ by position and writes them back by the same position, so
 * Restore needs an array at least as long as the one last given to Keep.
 */
#include "formats/loader/EffectChainBackup.h"

namespace {

// Everything a slot stores, its class id and both impulse paths included.
void CopyStored(EffectSlot& target, const EffectSlot& source)
{
    target.CopyFrom(source);
    target.classID = source.classID;
    target.irc.irFileForSave = source.irc.irFileForSave;
}

} // namespace

void EffectChainBackup::Keep(EffectSlot* const* slots, int32_t count)
{
    kept_.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<EffectSlot> copy;
        if (slots[i] != nullptr) {
            copy = std::make_unique<EffectSlot>();
            copy->SetDefaults();
            CopyStored(*copy, *slots[i]);
        }
        // A missing slot is kept as a null entry, so kept_[i] always belongs to slots[i].
        kept_.push_back(std::move(copy));
    }
}

void EffectChainBackup::Restore(EffectSlot* const* slots) const
{
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        EffectSlot* slot = slots[i];
        if (slot == nullptr)
            continue;
        if (kept_[i] == nullptr)
            slot->SetDefaults();
        else
            CopyStored(*slot, *kept_[i]);
    }
}
