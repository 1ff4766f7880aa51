/*
 * Keeps a folder tree in step with the disk, the drives and the user's view choices. Children are
 * loaded on demand, and each node below the root owns a path and a write time. Timer ticks compare
 * those times with the disk; a difference, a drive event, a button or a view option ends in the
 * same rescan, which saves the open and selected paths, rebuilds the roots and restores the state
 * by path. Converter listings share one record buffer, folders_. Folder changes are written
 * through a pointer to the current quick-jump slot straight into the preferences.
 */
#include "VantrelUI/browser/BrowserViewFiles.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Screen/CursorScope.h"
#include "platform/os/UserFolders.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Lists/TreeControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using OV::VGX::TreeNode;

constexpr int32_t RootIcon = 1, RootOpenIcon = 0, FolderIcon = 16, CdRomIcon = 15, RemovableIcon = 13,
                  NetworkIcon = 88, FixedIcon = 14, DeviceIcon = 15, OtherConverterIcon = 28;
// Acted on for the buttons, the info switch and a picked menu item alike; the control id tells
// them apart.
constexpr int32_t ChosenMessage = 100001;
// The quick-jump items' widest folder text, in the menu's font.
constexpr int32_t QuickJumpTextWidth = 200;
constexpr int32_t MenuFont = 26, LargeMenuFont = 41;
// The engine's listings fill at most this many records into the buffer.
static_assert(BrowserViewFiles::FolderBufferCapacity >= BrowserListCapacity);

// The tree node's reserved field serves as the "children loaded" mark; while it is set, Populate
// returns at once.
bool IsPopulated(const TreeNode* node) { return node->reserved != 0; }

// Null for the root, which has no folder of its own, so code that may meet the root must test the
// result.
FolderNodeData* DataOf(const TreeNode* node) { return static_cast<FolderNodeData*>(node->userData); }

std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Plain paths carry their folder's write time; others 0 and 0.
void StampWriteTime(FolderNodeData& data)
{
    // The pair 0 and 0 has a meaning later: HasChangedFolder then skips the time comparison.
    if (data.path.GetKind() == PathKind::FileSystem)
        GetFileTimes(data.path, data.writeTimeHigh, data.writeTimeLow);
}

// Whether a file of a scanned folder is a foreign object the converter
// opens as a container of further objects.
bool IsConverterContainerFile(const Path& path, ConverterLocation& location)
{
    // The audio type is tested first so that the converter is not asked about files already
    // recognised. Callers may use location only when the result is true.
    return !GetAudioFileType(path, true) && path.QueryConverterLocation(location) && location.IsFolder != 0;
}

// The preference of the current quick-jump slot.
Path& SlotPath(int32_t slot) { return GetPreferences().lastBrowserPathFiles[size_t(slot)]; }

// One bit per slot, and the shift binds before the mask: a state of 5, binary 101, locks slots 0
// and 2.
bool IsSlotLocked(int32_t slot) { return (GetPreferences().lockStateLastBrowserPathFiles.load() >> slot & 1) != 0; }

// What a rescan must restore for one node. The path is a copy, since the node it came from is gone
// by the time the state is used.
struct NodeState {
    Path path;
    bool open;
    bool selected;
};

void CollectStates(TreeNode* node, std::vector<NodeState>& states)
{
    // The root has no data and is not recorded, but its children are still walked.
    if (node->userData != nullptr)
        states.push_back({DataOf(node)->path, node->expanded != 0, node->selected != 0});
    for (TreeNode* child : node->children)
        CollectStates(child, states);
}

// The measuring callback for ElideMiddle, which hands the font back as an untyped pointer.
int MeasureMenuText(const char* text, void* font)
{
    return static_cast<const OV::VGX::Font*>(font)->GetTextWidth(text, -1);
}

} // namespace

// A stored index outside the range is pulled to the nearer end, so -1 gives slot 0, and SlotPath
// is not indexed out of bounds by a bad preference.
int32_t BrowserViewFiles::CurrentSlot()
{
    return std::clamp<int32_t>(GetPreferences().idxLastBrowserPathFiles.load(), 0, QuickJumpCount - 1);
}

