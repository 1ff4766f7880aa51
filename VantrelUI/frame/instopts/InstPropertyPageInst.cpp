/*
 * Ties the numeric fields, the voice stealing menu and the skin row to one instrument. RealizePage
 * sets up listeners, ranges and menu items, Refresh loads the controls from the instrument, and
 * OnUserChange takes the load lock and writes the one changed value, which it reads from the
 * control and not from the message. Choosing a skin is the exception: its file dialog runs
 * unlocked between two locks, each of which is refused when the instrument is no longer the one
 * shown.
 */
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <mutex>

namespace {

constexpr int32_t PictureChooser = 18;
// Bit 0 of loadingFlags: the instrument hides its skin bitmap row.
constexpr int32_t HideSkinRow = 1;
constexpr int32_t MidiNoteValues = 2;

struct StealingItem {
    const char* text;
    const char* shortText;
    int32_t id;
};

// The ids are the modes of a voice group: Refresh selects the item by the stored mode, and a
// choice writes the id back.
constexpr StealingItem StealingItems[] = {
    {"kill any  ", "any", 0},         {"kill oldest  ", "oldest", 1}, {"kill newest  ", "newest", 2},
    {"kill highest  ", "highest", 3}, {"kill lowest  ", "lowest", 4},
};

struct FieldRange {
    int32_t id, minimum, maximum;
};

// Both limits are part of the range. Velocities start at 1 because MIDI takes a note-on with
// velocity 0 as a note-off.
constexpr FieldRange Ranges[] = {
    {InstPropertyPageInst::FadeTime, 0, 1000},   {InstPropertyPageInst::KeySwitch, 0, 127},
    {InstPropertyPageInst::Transpose, -24, 24},  {InstPropertyPageInst::LowKey, 0, 127},
    {InstPropertyPageInst::HighKey, 0, 127},     {InstPropertyPageInst::LowVelocity, 1, 127},
    {InstPropertyPageInst::HighVelocity, 1, 127},
};

// The edit box inside the field, reached through the field's own form; null when the control is
// missing, of another type or without its form. The undefined state and the value type are set on
// this box directly.
OV::VGX::ValueEditControl* Box(const OV::VGX::Form& page, int32_t id)
{
    auto* field = dynamic_cast<ValueEditEx*>(page.FindControl(id));
    ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    return form != nullptr ? form->box : nullptr;
}

} // namespace

void InstPropertyPageInst::RealizePage()
{
    Listen({FadeTime, KeySwitch, Transpose, LowKey, HighKey, LowVelocity, HighVelocity, SkinName, ClearSkin,
            ChooseSkin, StealingMenu});
    for (const FieldRange& range : Ranges) {
        SetFieldRange(range.id, range.minimum, range.maximum);
        if (auto* field = Find<ValueEditEx>(range.id))
            field->finalOnly = true;
    }
    // The keys show as note names; the range has made the fields integer
    // ones already.
    for (int32_t id : {KeySwitch, LowKey, HighKey})
        if (OV::VGX::ValueEditControl* box = Box(*this, id); box != nullptr && box->valueType != MidiNoteValues)
            box->SetValueType(MidiNoteValues);
    if (OV::VGX::ButtonMenu* menu = Menu(StealingMenu)) {
        // Cleared first, so that filling the menu again doesn't double its items.
        menu->GetMenu().RemoveAllItems();
        for (const StealingItem& item : StealingItems)
            menu->GetMenu().AppendItem(item.text, item.shortText, item.id);
    }
}

void InstPropertyPageInst::Refresh()
{
    const Instrument* instrument = GetInstrument();
    if (instrument == nullptr)
        return;
    OV::VGX::ValueEditControl* keySwitch = Box(*this, KeySwitch);
    // A negative key switch means the instrument has none: the box is marked undefined and no
    // number is loaded into it. The mark is set on each refresh, so it also goes away once there
    // is a key.
    if (keySwitch != nullptr)
        keySwitch->SetUndefined(instrument->defaultKeyKeySwitch < 0);
    if (instrument->defaultKeyKeySwitch >= 0)
        ShowFieldValue(KeySwitch, instrument->defaultKeyKeySwitch);
    // Only bit 0 decides: flags of 5 hide the row, flags of 4 don't.
    if ((instrument->loadingFlags & HideSkinRow) != 0) {
        HideControls({SkinName, ClearSkin, ChooseSkin});
        for (int32_t id : {47, 49, 50, SkinLabel})
            if (OV::VGX::Control* label = FindControl(id))
                label->SetVisible(false);
    }
    ShowFieldValue(LowKey, instrument->lowKey);
    ShowFieldValue(HighKey, instrument->highKey);
    ShowFieldValue(LowVelocity, instrument->lowVelocity);
    ShowFieldValue(HighVelocity, instrument->highVelocity);
    ShowFieldValue(Transpose, instrument->transpose);
    // The mode and the fade time shown are those of the first voice group; the other groups are
    // not looked at here.
    SelectMenuItem(StealingMenu, instrument->voiceGroups[0].mode);
    ShowFieldValue(FadeTime, instrument->voiceGroups[0].msFadeTime);
    ShowSkinName();
}

