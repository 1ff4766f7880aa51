// The full header bar's file menu: built anew each time it opens, for the
// editor's state then, and the items it performs.
#include "VantrelUI/rack/HeaderControls.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* EraseMultiQuestion = "Erase Multi (i.e. discard all Instruments)?";
constexpr const char* BatchResaveWarning =
    "WARNING: using this tool will affect and alter multiple patches at once!\n"
    "You should only use it if you know exactly what you are doing!!\n\nReally proceed?";

// A null text and an empty one both count as no text, so the menu can show a placeholder for
// either.
bool HasText(const String& text) { return text.Text() != nullptr && text.Text()[0] != '\0'; }

// The items of one menu copied into another, sub-menus however deep. A
// sub-menu is given to its item before it is filled, so that its own
// sub-menus know the root they belong to.
void CopyMenuItems(const OV::VGX::PopupMenu& from, OV::VGX::PopupMenu& to)
{
    for (size_t i = 0; i < from.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = from.GetItem(int32_t(i));
        if (item->separator != 0) {
            to.AppendSeparator();
            continue;
        }
        // Text and id are carried over; check marks and other flags are not.
        const int32_t index = to.AppendItem(item->text.c_str(), nullptr, item->id);
        if (item->subMenu == nullptr)
            continue;
        auto* copy = new OV::VGX::PopupMenu;
        // On success the item owns the copy. On failure it still belongs to this function and has
        // to be deleted.
        if (to.SetItemSubMenu(index, copy))
            CopyMenuItems(*item->subMenu, *copy);
        else
            delete copy;
    }
}

// Whether the menu is root or one of its sub-menus, however deep.
bool IsWithin(const OV::VGX::PopupMenu* menu, const OV::VGX::PopupMenu* root)
{
    if (menu == nullptr || root == nullptr)
        return false;
    if (menu == root)
        return true;
    for (size_t i = 0; i < root->GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = root->GetItem(int32_t(i));
        if (item->subMenu != nullptr && IsWithin(menu, item->subMenu.get()))
            return true;
    }
    return false;
}

} // namespace

// Builds one of three menus: an empty one without an engine, a single save item while an
// instrument is edited, or else the full menu. OnFileMenu relies on the ids given here and on the
// two library menu pointers.
void HeaderControls::BuildFileMenu()
{
    OV::VGX::PopupMenu* menu = GetFileMenu();
    Engine* engine = GetEngine();
    if (menu == nullptr)
        return;
    menu->RemoveAllItemsRecursive(true);
    // The copies these pointed to went with the old items. Left set, they would dangle whenever
    // the menu is built without library items, and OnFileMenu would walk freed menus.
    instrumentLibraryMenu_ = nullptr;
    bankLibraryMenu_ = nullptr;
    if (engine == nullptr)
        return;
    const int32_t edited = engine->rack.editedAddress;
    if (edited >= 0) {
        String text;
        text.Format("save edited instrument - %s", engine->GetInstrumentName(edited).Text());
        // The address travels in the id: address 5 becomes 1005, and OnFileMenu subtracts
        // SaveEditedItems again.
        menu->AppendItem(text.Text(), nullptr, SaveEditedItems + edited);
        return;
    }
    menu->AppendItem("new instrument", nullptr, NewInstrumentItem);
    menu->AppendItem("new instrument bank", nullptr, NewBankItem);
    menu->AppendItem("load...", nullptr, LoadItem);
    menu->AppendSeparator();
    // Adds an item whose sub-menu is a copy of a library menu. A copy is needed because the item
    // takes ownership of its sub-menu, and the next opening removes it. The library menu is filled
    // first so that the copy has its current items. Without a library menu the sub-menu stays
    // empty; null comes back only if it could not be attached.
    auto libraryItem = [&](const char* text, int32_t id, int32_t kind) -> OV::VGX::PopupMenu* {
        const int32_t index = menu->AppendItem(text, nullptr, id);
        FillLibraryMenu(kind);
        LibraryMenus* menus = GetLibraryMenus();
        OV::VGX::PopupMenu* library = menus != nullptr ? menus->GetMenu(kind) : nullptr;
        auto* copy = new OV::VGX::PopupMenu;
        if (!menu->SetItemSubMenu(index, copy)) {
            delete copy;
            return nullptr;
        }
        if (library != nullptr)
            CopyMenuItems(*library, *copy);
        return copy;
    };
    instrumentLibraryMenu_ = libraryItem("new instrument from list", InstrumentFromListItem, LibraryInstruments);
    bankLibraryMenu_ = libraryItem("new instrument bank from list", BankFromListItem, LibraryBanks);
    menu->AppendSeparator();
    const int32_t save = menu->AppendItem("save", nullptr, SaveSubMenuItem);
    auto* saves = new OV::VGX::PopupMenu;
    if (menu->SetItemSubMenu(save, saves)) {
        saves->AppendItem("save multi", nullptr, SaveMultiItem);
        // Labels count from 1 and ids from 0: the first slot reads "#1" and gets id 100. Skipped
        // slots leave gaps in both, so an id still names its slot.
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
            const InstrumentSlot* slot = engine->rack.GetSlot(s);
            if (slot == nullptr)
                continue;
            String text;
            if (slot->state == SlotMultiProgram) {
                text.Format("Bank #%d - %s", s + 1, HasText(slot->name) ? slot->name.Text() : "Empty Bank");
            } else if (slot->state == SlotSingleProgram && slot->GetInstrument(0) != nullptr) {
                // A single-program slot is listed once its instrument exists; an instrument
                // without a name gets the placeholder.
                const Instrument* instrument = slot->GetInstrument(0);
                text.Format("Instrument #%d - %s", s + 1,
                            HasText(instrument->name) ? instrument->name.Text() : "Empty Instrument");
            } else {
                continue;
            }
            saves->AppendItem(text.Text(), nullptr, SaveSlotItems + s);
        }
    } else {
        delete saves;
    }
    menu->AppendSeparator();
    menu->AppendItem("reset multi", nullptr, ResetMultiItem);
    menu->AppendSeparator();
    menu->AppendItem("batch re-save", nullptr, BatchResaveItem);
}

