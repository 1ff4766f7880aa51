#include "VantrelUI/frame/GuiClassRegistration.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

constexpr int SmallFontId = 26;
constexpr int LargeFontId = 41;

// Background, hover background, shadow and frame of every popup menu.
constexpr uint32_t MenuBackground = 0xE0DEDFC8;
constexpr uint32_t MenuHoverBackground = 0xF0F4AE44;
constexpr uint32_t MenuShadow = 0x408EAFA8;
constexpr uint32_t MenuFrame = 0xFF32301B;

} // namespace

int GetDefaultFontId() { return GetPreferences().fontSize.load() == 1 ? LargeFontId : SmallFontId; }

void RegisterGuiClasses()
{
    // Every popup menu made from here on copies these.
    OV::VGX::SetPopupMenuDefaults(GetDefaultFontId(), MenuBackground, MenuHoverBackground, MenuShadow, MenuFrame,
                                  false);
    RegisterFormsAndControls();
    RegisterFileTypes();
    CreateLibraryMenus();
}

void UnregisterGuiClasses()
{
    DestroyLibraryMenus();
    UnregisterFileTypes();
}
