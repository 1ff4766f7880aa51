#pragma once
// The small object through which window events name a menu and handlers
// enable or grey its items by command id. It wraps a menu model without
// owning it: deleting the wrapper leaves the menu alone.

#include "uia/src/windows/MenuModel.h"

#include <cstdint>

namespace OV::UIA {

class Menu {
public:
    // An empty wrapper: no items, nothing found, nothing changed.
    Menu() = default;
    explicit Menu(MenuModel* handle) : handle_(handle) {}
    Menu(const Menu&) = default;
    Menu& operator=(const Menu&) = default;
    virtual ~Menu() = default;

    MenuModel* GetHandle() const { return handle_; }
    // -1 for an empty wrapper.
    int32_t GetItemCount() const;
    // The command id of a command item; -1 for a submenu item or a
    // position outside the menu, 0 for a separator.
    int32_t GetItemId(int32_t position) const;
    // Command, submenu or separator (also a disabled one); -1 outside the
    // menu.
    int32_t GetItemKind(int32_t position) const;
    // A wrapper of the item's submenu; empty when the item opens none.
    Menu GetSubMenu(int32_t position) const;
    // Depth first, in position order: a submenu is searched when its item
    // comes, and a find there ends the search. The menu that holds the
    // item and its position there.
    bool FindCommand(int32_t id, MenuModel*& menu, int32_t& position) const;
    void EnableByPosition(int32_t position, bool enable);
    // The first item with the id, also inside submenus; an id no item has
    // changes nothing.
    void EnableCommand(int32_t id, bool enable);

private:
    MenuModel* handle_ = nullptr;
};

} // namespace OV::UIA
