/*
 * Gives the tree its browser look and puts a listener notification in front of the base redraw.
 */
#include "VantrelUI/browser/TreeControlEx.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserLists.h"

TreeControlEx::TreeControlEx()
{
    SetIconPicture(GetPreferences().fontSize.load() != 0 ? LargeTreeIconsPicture : TreeIconsPicture);
    SetFont(BrowserRowFont);
    selectionColour = BrowserSelectionColour;
    backgroundColour = 0;
}

void TreeControlEx::Invalidate(uint32_t mask)
{
    OV::VGX::TreeNotification notice{};
    // On false the call ends without touching the tree again.
    if (!NotifyBeforeRedraw(*this, notifying_, watchable_, &notice))
        return;
    TreeControl::Invalidate(mask);
}
