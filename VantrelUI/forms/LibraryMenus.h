#pragma once
// The library menus: one menu each for the instruments, banks and multis
// that the user marked in the browser's quick-search database, shared by
// the whole module. Each menu keeps the full paths behind its file items
// (an item's id is its path's index) and the one controller it reports a
// choice to: the one that showed it last, whose target the choice is for.

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::VGX {
class ControlListener;
class PopupMenu;
} // namespace OV::VGX

// The kinds, each also the database bit that marks a file for its menu.
enum LibraryMenuKind : int32_t {
    LibraryInstruments = 28,
    LibraryBanks = 29,
    LibraryMultis = 30,
};

// The id of the instruments' menu; the banks' and multis' follow.
constexpr int32_t LibraryMenuFirstId = 110000;
// The one item of a menu without files: it stands for no path.
constexpr int32_t LibraryNothingYetId = -1;

class LibraryMenus {
public:
    // Three empty menus with their ids, empty path lists, no listeners.
    LibraryMenus();
    // Detaches each menu's listener before the menus go.
    ~LibraryMenus();
    LibraryMenus(const LibraryMenus&) = delete;
    LibraryMenus& operator=(const LibraryMenus&) = delete;

    // Null for a kind outside 28..30.
    OV::VGX::PopupMenu* GetMenu(int32_t kind);
    std::vector<Path>* GetPaths(int32_t kind);
    OV::VGX::ControlListener* GetListener(int32_t kind) const;
    // The menu reports to this listener from now on, and no longer to the
    // one before.
    void SetListener(int32_t kind, OV::VGX::ControlListener* listener);
    // Detaches the listener from every menu that reports to it.
    void ForgetListener(OV::VGX::ControlListener* listener);

private:
    struct Entry {
        std::unique_ptr<OV::VGX::PopupMenu> menu;
        std::vector<Path> paths;
        OV::VGX::ControlListener* listener = nullptr;
    };
    Entry* Find(int32_t kind);
    const Entry* Find(int32_t kind) const;

    Entry entries_[3];
};

// The module's object, made at start-up and thrown away at shut-down (and
// in between whenever the menus are found stale); a second create replaces
// it, a destroy without object does nothing.
void CreateLibraryMenus();
void DestroyLibraryMenus();
LibraryMenus* GetLibraryMenus();
// A controller that goes must not stay a menu's listener: the menus outlive
// every editor window.
void ForgetLibraryMenuListener(OV::VGX::ControlListener* listener);
