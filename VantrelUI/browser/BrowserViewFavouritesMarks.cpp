// The database view's check boxes: the state of each tree node and list row
// for the mode's bit, and the clicks that change the bits of a folder with
// everything below it, or of one entry.
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserViewFavourites.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/browser/TreeForm.h"
#include "VantrelUI/controls/CheckBoxArray.h"
#include "formats/containers/QuickSearchDatabase.h"

#include <vector>

using OV::VGX::TreeNode;

namespace {

// No box, empty, ticked, partly ticked.
constexpr int32_t NoBox = 0, Empty = 1, Ticked = 2;

bool IsFileRow(int32_t kind)
{
    return (kind >= 2 && kind <= 6) || kind == BrowserKindInstrument || kind == BrowserKindMulti ||
           kind == BrowserKindBank;
}

bool IsFolderRow(int32_t kind) { return kind == BrowserKindFolder || kind == BrowserKindSecondFolder; }

QuickSearchFolder* FolderOf(const TreeNode* node)
{
    return node != nullptr ? static_cast<QuickSearchFolder*>(node->userData) : nullptr;
}

// Compares the direct subfolders by path and goes no deeper. The result points into the folder's
// own container, so use it before the subfolders change.
QuickSearchFolder* SubfolderAt(QuickSearchFolder* folder, const Path& path)
{
    if (folder == nullptr)
        return nullptr;
    for (QuickSearchFolder& sub : folder->subfolders)
        if (sub.path.Equals(path))
            return &sub;
    return nullptr;
}

// Gives the folder and, depth first, every folder beneath it the same value, whatever each had
// before, so mixed states below are evened out.
void SetBitBelow(QuickSearchFolder& folder, uint32_t bit, bool on)
{
    folder.SetAttribute(bit, on, true);
    for (QuickSearchFolder& sub : folder.subfolders)
        SetBitBelow(sub, bit, on);
}

// Goes from the host control to its form and on to the check column, testing each step. Null means
// a host or form of another type, or no form or column; the callers then write no boxes.
template <class Form>
CheckBoxArray* ColumnOf(BrowserViewFavourites& view, int32_t hostId)
{
    auto* host = dynamic_cast<OV::VGX::SubFormControl*>(view.FindControl(hostId));
    auto* form = host != nullptr ? dynamic_cast<Form*>(host->GetForm()) : nullptr;
    return form != nullptr ? form->GetCheckColumn() : nullptr;
}

} // namespace

// Turns the node's pixel offset into a row number. With rows 18 high, an offset of 54 gives 3,
// which is row 3 when the root is drawn and row 2 when it is hidden. A hidden root itself, at
// offset 0, comes out as -1.
int32_t BrowserViewFavourites::TreeRowOf(const TreeNode* node) const
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr || node == nullptr)
        return -1;
    int32_t offset = 0;
    if (!tree->GetNodeOffset(&tree->GetRoot(), node, offset))
        return -1;
    const int32_t height = tree->GetRowHeight();
    if (height <= 0)
        return -1;
    // The offset counts the root's row, which a tree hiding it does not
    // draw.
    return offset / height - (tree->showRoot ? 0 : 1);
}

// The reverse of TreeRowOf, found by trying: each child's row is worked out and compared, and the
// search goes down into expanded nodes only. The node passed in is not compared itself, so the
// root is never the answer.
TreeNode* BrowserViewFavourites::FindNodeAtRow(TreeNode* node, int32_t row) const
{
    if (node == nullptr)
        return nullptr;
    for (TreeNode* child : node->children) {
        if (TreeRowOf(child) == row)
            return child;
        if (child->expanded != 0)
            if (TreeNode* found = FindNodeAtRow(child, row))
                return found;
    }
    return nullptr;
}

// Walks the open part of the tree and writes a box for each node that has a row. A selected node
// met on the way refreshes the list too. In flat view the node is ignored and the list is done
// instead.
void BrowserViewFavourites::UpdateTreeCheckBoxes(TreeNode* node)
{
    if (IsFlatView()) {
        UpdateListCheckBoxes(nullptr);
        return;
    }
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    if (node == nullptr)
        node = &tree->GetRoot();
    QuickSearchFolder* folder = FolderOf(node);
    if (node->selected != 0)
        UpdateListCheckBoxes(folder);
    int32_t state = NoBox;
    // Empty is added because the column keeps 0 for no box: an attribute state of 0 becomes 1,
    // empty, and 1 becomes 2, ticked.
    if (folder != nullptr && ShowsCheckBoxes())
        state = Empty + folder->GetAttributeState(uint32_t(GetMode()), true);
    const int32_t row = TreeRowOf(node);
    CheckBoxArray* column = ColumnOf<TreeForm>(*this, TreeHostId);
    // A hidden root has row -1 and gets no box, though its children are still visited. The column
    // grows before the write, since the row indexes its states directly.
    if (column != nullptr && row >= 0) {
        if (row >= column->GetCount())
            column->SetCount(row + 1);
        column->GetStates()[row] = state;
        column->Invalidate(0);
    }
    if (node->expanded != 0)
        for (TreeNode* child : node->children)
            UpdateTreeCheckBoxes(child);
}

