/*
 * Keeps a folder tree, a file list, an info box and a preview in step, while derived views supply
 * the roots, the children and the path of a node. Selecting a tree node remembers its folder and
 * refills the list, whose rows refer by number to rowData_. Double-clicking a folder row only
 * stores pendingReveal_; the next timer tick finds or builds its node, selects it and refills the
 * list. Nodes get their children on first need, marked in their reserved field. Realize looks up
 * the controls, so layout and message handling depend on its having run.
 */
#include "VantrelUI/browser/BrowserViewFileList.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserFileInfo.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserLists.h"
#include "VantrelUI/browser/BrowserPreview.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Screen/CursorScope.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Lists/TreeControl.h"

#include <cctype>

namespace {

using OV::VGX::TreeNode;

constexpr int32_t ListIconPicture = 219, LargeListIconPicture = 766;
constexpr int32_t LeftButton = 1, ReleaseAction = 2, DoubleClickAction = 3;
constexpr int32_t DefaultColumnWidths[3] = {113, 52, 36};
// The spacing a rebuild gives the tree (row gap, icon gap, indent per
// level) and the list (column gap, icon gap).
constexpr int32_t TreeRowGap = 1, TreeIconGap = 0, TreeIndent = 10;
constexpr int32_t ListColumnGap = 4, ListIconGap = 4;
const char* const ColumnTitles[3] = {" Name", " Size", " Date"};

// A node whose children the derived view has added.
bool IsPopulated(const TreeNode* node) { return node->reserved != 0; }

bool IsFolderKind(int32_t kind) { return kind == BrowserKindFolder || kind == BrowserKindSecondFolder; }

// Such a row opens in the tree as a folder does, even when its kind is not a folder kind, so
// OnListClick asks for both.
bool IsConverterContainer(const Path& path)
{
    const ConverterLocation* location = path.GetConverterLocation();
    return path.GetKind() == PathKind::ConverterLocation && location != nullptr && location->IsFolder != 0;
}

} // namespace

// Null until Realize has found the host and the host has a form, so callers test the result.
// GetTree works the same way.
ListControlEx* BrowserViewFileList::GetList() const
{
    ListForm* form = listHost_ != nullptr ? listHost_->GetTypedForm() : nullptr;
    return form != nullptr ? form->GetList() : nullptr;
}

TreeControlEx* BrowserViewFileList::GetTree() const
{
    TreeForm* form = treeHost_ != nullptr ? treeHost_->GetTypedForm() : nullptr;
    return form != nullptr ? form->GetTree() : nullptr;
}

// A row's user value is its place in rowData_ plus 1, so 3 gives element 2. Values of 0 or less,
// or past the end, give null, which is how the ".." row is told apart. The vector owns the data:
// the pointer dies with the next ClearFileList.
FileRowData* BrowserViewFileList::GetRowData(int32_t row) const
{
    ListControlEx* list = GetList();
    OV::VGX::ListRow* entry = list != nullptr ? list->GetRow(row) : nullptr;
    if (entry == nullptr || entry->userValue <= 0 || size_t(entry->userValue) > rowData_.size())
        return nullptr;
    return rowData_[size_t(entry->userValue - 1)].get();
}

// The view's own setting and the user's preference must both allow it.
bool BrowserViewFileList::ShowsForeignFormats() const
{
    return showsForeignFormats_ && GetPreferences().showForeignFormatsInBrowser.load();
}

void BrowserViewFileList::ClearRememberedFolder()
{
    if (rememberedLocation_ != nullptr)
        rememberedLocation_->Clear();
}

BrowserPreviewSubForm* BrowserViewFileList::GetPreview() const
{
    auto* host = dynamic_cast<BrowserPreviewSubFormControl*>(preview_);
    return host != nullptr ? host->GetTypedForm() : nullptr;
}

// The preview is emptied first, whatever the row, and filled again for a sample alone. A null row
// goes on to DescribeBrowserRow and so resets the info box.
void BrowserViewFileList::ShowFileInfo(const FileRowData* row, bool started)
{
    BrowserPreviewSubForm* preview = GetPreview();
    if (preview != nullptr)
        preview->SetEntry(nullptr, true);
    const bool sample = row != nullptr && IsSampleRow(*row);
    const bool patch = row != nullptr && (row->kind == BrowserKindInstrument || row->kind == BrowserKindMulti ||
                                          row->kind == BrowserKindBank);
    // Folders and foreign objects leave the box as it was.
    if (row != nullptr && !sample && !patch)
        return;
    if (preview != nullptr && sample)
        preview->SetEntry(row, started);
    // Kept in a member because the info box is handed pointers into these strings, which hold
    // until the next row is described.
    fileInfo_ = DescribeBrowserRow(row);
    ShowBrowserInfo(dynamic_cast<BrowserInfoCtrl*>(infoBox_), fileInfo_.title.c_str(), fileInfo_.icon,
                    fileInfo_.description.c_str(), fileInfo_.webAddress.c_str());
}