BrowserViewFiles::BrowserViewFiles()
{
    showsForeignFormats_ = true;
    // Points at the preference itself, so writing through it changes the stored slot. It has to be
    // set again whenever the current slot changes.
    rememberedLocation_ = &SlotPath(CurrentSlot());
    // The result is not kept; the code that fills the buffer tests GetData() for null first.
    folders_.Create(FolderBufferCapacity);
    // No filter: every drive arrival and removal.
    OV::GP::AddDriveListener(this);
}

BrowserViewFiles::~BrowserViewFiles()
{
    // Goes first, so that a drive event cannot start a rescan while the tree and the list are
    // being cleared.
    OV::GP::RemoveDriveListener(this);
    ClearTree();
    ClearFileList();
    folders_.Clear();
}

void BrowserViewFiles::Realize()
{
    BrowserViewFileList::Realize();
    // The base runs on each call, but the steps below run once; repeating them would register this
    // view as a listener again.
    if (setUp_)
        return;
    setUp_ = true;
    for (int32_t id : {RescanButtonId, EjectButtonId, ViewMenuId, ImportButtonId, InfoSwitchId})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    if (auto* info = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InfoSwitchId)))
        info->SetState(GetPreferences().browserView1_InfoVisible.load() ? 1 : 0);
    // The picture buttons keep their places; the captioned ones stretch.
    for (int32_t id : {ViewMenuId, ImportButtonId, InfoSwitchId})
        AddToButtonRow(1, FindControl(id));
    RecordButtonRows();
}

// --- The tree ---

int32_t BrowserViewFiles::ConverterIconFor(const ConverterLocation& location)
{
    return ConverterIconForKind(GetConverterObjectKind(location));
}

// Maps a converter object kind to the icon number handed to AddChild. Kinds without a case, such
// as 17 or 27, get OtherConverterIcon.
int32_t BrowserViewFiles::ConverterIconForKind(int32_t objectKind)
{
    switch (objectKind) {
    case 11: return 34;
    case 12: return 70;
    case 13: return 82;
    case 14: return 136;
    case 15: return 148;
    case 16: return 124;
    case 18: return 118;
    case 19: return 52;
    case 20: return 142;
    case 21: return 100;
    case 22: return 106;
    case 23: return 112;
    case 24: return 130;
    case 25: return 76;
    case 26: return 58;
    case 29: return 40;
    case 31: return 46;
    case 32: return 64;
    case 35: return 94;
    default: return OtherConverterIcon;
    }
}

// Null data, as the root has, gives an empty path.
Path BrowserViewFiles::GetNodePath(void* nodeData)
{
    return nodeData != nullptr ? static_cast<FolderNodeData*>(nodeData)->path : Path();
}

bool BrowserViewFiles::IsInfoVisible() { return GetPreferences().browserView1_InfoVisible.load(); }

// The caller must have checked that the tree exists. The new data belongs to the node until
// ReleaseNodeData deletes it.
TreeNode* BrowserViewFiles::AddChild(TreeNode* parent, const std::string& label, const Path& path, int32_t icon,
                                     bool sorted)
{
    auto* data = new FolderNodeData{path};
    StampWriteTime(*data);
    TreeNode* node = GetTree()->AddNode(parent, label, data, sorted, nullptr);
    // Comes after AddNode because the icon choice reads the path through the node's user data.
    SetTreeNodeIcons(node, icon);
    return node;
}

void BrowserViewFiles::BuildRoots()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    TreeNode& root = tree->GetRoot();
    // Null data marks the root: saving states, restoring them and comparing write times all pass
    // over it and go on to its children.
    root.userData = nullptr;
    root.label = "<workspace>";
    // Its children were just removed.
    root.reserved = 0;
    // Works only with the loaded mark cleared; otherwise Populate would return before adding a
    // root entry.
    Populate(&root);
    root.reserved = 1;
    // HasChangedFolder does not look below a closed node, so the root has to count as open for the
    // tree to be checked.
    root.expanded = 1;
    root.iconFrame = RootIcon;
    root.openIconFrame = RootOpenIcon;
}

