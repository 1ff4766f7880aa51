/*
 * Fills one page of engine options from the preferences and writes every handled user change
 * straight back. RealizePage registers the listeners, hides rows that do not apply and builds each
 * popup menu before selecting its stored item, since selection goes by item id. OnUserChange maps
 * a control id to its preference. A default volume change is stored first and then passed to the
 * engine parameter, because the decibel value is computed from the stored preference.
 */
#include "VantrelUI/frame/options/OptEngineForm.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>

namespace {

constexpr int32_t AudioSettingsLabel = 21, AudioSettingsText = 30;
constexpr int32_t MultiProcessorLabel = 22, MultiProcessorText = 31;
// Also the number of bits used in midiOutMode: item i owns bit 1 << i, so the order of
// MidiOutTexts fixes the meaning of the stored value.
constexpr int32_t MidiOutItems = 3;
// A separator stands before the last offline quality item.
constexpr int32_t SameAsRealtime = 3;

// The id is what ChosenItemId returns and what goes into the preference, so renumbering an entry
// changes the meaning of values already stored.
struct MenuItemText {
    const char* text;
    const char* shortText;
    int32_t id;
};

constexpr MenuItemText OverloadItems[] = {
    {"disabled  ", nullptr, 0},
    {"relaxed (start killing voices if CPU load is very high)  ", "relaxed", 1},
    {"medium (start killing voices if CPU load is high)  ", "medium", 2},
    {"strict (start killing voices if CPU load is somewhat high)  ", "strict", 3},
};
constexpr MenuItemText OfflineQualityItems[] = {
    {"standard  ", nullptr, 0},
    {"high  ", nullptr, 1},
    {"perfect  ", nullptr, 2},
};
constexpr const char* MidiOutTexts[MidiOutItems] = {"GUI keyboard  ", "script generated CC's  ",
                                                    "script generated notes  "};

// The array length is deduced, so a table can grow without a separate count. Items are appended
// without clearing the menu; a second call on the same menu would double them.
template <size_t N>
void Fill(OV::VGX::PopupMenu& menu, const MenuItemText (&items)[N])
{
    for (const MenuItemText& item : items)
        menu.AppendItem(item.text, item.shortText, item.id);
}

} // namespace

void OptEngineForm::RealizePage()
{
    Listen({MinusSixDb, ZeroDb, OverloadMenu, MultiProcessor, MidiOutMenu, OfflineQualityMenu, AudioSettings});
    Preferences& preferences = GetPreferences();
    // The host owns the audio and MIDI devices of a plug-in.
    HideControls({AudioSettings, AudioSettingsLabel, AudioSettingsText});
    // With a single processor the row is hidden and the stored preference stays untouched.
    if (ProcessorCountSource() < 2)
        HideControls({MultiProcessor, MultiProcessorLabel, MultiProcessorText});
    else
        ShowSwitch(MultiProcessor, preferences.multiProcessorSupport);
    UpdateDefaultVolumeSwitches();
    if (OV::VGX::ButtonMenu* menu = Menu(OfflineQualityMenu)) {
        Fill(menu->GetMenu(), OfflineQualityItems);
        menu->GetMenu().AppendSeparator();
        // The choice is kept by id, here 3, so the separator above has no effect on the stored
        // value.
        menu->GetMenu().AppendItem("same as realtime  ", "like realtime", SameAsRealtime);
    }
    SelectMenuItem(OfflineQualityMenu, preferences.interpQualityOffline);
    if (OV::VGX::ButtonMenu* menu = Menu(OverloadMenu))
        Fill(menu->GetMenu(), OverloadItems);
    SelectMenuItem(OverloadMenu, preferences.overloadVoiceKillMode);
    if (OV::VGX::ButtonMenu* menu = Menu(MidiOutMenu)) {
        // Each bit becomes a check mark: a midiOutMode of 5 (binary 101) checks items 0 and 2 and
        // leaves item 1 checkable.
        for (int32_t i = 0; i < MidiOutItems; ++i) {
            // The items share id 0 and can be told apart by index alone. OnUserChange reads them
            // back as indices 0 to 2, so nothing may be put before or between them.
            const int32_t index = menu->GetMenu().AppendItem(MidiOutTexts[i], "choose options", 0);
            const bool on = (preferences.midiOutMode & (1 << i)) != 0;
            menu->GetMenu().SetItemFlags(index, on ? OV::VGX::ItemChecked : OV::VGX::ItemCheckable);
        }
    }
    // Every item shows the same caption.
    SelectMenuItem(MidiOutMenu, 0);
}

void OptEngineForm::UpdateDefaultVolumeSwitches()
{
    // Any value other than 0 counts as the lowered volume, not just MinusSixDbVolume.
    if (GetPreferences().defaultVolume != 0)
        LightOneOf(MinusSixDb, ZeroDb);
    else
        LightOneOf(ZeroDb, MinusSixDb);
}

void OptEngineForm::ApplyDefaultVolume()
{
    // One doubling of gain counts as 6 dB: a gain of 1 gives 0 dB and a gain of 0.5 gives -6 dB.
    // The gain must be above 0 for the logarithm to be finite.
    const float decibels = 6.0f * std::log2(GetPreferences().GetDefaultVolumeGain());
    SetEngineParameterDefault(AmplifierVolumeTag, decibels);
}

void OptEngineForm::OnUserChange(int32_t id, int32_t, void*)
{
    Preferences& preferences = GetPreferences();
    switch (id) {
    case MinusSixDb:
    case ZeroDb:
        preferences.defaultVolume = id == MinusSixDb ? MinusSixDbVolume : 0;
        UpdateDefaultVolumeSwitches();
        ApplyDefaultVolume();
        break;
    case MultiProcessor:
        // Goes through StoreStartupValue so that the restart notice appears only when the switch
        // really changed the stored value.
        StoreStartupValue(preferences.multiProcessorSupport, IsSwitchOn(id));
        break;
    case OverloadMenu:
        preferences.overloadVoiceKillMode = ChosenItemId(id);
        break;
    case OfflineQualityMenu:
        preferences.interpQualityOffline = ChosenItemId(id);
        break;
    case MidiOutMenu:
        if (OV::VGX::ButtonMenu* menu = Menu(id)) {
            // The mask is rebuilt from nothing on each change: items 0 and 2 checked give 1 | 4 =
            // 5. It is stored once, after the loop, so a half-built mask never reaches the
            // preference.
            int32_t mode = 0;
            for (int32_t i = 0; i < MidiOutItems; ++i)
                if (menu->GetMenu().GetItemFlags(i) == OV::VGX::ItemChecked)
                    mode |= 1 << i;
            preferences.midiOutMode = mode;
        }
        break;
    case AudioSettings:
        // The callback and its dialog are set together by OptionsForm::SelectPage; until then the
        // callback is null and nothing happens.
        if (closeCallback != nullptr)
            closeCallback(AudioSettingsResult, closeDialog);
        break;
    default:
        break;
    }
}
