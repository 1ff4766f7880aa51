/*
 * Shows the quick search database in the browser as a folder tree with a file list, or as one flat
 * list of entries. The current mode, kept in the preferences, decides which folders and entries
 * pass: the "all" and quickload modes filter by kind, while the named views and the search result
 * filter by a mark whose bit number is the mode itself. Tree nodes and flat rows refer directly to
 * database records, so both are cleared before the database is rebuilt. A change of mode first
 * writes the preference, then checks the flat view's size, and only then updates the controls and
 * refills tree and list. Folder reveals and check box updates wait for the timer tick.
 */
#include "VantrelUI/browser/BrowserViewFavourites.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/DatabaseSearchDialog.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cctype>
#include <string>
#include <vector>

using OV::VGX::TreeNode;

namespace {

// The one message this view handles itself; for all others OnControlMessage just passes on the
// base class's answer.
constexpr int32_t MessageCommitted = 100001;
constexpr int32_t OnFont = 15, OffFont = 24;
constexpr const char* TooManyText = "Too many objects for flat view!";

// A fixed mode that is not a user-named view: its menu text, the caption the menu button takes
// while it is active, and the text of the name field.
struct ListMode {
    int32_t mode;
    const char* item;
    const char* caption;
    const char* nameText;
};
const ListMode ListModes[] = {
    {BrowserViewFavourites::InstrumentsQuickload, "instruments quickload  ", "view: instruments quickload",
     "- - - instruments quickload - - -"},
    {BrowserViewFavourites::BanksQuickload, "banks quickload  ", "view: banks quickload", "- - - banks quickload - - -"},
    {BrowserViewFavourites::MultisQuickload, "multis quickload  ", "view: multis quickload",
     "- - - multis quickload - - -"},
    {BrowserViewFavourites::SearchResultMode, "search result  ", "view: search result", "- - - search result - - -"},
};

// A String may hold a null pointer, which must not reach the std::string constructor, so it
// becomes an empty text here.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// One preference word holds a flat view bit for each mode, so switching modes brings back the
// choice made for that mode.
bool ModeBitSet(int32_t mode) { return (uint32_t(GetPreferences().flatViewBrowserFav.load()) >> (mode % 32) & 1) != 0; }

std::string LastComponent(const Path& path)
{
    const int count = path.GetComponentCount();
    return count > 0 ? Text(path.GetComponentName(count - 1)) : std::string();
}

// The row kind of an entry by its kind bits.
int32_t RowKind(const QuickSearchEntry& entry)
{
    // The order of the tests matters for an entry with several kind bits: the first match wins, so
    // sample goes before multi, instrument and bank.
    if (entry.HasAttribute(QuickSearchSampleBit))
        return BrowserKindWav;
    if (entry.HasAttribute(QuickSearchMultiBit))
        return BrowserKindMulti;
    if (entry.HasAttribute(QuickSearchInstrumentBit))
        return BrowserKindInstrument;
    if (entry.HasAttribute(QuickSearchBankBit))
        return BrowserKindBank;
    return BrowserKindNone;
}

// The kind bit of a file by its name; -1 for a file the database keeps no
// record of.
int32_t KindBitOfFile(const Path& path)
{
    // Audio files are recognised by the type detection, the program's own formats below by
    // extension alone.
    if (GetAudioFileType(path, false))
        return QuickSearchSampleBit;
    std::string extension = Text(path.GetExtension());
    // Upper case makes the comparison independent of how the file was named: "vqi" and "Vqi" both
    // match "VQI". The cast to unsigned char is needed because toupper is undefined for negative
    // char values.
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (extension == "VQI")
        return QuickSearchInstrumentBit;
    if (extension == "VQB")
        return QuickSearchBankBit;
    if (extension == "VQM")
        return QuickSearchMultiBit;
    return -1;
}

// The userData of a node is a database folder that the node does not own. The tree's root carries
// null, so a null result means either no node or the root.
QuickSearchFolder* FolderOf(const TreeNode* node)
{
    return node != nullptr ? static_cast<QuickSearchFolder*>(node->userData) : nullptr;
}

} // namespace

BrowserViewFavourites::BrowserViewFavourites()
{
    Preferences& preferences = GetPreferences();
    const int32_t mode = preferences.viewModeBrowserFav.load();
    // The test is >= and not >, so a stored search result mode is also reset: a new view starts in
    // "all" instead of showing an earlier search.
    if (mode < 0 || mode >= SearchResultMode)
        preferences.viewModeBrowserFav = AllMode;
    // Points into the preferences, at the slot of the current mode; ApplyViewMode moves it
    // whenever the mode changes.
    rememberedLocation_ = &preferences.lastBrowserPathFav[GetMode()];
}

