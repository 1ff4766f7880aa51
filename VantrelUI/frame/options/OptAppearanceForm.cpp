/*
 * Shows the interface preferences in the page's controls and writes a change back as soon as it is
 * reported. RealizePage registers the controls and shows the stored values; OnUserChange uses the
 * control's id to find the preference to store. The size fields share one table for both
 * directions, while the switches and the font menu are handled one by one. Keyboard capture, mouse
 * wheel capture and font size are stored through StoreStartupValue, the rest by plain assignment.
 */
#include "VantrelUI/frame/options/OptAppearanceForm.h"

#include "VantrelUI/base/Preferences.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

constexpr int32_t MinimumWidth = 908, MaximumWidth = 1600, MinimumHeight = 640, MaximumHeight = 1200;

// Ties a size field to its preference by a member pointer; width chooses between the width limits
// and the height limits.
struct SizeField {
    int32_t id;
    Preferences::Int Preferences::*preference;
    bool width;
};

// A further size field needs a row here and its id in the Listen call of RealizePage.
constexpr SizeField SizeFields[] = {
    {OptAppearanceForm::SmallWidth, &Preferences::width_A, true},
    {OptAppearanceForm::SmallHeight, &Preferences::height_A, false},
    {OptAppearanceForm::MidWidth, &Preferences::width_B, true},
    {OptAppearanceForm::MidHeight, &Preferences::height_B, false},
    {OptAppearanceForm::BigWidth, &Preferences::width_C, true},
    {OptAppearanceForm::BigHeight, &Preferences::height_C, false},
};

} // namespace

void OptAppearanceForm::RealizePage()
{
    Listen({SmallWidth, SmallHeight, MidWidth, MidHeight, BigWidth, BigHeight, CaptureKeyboard, CaptureMouse,
            ShowMapping, AutoRefresh, FontSizeMenu});
    Preferences& preferences = GetPreferences();
    for (const SizeField& field : SizeFields) {
        if (field.width)
            SetFieldRange(field.id, MinimumWidth, MaximumWidth);
        else
            SetFieldRange(field.id, MinimumHeight, MaximumHeight);
        ShowFieldValue(field.id, (preferences.*field.preference).load());
    }
    ShowSwitch(CaptureKeyboard, preferences.catchHostKeyboard);
    ShowSwitch(CaptureMouse, preferences.catchHostMouseWheel);
    ShowSwitch(ShowMapping, preferences.showMappingOnMasterKB);
    ShowSwitch(AutoRefresh, preferences.autoRefreshBrowserX);
    if (OV::VGX::ButtonMenu* menu = Menu(FontSizeMenu)) {
        // The items go in before SelectMenuItem runs, so that the stored fontSize, 0 or 1, has an
        // item to select.
        menu->GetMenu().AppendItem("Normal", nullptr, 0);
        menu->GetMenu().AppendItem("Large", nullptr, 1);
    }
    SelectMenuItem(FontSizeMenu, preferences.fontSize);
}

void OptAppearanceForm::OnUserChange(int32_t id, int32_t, void*)
{
    Preferences& preferences = GetPreferences();
    for (const SizeField& field : SizeFields)
        if (field.id == id) {
            // The table is searched before the switch below, so the size fields need no case
            // there.
            preferences.*field.preference = FieldValue(id);
            return;
        }
    switch (id) {
    case CaptureKeyboard:
        StoreStartupValue(preferences.catchHostKeyboard, IsSwitchOn(id));
        break;
    case CaptureMouse:
        StoreStartupValue(preferences.catchHostMouseWheel, IsSwitchOn(id));
        break;
    case ShowMapping:
        preferences.showMappingOnMasterKB = IsSwitchOn(id);
        break;
    case AutoRefresh:
        preferences.autoRefreshBrowserX = IsSwitchOn(id);
        break;
    case FontSizeMenu:
        StoreStartupValue(preferences.fontSize, ChosenItemId(id));
        break;
    default:
        break;
    }
}