void BrowserViewFiles::PopulateNode(TreeNode* node) { Populate(node); }

// Loads a node's children, trying the root's fixed entries, then the converter, then a disk scan.
// True means already loaded, handled as root or converter node, or at least one child found; a
// folder that is empty or cannot be opened gives false.
bool BrowserViewFiles::Populate(TreeNode* node)
{
    if (node == nullptr || IsPopulated(node))
        return true;
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return false;
    if (node == &tree->GetRoot()) {
        PopulateRoot(node);
        node->reserved = 1;
        return true;
    }
    if (PopulateConverterNode(node)) {
        node->reserved = 1;
        return true;
    }
    const CursorScope wait(CursorWait);
    // Read after PopulateConverterNode, which may have replaced the node's path even though it
    // returned false.
    Path folder = DataOf(node)->path;
    DirectoryScanner scan;
    if (scan.Open(folder, false, true, false, true) != ResultOk)
        return false;
    const bool foreign = ShowsForeignFormats();
    bool added = false;
    while (scan.Next() == ResultOk) {
        const Path& path = scan.GetCurrentPath();
        if (path.IsEmpty())
            continue;
        const std::string name = Text(scan.GetCurrentName());
        if (scan.IsFolder()) {
            // The scanned path is turned into its folder form on a copy, as the scanner's current
            // path is a const reference.
            Path child = path;
            child.MakeFolder();
            AddChild(node, name, child, FolderIcon, true);
            added = true;
            continue;
        }
        ConverterLocation location;
        // Files of a known kind never become nodes; the kind test comes before the converter query
        // to avoid asking about them.
        if (foreign && GetBrowserFileKind(path) == BrowserKindNone && IsConverterContainerFile(path, location)) {
            Path child;
            // The child holds the converter location rather than the file's path, so opening it
            // leads to PopulateConverterNode instead of a scan.
            child.SetConverterLocation(location);
            AddChild(node, name, child, ConverterIconFor(location), true);
            added = true;
        }
    }
    if (node->expanded != 0)
        node->reserved = 1;
    return added;
}

// Adds Desktop and Documents, then the drives, then the converter's top places. They are added
// unsorted to keep this order.
void BrowserViewFiles::PopulateRoot(TreeNode* root)
{
    for (os::UserFolder which : {os::UserFolder::Desktop, os::UserFolder::Documents}) {
        const std::string found = os::FindUserFolder(which);
        // A user folder that is not found is simply left out.
        if (found.empty())
            continue;
        Path folder;
        folder.SetFromNativeText(found.c_str());
        folder.MakeFolder();
        // The label is the last component of the path: of three components, the one at index 2.
        AddChild(root, Text(folder.GetComponentName(folder.GetComponentCount() - 1)), folder, FolderIcon, false);
    }
    const Preferences& preferences = GetPreferences();
    std::vector<DriveEntry> drives;
    ListDrives(drives);
    for (const DriveEntry& drive : drives) {
        // Only network and removable drives depend on a preference; other kinds pass.
        if ((drive.kind == NetworkDrive && !preferences.showNetworkDrivesInBrowser.load()) ||
            (drive.kind == RemovableDrive && !preferences.showRemovableDrivesInBrowser.load()))
            continue;
        const int32_t icon = drive.kind == CdRomDrive      ? CdRomIcon
                             : drive.kind == RemovableDrive ? RemovableIcon
                             : drive.kind == NetworkDrive   ? NetworkIcon
                                                            : FixedIcon;
        AddChild(root, Text(drive.label), drive.path, icon, false);
    }
    Engine* engine = GetEngine();
    if (!ShowsForeignFormats() || engine == nullptr || folders_.GetData() == nullptr)
        return;
    int32_t leftOut = 0;
    // The empty path asks for the converter's top level. The reported count is capped at the
    // buffer's own, so the loop stays inside it.
    const int32_t filled = std::min(
        ListPlaceFolders(Path(), int32_t(PathKind::ConverterLocation), folders_.GetData(), &leftOut),
        folders_.GetCount());
    LogLeftOut(Path(), leftOut);
    for (int32_t i = 0; i < filled; ++i) {
        const BrowserListEntry& item = *folders_.GetItem(i);
        AddChild(root, item.name, item.path, DeviceIcon, false);
    }
}