BrowserViewFavourites::~BrowserViewFavourites()
{
    ClearFileList();
    ClearTree();
}

int32_t BrowserViewFavourites::GetMode() const
{
    const int32_t mode = GetPreferences().viewModeBrowserFav.load();
    // A stored value out of range reads as "all", so callers can use the result as an index into
    // lastBrowserPathFav without checking it again.
    return mode >= 0 && mode <= SearchResultMode ? mode : AllMode;
}

// Writes the preference only. The controls, the remembered location and the list still show the
// former mode until ApplyViewMode and a refresh have run.
void BrowserViewFavourites::SetMode(int32_t mode)
{
    GetPreferences().viewModeBrowserFav = mode;
}

// True for the modes that choose entries by kind alone. In the others the mode number is also the
// attribute bit an entry or folder must carry, so this must be asked before GetMode() is used as a
// bit.
bool BrowserViewFavourites::IsListMode() const
{
    const int32_t mode = GetMode();
    return mode == AllMode || (mode >= InstrumentsQuickload && mode <= MultisQuickload);
}

bool BrowserViewFavourites::ShowsCheckBoxes() const { return IsListMode(); }

// The kind switches count only in "all" mode. A quickload mode shows just its own kind, and the
// named views and the search result show every kind. The range test relies on the quickload modes
// lying together from InstrumentsQuickload to MultisQuickload.
bool BrowserViewFavourites::ShowsMultis() const
{
    const int32_t mode = GetMode();
    if (mode == AllMode)
        return GetPreferences().showMultisBrowserFav.load();
    return mode < InstrumentsQuickload || mode > MultisQuickload || mode == MultisQuickload;
}

bool BrowserViewFavourites::ShowsBanks() const
{
    const int32_t mode = GetMode();
    if (mode == AllMode)
        return GetPreferences().showBanksBrowserFav.load();
    return mode < InstrumentsQuickload || mode > MultisQuickload || mode == BanksQuickload;
}

bool BrowserViewFavourites::ShowsInstruments() const
{
    const int32_t mode = GetMode();
    if (mode == AllMode)
        return GetPreferences().showInstBrowserFav.load();
    return mode < InstrumentsQuickload || mode > MultisQuickload || mode == InstrumentsQuickload;
}

// No quickload mode exists for samples, so in that range the answer is false.
bool BrowserViewFavourites::ShowsSamples() const
{
    const int32_t mode = GetMode();
    if (mode == AllMode)
        return GetPreferences().showSamplesBrowserFav.load();
    return mode < InstrumentsQuickload || mode > MultisQuickload;
}

// Builds a mask laid out like the attributes of folders and entries, so that a single AND tells
// whether something of a shown kind is present.
uint32_t BrowserViewFavourites::ShownKinds() const
{
    uint32_t kinds = 0;
    if (ShowsMultis())
        kinds |= 1u << QuickSearchMultiBit;
    if (ShowsBanks())
        kinds |= 1u << QuickSearchBankBit;
    if (ShowsInstruments())
        kinds |= 1u << QuickSearchInstrumentBit;
    if (ShowsSamples())
        kinds |= 1u << QuickSearchSampleBit;
    return kinds;
}

bool BrowserViewFavourites::IsFlatView() { return ModeBitSet(GetMode()); }

// Changes only the current mode's bit. With mask 5 and mode 3, true gives 13 and false leaves 5.
// The mode must therefore be set before this is called.
void BrowserViewFavourites::SetFlatView(bool flat)
{
    const uint32_t bit = 1u << GetMode();
    const uint32_t mask = uint32_t(GetPreferences().flatViewBrowserFav.load());
    GetPreferences().flatViewBrowserFav = int32_t(flat ? mask | bit : mask & ~bit);
}

bool BrowserViewFavourites::IsInfoVisible() { return GetPreferences().browserView2_InfoVisible.load(); }

// --- Which folders and entries show ---

bool BrowserViewFavourites::HoldsShownEntries(const QuickSearchFolder& folder) const
{
    // Looks at the folder's own attribute bits. IsVisibleSubfolder asks GetAttributeState instead,
    // so a folder can be visible without passing this test; such a folder gets the PassingIcon.
    return (folder.attributes & ShownKinds()) != 0 && (IsListMode() || folder.HasAttribute(uint32_t(GetMode())));
}

bool BrowserViewFavourites::IsVisibleSubfolder(const QuickSearchFolder& folder) const
{
    const uint32_t kinds = ShownKinds();
    bool shown = false;
    // Runs over the kind bits, which must be consecutive from multi to sample, and stops at the
    // first shown kind the folder answers for.
    for (uint32_t bit = QuickSearchMultiBit; bit <= QuickSearchSampleBit && !shown; ++bit)
        shown = (kinds >> bit & 1) != 0 && folder.GetAttributeState(bit, true) != 0;
    return shown && (IsListMode() || folder.GetAttributeState(uint32_t(GetMode()), true) != 0);
}

