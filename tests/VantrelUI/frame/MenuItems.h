#pragma once
// Reads a popup menu back for the menu tests: one line per item with its
// text, short text and id, sub-menus indented below the item that opens
// them, separators as "---".

#include "vgx/src/Menus/PopupMenu.h"

#include <string>
#include <vector>

namespace MenuItems {

struct Item {
    std::string text;
    int32_t id;
    bool operator==(const Item&) const = default;
};

inline void DumpInto(const OV::VGX::PopupMenu& menu, const std::string& indent, std::string& out)
{
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
        if (item->separator != 0) {
            out += indent + "---\n";
            continue;
        }
        out += indent + "'" + item->text + "'";
        if (item->shortText != item->text)
            out += " short '" + item->shortText + "'";
        out += " = " + std::to_string(item->id) + "\n";
        if (item->subMenu != nullptr)
            DumpInto(*item->subMenu, indent + "  ", out);
    }
}

inline std::string Dump(const OV::VGX::PopupMenu& menu)
{
    std::string out;
    DumpInto(menu, "", out);
    return out;
}

// The items of the menu alone, without their sub-menus.
inline std::vector<Item> ItemsOf(const OV::VGX::PopupMenu& menu)
{
    std::vector<Item> items;
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
        items.push_back({item->separator != 0 ? "---" : item->text, item->id});
    }
    return items;
}

inline OV::VGX::PopupMenu* SubMenuOf(const OV::VGX::PopupMenu& menu, int32_t index)
{
    const OV::VGX::PopupMenuItem* item = menu.GetItem(index);
    return item != nullptr ? item->subMenu.get() : nullptr;
}

} // namespace MenuItems