// Returns true when the node belonged to the converter, even if no child was added; false sends
// Populate on to the disk scan. The node must have data, so the root has to be dealt with
// beforehand.
bool BrowserViewFiles::PopulateConverterNode(TreeNode* node)
{
    if (GetEngine() == nullptr || folders_.GetData() == nullptr)
        return false;
    FolderNodeData& data = *DataOf(node);
    const bool foreign = ShowsForeignFormats();
    // A plain file that the converter recognises has its path replaced in the node itself, so
    // later calls find the converter location directly.
    if (data.path.GetKind() == PathKind::FileSystem && data.path.IsFile() && foreign &&
        GetBrowserFileKind(data.path) == BrowserKindNone) {
        ConverterLocation location;
        if (data.path.QueryConverterLocation(location))
            data.path.SetConverterLocation(location);
    }
    // Fetched after the step above, which may have given the path a new location.
    const ConverterLocation* location = data.path.GetConverterLocation();
    // A path of converter kind without a location goes on to the listing; only a location known
    // not to be a container is turned away.
    if (!foreign || data.path.GetKind() != PathKind::ConverterLocation ||
        (location != nullptr && location->IsFolder == 0))
        return false;
    const CursorScope wait(CursorWait);
    int32_t leftOut = 0;
    const int32_t filled = std::min(
        ListPlaceFolders(data.path, int32_t(PathKind::ConverterLocation), folders_.GetData(), &leftOut),
        folders_.GetCount());
    LogLeftOut(data.path, leftOut);
    // The next converter listing overwrites folders_, so its records must become nodes before
    // another one is requested.
    for (int32_t i = 0; i < filled; ++i) {
        const BrowserListEntry& item = *folders_.GetItem(i);
        const ConverterLocation* itemLocation = item.path.GetConverterLocation();
        // Single objects are left to the file list. An item without a location is kept and gets
        // the general converter icon.
        if (itemLocation != nullptr && itemLocation->IsFolder == 0)
            continue;
        Path path = item.path;
        if (path.GetKind() == PathKind::FileSystem && path.IsFile())
            path.MakeFolder();
        AddChild(node, item.name, path,
                 itemLocation != nullptr ? ConverterIconFor(*itemLocation) : OtherConverterIcon, true);
    }
    return true;
}

// Tells whether a node has anything to open, without loading it. Converter locations answer from
// their flag, and container files count as having children unopened; the rest is scanned until the
// first hit.
bool BrowserViewFiles::HasChildren(void* nodeData)
{
    if (nodeData == nullptr)
        return false;
    const Path& path = static_cast<FolderNodeData*>(nodeData)->path;
    switch (path.GetKind()) {
    case PathKind::ConverterLocation: {
        // The converter tells whether the object holds sub-objects; a
        // folder-like object may hold none.
        const ConverterLocation* location = path.GetConverterLocation();
        return location != nullptr && location->FlagH != 0;
    }
    case PathKind::ThroughContainer:
        if (path.IsContainerFile())
            return true;
        break;
    case PathKind::FileSystem:
        break;
    default:
        return false;
    }
    // Sub-folders are looked for first: asking the converter about a file
    // starts a session of its own, and one folder already answers.
    {
        DirectoryScanner folders;
        if (folders.Open(path, true, true, false, true) != ResultOk)
            return false;
        // In a folder with 500 files and one subfolder this loop settles the answer, and the
        // converter is not asked at all.
        while (folders.Next() == ResultOk)
            if (!folders.GetCurrentPath().IsEmpty() && folders.IsFolder())
                return true;
    }
    DirectoryScanner scan;
    if (scan.Open(path, false, true, false, true) != ResultOk)
        return false;
    while (scan.Next() == ResultOk) {
        const Path& entry = scan.GetCurrentPath();
        if (entry.IsEmpty())
            continue;
        ConverterLocation location;
        // Whether foreign formats show does not matter here.
        if (scan.IsFolder() || IsConverterContainerFile(entry, location))
            return true;
    }
    return false;
}

