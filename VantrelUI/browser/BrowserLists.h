#pragma once
// What the browser's tree and list share: their looks, the messages their
// forms pass on, and the notification they send before each redraw, once: a
// redraw asked for from inside that notification goes ahead untold.

#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <cstdint>

// Told to the listeners of the browser's trees and lists before a redraw.
constexpr int32_t MessageAboutToRedraw = 100201;
// A tree or list form passes on a click on its check-box column under this
// message, with the row as its record.
constexpr int32_t MessageCheckBoxClicked = 100202;

constexpr int32_t BrowserRowFont = 4;
constexpr int32_t LargeBrowserRowFont = 44;
constexpr uint32_t BrowserSelectionColour = 0xA0396269;

// The row font of the preferred text size.
int32_t GetBrowserRowFont();

// Sends MessageAboutToRedraw with the record unless the control is already
// sending it; false when a listener deleted the control.
inline bool NotifyBeforeRedraw(OV::VGX::Control& control, bool& notifying, OV::VGX::Watchable& lifetime, void* record)
{
    if (notifying)
        return true;
    OV::VGX::DeletionWatch watch(lifetime);
    notifying = true;
    control.NotifyListeners(MessageAboutToRedraw, record, false);
    if (watch.Deleted())
        return false;
    notifying = false;
    return true;
}
