/*
 * Reads and changes a menu model through a wrapper whose handle may be null, which acts as an
 * empty menu. Enabling by id first searches the tree for the menu that holds the command and its
 * position, then changes the item there; MenuEvent::SetEnabled takes the same route.
 */
#include "uia/src/windows/Menu.h"

#include "uia/src/windows/EventCodes.h"

namespace OV::UIA {

int32_t Menu::GetItemCount() const { return handle_ != nullptr ? handle_->Count() : -1; }

int32_t Menu::GetItemId(int32_t position) const
{
    const MenuModel::Item* item = handle_ != nullptr ? handle_->At(position) : nullptr;
    if (item == nullptr || item->kind == MenuItemKind::SubMenu)
        return -1;
    return item->id;
}

int32_t Menu::GetItemKind(int32_t position) const
{
    const MenuModel::Item* item = handle_ != nullptr ? handle_->At(position) : nullptr;
    return item != nullptr ? int32_t(item->kind) : -1;
}

Menu Menu::GetSubMenu(int32_t position) const
{
    const MenuModel::Item* item = handle_ != nullptr ? handle_->At(position) : nullptr;
    // Command items and separators have a null subMenu, so they too give an empty wrapper.
    return Menu(item != nullptr ? item->subMenu.get() : nullptr);
}

bool Menu::FindCommand(int32_t id, MenuModel*& menu, int32_t& position) const
{
    // An empty wrapper counts -1 items, so the loop does not run and the null handle is not used.
    for (int32_t at = 0; at < GetItemCount(); ++at) {
        const MenuModel::Item* item = handle_->At(at);
        if (item->kind == MenuItemKind::SubMenu) {
            if (Menu(item->subMenu.get()).FindCommand(id, menu, position))
                return true;
        } else if (item->kind == MenuItemKind::Command && item->id == id) {
            // The outputs are written only on a find; after false they keep the caller's values.
            menu = handle_;
            position = at;
            return true;
        }
    }
    return false;
}

void Menu::EnableByPosition(int32_t position, bool enable)
{
    if (MenuModel::Item* item = handle_ != nullptr ? handle_->At(position) : nullptr)
        item->enabled = enable;
}

void Menu::EnableCommand(int32_t id, bool enable)
{
    MenuModel* menu = nullptr;
    int32_t position = 0;
    if (FindCommand(id, menu, position))
        Menu(menu).EnableByPosition(position, enable);
}

void MenuEvent::SetEnabled(bool enable)
{
    if (menu != nullptr)
        menu->EnableCommand(id, enable);
}

} // namespace OV::UIA