void InstPropertyPageInst::OnUserChange(int32_t id, int32_t, void*)
{
    Engine* engine = GetEngine();
    const int32_t address = GetAddress();
    if (engine == nullptr)
        return;
    // The chooser runs without the load lock and checks the instrument on
    // either side of it.
    if (id == ChooseSkin) {
        ChooseSkinBitmap();
        return;
    }
    // Held until the function returns, so no load can replace the instrument between this check
    // and the write.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return;
    switch (id) {
    case StealingMenu:
        // Mode and fade time share one engine call, and the one not edited goes in as -1. A
        // negative id means no item is chosen.
        if (const int32_t mode = ChosenItemId(StealingMenu); mode >= 0)
            engine->SetInstrumentVoiceStealing(address, mode, -1);
        break;
    case FadeTime:
        engine->SetInstrumentVoiceStealing(address, -1, FieldValue(FadeTime));
        break;
    case KeySwitch:
        // The key entered replaces the "???" of an instrument that had none.
        if (OV::VGX::ValueEditControl* box = Box(*this, KeySwitch))
            box->SetUndefined(false);
        // After the address come key switch, low key, high key, low velocity, high velocity and
        // transpose. For the first five, -1 marks a value not edited. Transpose runs from -24 to
        // 24, so neither -1 nor 0 is free for that, and the last argument tells whether it counts.
        engine->SetInstrumentKeyProperties(address, FieldValue(KeySwitch), -1, -1, -1, -1, 0, false);
        break;
    case LowKey:
        engine->SetInstrumentKeyProperties(address, -1, FieldValue(LowKey), -1, -1, -1, 0, false);
        break;
    case HighKey:
        engine->SetInstrumentKeyProperties(address, -1, -1, FieldValue(HighKey), -1, -1, 0, false);
        break;
    case LowVelocity:
        engine->SetInstrumentKeyProperties(address, -1, -1, -1, FieldValue(LowVelocity), -1, 0, false);
        break;
    case HighVelocity:
        engine->SetInstrumentKeyProperties(address, -1, -1, -1, -1, FieldValue(HighVelocity), 0, false);
        break;
    case Transpose:
        engine->SetInstrumentKeyProperties(address, -1, -1, -1, -1, -1, FieldValue(Transpose), true);
        break;
    case ClearSkin:
        // This field is written directly and not through the engine, so the lock taken above is
        // what keeps a load from freeing the instrument meanwhile.
        if (Instrument* instrument = GetInstrument())
            instrument->wallpaperFile.Clear();
        ShowSkinName();
        break;
    default:
        break;
    }
}

void InstPropertyPageInst::ChooseSkinBitmap()
{
    FileDialogRequest request(PictureChooser);
    request.owner = ChooserOwner();
    request.ApplySavePreferences();
    const Path presets = GetPreferences().GetPresetFolder();
    // The folder the dialog opens in is settled in steps: first "wallpaper" below the preset
    // folder, then, further down, the folder of the instrument's present bitmap, which replaces
    // it.
    if (!presets.IsEmpty()) {
        Path wallpapers = presets;
        if (wallpapers.Append(Path::ConstructFromText(String("wallpaper"), true)))
            request.SetInitialFolder(wallpapers);
    }
    {
        // Only for the read: a load must not wait on the user's choosing.
        // No chooser for an instrument the page no longer shows.
        const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
        if (!loading.owns_lock())
            return;
        // A path of another kind has no folder on disk to open, so the folder set above stays.
        if (const Instrument* instrument = GetInstrument();
            instrument != nullptr && instrument->wallpaperFile.GetKind() == PathKind::FileSystem)
            request.SetInitialFolder(instrument->wallpaperFile.GetFolder());
    }
    const bool chosen = request.Run(Path());
    // A load may have replaced the instrument while the user chose.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return;
    // The instrument is looked up anew, as no pointer from before the dialog may be used after it.
    // A cancelled dialog gives null here and leaves the bitmap as it was.
    if (Instrument* instrument = chosen ? GetInstrument() : nullptr)
        instrument->wallpaperFile = request.result;
    ShowSkinName();
}

// Reads the instrument, so callers hold the load lock: the edits take it themselves, and Refresh
// runs inside ShowInstrument.
void InstPropertyPageInst::ShowSkinName()
{
    const Instrument* instrument = GetInstrument();
    auto* field = Find<OV::VGX::TextEditControl>(SkinName);
    if (instrument == nullptr || field == nullptr)
        return;
    if (instrument->wallpaperFile.IsEmpty())
        field->SetText("<none>");
    else
        field->SetText(instrument->wallpaperFile.GetFileNamePath().GetDisplayText().Text());
}
