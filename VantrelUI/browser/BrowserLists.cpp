/*
 * Chooses the large row font for any non-zero font size preference.
 */
#include "VantrelUI/browser/BrowserLists.h"

#include "VantrelUI/base/Preferences.h"

int32_t GetBrowserRowFont() { return GetPreferences().fontSize.load() != 0 ? LargeBrowserRowFont : BrowserRowFont; }