bool BrowserViewFavourites::ListsInFlatView(const QuickSearchEntry& entry) const
{
    const int32_t mode = GetMode();
    if (mode == AllMode)
        return (entry.attributes & ShownKinds()) != 0;
    if (mode >= InstrumentsQuickload && mode <= MultisQuickload)
        return true;
    // Named views and the search result show all kinds, so the mark of the mode decides alone.
    return entry.HasAttribute(uint32_t(mode));
}

// The result points into the folder's own list of subfolders and is valid only as long as the
// database keeps that list unchanged. A folder that exists but is filtered out gives null, just
// like an unknown path.
QuickSearchFolder* BrowserViewFavourites::FindVisibleSubfolder(QuickSearchFolder& folder, const Path& path) const
{
    for (QuickSearchFolder& sub : folder.subfolders)
        if (IsVisibleSubfolder(sub) && sub.path.Equals(path))
            return &sub;
    return nullptr;
}

// --- The tree ---

void BrowserViewFavourites::BuildRoots()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    TreeNode& root = tree->GetRoot();
    // Null user data is what makes PopulateNode and HasChildren take the node for the root and
    // read the database's top folders.
    root.userData = nullptr;
    // The root stands open: its children are the database's top folders.
    root.expanded = 1;
    // A nonzero value marks a node as already filled and would make PopulateNode return at once.
    // As the root is expanded by now, PopulateNode sets the mark again when it is done. Nodes are
    // only added, so the callers here clear the tree first.
    root.reserved = 0;
    PopulateNode(&root);
    root.iconFrame = 1;
    root.openIconFrame = 0;
    root.label = "<quick access>";
    tree->Invalidate(0);
    RequestCheckBoxRefresh();
}

Path BrowserViewFavourites::GetNodePath(void* nodeData)
{
    return nodeData != nullptr ? static_cast<QuickSearchFolder*>(nodeData)->path : Path();
}

bool BrowserViewFavourites::HasChildren(void* nodeData)
{
    // The root's children are not filtered, so any top folder at all is enough; this has to agree
    // with PopulateNode.
    if (nodeData == nullptr) {
        QuickSearchDatabase* database = GetQuickSearchDatabase();
        return database != nullptr && !database->roots.empty();
    }
    for (const QuickSearchFolder& sub : static_cast<QuickSearchFolder*>(nodeData)->subfolders)
        if (IsVisibleSubfolder(sub))
            return true;
    return false;
}

void BrowserViewFavourites::PopulateNode(TreeNode* node)
{
    TreeControlEx* tree = GetTree();
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    // Calling this again for a filled node does nothing, which keeps its children from being added
    // twice.
    if (node == nullptr || tree == nullptr || database == nullptr || node->reserved != 0)
        return;
    if (QuickSearchFolder* folder = FolderOf(node)) {
        for (QuickSearchFolder& sub : folder->subfolders) {
            if (!IsVisibleSubfolder(sub))
                continue;
            // The node keeps the address of the folder record, not a copy, which is why the tree
            // has to go before the records do.
            TreeNode* child = tree->AddNode(node, LastComponent(sub.path), &sub, false, nullptr);
            SetTreeNodeIcons(child, HoldsShownEntries(sub) ? HoldingIcon : PassingIcon);
        }
    } else {
        // Every top folder, whether or not it holds anything shown; its icon
        // tells whether it holds entries of a shown kind, whatever the mode.
        for (QuickSearchFolder& top : database->roots) {
            // A path of one component is labelled with its whole display text; longer ones show
            // just their last component.
            const std::string label =
                top.path.GetComponentCount() == 1 ? Text(top.path.GetDisplayText()) : LastComponent(top.path);
            TreeNode* child = tree->AddNode(node, label, &top, false, nullptr);
            SetTreeNodeIcons(child, (top.attributes & ShownKinds()) != 0 ? HoldingIcon : PassingIcon);
        }
    }
    // Only an expanded node is marked as filled. A caller that fills a node before opening it, as
    // RevealFolder does, has to set the mark itself.
    if (node->expanded != 0)
        node->reserved = 1;
}

// --- The list ---

int32_t BrowserViewFavourites::ClassifySubfolder(void* nodeData, const Path& path)
{
    // Answers 0 for a folder that holds shown entries itself, 1 for one that is visible but does
    // not, and 2 for one that is not to be listed, which includes every path when there is no
    // folder record to search.
    QuickSearchFolder* folder = static_cast<QuickSearchFolder*>(nodeData);
    QuickSearchFolder* sub = folder != nullptr ? FindVisibleSubfolder(*folder, path) : nullptr;
    if (sub == nullptr)
        return 2;
    return HoldsShownEntries(*sub) ? 0 : 1;
}