// Deletes the path data of a node and everything below it; null stands for the whole tree. The
// nodes themselves stay.
void BrowserViewFiles::ReleaseNodeData(TreeNode* node)
{
    if (node == nullptr) {
        if (TreeControlEx* tree = GetTree())
            ReleaseNodeData(&tree->GetRoot());
        return;
    }
    delete DataOf(node);
    // Cleared so that a second pass over the same node deletes a null pointer, which does nothing.
    node->userData = nullptr;
    for (TreeNode* child : node->children)
        ReleaseNodeData(child);
}

// Forgets the remembered folder when the node closed lies above it: with Music/Loops remembered,
// closing Music clears the slot.
void BrowserViewFiles::OnNodeClosed(TreeNode* node)
{
    if (rememberedLocation_ == nullptr || rememberedLocation_->IsEmpty() || node->userData == nullptr)
        return;
    const Path& folder = DataOf(node)->path;
    // RememberFolder stores no converter locations, so there is nothing to compare for them.
    if (folder.GetKind() == PathKind::ConverterLocation ||
        rememberedLocation_->GetKind() == PathKind::ConverterLocation)
        return;
    // Even a locked slot: what it names is no longer shown.
    if (rememberedLocation_->IsWithin(folder))
        rememberedLocation_->Clear();
}

// Writes the folder into the current quick-jump slot, unless that slot is locked or the path is a
// converter location.
void BrowserViewFiles::RememberFolder(const Path& path)
{
    if (IsSlotLocked(CurrentSlot()) || path.GetKind() == PathKind::ConverterLocation || rememberedLocation_ == nullptr)
        return;
    *rememberedLocation_ = path;
}

TreeNode* BrowserViewFiles::FirstSelectedTreeNode()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return nullptr;
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    // The root may be among the selected nodes but stands for no folder, so it is passed over.
    for (TreeNode* node : selected)
        if (node != &tree->GetRoot())
            return node;
    return nullptr;
}

// --- Rescans ---

void BrowserViewFiles::Rescan()
{
    const CursorScope wait(CursorWait);
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    auto* host = dynamic_cast<TreeSubFormCtrl*>(FindControl(TreeHostId));
    TreeForm* treeForm = host != nullptr ? host->GetTypedForm() : nullptr;
    // Must be read before the tree is emptied; it is set again once the content has been refitted.
    const OV::UIA::Point scroll = treeForm != nullptr ? treeForm->GetScrollView().GetScrollPosition()
                                                      : OV::UIA::Point{};
    std::vector<NodeState> states;
    // The states are taken while the old nodes still hold their paths, so this has to precede
    // ClearTree.
    CollectStates(&tree->GetRoot(), states);
    ClearTree();
    ClearFileList();
    BuildRoots();
    // Children populated on the way are walked as well.
    std::vector<TreeNode*> pending{&tree->GetRoot()};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (node->userData != nullptr) {
            const Path& path = DataOf(node)->path;
            // The match is by path, as the old nodes no longer exist. A folder that was not in the
            // tree before starts closed and unselected.
            auto found = std::find_if(states.begin(), states.end(),
                                      [&](const NodeState& state) { return state.path.Equals(path); });
            node->selected = found != states.end() && found->selected ? 1 : 0;
            node->expanded = found != states.end() && found->open ? 1 : 0;
            // Only branches that were open are read from disk; closed ones wait until someone
            // opens them.
            if (node->expanded != 0 && !IsPopulated(node)) {
                Populate(node);
                // Populate leaves the mark unset when the folder cannot be opened. Setting it here
                // stops later calls from trying that folder again.
                node->reserved = 1;
            }
        }
        // Pushed in reverse because the stack returns the last one first: for children A, B and C,
        // A is handled next.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(*child);
    }
    // Follows the walk, so the tree's selection is already restored when the list is filled.
    RefillFileList();
    if (treeForm != nullptr) {
        treeForm->FitToContent();
        treeForm->SetScrollPosition(scroll.x, scroll.y, false);
    }
    auto* listHost = dynamic_cast<ListSubFormCtrl*>(FindControl(ListHostId));
    if (ListForm* listForm = listHost != nullptr ? listHost->GetTypedForm() : nullptr)
        listForm->FitToContent();
}

