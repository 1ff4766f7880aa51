#pragma once
// The purge menu of the header strip and of every slot view: the same four
// items, which the owner applies to the whole rack or to its slot.

#include <cstdint>

namespace OV::VGX {
class PopupMenu;
}

enum PurgeMenuItem : int32_t { ResetMarkersItem = 0, UpdatePoolItem = 1, PurgeAllItem = 2, ReloadAllItem = 3 };

// Replaces the menu's items with the four purge items.
void FillPurgeMenu(OV::VGX::PopupMenu& menu);