bool BrowserViewFavourites::AcceptFile(void* nodeData, const Path& path)
{
    const int32_t bit = KindBitOfFile(path);
    // The test for a negative bit must come first, since shifting by -1 is undefined. The cheap
    // test by name also saves the database search for files of a hidden kind.
    if (bit < 0 || (ShownKinds() >> bit & 1) == 0 || nodeData == nullptr)
        return false;
    // A file on disk that the folder's record does not know is left out, whatever its type.
    const QuickSearchEntry* entry = static_cast<QuickSearchFolder*>(nodeData)->FindFile(path);
    if (entry == nullptr)
        return false;
    return IsListMode() || entry->HasAttribute(uint32_t(GetMode()));
}

// Visits the listed entries depth first, a folder's own files before those of its subfolders.
// Counting and filling both go through here, so the count checked against the limit equals the
// number of rows. The callback must not add or remove folders or files, as the loops hold
// references into them.
void BrowserViewFavourites::FlatEntries(const std::function<void(QuickSearchFolder&, QuickSearchEntry&)>& each)
{
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    if (database == nullptr)
        return;
    // Held in a named std::function because the lambda has to call itself.
    const std::function<void(QuickSearchFolder&)> walk = [&](QuickSearchFolder& folder) {
        for (QuickSearchEntry& entry : folder.files)
            if (ListsInFlatView(entry))
                each(folder, entry);
        for (QuickSearchFolder& sub : folder.subfolders)
            walk(sub);
    };
    for (QuickSearchFolder& top : database->roots)
        walk(top);
}

void BrowserViewFavourites::FillCustomList()
{
    const std::string date = "???";
    // The pointers belong to the database and match the rows one to one, so they are dropped
    // together with the previous filling.
    flatEntries_.clear();
    FlatEntries([&](QuickSearchFolder& folder, QuickSearchEntry& entry) {
        // An entry's path is relative to its folder, so the full path is put together here.
        Path path = folder.path;
        path.Append(entry.path);
        // The row's user value finds the entry again: its place in the
        // flat list's entries, from 1.
        flatEntries_.push_back(&entry);
        // The size is read after the push, so the first row gets 1 and a row with value n belongs
        // to flatEntries_[n - 1].
        AddFileRow(path, Text(entry.path.GetDisplayText()), RowKind(entry), entry.size, 0, 0, &date,
                   int32_t(flatEntries_.size()));
    });
}

// Counts the entries before any rows are made. Above the limit it tells the user, turns flat view
// off for the current mode and rebuilds layout, list and menu; exactly FlatViewLimit entries still
// pass.
int32_t BrowserViewFavourites::CheckFlatViewSize()
{
    if (!IsFlatView())
        return 0;
    int32_t count = 0;
    FlatEntries([&](QuickSearchFolder&, QuickSearchEntry&) { ++count; });
    if (count > FlatViewLimit) {
        ShowMessageBox(TooManyText, MessageButtonsOk | MessageIconStop, 0);
        SetFlatView(false);
        ArrangeLayout();
        RefillFileList();
        BuildViewMenu();
    }
    // The count comes back even when flat view has just been turned off, so a caller learns the
    // outcome from IsFlatView, not from this value.
    return count;
}

void BrowserViewFavourites::RememberFolder(const Path& path)
{
    // Converter locations are not remembered; the last other folder stays stored for the mode.
    if (path.GetKind() != PathKind::ConverterLocation)
        GetPreferences().lastBrowserPathFav[GetMode()] = path;
}

// --- Realization, layout and the mode ---