// Stops at the first difference: a folder on disk that has vanished, or a write time unlike the
// one stored when its node was made.
bool BrowserViewFiles::HasChangedFolder(TreeNode* node)
{
    if (const FolderNodeData* data = DataOf(node)) {
        if (data->path.GetKind() == PathKind::FileSystem && !PathExists(data->path))
            return true;
        if (data->writeTimeHigh != 0 || data->writeTimeLow != 0) {
            uint32_t high = 0, low = 0;
            GetFileTimes(data->path, high, low);
            if (high != data->writeTimeHigh || low != data->writeTimeLow)
                return true;
        }
    }
    // A closed node is checked itself, but its children are not, which limits the disk access to
    // the open part of the tree.
    if (node->expanded == 0)
        return false;
    for (TreeNode* child : node->children)
        if (HasChangedFolder(child))
            return true;
    return false;
}

void BrowserViewFiles::ApplyPreferences()
{
    // Does nothing until the first timer tick has set shown_, so an early call does not build the
    // tree.
    if (shown_)
        BrowserViewFileList::ApplyPreferences();
}

bool BrowserViewFiles::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && !shown_) {
        // The first tick builds the tree; the look for changed folders
        // counts its ticks from the next one.
        shown_ = true;
        // shown_ has to be set before this call, as ApplyPreferences returns early without it.
        ApplyPreferences();
    } else if (code == OV::UIA::EventTimerTick && ++tickCount_ >= AutoRescanPeriod) {
        tickCount_ = 0;
        TreeControlEx* tree = GetTree();
        // The preference is tested first, so with automatic refresh off no folder is touched.
        if (GetPreferences().autoRefreshBrowserX.load() && tree != nullptr && HasChangedFolder(&tree->GetRoot()))
            Rescan();
    }
    return BrowserViewFileList::OnEvent(code, data);
}

void BrowserViewFiles::OnDriveChange(int, const OV::GP::DriveInfo&) { OnVolumeChange(); }

void BrowserViewFiles::OnVolumeChange()
{
    // Not while the editor loads files dropped onto it.
    GuiContext* context = GetContext();
    // Without a context or an owner no loading can be asked about, and the rescan goes ahead.
    GuiContextOwner* owner = context != nullptr ? context->GetOwner() : nullptr;
    if (!shown_ || (owner != nullptr && owner->IsLoadingFiles()))
        return;
    Rescan();
}

// --- The tools ---

void BrowserViewFiles::BuildViewMenu()
{
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ViewMenuId));
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    // The menu is rebuilt whenever it is about to open, so the ticks and folder names follow the
    // current preferences.
    menu.RemoveAllItems();
    const Preferences& preferences = GetPreferences();
    const auto append = [&](const char* text, int32_t id, bool checked) {
        const int32_t index = menu.AppendItem(text, text, id);
        menu.SetItemFlags(index, checked ? OV::VGX::ItemChecked : OV::VGX::ItemUnchecked);
    };
    append("show network drives", ShowNetworkItem, preferences.showNetworkDrivesInBrowser.load());
    append("show removable drives", ShowRemovableItem, preferences.showRemovableDrivesInBrowser.load());
    append("show foreign formats", ShowForeignItem, preferences.showForeignFormatsInBrowser.load());
    menu.AppendSeparator();
    // The same id is used to acquire and to release the font, so it is worked out once.
    const int32_t fontId = preferences.fontSize.load() == 1 ? LargeMenuFont : MenuFont;
    OV::VGX::FontLibrary* fonts = GetFontLibrary();
    OV::VGX::Font* font = fonts != nullptr ? fonts->Acquire(uint32_t(fontId), GetResourceFlag()) : nullptr;
    const int32_t current = CurrentSlot();
    // The captions count from 1 and the slots from 0, hence the n - 1 below.
    for (int32_t n = 1; n <= QuickJumpCount; ++n) {
        const Path& slot = SlotPath(n - 1);
        char text[512];
        if (slot.IsEmpty()) {
            std::snprintf(text, sizeof text, "quick jump %d   [empty]  ", n);
        } else {
            String shown = slot.GetFolder().GetDisplayText();
            if (shown.Text() == nullptr)
                shown = String("");
            // Without a font nothing can be measured, and the text goes in at full length, limited
            // by the buffer of 512 characters.
            if (font != nullptr)
                shown = shown.ElideMiddle(&MeasureMenuText, font, QuickJumpTextWidth);
            std::snprintf(text, sizeof text, "quick jump %d   [%s]  ", n, shown.Text());
        }
        // The first slot gets QuickJumpItem itself, so OnViewMenu recovers the slot by subtracting
        // that id.
        append(text, QuickJumpItem - 1 + n, n - 1 == current);
    }
    if (fonts != nullptr)
        fonts->Release(uint32_t(fontId));
    menu.AppendSeparator();
    append("lock current quickjump", LockItem, IsSlotLocked(current));
}

