/*
 * Maps a module information index to a picture id and shows it. The ids do not follow the index
 * evenly (12 gives 594, 13 gives 1025), so the table's order must match the indices.
 */
#include "VantrelUI/browser/BrowserModuleInfo.h"

namespace {

// By module information index.
constexpr int32_t ModulePictures[BrowserModuleInfo::PictureCount] = {
    582, 583, 584, 585, 586, 587, 588, 589, 590, 591, 592, 593, 594, 1025, 595, 596,
    597, 598, 599, 600, 601, 602, 603, 604, 605, 606, 607, 608, 610, 611, 613, 614,
    615, 616, 617, 618, 619, 621, 622, 623, 626, 627, 628, 629, 630, 631, 632};

} // namespace

int32_t BrowserModuleInfo::PictureOf(int32_t kind)
{
    // The range is checked before the table is read.
    return kind >= 0 && kind < PictureCount ? ModulePictures[kind] : 0;
}

void BrowserModuleInfo::SetPicture(int32_t kind)
{
    if (const int32_t picture = PictureOf(kind))
        ShowPicture(picture);
}