void BrowserViewFavourites::Realize()
{
    BrowserViewFileList::Realize();
    if (setUp_)
        return;
    // The wiring below must happen once: a second pass would add this view as a listener again and
    // put the buttons into their rows twice.
    setUp_ = true;
    for (int32_t id : {TreeHostId, ListHostId}) {
        auto* host = dynamic_cast<OV::VGX::SubFormControl*>(FindControl(id));
        if (auto* form = host != nullptr ? dynamic_cast<CheckColumnForm*>(host->GetForm()) : nullptr)
            form->SetCheckColumnShown(true);
    }
    // The order multis, banks, instruments, samples is shared with the preference arrays below and
    // in OnKindSwitch, which are matched to the switches by index.
    const int32_t kindIds[4] = {MultisSwitch, BanksSwitch, InstrumentsSwitch, SamplesSwitch};
    for (int32_t i = 0; i < 4; ++i)
        kindSwitches_[i] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(kindIds[i]));
    viewMenu_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ViewMenu));
    nameField_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    rebuildButton_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(RebuildButton));
    searchButton_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(SearchButton));
    infoSwitch_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InfoSwitch));
    nameFrame_ = FindControl(NameFrame);
    // The distance to the right edge is taken from the form as designed. If the form is 400 wide
    // and the frame ends at 390, the margin is 10, and ArrangeLayout puts the edge at 490 when the
    // form grows to 500.
    if (nameFrame_ != nullptr)
        nameFrameRightMargin_ = OV::VGX::Form::GetSize().width - nameFrame_->GetRect().right;
    for (int32_t id : {MultisSwitch, BanksSwitch, InstrumentsSwitch, SamplesSwitch, ViewMenu, NameField, RebuildButton,
                       SearchButton, InfoSwitch, NameFrame})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    const Preferences& preferences = GetPreferences();
    const bool shown[4] = {preferences.showMultisBrowserFav.load(), preferences.showBanksBrowserFav.load(),
                           preferences.showInstBrowserFav.load(), preferences.showSamplesBrowserFav.load()};
    for (int32_t i = 0; i < 4; ++i)
        if (kindSwitches_[i] != nullptr)
            kindSwitches_[i]->SetState(shown[i] ? 1 : 0);
    // The font is chosen from the switch state, so the states must have been set first.
    StyleKindSwitches();
    if (infoSwitch_ != nullptr)
        infoSwitch_->SetState(preferences.browserView2_InfoVisible.load() ? 1 : 0);
    for (OV::VGX::Control* button : {static_cast<OV::VGX::Control*>(rebuildButton_),
                                     static_cast<OV::VGX::Control*>(viewMenu_),
                                     static_cast<OV::VGX::Control*>(searchButton_),
                                     static_cast<OV::VGX::Control*>(infoSwitch_)})
        AddToButtonRow(0, button);
    for (OV::VGX::SwitchControl* button : kindSwitches_)
        AddToButtonRow(1, button);
    RecordButtonRows();
    // Set before ApplyViewMode, which would otherwise take the starting state for a change and
    // rebuild the layout and list.
    lastFlatView_ = IsFlatView();
    ShowViewName();
    // Goes before ApplyViewMode because it may fall back to "all" when the stored mode has no menu
    // item, and the controls must then follow that mode.
    BuildViewMenu();
    ApplyViewMode();
}

void BrowserViewFavourites::StyleKindSwitches()
{
    for (OV::VGX::SwitchControl* button : kindSwitches_)
        if (button != nullptr)
            button->SetFont(button->GetState() != 0 ? OnFont : OffFont);
}

void BrowserViewFavourites::ArrangeLayout()
{
    BrowserViewFileList::ArrangeLayout();
    if (nameFrame_ == nullptr)
        return;
    OV::UIA::Rect frame = nameFrame_->GetRect();
    frame.right = OV::VGX::Form::GetSize().width - nameFrameRightMargin_;
    nameFrame_->SetRect(frame);
    if (nameField_ != nullptr)
        nameField_->SetRect({frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2});
}

void BrowserViewFavourites::ShowViewName()
{
    if (nameField_ == nullptr)
        return;
    const int32_t mode = GetMode();
    nameField_->SetReadOnly(true);
    // Modes below ViewCount are the views the user can name, so only for them is the field
    // editable.
    if (mode < QuickSearchDatabase::ViewCount) {
        QuickSearchDatabase* database = GetQuickSearchDatabase();
        nameField_->SetReadOnly(false);
        nameField_->SetText(database != nullptr ? Text(database->viewNames[mode]).c_str() : "");
        return;
    }
    // "All" has no entry in ListModes and leaves the text empty; ApplyViewMode hides the field in
    // that mode.
    const char* text = "";
    for (const ListMode& list : ListModes)
        if (list.mode == mode)
            text = list.nameText;
    nameField_->SetText(text);
}