void BrowserViewFiles::SelectQuickJump(int32_t slot)
{
    // The index and the pointer must change together: locks are looked up by the index, while
    // folders are written through the pointer. Both are set before ApplyPreferences so that it
    // works with the new slot.
    GetPreferences().idxLastBrowserPathFiles = slot;
    rememberedLocation_ = &SlotPath(slot);
    ApplyPreferences();
}

void BrowserViewFiles::OnViewMenu(int32_t itemId)
{
    Preferences& preferences = GetPreferences();
    // Relies on the three show items having consecutive ids, with the network item lowest and the
    // foreign item highest.
    if (itemId >= ShowNetworkItem && itemId <= ShowForeignItem) {
        // A reference to the chosen preference, so the toggle below changes the setting and not a
        // copy.
        Preferences::Bool& shown = itemId == ShowNetworkItem     ? preferences.showNetworkDrivesInBrowser
                                   : itemId == ShowRemovableItem ? preferences.showRemovableDrivesInBrowser
                                                                 : preferences.showForeignFormatsInBrowser;
        shown = !shown.load();
        BuildViewMenu();
        Rescan();
    } else if (itemId >= QuickJumpItem && itemId < QuickJumpItem + QuickJumpCount) {
        SelectQuickJump(itemId - QuickJumpItem);
    } else if (itemId == LockItem) {
        // Flips just the current slot's bit: for slot 2 the mask is 4, which turns a state of 5
        // into 1.
        preferences.lockStateLastBrowserPathFiles = preferences.lockStateLastBrowserPathFiles.load() ^ (1 << CurrentSlot());
        ApplyPreferences();
    }
}

// The base sees each message first, and its result is returned whatever is done here.
bool BrowserViewFiles::OnControlMessage(int32_t controlId, int32_t message, void* data)
{
    const bool result = BrowserViewFileList::OnControlMessage(controlId, message, data);
    switch (controlId) {
    case ViewMenuId:
        if (message == OV::VGX::MessageMenuOpening) {
            BuildViewMenu();
        } else if (message == ChosenMessage) {
            auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ViewMenuId));
            const OV::VGX::PopupMenuItem* item =
                button != nullptr ? button->GetMenu().GetItem(button->GetMenu().GetSelectedIndex()) : nullptr;
            // Only the id is passed on, because OnViewMenu may rebuild the menu and with it remove
            // the item pointed to.
            if (item != nullptr)
                OnViewMenu(item->id);
        }
        break;
    case EjectButtonId:
        // Rescans only if the eject call reports success.
        if (message == ChosenMessage && EjectSelectedDisc())
            Rescan();
        break;
    case RescanButtonId:
        if (message == ChosenMessage)
            Rescan();
        break;
    case InfoSwitchId:
        if (message == ChosenMessage) {
            auto* info = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InfoSwitchId));
            // Stored before the layout is arranged, since IsInfoVisible reads this preference. A
            // missing switch counts as off.
            GetPreferences().browserView1_InfoVisible = info != nullptr && info->GetState() > 0;
            ArrangeLayout();
        }
        break;
    case ImportButtonId:
        if (message == ChosenMessage)
            ImportSelection();
        break;
    default:
        break;
    }
    return result;
}