// --- Realization and layout ---

void BrowserViewFileList::Realize()
{
    SetNextListRowPicture(GetPreferences().fontSize.load() != 0 ? LargeListIconPicture : ListIconPicture);
    BrowserView::Realize();
    // Realize can run again, but the setup below must not: it would add the listeners a second
    // time and put the panes back to their starting heights.
    if (setUp_)
        return;
    setUp_ = true;
    // The hosts come first, as GetList and GetTree go through them.
    treeHost_ = dynamic_cast<TreeSubFormCtrl*>(FindControl(TreeHostId));
    listHost_ = dynamic_cast<ListSubFormCtrl*>(FindControl(ListHostId));
    for (OV::VGX::Control* host : {static_cast<OV::VGX::Control*>(treeHost_), static_cast<OV::VGX::Control*>(listHost_)})
        if (host != nullptr) {
            host->AddListener(this);
            host->focusable = false;
        }
    if (ListControlEx* list = GetList()) {
        const Preferences& preferences = GetPreferences();
        const int32_t widths[3] = {preferences.widthFBColumn1.load(), preferences.widthFBColumn2.load(),
                                   preferences.widthFBColumn3.load()};
        for (int32_t i = 0; i < 3; ++i) {
            // A stored width of 0 or less counts as unset: with 0, 60 and 40 stored, the columns
            // become 113, 60 and 40 wide.
            list->columns[i].width = widths[i] > 0 ? widths[i] : DefaultColumnWidths[i];
            list->columns[i].title = ColumnTitles[i];
        }
        list->headerHidden = false;
        // Rows leave the list by the mouse (StartFileDrag): a press on a
        // row and a move arm and start the drag, a double click still
        // opens the row.
        list->dragSource = true;
    }
    infoBox_ = FindControl(InfoBoxId);
    if (infoBox_ != nullptr) {
        infoBox_->AddListener(this);
        infoBox_->focusable = false;
    }
    ShowFileInfo(nullptr, false);
    barA_ = FindControl(BarAId);
    barB_ = FindControl(BarBId);
    preview_ = FindControl(PreviewId);
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    if (preview_ != nullptr) {
        preview_->AddListener(this);
        preview_->focusable = false;
        // Measured once for SetSize to keep: in a form 300 wide with the preview ending at 290 the
        // margin is 10, so at a width of 400 the preview ends at 390.
        previewRightMargin_ = size.width - preview_->GetRect().right;
        if (auto* host = dynamic_cast<BrowserPreviewSubFormControl*>(preview_))
            host->UpdateVolumeDisplay();
    }
    listFrame_ = FindControl(ListFrameId);
    treeFrame_ = FindControl(TreeFrameId);
    infoFrame_ = FindControl(InfoFrameId);
    // Both margins must be read before ArrangeLayout moves the frames, and before
    // ComputeContentRect, which uses them.
    topMargin_ = treeFrame_ != nullptr ? treeFrame_->GetRect().top : 0;
    bottomMargin_ = infoFrame_ != nullptr ? size.height - infoFrame_->GetRect().bottom : 0;
    ComputeContentRect();
    // The tree starts with 40 percent of the content height and the info pane with 20, so 500
    // gives 200 and 100. The list gets what is left.
    treeHeight_ = int32_t(float(content_.Height()) * 0.4f);
    infoHeight_ = int32_t(float(content_.Height()) * 0.2f);
    ArrangeLayout();
    if (GuiContext* context = GetContext())
        context->AddSelectable(this);
}

// Has to run again whenever the form's size changes. A form of 310 by 600 with margins of 40 and
// 30 gives left 5, top 40, right 305 and bottom 570.
void BrowserViewFileList::ComputeContentRect()
{
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    content_ = {5, topMargin_, size.width - 5, size.height - bottomMargin_};
}