// Builds the whole menu anew, because view names, the views in use and the flat view state all
// show in it. It can also change the mode, see the fallback below.
void BrowserViewFavourites::BuildViewMenu()
{
    if (viewMenu_ == nullptr)
        return;
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    OV::VGX::PopupMenu& menu = viewMenu_->GetMenu();
    menu.RemoveAllItems();
    struct Shown {
        int32_t index;
        std::string caption;
    };
    std::vector<Shown> modes;
    modes.push_back({menu.AppendItem("all  ", nullptr, AllMode), "view: all"});
    menu.AppendSeparator();
    bool anyView = false;
    for (int32_t n = 0; n < QuickSearchDatabase::ViewCount && database != nullptr; ++n) {
        bool inUse = false;
        for (const QuickSearchFolder& top : database->roots)
            inUse = inUse || top.GetAttributeState(uint32_t(n), true) != 0;
        // A view no folder carries a mark for is left out here, though it stays available as a
        // target in the copy submenu.
        if (!inUse)
            continue;
        const std::string text = Text(database->viewNames[n]) + "  ";
        modes.push_back({menu.AppendItem(text.c_str(), nullptr, n), text});
        anyView = true;
    }
    if (anyView)
        menu.AppendSeparator();
    for (const ListMode& list : ListModes)
        modes.push_back({menu.AppendItem(list.item, nullptr, list.mode), list.caption});
    // This pointer into the vector is taken only after the last push_back, since a later one could
    // move the elements.
    const Shown* checked = nullptr;
    for (const Shown& shown : modes)
        if (menu.GetItem(shown.index)->id == GetMode())
            checked = &shown;
    // The current view may have lost its last entry and with it its item. The mode then becomes
    // "all", so that one item is always checked and a caption exists.
    if (checked == nullptr) {
        checked = &modes.front();
        SetMode(AllMode);
    }
    for (const Shown& shown : modes)
        menu.SetItemFlags(shown.index, &shown == checked ? OV::VGX::ItemChecked : OV::VGX::ItemUnchecked);
    menu.AppendSeparator();
    const int32_t copyItem = menu.AppendItem("copy selection to", nullptr, -1);
    auto copyMenu = std::make_unique<OV::VGX::PopupMenu>();
    // Lists every view, used or not, so that an empty one can receive its first entries. The
    // offset CopyItemBase keeps these ids apart from the plain mode ids.
    for (int32_t n = 0; n < QuickSearchDatabase::ViewCount; ++n)
        copyMenu->AppendItem(database != nullptr ? Text(database->viewNames[n]).c_str() : "", nullptr, CopyItemBase + n);
    copyMenu->AppendSeparator();
    copyMenu->AppendItem("instruments quickload", nullptr, CopyItemBase + InstrumentsQuickload);
    copyMenu->AppendItem("banks quickload", nullptr, CopyItemBase + BanksQuickload);
    copyMenu->AppendItem("multis quickload", nullptr, CopyItemBase + MultisQuickload);
    // Ownership passes to the menu only if it accepts the submenu; otherwise the unique_ptr still
    // frees it.
    if (menu.SetItemSubMenu(copyItem, copyMenu.get()))
        copyMenu.release();
    const int32_t flatItem = menu.AppendItem("flat view", nullptr, FlatViewItem);
    menu.SetItemFlags(flatItem, IsFlatView() ? OV::VGX::ItemChecked : OV::VGX::ItemUnchecked);
    viewMenu_->SetText(checked->caption.c_str());
    viewMenu_->Invalidate(0);
}

void BrowserViewFavourites::ApplyViewMode()
{
    const int32_t mode = GetMode();
    if (viewMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = viewMenu_->GetMenu();
        for (int32_t i = 0; i < int32_t(menu.GetItemCount()); ++i) {
            const OV::VGX::PopupMenuItem* item = menu.GetItem(i);
            // Separators, the flat view item and the copy submenu are not modes, so their flags
            // must stay as they are.
            if (item->separator != 0 || item->id == FlatViewItem || item->subMenu != nullptr)
                continue;
            menu.SetItemFlags(i, item->id == mode ? OV::VGX::ItemChecked : OV::VGX::ItemUnchecked);
        }
    }
    // From here on the remembered location is the one of the new mode, so each mode returns to its
    // own folder.
    rememberedLocation_ = &GetPreferences().lastBrowserPathFav[mode];
    ShowViewName();
    const bool all = mode == AllMode;
    for (OV::VGX::Control* control : {nameFrame_, static_cast<OV::VGX::Control*>(nameField_)})
        if (control != nullptr) {
            control->SetVisible(!all);
            control->SetEnabled(!all);
        }
    for (OV::VGX::SwitchControl* button : kindSwitches_)
        if (button != nullptr) {
            button->SetVisible(all);
            button->SetEnabled(all);
        }
    // The layout and list are rebuilt only if the flat state differs from the last one applied; a
    // change of mode alone leaves the refill to the caller.
    if (IsFlatView() != lastFlatView_) {
        ArrangeLayout();
        RefillFileList();
        BuildViewMenu();
    }
    lastFlatView_ = IsFlatView();
}

