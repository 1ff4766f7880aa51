/*
 * Turns a kind into a picture id and shows it, where 0 means that the shown picture stays. Kinds 0
 * to 2 have fixed pictures, while kinds from 1000 up select a library icon: 1003 asks for icon 3.
 */
#include "VantrelUI/browser/BrowserFileInfo.h"

#include "VantrelUI/forms/CategoryIcons.h"

namespace {

constexpr int32_t NothingPicture = 147;
constexpr int32_t PatchPicture = 127;
constexpr int32_t SamplePicture = 146;

} // namespace

int32_t BrowserFileInfo::PictureOf(int32_t kind)
{
    switch (kind) {
    case NothingKind: return NothingPicture;
    case PatchKind: return PatchPicture;
    case SampleKind: return SamplePicture;
    default: break;
    }
    if (kind < FirstLibraryKind)
        return 0;
    const int64_t library = int64_t(kind) - FirstLibraryKind;
    // A library's patch shows the library's icon.
    return CategoryIconPicture(library < CategoryIconCount ? int32_t(library) : 0);
}

void BrowserFileInfo::SetPicture(int32_t kind)
{
    if (const int32_t picture = PictureOf(kind))
        ShowPicture(picture);
}