namespace {

// A hidden control keeps its last rectangle, so callers may pass an empty one. HeightOf can then
// still report a hidden bar's height, which ArrangeLayout needs to bring the bar back at its old
// thickness.
void Place(OV::VGX::Control* control, const OV::UIA::Rect& rect, bool shown)
{
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
    if (shown)
        control->SetRect(rect);
}

OV::UIA::Rect Inset(const OV::UIA::Rect& rect, int32_t by)
{
    return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

int32_t HeightOf(const OV::VGX::Control* control) { return control != nullptr ? control->GetRect().Height() : 0; }

} // namespace

// Stacks tree, bar A, list, bar B and info pane, the list taking the remainder. With content from
// 0 to 500, bars 6 high, a tree of 200 and an info pane of 100, the list gets 500 - 12 - 300 =
// 188: tree 0 to 200, list 206 to 394, info 400 to 500.
void BrowserViewFileList::ArrangeLayout()
{
    const int32_t l = content_.left, t = content_.top, r = content_.right, b = content_.bottom;
    const int32_t hA = HeightOf(barA_), hB = HeightOf(barB_);
    // A hidden info pane counts as 0, and bar B's height is then not taken off either, so the list
    // grows into both.
    const int32_t info = IsInfoVisible() ? infoHeight_ : 0;
    int32_t height = (b - t) - hA - (info > 0 ? hB : 0);
    int32_t y = t;
    if (IsFlatView()) {
        // Without the tree the list starts at the top of the content. treeHeight_ stays as it is,
        // so the tree returns at its former height.
        Place(treeFrame_, {}, false);
        Place(treeHost_, {}, false);
        Place(barA_, {}, false);
        height -= info;
    } else {
        height -= info + treeHeight_;
        const OV::UIA::Rect frame{l, t, r, t + treeHeight_};
        Place(treeFrame_, frame, true);
        Place(treeHost_, Inset(frame, 3), true);
        Place(barA_, {l, frame.bottom, r, frame.bottom + hA}, true);
        y = frame.bottom + hA;
    }
    const OV::UIA::Rect listFrame{l, y, r, y + height};
    Place(listFrame_, listFrame, true);
    Place(listHost_, Inset(listFrame, 3), true);
    const OV::UIA::Rect barB{l, listFrame.bottom, r, listFrame.bottom + hB};
    const OV::UIA::Rect infoFrame{l, barB.bottom, r, barB.bottom + info};
    Place(barB_, barB, info > 0);
    Place(infoFrame_, infoFrame, info > 0);
    Place(infoBox_, Inset(infoFrame, 3), info > 0);
    // The preview keeps its size and ends 5 pixels above the form's lower edge: in a form 600
    // high, a preview of 80 runs from 515 to 595.
    if (preview_ != nullptr) {
        const OV::UIA::Rect& rect = preview_->GetRect();
        const int32_t bottom = OV::VGX::Form::GetSize().height - 5;
        preview_->SetRect({0, bottom - rect.Height(), rect.Width(), bottom});
    }
}

// Ignored until Realize has measured the margins and pane heights. Afterwards the tree keeps its
// share of the content height, while the info pane keeps its height in pixels.
void BrowserViewFileList::SetSize(OV::UIA::Size size)
{
    BrowserView::SetSize(size);
    if (!setUp_)
        return;
    const int32_t oldHeight = content_.Height();
    // Taken before ComputeContentRect replaces the old height. A tree of 200 in 500 gives 0.4, so
    // new content of 600 gives 240; an old height of 0 falls back to the starting share.
    const float ratio = oldHeight > 0 ? float(treeHeight_) * 1.0f / float(oldHeight) : 0.4f;
    ComputeContentRect();
    treeHeight_ = int32_t(ratio * float(content_.Height()));
    ArrangeLayout();
    // ArrangeLayout keeps the preview's width, so its right edge is moved here to follow the form.
    if (preview_ != nullptr) {
        const OV::UIA::Rect& rect = preview_->GetRect();
        preview_->SetRect({rect.left, rect.top, size.width - previewRightMargin_, rect.bottom});
    }
}

// --- Splitters ---

namespace {

// The right and bottom edges lie outside, so a point on the border between two stacked controls
// belongs to the lower one alone.
bool Inside(const OV::VGX::Control* bar, int32_t x, int32_t y)
{
    if (bar == nullptr)
        return false;
    const OV::UIA::Rect& r = bar->GetRect();
    return !r.IsEmpty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// A press during a drag is swallowed, so the other bar cannot be picked up as well. Visibility is
// tested because a hidden bar keeps its old rectangle and would still be hit.
bool BrowserViewFileList::OnMouseDown(int32_t x, int32_t y, bool, bool)
{
    if (draggingA_ || draggingB_)
        return true;
    if (Inside(barA_, x, y) && barA_->IsVisible()) {
        RequestFocus(barA_, true);
        draggingA_ = true;
        return true;
    }
    if (Inside(barB_, x, y) && barB_->IsVisible()) {
        draggingB_ = true;
        return true;
    }
    return false;
}

bool BrowserViewFileList::OnMouseMove(int32_t, int32_t y, bool, bool)
{
    const int32_t hA = HeightOf(barA_), hB = HeightOf(barB_);
    if (draggingA_) {
        const int32_t available = content_.Height() - infoHeight_;
        // The tree's height is the pointer's distance from the top of the content, held so that
        // tree and list both keep SmallestPane. With content of 500, an info pane of 100 and a bar
        // of 6, it can reach 394 less SmallestPane.
        const int32_t tree = y - content_.top;
        if (tree < SmallestPane)
            treeHeight_ = SmallestPane;
        else
            treeHeight_ = available - tree < hA + SmallestPane ? available - hA - SmallestPane : tree;
    } else if (draggingB_) {
        // The same limits for the info pane, with the tree's height taken off the room first.
        const int32_t available = content_.Height() - treeHeight_;
        const int32_t info = hB + content_.bottom - y;
        if (info < SmallestPane)
            infoHeight_ = SmallestPane;
        else
            infoHeight_ = available - info < hB + SmallestPane ? available - hB - SmallestPane : info;
    } else {
        return false;
    }
    ArrangeLayout();
    return true;
}

bool BrowserViewFileList::OnMouseUp(int32_t, int32_t, bool, bool)
{
    // Noted before the flags are cleared, so that only a release that ends a drag is reported as
    // handled.
    const bool dragged = draggingA_ || draggingB_;
    if (dragged)
        RequestFocus(nullptr, false);
    draggingA_ = draggingB_ = false;
    return dragged;
}

// --- Messages ---

bool BrowserViewFileList::OnEvent(int32_t code, void* data)
{
    // The low 16 bits of keyCode are the key and the modifiers are separate flags above them. A
    // key that HandleKey uses stops here, while a timer tick goes on to the base view too.
    if (code == OV::UIA::EventKeyDown && data != nullptr) {
        const uint32_t key = static_cast<const OV::UIA::KeyEvent*>(data)->keyCode;
        if (HandleKey(int32_t(key & 0xFFFF), (key & OV::UIA::ModifierShift) != 0,
                      (key & OV::UIA::ModifierCtrl) != 0))
            return true;
    } else if (code == OV::UIA::EventTimerTick) {
        OnTimerTick();
    }
    return BrowserView::OnEvent(code, data);
}

void BrowserViewFileList::OnTimerTick()
{
    // ApplyPreferences sets the countdown to 2, so the view is marked as changed on the second
    // tick after a rebuild.
    if (revealCountdown_ > 0 && --revealCountdown_ == 0)
        viewChanged_ = true;
    if (pendingReveal_.IsEmpty())
        return;
    // Consumed by this tick whether or not the tree holds it.
    const Path reveal = pendingReveal_;
    pendingReveal_.Clear();
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    // Collected before the search, because FindTreeNodeForPath selects the node it finds without
    // deselecting others. If nothing is found, the old selection stays.
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    TreeNode* found = FindTreeNodeForPath(reveal, &tree->GetRoot(), 1);
    if (found == nullptr)
        return;
    for (TreeNode* node : selected)
        if (node != found)
            node->selected = 0;
    if (TreeForm* form = treeHost_->GetTypedForm())
        form->ScrollToNode(found);
    // The refill comes first, so it still looks for the file remembered before this reveal.
    RefillFileList();
    RememberFolder(reveal);
}

// True means the key is used up, even if nothing moved: a letter that no name begins with, or an
// arrow at the end of the list, goes no further.
bool BrowserViewFileList::HandleKey(int32_t code, bool shift, bool control)
{
    if (shift || control || !IsSelected())
        return false;
    ListControlEx* list = GetList();
    const bool typeAhead = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    if (typeAhead) {
        for (int32_t row = 0; list != nullptr && row < list->GetRowCount(); ++row) {
            const std::string& name = list->GetRow(row)->texts[0];
            // The search starts at the top, so pressing a letter again finds the same row. The
            // cast is needed because std::toupper is undefined for negative char values, as in
            // names with non-ASCII bytes.
            if (!name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == code) {
                list->DeselectAll(true);
                SelectRow(row);
                break;
            }
        }
        return true;
    }
    if (code != OV::UIA::KeyUp && code != OV::UIA::KeyDown)
        return false;
    if (list == nullptr)
        return true;
    // The arrows need exactly one selected row to start from; with none or several they do
    // nothing.
    std::vector<OV::VGX::ListRow*> selected;
    list->GetSelectedRows(selected);
    if (selected.size() != 1)
        return true;
    int32_t index = -1;
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        if (list->GetRow(row) == selected.front())
            index = row;
    const int32_t next = code == OV::UIA::KeyUp ? index - 1 : index + 1;
    if (next < 0 || next >= list->GetRowCount())
        return true;
    list->SetRowSelected(index, false, true, false);
    SelectRow(next);
    return true;
}

// Tests neither the list nor its host for null, nor the row's range, so the caller must have done
// so.
void BrowserViewFileList::SelectRow(int32_t row)
{
    ListControlEx* list = GetList();
    list->SetRowSelected(row, true, true, false);
    if (ListForm* form = listHost_->GetTypedForm())
        form->MakeRowVisible(row);
}

bool BrowserViewFileList::OnControlMessage(int32_t controlId, int32_t message, void* data)
{
    if (controlId == TreeHostId)
        OnTreeEvent(message, static_cast<OV::VGX::TreeNotification*>(data));
    else if (controlId == ListHostId)
        OnListEvent(message, static_cast<OV::VGX::ListNotification*>(data));
    return false;
}

void BrowserViewFileList::OnTreeEvent(int32_t message, OV::VGX::TreeNotification* event)
{
    // For a check box click the pointer leads to an int32_t row number and not to a notification,
    // so no node may be read from it.
    TreeNode* node = event != nullptr && message != MessageCheckBoxClicked ? event->node : nullptr;
    switch (message) {
    case OV::VGX::MessageTreeNodeSelected: {
        if (node != nullptr) {
            const TreeIconPair icons = GetSelectedTreeIcons({node->iconFrame, node->openIconFrame});
            node->iconFrame = icons.icon;
            node->openIconFrame = icons.alternate;
        }
        // Remembers the first selected node rather than the one in the event, so with several
        // selected the first one counts.
        if (TreeNode* first = FirstSelectedNode())
            RememberFolder(GetNodePath(first->userData));
        else
            ClearRememberedFolder();
        if (BrowserPreviewSubForm* preview = GetPreview())
            preview->SetEntry(nullptr, true);
        RefillFileList();
        break;
    }
    case OV::VGX::MessageTreeNodeDeselected:
        if (node != nullptr) {
            const TreeIconPair icons = GetDeselectedTreeIcons({node->iconFrame, node->openIconFrame});
            node->iconFrame = icons.icon;
            node->openIconFrame = icons.alternate;
        }
        ClearFileList();
        break;
    case OV::VGX::MessageTreeNodeExpanded:
        if (node != nullptr) {
            node->expanded = 1;
            // The mark keeps PopulateNode from running twice on a node, which could add its
            // children again.
            if (!IsPopulated(node)) {
                PopulateNode(node);
                node->reserved = 1;
            }
        }
        break;
    case OV::VGX::MessageTreeNodeCollapsed:
        if (node != nullptr)
            OnNodeClosed(node);
        break;
    case MessageAboutToRedraw:
        viewChanged_ = true;
        break;
    case MessageCheckBoxClicked:
        // A click can change what the menus built from the database show, so they are marked stale
        // before the derived view handles it.
        if (GuiContext* context = GetContext())
            context->libraryMenusStale = true;
        OnTreeCheckBoxClicked(event != nullptr ? *reinterpret_cast<int32_t*>(event) : -1);
        break;
    default:
        break;
    }
}

void BrowserViewFileList::OnListEvent(int32_t message, OV::VGX::ListNotification* event)
{
    switch (message) {
    case MessageAboutToRedraw:
        viewChanged_ = true;
        break;
    case MessageCheckBoxClicked:
        if (GuiContext* context = GetContext())
            context->libraryMenusStale = true;
        OnListCheckBoxClicked(event != nullptr ? *reinterpret_cast<int32_t*>(event) : -1);
        break;
    case OV::VGX::ListMessageColumnResized:
        if (ListControlEx* list = GetList()) {
            Preferences& preferences = GetPreferences();
            // Stored for Realize, which reads the three widths back when a view is set up.
            preferences.widthFBColumn1 = list->columns[0].width;
            preferences.widthFBColumn2 = list->columns[1].width;
            preferences.widthFBColumn3 = list->columns[2].width;
        }
        break;
    case OV::VGX::ListMessageDragStart:
        StartFileDrag();
        break;
    case OV::VGX::ListMessageRowDeselected:
        ShowFileInfo(nullptr, true);
        break;
    case OV::VGX::ListMessageRowSelected:
        if (FileRowData* row = event != nullptr ? GetRowData(event->row) : nullptr) {
            // Only a file replaces the remembered location; selecting a folder row leaves it
            // alone.
            if (row->path.IsFile())
                RememberFolder(row->path);
            ShowFileInfo(row, event->onIcon != 0 && GetPreferences().useSampleIconForAudition.load());
        }
        break;
    case OV::VGX::ListMessageMouseButton:
        if (event != nullptr)
            OnListClick(*event);
        break;
    default:
        break;
    }
}

void BrowserViewFileList::OnListClick(const OV::VGX::ListNotification& event)
{
    if (event.onHeader != 0 || event.row < 0)
        return;
    SetSelected(true);
    const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(event.event);
    const bool doubleClick = mouse != nullptr && mouse->button == LeftButton && mouse->action == DoubleClickAction;
    FileRowData* row = GetRowData(event.row);
    // A row without data is the ".." row, and a double click on it goes up one folder.
    if (row == nullptr) {
        if (!doubleClick)
            return;
        SelectParentNode(nullptr);
        if (rememberedLocation_ != nullptr && rememberedLocation_->GetKind() == PathKind::FileSystem) {
            // The file name goes first and then one folder, so a remembered C:/A/B/x.wav becomes
            // C:/A, matching the parent node now selected.
            Path folder = rememberedLocation_->GetFolder();
            folder.RemoveLastComponents(1);
            *rememberedLocation_ = folder;
        }
        return;
    }
    // On a sample's icon the release stops the preview and other button actions start it.
    // Returning here keeps a double click on the icon from loading the sample.
    if (event.onIcon != 0 && GetPreferences().useSampleIconForAudition.load() && IsSampleRow(*row)) {
        if (Engine* engine = GetEngine()) {
            if (mouse != nullptr && mouse->action == ReleaseAction)
                engine->RequestPreviewStop();
            else
                engine->PreviewFile(row->path);
        }
        return;
    }
    if (!doubleClick)
        return;
    const bool container = IsConverterContainer(row->path);
    // Copied: refilling the list on the reveal deletes the row.
    const Path path = row->path;
    const int32_t kind = row->kind;
    if (IsFolderKind(kind) || container) {
        if (container) {
            // For a converter location FindTreeNodeForPath searches existing nodes and adds none,
            // so the selected node gets its children now, before the tick looks for the path.
            if (TreeNode* node = FirstSelectedNode()) {
                if (!IsPopulated(node)) {
                    PopulateNode(node);
                    node->reserved = 1;
                }
                node->expanded = 1;
            }
        }
        pendingReveal_ = path;
    }
    // Both tests are number ranges, so a kind inserted between their ends becomes loadable by its
    // number alone.
    const bool loadable = (kind >= BrowserKindWav && kind <= BrowserKindConverterSample) ||
                          (kind >= BrowserKindInstrument && kind <= BrowserKindFirstGeneration);
    if (GetPreferences().doubleClickOnSampleCreatesInstrument.load() && loadable && !container)
        LoadPatchIntoSlot({path}, -1);
}

// --- The list ---

TreeNode* BrowserViewFileList::FirstSelectedNode()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return nullptr;
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    // The root is passed over: with it alone selected the result is null, and OnTreeEvent then
    // clears the remembered folder.
    for (TreeNode* node : selected)
        if (node != &tree->GetRoot())
            return node;
    return nullptr;
}

// Removing the rows and their data together keeps a row from referring to data that is gone.
// Pointers from GetRowData are invalid afterwards.
void BrowserViewFileList::ClearFileList()
{
    if (ListControlEx* list = GetList())
        list->RemoveAllRows();
    rowData_.clear();
}

// Outside flat view the selected folders are listed one after another under a single ".." row, so
// a multiple selection shows the files of them all.
void BrowserViewFileList::RefillFileList()
{
    // Scanning a large folder or a converter location takes a while.
    const CursorScope wait(CursorWait);
    viewChanged_ = true;
    ListControlEx* list = GetList();
    TreeControlEx* tree = GetTree();
    if (list == nullptr)
        return;
    std::vector<TreeNode*> selected;
    if (tree != nullptr)
        tree->GetSelectedNodes(selected, &tree->GetRoot());
    ClearFileList();
    if (IsFlatView()) {
        FillCustomList();
    } else {
        // This row is given no user value, so GetRowData returns null for it and OnListClick takes
        // it as the way up.
        const int32_t parent = list->AddRow();
        list->SetCellText(parent, 0, "..", nullptr);
        list->SetRowIcon(parent, ParentRowIcon);
        for (TreeNode* node : selected) {
            if (node->userData == nullptr)
                continue;
            const Path path = GetNodePath(node->userData);
            // Converter locations are listed only while foreign formats are shown; otherwise such
            // a node adds no rows.
            const PathKind kind = path.GetKind();
            if (kind == PathKind::FileSystem || kind == PathKind::ThroughContainer)
                ListFolder(node->userData);
            else if (kind == PathKind::ConverterLocation && ShowsForeignFormats())
                ListConverterFolder(path);
        }
    }
    int32_t target = 0;
    if (rememberedLocation_ != nullptr && rememberedLocation_->IsFile()) {
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            FileRowData* data = GetRowData(row);
            if (data != nullptr && data->path.Equals(*rememberedLocation_)) {
                // The flag is set directly instead of by a click, so ShowFileInfo has to be called
                // here. Without a match the target stays 0 and the list scrolls to its top.
                list->GetRow(row)->selected = 1;
                ShowFileInfo(data, true);
                target = row;
                break;
            }
        }
    }
    list->ScrollToRow(target, 0, true);
}

// --- The tree ---

void BrowserViewFileList::ClearTree()
{
    // Released while the nodes still exist, since their userData is what leads to the data.
    ReleaseNodeData(nullptr);
    if (TreeControlEx* tree = GetTree()) {
        tree->RemoveChildren(&tree->GetRoot());
        tree->GetRoot().expanded = 0;
    }
}

// Follows the path one component at a time, adding children where needed. For a folder A/B/C and a
// depth of 1 it matches A, then A/B, then A/B/C, expanding the first two and selecting the last.
// Nodes selected before stay selected, which the caller must deal with.
TreeNode* BrowserViewFileList::FindTreeNodeForPath(const Path& target, TreeNode* node, int32_t depth)
{
    if (node == nullptr)
        return nullptr;
    if (TreeControlEx* tree = GetTree())
        tree->Invalidate(0);
    const bool converter = target.GetKind() == PathKind::ConverterLocation;
    const Path folder = converter ? target : target.GetFolder();
    const Path leading = converter ? Path() : folder.GetLeadingComponents(depth);
    // Children may be added while walking: iterate over a copy.
    const std::vector<TreeNode*> children = node->children;
    for (TreeNode* child : children) {
        const Path path = child->userData != nullptr ? GetNodePath(child->userData) : Path();
        if (!converter) {
            if (!path.Equals(leading))
                continue;
            if (leading.GetComponentCount() < folder.GetComponentCount())
                child->expanded = 1;
            if (path.Equals(folder)) {
                child->selected = 1;
                return child;
            }
            if (!IsPopulated(child)) {
                PopulateNode(child);
                child->reserved = 1;
            }
            // One matching child is followed and its siblings are not tried, so a path missing
            // below it gives null.
            return FindTreeNodeForPath(folder, child, depth + 1);
        }
        // Converter locations are not matched by leading components: the nodes present are
        // searched depth first for an equal path, passing over locations that are not folders.
        if (path.GetKind() == PathKind::ConverterLocation && path.Equals(target)) {
            child->selected = 1;
            return child;
        }
        const ConverterLocation* location = path.GetConverterLocation();
        if (path.GetKind() == PathKind::ConverterLocation && location != nullptr && location->IsFolder == 0)
            continue;
        if (TreeNode* found = FindTreeNodeForPath(folder, child, 0))
            return found;
    }
    return nullptr;
}

// Moves the selection one level up and refills the list. A null node starts at the root.
void BrowserViewFileList::SelectParentNode(TreeNode* node)
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    if (node == nullptr)
        node = &tree->GetRoot();
    for (TreeNode* child : node->children) {
        // Tested before going down into the child, so a child that the recursion has just selected
        // is not moved up again.
        if (child->selected != 0) {
            child->selected = 0;
            node->selected = 1;
            if (TreeForm* form = treeHost_->GetTypedForm())
                form->ScrollToNode(node);
            RefillFileList();
            tree->Invalidate(0);
            viewChanged_ = true;
            return;
        }
        SelectParentNode(child);
    }
}