TreeNode* BrowserViewFavourites::RevealFolder(const Path& folder)
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr || folder.IsEmpty())
        return nullptr;
    TreeNode* node = &tree->GetRoot();
    // Goes down one level per round. To reach C:/A/B from a top folder C:/A, the first round finds
    // that the target lies within C:/A and opens it, and the second finds B among its children. If
    // no child leads further, the result is null, but nodes opened on the way stay open.
    while (node != nullptr) {
        TreeNode* next = nullptr;
        for (TreeNode* child : node->children) {
            const Path path = GetNodePath(child->userData);
            if (path.Equals(folder)) {
                child->selected = 1;
                return child;
            }
            if (folder.IsWithin(path)) {
                if (child->reserved == 0) {
                    PopulateNode(child);
                    // The child is not expanded yet, so PopulateNode has left it unmarked; without
                    // this line a later call would add its children again.
                    child->reserved = 1;
                }
                child->expanded = 1;
                next = child;
                break;
            }
        }
        node = next;
    }
    return nullptr;
}

bool BrowserViewFavourites::SelectFolder(const Path& folder)
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return false;
    tree->DeselectAll(&tree->GetRoot(), false);
    TreeNode* found = RevealFolder(folder);
    // The old selection is already gone at this point, and the list is not refilled for a folder
    // that could not be found.
    if (found == nullptr)
        return false;
    auto* host = dynamic_cast<TreeSubFormCtrl*>(FindControl(TreeHostId));
    if (TreeForm* form = host != nullptr ? host->GetTypedForm() : nullptr)
        form->ScrollToNode(found);
    RefillFileList();
    tree->Invalidate(0);
    return true;
}

void BrowserViewFavourites::ApplyPreferences()
{
    BrowserViewFileList::ApplyPreferences();
    Path target = GetPreferences().lastBrowserPathFav[GetMode()];
    // The stored path may name a file, but the tree has nodes only for folders.
    if (target.IsFile())
        target = target.GetFolder();
    SelectFolder(target);
    RequestCheckBoxRefresh();
}

void BrowserViewFavourites::FullRefresh()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    std::vector<Path> open;
    // The open folders are kept as paths because the nodes are destroyed by ClearTree. Folders the
    // new filter hides simply have no node to open again.
    CollectOpenFolders(&tree->GetRoot(), open);
    ClearTree();
    BuildRoots();
    for (const Path& path : open)
        OpenAlongPath(&tree->GetRoot(), path);
    Path target = GetPreferences().lastBrowserPathFav[GetMode()];
    if (target.IsFile())
        target = target.GetFolder();
    if (TreeNode* found = RevealFolder(target)) {
        auto* host = dynamic_cast<TreeSubFormCtrl*>(FindControl(TreeHostId));
        if (TreeForm* form = host != nullptr ? host->GetTypedForm() : nullptr)
            form->ScrollToNode(found);
    }
    RefillFileList();
    tree->Invalidate(0);
    RequestCheckBoxRefresh();
}

// --- Events ---

bool BrowserViewFavourites::OnEvent(int32_t code, void* data)
{
    // A folder row opened in the list: its node is found here, as the
    // file list view's own search steps down from a root one component at
    // a time.
    if (code == OV::UIA::EventTimerTick && !GetPendingReveal().IsEmpty()) {
        const Path reveal = GetPendingReveal();
        // Cleared before the search, so that a folder that cannot be found is tried once and not
        // on every tick.
        SetPendingReveal(Path());
        if (SelectFolder(reveal))
            RememberFolder(reveal);
    }
    // However many requests have come in since the last tick, the check boxes are updated once.
    if (code == OV::UIA::EventTimerTick && (refreshRequested_ || ViewChanged())) {
        UpdateTreeCheckBoxes(nullptr);
        auto* host = dynamic_cast<TreeSubFormCtrl*>(FindControl(TreeHostId));
        if (TreeForm* form = host != nullptr ? host->GetTypedForm() : nullptr)
            form->FitToContent();
        refreshRequested_ = false;
        ClearViewChanged();
    }
    return BrowserViewFileList::OnEvent(code, data);
}

