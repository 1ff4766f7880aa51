#include "VantrelUI/browser/TreeForm.h"

#include "VantrelUI/browser/TreeControlEx.h"
#include "VantrelUI/controls/CheckBoxArray.h"

#include <algorithm>
#include <cstdint>

TreeControlEx* TreeForm::GetTree() const { return dynamic_cast<TreeControlEx*>(FindControl(ContentId)); }

void TreeForm::LayOut(OV::UIA::Size size)
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    const int32_t left = ContentLeft();
    tree->SetRect({left, -2, left + size.width + 10, size.height + 8});
    if (CheckBoxArray* column = GetCheckColumn()) {
        const OV::UIA::Rect& rect = column->GetRect();
        column->SetRect({rect.left, 0, rect.right, tree->GetRect().Height()});
        column->Invalidate(0);
    }
    tree->Invalidate(0);
}

void TreeForm::FitToContent()
{
    TreeControlEx* tree = GetTree();
    if (tree == nullptr)
        return;
    int32_t width = 0, height = 0;
    tree->GetScrollView().GetContentSize(width, height);
    width += ContentLeft();
    FitColumn(tree->CountVisibleNodes(&tree->GetRoot()), tree->GetRowHeight());
    SetSize({width, height});
}

void TreeForm::ScrollToNode(const OV::VGX::TreeNode* node)
{
    TreeControlEx* tree = GetTree();
    if (node == nullptr || tree == nullptr)
        return;
    FitToContent();
    int32_t offset = 0;
    if (!tree->GetNodeOffset(&tree->GetRoot(), node, offset))
        return;
    // The node's row in the form's content, and the scroll position that
    // puts its middle in the middle of the part shown. The offset counts a
    // row for the root, which a tree hiding its root row does not draw.
    const OV::VGX::ScrollView& treeView = tree->GetScrollView();
    const int64_t rootRow = tree->showRoot ? 0 : tree->GetRowHeight();
    const int64_t rowTop = int64_t(treeView.GetViewRect().top) + treeView.GetScrollPosition().y + offset - rootRow;
    OV::VGX::ScrollView& view = GetScrollView();
    const int64_t y = int64_t(view.GetViewRect().Height()) / 2 - (rowTop + tree->GetRowHeight() / 2);
    view.SetScrollPosition(view.GetScrollPosition().x, int32_t(std::clamp<int64_t>(y, INT32_MIN + 1, 0)));
    SetDirtyFlag();
}