// Lists parents before their children and stops at a closed node, so open folders beneath a closed
// one are left out.
void BrowserViewFileList::CollectOpenFolders(TreeNode* node, std::vector<Path>& paths)
{
    if (node == nullptr || node->expanded == 0)
        return;
    if (node->userData != nullptr)
        paths.push_back(GetNodePath(node->userData));
    for (TreeNode* child : node->children)
        CollectOpenFolders(child, paths);
}

// Goes down only through nodes that contain the target. Ancestors get their children but are not
// expanded; each opens when its own path is passed, and CollectOpenFolders records those paths as
// well.
void BrowserViewFileList::OpenAlongPath(TreeNode* node, const Path& target)
{
    if (node == nullptr)
        return;
    bool reached = false;
    if (node->userData != nullptr) {
        const Path path = GetNodePath(node->userData);
        if (!target.IsWithin(path))
            return;
        reached = path.Equals(target);
        if (reached)
            node->expanded = 1;
    }
    if (!IsPopulated(node)) {
        PopulateNode(node);
        node->reserved = 1;
    }
    if (reached)
        return;
    const std::vector<TreeNode*> children = node->children;
    for (TreeNode* child : children)
        OpenAlongPath(child, target);
}

// --- Dragging and rebuilding ---

void BrowserViewFileList::StartFileDrag()
{
    // The items live in a member because drag.data points to them; clearing drops what an earlier
    // drag left.
    dragPayload_.items.clear();
    ListControlEx* list = GetList();
    if (list == nullptr)
        return;
    // The ".." row has no data and so never enters the drag, even when selected.
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        if (list->GetRow(row)->selected != 0)
            if (const FileRowData* data = GetRowData(row))
                dragPayload_.items.push_back({data->path, data->kind});
    OV::UIA::DragInfo drag;
    drag.mode = 1;
    drag.format = GetFileDragFormat();
    GuiContext* context = GetContext();
    drag.source = context != nullptr && context->GetOwner() != nullptr ? context->GetOwner()->GetEditorWindow() : nullptr;
    drag.provider = this;
    drag.data = &dragPayload_.items;
    OV::UIA::StartDrag(drag);
}

