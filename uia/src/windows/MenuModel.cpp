/*
 * Builds and searches a tree of menu items in which each menu owns its items and a submenu item
 * owns the menu it opens.
 */
#include "uia/src/windows/MenuModel.h"

namespace OV::UIA {

void MenuModel::AppendCommand(int32_t id, const std::string& text)
{
    // An append may move the items, so pointers obtained from At must not be kept across it.
    Item& item = items_.emplace_back();
    item.id = id;
    item.text = text;
}

void MenuModel::AppendSeparator() { items_.emplace_back().kind = MenuItemKind::Separator; }

MenuModel* MenuModel::AppendSubMenu(const std::string& text)
{
    Item& item = items_.emplace_back();
    item.kind = MenuItemKind::SubMenu;
    item.text = text;
    item.subMenu = std::make_unique<MenuModel>();
    // The submenu has its own allocation, so this pointer stays valid when later appends move the
    // items.
    return item.subMenu.get();
}

MenuModel::Item* MenuModel::At(int32_t position)
{
    return position >= 0 && position < Count() ? &items_[size_t(position)] : nullptr;
}

const MenuModel::Item* MenuModel::At(int32_t position) const
{
    return position >= 0 && position < Count() ? &items_[size_t(position)] : nullptr;
}

bool MenuModel::Holds(const MenuModel* menu) const
{
    for (const Item& item : items_)
        if (item.subMenu != nullptr && (item.subMenu.get() == menu || item.subMenu->Holds(menu)))
            return true;
    return false;
}

} // namespace OV::UIA
