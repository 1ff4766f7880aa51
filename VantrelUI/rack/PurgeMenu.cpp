/*
 * Empties the menu before adding the entries, so a repeated call leaves no duplicates; the ids
 * tell the owner what was chosen.
 */
#include "VantrelUI/rack/PurgeMenu.h"

#include "vgx/src/Menus/PopupMenu.h"

void FillPurgeMenu(OV::VGX::PopupMenu& menu)
{
    menu.RemoveAllItems();
    menu.AppendItem("reset markers", nullptr, ResetMarkersItem);
    menu.AppendItem("update sample pool", nullptr, UpdatePoolItem);
    menu.AppendSeparator();
    menu.AppendItem("purge all samples", nullptr, PurgeAllItem);
    menu.AppendItem("reload all samples", nullptr, ReloadAllItem);
}
