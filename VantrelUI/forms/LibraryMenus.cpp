/*
 * Keeps one popup menu per library kind in a three-entry array, together with its path list and
 * current listener. Every access by kind goes through Find, which turns the kind into an array
 * index or null. A single module-wide object is held in a file-local pointer that the free
 * functions create, replace, destroy and hand out, so GetLibraryMenus returns null before creation
 * and after destruction.
 */
#include "VantrelUI/forms/LibraryMenus.h"

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

LibraryMenus* libraryMenus = nullptr;

} // namespace

LibraryMenus::LibraryMenus()
{
    for (int32_t i = 0; i < 3; ++i) {
        entries_[i].menu = std::make_unique<OV::VGX::PopupMenu>();
        // Ids run in entry order, so index 2, the multis, gets 110002.
        entries_[i].menu->SetId(LibraryMenuFirstId + i);
    }
}

LibraryMenus::~LibraryMenus()
{
    for (Entry& entry : entries_) {
        if (entry.listener != nullptr) {
            entry.menu->RemoveListener(entry.listener);
            entry.listener = nullptr;
        }
        // A menu open over a window leaves it before it goes, so that the
        // window's overlay holds nothing freed.
        if (entry.menu->IsOpen())
            entry.menu->Close(false);
        entry.menu->LeaveOverlay();
    }
}

LibraryMenus::Entry* LibraryMenus::Find(int32_t kind)
{
    // Kind 29 gives index 1; kind 31 gives null, which the accessors pass on.
    return kind >= LibraryInstruments && kind <= LibraryMultis ? &entries_[kind - LibraryInstruments] : nullptr;
}

const LibraryMenus::Entry* LibraryMenus::Find(int32_t kind) const
{
    // Dropping const is harmless here: the other overload only computes an address, and the result
    // becomes const again on return.
    return const_cast<LibraryMenus*>(this)->Find(kind);
}

OV::VGX::PopupMenu* LibraryMenus::GetMenu(int32_t kind)
{
    Entry* entry = Find(kind);
    return entry != nullptr ? entry->menu.get() : nullptr;
}

std::vector<Path>* LibraryMenus::GetPaths(int32_t kind)
{
    Entry* entry = Find(kind);
    return entry != nullptr ? &entry->paths : nullptr;
}

OV::VGX::ControlListener* LibraryMenus::GetListener(int32_t kind) const
{
    const Entry* entry = Find(kind);
    return entry != nullptr ? entry->listener : nullptr;
}

void LibraryMenus::SetListener(int32_t kind, OV::VGX::ControlListener* listener)
{
    Entry* entry = Find(kind);
    // Setting the same listener again changes nothing, so it is not added to the menu twice.
    if (entry == nullptr || entry->listener == listener)
        return;
    if (entry->listener != nullptr)
        entry->menu->RemoveListener(entry->listener);
    entry->listener = listener;
    if (listener != nullptr)
        entry->menu->AddListener(listener);
}

void LibraryMenus::ForgetListener(OV::VGX::ControlListener* listener)
{
    for (Entry& entry : entries_)
        if (listener != nullptr && entry.listener == listener) {
            entry.menu->RemoveListener(listener);
            entry.listener = nullptr;
        }
}

void CreateLibraryMenus()
{
    delete libraryMenus;
    libraryMenus = new LibraryMenus();
}

void DestroyLibraryMenus()
{
    delete libraryMenus;
    // Without the reset, a later create would delete the object a second time.
    libraryMenus = nullptr;
}

LibraryMenus* GetLibraryMenus() { return libraryMenus; }

void ForgetLibraryMenuListener(OV::VGX::ControlListener* listener)
{
    if (libraryMenus != nullptr)
        libraryMenus->ForgetListener(listener);
}