// A null folder asks for a flat row, whose user value is its index in flatEntries_ plus 1, so 3
// gives element 2. A value of 0 would wrap to a huge index and is refused.
QuickSearchEntry* BrowserViewFavourites::RowEntry(int32_t row, QuickSearchFolder* folder) const
{
    const FileRowData* data = GetRowData(row);
    if (data == nullptr || !IsFileRow(data->kind))
        return nullptr;
    if (folder == nullptr) {
        const size_t index = size_t(data->userValue) - 1;
        return data->userValue > 0 && index < flatEntries_.size() ? flatEntries_[index] : nullptr;
    }
    return folder->FindFile(data->path);
}

// Each row starts from no box, so rows without data, folder rows in flat view and the rows of a
// mode without check boxes end up blank.
void BrowserViewFavourites::UpdateListCheckBoxes(QuickSearchFolder* folder)
{
    ListControlEx* list = GetList();
    CheckBoxArray* column = ColumnOf<ListForm>(*this, ListHostId);
    if (list == nullptr || column == nullptr)
        return;
    const bool flat = IsFlatView();
    const uint32_t bit = uint32_t(GetMode());
    const int32_t rows = list->GetRowCount();
    if (column->GetCount() < rows)
        column->SetCount(rows);
    for (int32_t row = 0; row < rows; ++row) {
        int32_t state = NoBox;
        const FileRowData* data = GetRowData(row);
        if (data != nullptr && ShowsCheckBoxes()) {
            if (IsFileRow(data->kind)) {
                if (const QuickSearchEntry* entry = RowEntry(row, flat ? nullptr : folder))
                    state = entry->HasAttribute(bit) ? Ticked : Empty;
            } else if (IsFolderRow(data->kind) && !flat) {
                if (const QuickSearchFolder* sub = SubfolderAt(folder, data->path))
                    state = Empty + sub->GetAttributeState(bit, true);
            }
        }
        column->GetStates()[row] = state;
    }
    column->Invalidate(0);
}

void BrowserViewFavourites::OnTreeCheckBoxClicked(int32_t row)
{
    TreeControlEx* tree = GetTree();
    if (!ShowsCheckBoxes() || tree == nullptr)
        return;
    QuickSearchFolder* folder = FolderOf(FindNodeAtRow(&tree->GetRoot(), row));
    if (folder == nullptr)
        return;
    const uint32_t bit = uint32_t(GetMode());
    // The click inverts the folder's own bit, not the three-way state its box shows. A partly
    // ticked folder whose own bit is off is therefore switched on all the way down.
    SetBitBelow(*folder, bit, !folder->HasAttribute(bit));
    RequestCheckBoxRefresh();
}

void BrowserViewFavourites::OnListCheckBoxClicked(int32_t row)
{
    TreeControlEx* tree = GetTree();
    const FileRowData* data = GetRowData(row);
    if (!ShowsCheckBoxes() || tree == nullptr || data == nullptr)
        return;
    const uint32_t bit = uint32_t(GetMode());
    // A flat row stands for its own entry, whichever folder the tree
    // shows: the box shows that entry's state, so the click changes it.
    if (IsFlatView()) {
        if (QuickSearchEntry* entry = RowEntry(row, nullptr))
            entry->SetAttribute(bit, !entry->HasAttribute(bit));
        RequestCheckBoxRefresh();
        return;
    }
    // The row's path is looked up in the folder being listed, so exactly one tree node must be
    // selected; with none or several the click changes nothing.
    std::vector<TreeNode*> selected;
    tree->GetSelectedNodes(selected, &tree->GetRoot());
    if (selected.size() != 1)
        return;
    QuickSearchFolder* folder = FolderOf(selected.front());
    if (IsFolderRow(data->kind)) {
        if (QuickSearchFolder* sub = SubfolderAt(folder, data->path))
            SetBitBelow(*sub, bit, !sub->HasAttribute(bit));
    } else if (QuickSearchEntry* entry = RowEntry(row, folder)) {
        entry->SetAttribute(bit, !entry->HasAttribute(bit));
    }
    RequestCheckBoxRefresh();
}
