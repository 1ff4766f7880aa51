/*
 * Styles a list for the browser when it is constructed and announces redraws before they happen.
 */
#include "VantrelUI/browser/ListControlEx.h"

#include "VantrelUI/browser/BrowserLists.h"
#include "vgx/src/Detail/PanelItem.h"

#include <atomic>

namespace {

std::atomic<int32_t> nextRowPicture{0};

} // namespace

void SetNextListRowPicture(int32_t pictureId) { nextRowPicture = pictureId; }

int32_t GetNextListRowPicture() { return nextRowPicture; }

ListControlEx::ListControlEx()
{
    // Taken once, at construction. The value is not reset, so later lists get the same picture
    // until another is set.
    iconPicture1Id = GetNextListRowPicture();
    const int32_t font = GetBrowserRowFont();
    SetRowFont(font);
    SetHeaderFont(font);
    highlightColour = 0;
    selectionColour = BrowserSelectionColour;
    selectionBehindText = true;
    SetHeaderPanelMode(OV::VGX::PanelColour);
    SetHeaderPanelColor(BrowserHeaderColour);
    selectionMode = 2;
    focusable = false;
}

void ListControlEx::Invalidate(uint32_t mask)
{
    OV::VGX::ListNotification notice{};
    notice.row = -1;
    notice.column = -1;
    // A false answer drops this redraw before it reaches the base list.
    if (!NotifyBeforeRedraw(*this, notifying_, watchable_, &notice))
        return;
    ListControl::Invalidate(mask);
}
