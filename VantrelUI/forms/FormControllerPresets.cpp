// The module preset menu of the editor panels: the .vqp files under the
// installation folder's "presets" for the panel's kind of module, loaded
// into the panel's module when chosen, and a save item that stores the
// module as a new preset.

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/FormController.h"
#include "engine/core/Engine.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <memory>
#include <string>

namespace {

// Turns a folder tree of preset files into a popup menu and carries out the choice made in it.
// Filling the menu walks the tree and records each preset's path in presetPaths_, with the item's
// id as the index into that list. The choice handler reads the id back: an index loads that
// preset, a negative id runs the save dialog and then fills the menu again. A menu must be handled
// before another fill, which renumbers the ids.
constexpr int32_t PresetSaveMode = 5;
constexpr int32_t FolderItemId = -1;
// Negative, so it cannot equal an index into presetPaths_.
constexpr int32_t SaveItemId = -1;
constexpr const char* SaveItemText = "save preset...   ";
constexpr const char* ItemSuffix = "  ";

bool IsPresetFile(const Path& path)
{
    // Upper-cased first, so "vqp" and "Vqp" match as well.
    String extension = path.GetExtension();
    extension.MakeUpper();
    return std::string(extension.Text()) == "VQP";
}

} // namespace

Path FormController::GetModulePresetFolder()
{
    if (presetFolder.IsEmpty())
        return Path();
    const Preferences& preferences = GetPreferences();
    const Path install = preferences.GetInstallDir();
    // The installation folder is only tested here; the result is built from the preset folder of
    // the preferences. An empty result leaves the menu with just its save item.
    if (install.IsEmpty() || !install.IsAbsolute())
        return Path();
    Path folder = preferences.GetPresetFolder();
    folder.Append(presetFolder);
    return folder;
}

void FormController::FillModulePresetMenu(OV::VGX::PopupMenu* menu)
{
    menu->RemoveAllItemsRecursive(true);
    // Each fill numbers its items from 0: ids point into this fill's list.
    presetPaths_.clear();
    if (presetFolder.IsEmpty())
        return;
    const Path folder = GetModulePresetFolder();
    if (!folder.IsEmpty())
        AddPresetFolderItems(folder, menu);
    if (menu->GetItemCount() > 0)
        menu->AppendSeparator();
    menu->AppendItem(SaveItemText, nullptr, SaveItemId);
}

// Works depth first, subfolders before the folder's own files. With a subfolder holding two
// presets beside one preset file, the subfolder's get ids 0 and 1 and the file gets 2.
void FormController::AddPresetFolderItems(const Path& folder, OV::VGX::PopupMenu* menu)
{
    DirectoryScanner scanner;
    if (scanner.Open(folder, false, false, false, false) != ResultOk)
        return;
    while (scanner.Next() == ResultOk) {
        const Path& entry = scanner.GetCurrentPath();
        if (entry.IsEmpty() || !scanner.IsFolder())
            continue;
        auto sub = std::make_unique<OV::VGX::PopupMenu>();
        AddPresetFolderItems(entry, sub.get());
        // A branch without presets at any depth gets no item; the unique_ptr frees its menu.
        if (sub->GetItemCount() == 0)
            continue;
        const std::string text = std::string(scanner.GetCurrentName().Text()) + ItemSuffix;
        const int32_t index = menu->AppendItem(text.c_str(), nullptr, FolderItemId);
        menu->SetItemSubMenu(index, sub.release());
    }
    // The search is ended so that the same scanner can start over for the files.
    scanner.EndSearch();
    if (scanner.Open(folder, false, false, false, false) != ResultOk)
        return;
    while (scanner.Next() == ResultOk) {
        const Path& entry = scanner.GetCurrentPath();
        if (entry.IsEmpty() || scanner.IsFolder() || !IsPresetFile(entry))
            continue;
        const std::string text =
            std::string(entry.WithoutExtension().GetComponentName(entry.GetComponentCount() - 1).Text()) + ItemSuffix;
        // The id is the list's size before the path is added, so this line must precede the
        // push_back.
        menu->AppendItem(text.c_str(), nullptr, int32_t(presetPaths_.size()));
        presetPaths_.push_back(entry);
    }
}

void FormController::ShowModulePresetMenu(OV::VGX::PopupMenu* menu, int32_t kind)
{
    // The chosen item may sit in a submenu, so the menu holding the selection is looked up first.
    OV::VGX::PopupMenu* holder = menu->FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
    Engine* engine = GetEngine();
    if (item == nullptr || engine == nullptr)
        return;
    const int32_t id = item->id;
    if (id >= 0) {
        if (size_t(id) >= presetPaths_.size())
            return;
        engine->LoadModulePreset(presetPaths_[size_t(id)], GetEditAddress(), GetModuleIndex(), GetModuleSlot(), kind);
        PostNotification(nullptr, true);
        return;
    }
    FileDialogRequest request(PresetSaveMode);
    request.ApplySavePreferences();
    // Must follow ApplySavePreferences, which may have set the monolith mode that presets exclude.
    if (request.saveMode == SaveMonolith)
        request.saveMode = SavePatchAndSamples;
    request.noMonolith = true;
    request.noSavePanel = !PresetsCarrySamples();
    request.keepPreferences = true;
    request.owner = GetOwnerWindow();
    request.SetInitialFolder(GetModulePresetFolder());
    if (!request.Run(Path::ConstructFromText(String("new preset"), false)))
        return;
    {
        CursorScope wait(CursorWait);
        engine->SaveModulePreset(request.result, GetEditAddress(), GetModuleIndex(), GetModuleSlot(), kind,
                                 request.sampleFolder, request.saveMode, request.absoluteSamplePaths);
    }
    // Lists the new preset if it was saved under the preset folder; item pointers from before are
    // no longer valid.
    FillModulePresetMenu(menu);
}