// Finds the menu that holds the selection, which may be a nested one, then acts on where that menu
// sits or on the item's id. Changes to the rack are followed by a MultiAddress notification, which
// makes HeaderControls and other listeners to it refresh.
void HeaderControls::OnFileMenu()
{
    OV::VGX::PopupMenu* menu = GetFileMenu();
    OV::VGX::PopupMenu* chosen = menu != nullptr ? menu->FindSelectionMenu() : nullptr;
    Engine* engine = GetEngine();
    if (chosen == nullptr || engine == nullptr || chosen->GetSelectedIndex() == -1)
        return;
    const OV::VGX::PopupMenuItem* item = chosen->GetItem(chosen->GetSelectedIndex());
    if (item == nullptr)
        return;
    LibraryMenus* menus = GetLibraryMenus();
    // Tested before the ids, because copied items keep the ids of the library menu and those can
    // equal fixed ones such as LoadItem. A null library menu, as when an instrument is edited,
    // never matches.
    const bool fromInstruments = IsWithin(chosen, instrumentLibraryMenu_);
    if (fromInstruments || IsWithin(chosen, bankLibraryMenu_)) {
        const int32_t kind = fromInstruments ? LibraryInstruments : LibraryBanks;
        // The target is created first and the library patch is then loaded into it. A negative
        // result means nothing was added, so nothing is loaded, but the notification still goes
        // out.
        const int32_t added = fromInstruments ? engine->AddDefaultInstrument() : engine->AddEmptyBank();
        // AddDefaultInstrument gives an address, AddEmptyBank a slot. The slot is multiplied to
        // reach the address of its first program, so a bank in slot 3 loads at 3 * ProgramCount.
        if (added >= 0 && menus != nullptr)
            LoadFromLibraryMenu(fromInstruments ? instrumentLibraryMenu_ : bankLibraryMenu_, *menus->GetPaths(kind),
                                fromInstruments ? added : added * InstrumentRack::ProgramCount);
        PostNotification(&MultiAddress, true);
        return;
    }
    const int32_t id = item->id;
    switch (id) {
    case NewInstrumentItem:
        NewInstrument();
        return;
    case NewBankItem:
        engine->AddEmptyBank();
        PostNotification(&MultiAddress, true);
        return;
    case LoadItem:
        LoadPatch();
        return;
    case ResetMultiItem:
        if (ShowMessageBox(EraseMultiQuestion, MessageButtonsOkCancel | MessageIconQuestion, 0) == MessageAnswerOk) {
            engine->ResetToDefaultMulti();
            PostNotification(&MultiAddress, true);
        }
        return;
    case BatchResaveItem:
        BatchResave();
        return;
    case SaveMultiItem:
        SavePatchAs(-1, false);
        return;
    default:
        break;
    }
    // Turns the id back into its slot or address: 103 saves slot 3, 1005 saves address 5. The slot
    // range must end below SaveEditedItems for the two to stay apart. SaveSubMenuItem is -1 and
    // falls through both.
    if (id >= SaveSlotItems && id < SaveSlotItems + InstrumentRack::SlotCount)
        SavePatchAs(id - SaveSlotItems, false);
    else if (id >= SaveEditedItems && id < SaveEditedItems + InstrumentRack::AddressLimit)
        SavePatchAs(id - SaveEditedItems, true);
}

void HeaderControls::NewInstrument()
{
    if (Engine* engine = GetEngine())
        engine->AddDefaultInstrument();
    // Posted whether or not an instrument was added.
    PostNotification(&MultiAddress, true);
}

void HeaderControls::LoadPatch()
{
    Preferences& preferences = GetPreferences();
    FileDialogRequest request(15);
    request.ApplySavePreferences();
    request.owner = GetOwnerWindow();
    const Path& last = preferences.lastLoadPath;
    // The last folder is used if it is a plain file system folder; with a place of another kind,
    // or a file, the dialog gets no initial folder from here.
    if (last.GetKind() == PathKind::FileSystem && !last.IsFile())
        request.SetInitialFolder(last);
    if (!request.Run(Path()))
        return;
    // Stored before loading, so the folder is remembered even if the load then fails. The folder
    // is kept, not the file, which the test above would reject.
    preferences.lastLoadPath = request.result.GetFolder();
    String extension = request.result.GetExtension();
    // Makes the comparison ignore case: "vqm" and "Vqm" both load as a multi. A file without an
    // extension goes to a slot.
    extension.MakeUpper();
    if (extension.Text() != nullptr && std::strcmp(extension.Text(), "VQM") == 0)
        LoadMulti(request.result);
    else
        LoadPatchIntoSlot({request.result}, -1);
}

void HeaderControls::BatchResave()
{
    // An answer other than yes ends it before a folder is asked for.
    if (ShowMessageBox(BatchResaveWarning, MessageButtonsYesNo | MessageIconQuestion, 1) != MessageAnswerYes)
        return;
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.title = String("choose base folder");
    request.ApplySavePreferences();
    request.owner = GetOwnerWindow();
    if (!request.Run(Path()))
        return;
    // Fetched once both dialogs are closed, so no engine pointer is held while they run.
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Shows the wait cursor until the function returns. It has to be a named object, as a
    // temporary would end before the work starts.
    CursorScope wait(CursorWait);
    engine->BatchResaveWithProgress(request.result, false);
}
