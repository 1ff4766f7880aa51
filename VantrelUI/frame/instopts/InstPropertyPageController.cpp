/*
 * Keeps two switches and two menus in step with four engine parameters of the instrument.
 * RealizePage attaches the listener and fills the menus, Refresh reads the parameters into the
 * controls, and a user change writes the one parameter behind the control through WriteProperty.
 * The ids of the menu items are the stored values themselves, so nothing translates between the
 * two.
 */
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

// The instrument's controller properties as engine parameters.
constexpr int32_t SustainMode = 207, VolumeRange = 208, StandardVolumeAndPan = 209, StandardNotesOff = 210;

struct MenuItemText {
    const char* text;
    const char* shortText;
    int32_t id;
};

// There is no sustain pedal mode 2.
constexpr MenuItemText SustainItems[] = {
    {"Sustain Pedal + Controller", "Pedal + CC", 0},
    {"Sustain Pedal without Controller", "Pedal w/o CC", 1},
    {"Controller only", "CC only", 3},
};
// The id is the upper end of the range in dB: picking "-oo .. -6 dB" stores -6.
constexpr MenuItemText VolumeRangeItems[] = {
    {"-oo .. -12 dB", nullptr, -12}, {"-oo .. -6 dB", nullptr, -6}, {"-oo .. 0 dB", nullptr, 0},
    {"-oo .. 6 dB", nullptr, 6},     {"-oo .. 12 dB", nullptr, 12},
};

template <size_t N>
void Fill(OV::VGX::ButtonMenu* menu, const MenuItemText (&items)[N])
{
    if (menu == nullptr)
        return;
    menu->GetMenu().RemoveAllItems();
    for (const MenuItemText& item : items)
        menu->GetMenu().AppendItem(item.text, item.shortText, item.id);
}

// The item selected in the menu; null without one. Item ids may be
// negative here.
const OV::VGX::PopupMenuItem* ChosenItem(OV::VGX::ButtonMenu* menu)
{
    // Callers test the pointer and not the id: a test for id >= 0, as the other pages make, would
    // drop -12 and -6.
    return menu != nullptr ? menu->GetMenu().GetItem(menu->GetMenu().GetSelectedIndex()) : nullptr;
}

} // namespace

void InstPropertyPageController::RealizePage()
{
    Listen({VolumeAndPan, AllNotesOff, SustainMenu, VolumeRangeMenu});
    Fill(Menu(SustainMenu), SustainItems);
    Fill(Menu(VolumeRangeMenu), VolumeRangeItems);
}

void InstPropertyPageController::Refresh()
{
    if (GetInstrument() == nullptr)
        return;
    ShowSwitch(VolumeAndPan, ReadProperty(StandardVolumeAndPan).AsFlag() != 0);
    ShowSwitch(AllNotesOff, ReadProperty(StandardNotesOff).AsFlag() != 0);
    // Only the low 16 bits count, taken as signed: 0x10003 selects item 3.
    SelectMenuItem(SustainMenu, int16_t(ReadProperty(SustainMode).AsInteger()));
    SelectMenuItem(VolumeRangeMenu, ReadProperty(VolumeRange).AsInteger());
}

void InstPropertyPageController::OnUserChange(int32_t id, int32_t, void*)
{
    switch (id) {
    case VolumeAndPan:
        WriteProperty(StandardVolumeAndPan, IsSwitchOn(VolumeAndPan) ? 1 : 0);
        break;
    case AllNotesOff:
        WriteProperty(StandardNotesOff, IsSwitchOn(AllNotesOff) ? 1 : 0);
        break;
    case SustainMenu:
    case VolumeRangeMenu:
        if (const OV::VGX::PopupMenuItem* item = ChosenItem(Menu(id)))
            WriteProperty(id == SustainMenu ? SustainMode : VolumeRange, item->id);
        break;
    default:
        break;
    }
}
