/*
 * Gives the held picture references back at destruction, skipping unused entries; without a
 * picture library it does nothing.
 */
#include "VantrelUI/rack/LibraryList.h"

#include "vgx/src/Resources/PictureLibrary.h"

LibraryList::~LibraryList()
{
    OV::VGX::PictureLibrary* pictures = GetPictureLibrary();
    if (pictures == nullptr)
        return;
    for (LibraryListEntry& entry : entries)
        if (entry.inUse && entry.pictureHeld)
            pictures->Release(uint32_t(entry.pictureId));
}
