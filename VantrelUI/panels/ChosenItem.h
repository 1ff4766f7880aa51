#pragma once
// The id of the item the user chose on a button menu.

#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cstdint>

// False when no item is chosen.
inline bool ChosenItemId(OV::VGX::ButtonMenu* button, int32_t& id)
{
    if (button == nullptr)
        return false;
    const OV::VGX::PopupMenu* holder = button->GetMenu().FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
    if (item == nullptr)
        return false;
    id = item->id;
    return true;
}

// Chooses the item of the id and shows it; an id without item leaves the
// menu with no chosen item and the button's text as it was.
inline void ShowChosenItem(OV::VGX::ButtonMenu* button, int32_t id)
{
    button->GetMenu().SelectItemById(id);
    button->UpdateCaption();
}
