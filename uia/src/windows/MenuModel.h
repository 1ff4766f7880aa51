#pragma once
// A menu as the window layer keeps it: X has no menus of its own, so the
// items live here. Items are command items (an id), separators and items
// that open a submenu; each can be enabled or greyed. `Menu` wraps one for
// events and handlers, and a window takes one as its menu bar.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::UIA {

enum class MenuItemKind { Command = 0, SubMenu = 1, Separator = 2 };

class MenuModel {
public:
    struct Item {
        MenuItemKind kind = MenuItemKind::Command;
        // Command items only; 0 for the others.
        int32_t id = 0;
        // Narrow text; "" for separators.
        std::string text;
        bool enabled = true;
        // SubMenu items only.
        std::unique_ptr<MenuModel> subMenu;
    };

    void AppendCommand(int32_t id, const std::string& text);
    void AppendSeparator();
    // The new submenu, owned by this menu.
    MenuModel* AppendSubMenu(const std::string& text);

    int32_t Count() const { return int32_t(items_.size()); }
    // Null for a position outside the menu.
    Item* At(int32_t position);
    const Item* At(int32_t position) const;
    // Whether `menu` is one of this menu's submenus, at any depth.
    bool Holds(const MenuModel* menu) const;

private:
    std::vector<Item> items_;
};

} // namespace OV::UIA
