#pragma once
// A look item's reference to a font or picture of a form's library: the
// resource id, and the object while the item's control is attached to a
// form. The library counts the users and owns the object.

#include <cstdint>

namespace OV::VGX {

template <class Object>
struct ResourceRef {
    // 0 names no resource.
    int32_t id = 0;
    Object* object = nullptr;

    // Takes the object of the id from the library unless one is held or the
    // id is 0. A missing resource is handed back at once, so that the
    // library's count stays balanced with the releases that follow.
    template <class Library>
    void Acquire(Library& library, int32_t flag)
    {
        if (object != nullptr || id == 0)
            return;
        object = library.Acquire(uint32_t(id), flag);
        if (object == nullptr)
            library.Release(uint32_t(id));
    }

    // Gives the held object back to the library; nothing without library.
    template <class Library>
    void Release(Library* library)
    {
        if (library == nullptr || object == nullptr)
            return;
        library->Release(uint32_t(id));
        object = nullptr;
    }

    // Switches to another id: the old object goes back to the library, the
    // new one is taken when a library is given. True when the library was
    // asked (or the new id is 0); false when only the id was recorded. A
    // held object cannot change its id without its library: the library
    // would later be given back the wrong id, and the switch is refused.
    template <class Library>
    bool Switch(int32_t newId, Library* library, int32_t flag)
    {
        if (newId != id) {
            if (object != nullptr && library == nullptr)
                return false;
            Release(library);
            id = newId;
        }
        if (object != nullptr || library == nullptr)
            return false;
        Acquire(*library, flag);
        return true;
    }
};

} // namespace OV::VGX