bool BrowserViewFavourites::OnControlMessage(int32_t controlId, int32_t message, void* data)
{
    // The base class sees every message first, and its answer is returned even for the controls
    // handled below.
    const bool answer = BrowserViewFileList::OnControlMessage(controlId, message, data);
    if (message != MessageCommitted)
        return answer;
    switch (controlId) {
    case NameField: {
        const auto* edited = static_cast<const OV::VGX::TextEditedRecord*>(data);
        QuickSearchDatabase* database = GetQuickSearchDatabase();
        const int32_t mode = GetMode();
        // An empty text does not replace a view's name, and the mode test keeps the index within
        // viewNames.
        if (edited != nullptr && edited->text != nullptr && edited->text[0] != 0 && database != nullptr &&
            mode < QuickSearchDatabase::ViewCount) {
            database->viewNames[mode] = String(edited->text);
            BuildViewMenu();
        }
        break;
    }
    case SearchButton:
        OnSearch();
        break;
    case MultisSwitch:
    case BanksSwitch:
    case InstrumentsSwitch:
    case SamplesSwitch:
        OnKindSwitch();
        break;
    case ViewMenu:
        if (viewMenu_ != nullptr) {
            // The chosen item can sit in the copy submenu, so the menu that holds the selection
            // has to be found before its index means anything.
            const OV::VGX::PopupMenu* holder = viewMenu_->GetMenu().FindSelectionMenu();
            const OV::VGX::PopupMenuItem* item =
                holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
            // Only the id is handed on, since OnViewMenu may rebuild the menu and remove the item.
            if (item != nullptr)
                OnViewMenu(item->id);
        }
        break;
    case RebuildButton:
        RebuildDatabase();
        break;
    case InfoSwitch:
        GetPreferences().browserView2_InfoVisible = infoSwitch_ != nullptr && infoSwitch_->GetState() > 0;
        ArrangeLayout();
        break;
    default:
        break;
    }
    return answer;
}

void BrowserViewFavourites::OnKindSwitch()
{
    Preferences& preferences = GetPreferences();
    Preferences::Bool* shown[4] = {&preferences.showMultisBrowserFav, &preferences.showBanksBrowserFav,
                                   &preferences.showInstBrowserFav, &preferences.showSamplesBrowserFav};
    for (int32_t i = 0; i < 4; ++i)
        if (kindSwitches_[i] != nullptr)
            *shown[i] = kindSwitches_[i]->GetState() > 0;
    StyleKindSwitches();
    // Must come before the refresh, so that newly shown kinds that push the flat list over the
    // limit turn it off before the rows are made.
    CheckFlatViewSize();
    FullRefresh();
}

void BrowserViewFavourites::OnViewMenu(int32_t item)
{
    if (item == FlatViewItem) {
        SetFlatView(!IsFlatView());
        // If the limit refuses flat view, the check has already restored layout and list.
        // ApplyViewMode then finds the state equal to the last one applied and does not repeat
        // that work.
        CheckFlatViewSize();
        ApplyViewMode();
        if (!IsFlatView())
            FullRefresh();
    } else if (item >= CopyItemBase) {
        // Target first, then source: item CopyItemBase + 2 copies from the current mode to view 2,
        // limited to the kinds shown now.
        if (QuickSearchDatabase* database = GetQuickSearchDatabase())
            database->CopyAttribute(uint32_t(item - CopyItemBase), uint32_t(GetMode()), ShownKinds());
        // A copy into a quickload list changes the library menus, as a
        // ticked box does.
        if (GuiContext* context = GetContext())
            context->libraryMenusStale = true;
        // The target view may just have come into use and now needs its own menu item.
        BuildViewMenu();
    } else if (item >= 0 && item <= SearchResultMode) {
        // The mode has to be set first, because the size check, the flat state and the filters all
        // read it from the preferences.
        SetMode(item);
        CheckFlatViewSize();
        ApplyViewMode();
        FullRefresh();
    }
}

void BrowserViewFavourites::OnSearch()
{
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    if (database == nullptr)
        return;
    // Noted before the search so that a change in whether sample entries are loaded can be seen
    // afterwards; tree and list are then built anew from the database.
    const bool loadedBefore = database->sampleEntriesLoaded;
    GuiContext* context = GetContext();
    if (!DatabaseSearchDialog::RunSearch(context != nullptr ? context->GetOwner() : nullptr, GetResourceContainer()))
        return;
    if (database->sampleEntriesLoaded != loadedBefore) {
        ClearFileList();
        ClearTree();
        BuildRoots();
    }
    SetMode(SearchResultMode);
    Preferences& preferences = GetPreferences();
    // The folder remembered from an earlier search is dropped, as it need not hold any of the new
    // results.
    preferences.lastBrowserPathFav[SearchResultMode].Clear();
    SetFlatView(true);
    CheckFlatViewSize();
    // With too many results for flat view the size check has switched to the tree, so the first
    // marked folder is remembered and FullRefresh opens it.
    if (!IsFlatView())
        if (const QuickSearchFolder* folder = database->FindFirstMarkedFolder())
            preferences.lastBrowserPathFav[SearchResultMode] = folder->path;
    BuildViewMenu();
    ApplyViewMode();
    ArrangeLayout();
    FullRefresh();
}

void BrowserViewFavourites::RebuildDatabase()
{
    // A rebuild replaces the folders the tree and the list point at.
    ClearFileList();
    // These are bare pointers to database entries and must not outlive the update below.
    flatEntries_.clear();
    ClearTree();
    UpdateSearchDatabase();
    BuildRoots();
    RefillFileList();
}