void BrowserViewFileList::ApplyPreferences()
{
    // Old nodes and rows go before BuildRoots adds new ones, so nothing is shown twice.
    ClearTree();
    ClearFileList();
    const bool large = GetPreferences().fontSize.load() != 0;
    if (TreeControlEx* tree = GetTree()) {
        tree->SetFont(large ? LargeBrowserRowFont : BrowserRowFont);
        tree->rowGap = TreeRowGap;
        tree->iconGap = TreeIconGap;
        tree->indent = TreeIndent;
    }
    if (ListControlEx* list = GetList()) {
        list->columnGap = ListColumnGap;
        list->iconGap = ListIconGap;
        list->SetRowTopInset(0);
    }
    // A folder or file that no longer exists is forgotten first, so the search below does not look
    // for it.
    if (rememberedLocation_ != nullptr && !PathExists(*rememberedLocation_))
        ClearRememberedFolder();
    BuildRoots();
    // The tree holds folders, so a file is cut to its folder in this copy. rememberedLocation_
    // keeps the file, which RefillFileList then selects again.
    Path target = rememberedLocation_ != nullptr ? *rememberedLocation_ : Path();
    if (target.IsFile() && target.GetKind() != PathKind::ConverterLocation)
        target = target.GetFolder();
    // Must come before the refill: the search selects the node, and the refill lists the selected
    // nodes.
    if (TreeControlEx* tree = GetTree())
        if (TreeNode* found = FindTreeNodeForPath(target, &tree->GetRoot(), 1))
            if (TreeForm* form = treeHost_->GetTypedForm())
                form->ScrollToNode(found);
    RefillFileList();
    revealCountdown_ = 2;
    if (ListForm* form = listHost_ != nullptr ? listHost_->GetTypedForm() : nullptr)
        form->FitToContent();
    if (TreeForm* form = treeHost_ != nullptr ? treeHost_->GetTypedForm() : nullptr)
        form->FitToContent();
}

void BrowserViewFileList::UpdateSearchDatabase()
{
    GuiContext* context = GetContext();
    GuiContextOwner* owner = context != nullptr ? context->GetOwner() : nullptr;
    if (owner == nullptr)
        return;
    bool samples = false, instruments = false, banks = false, multis = false;
    // The owner fills in the four flags by reference. An answer other than 1 or 2 starts no scan.
    const int32_t answer = owner->ShowQuickSearchDatabase(samples, instruments, banks, multis);
    Engine* engine = GetEngine();
    // The second answer only brings the progress window up and down.
    if ((answer == 1 || answer == 2) && engine != nullptr)
        engine->RunQuickSearchScan(answer == 2, samples, instruments, banks, multis);
}
