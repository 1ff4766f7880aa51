/*
 * Builds, measures and paints the node tree, and holds the font and icon strip it is drawn with.
 * Painting and hit testing both go through WalkRows, which steps down from the view's top by one
 * row height per node, so the two share one row order and one scroll shift. The embedded view asks
 * back through TreeScrollView for capture, timers and the content size. Adding or removing nodes
 * repaints nothing; Invalidate lays out the view and then repaints. Font and icons are remembered
 * by id and looked up once a form supplies its libraries.
 */
#include "vgx/src/Lists/TreeControl.h"

#include "gp/src/Text/TextCompare.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ScrollGeometry.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// What a missing font or icon picture measures.
constexpr int32_t MissingSize = 10;
constexpr int32_t ContentInset = 3;
// The scroll view starts its timers on the tree as well, through TreeScrollView::StartTimer, so
// this id shares one set of numbers with the view's.
constexpr int32_t OwnTimer = 1;
constexpr uint32_t OwnTimerPeriod = 1;
constexpr uint32_t DropTargetFill = 0x80FF0000;

// A node counts as within itself; a null node is within nothing. Callers that want only
// descendants compare the two first.
bool IsWithin(const TreeNode* node, const TreeNode* ancestor)
{
    for (; node != nullptr; node = node->parent)
        if (node == ancestor)
            return true;
    return false;
}

void CollectSelected(std::vector<TreeNode*>& nodes, TreeNode* node)
{
    if (node->selected)
        nodes.push_back(node);
    for (TreeNode* child : node->children)
        CollectSelected(nodes, child);
}

// Floor division by 2: a cell lower than the font starts the text above it.
int32_t HalfDown(int64_t value) { return ClampToInt32(value >= 0 ? value / 2 : (value - 1) / 2); }

} // namespace

// Frees the whole subtree by recursion. The node does not take itself out of its parent's list, so
// that has to happen before a single node is deleted, or the parent deletes it again.
TreeNode::~TreeNode()
{
    for (TreeNode* child : children)
        delete child;
}

void TreeScrollView::BeginCapture() { tree_.CaptureMouse(); }

bool TreeScrollView::HasCapture() const { return tree_.HasMouseCapture(); }

void TreeScrollView::EndCapture() { tree_.ReleaseMouse(); }

void TreeScrollView::StartTimer(int32_t id, int32_t period) { tree_.StartTimer(id, uint32_t(period)); }

void TreeScrollView::StopTimer(int32_t id) { tree_.StopTimer(id); }

void TreeScrollView::GetContentSize(int32_t& width, int32_t& height) { tree_.GetContentSize(width, height); }

int32_t TreeScrollView::GetVerticalLineStep() { return tree_.GetRowHeight(); }

// The qualified call goes past TreeControl::Invalidate, which would run the view's layout again: a
// view that invalidates its host while laying out must not end up back in its own layout.
void TreeScrollView::Invalidate() { tree_.Control::Invalidate(0); }

bool TreeScrollView::SetPartPicture(PanelItem& item, int32_t pictureId)
{
    return tree_.SetPanelPicture(item, pictureId);
}

// The view is built before the nodes, font and icons, which are declared after it, so its
// constructor must not call back into the tree. It is given a pointer to the tree's own rectangle
// as its frame.
TreeControl::TreeControl() : view_(*this, &GetRect())
{
    root_.name = "<root>";
    // Row counts and node offsets start at the root and stop at a collapsed node, so the root has
    // to be open for its children to have any height.
    root_.expanded = 1;
    // The default style brings its own insets: the tree's come after it.
    view_.ApplyDefaultStyle();
    view_.SetContentInsets(ContentInset);
}

TreeControl::~TreeControl() = default;

// The top byte of the colour is its alpha: 0x80FFFFFF gives 0x80 and is transparent, 0xFF000000 is
// not.
bool TreeControl::IsTransparent() const { return (backgroundColour >> 24) < 0xFF; }

void TreeControl::Invalidate(uint32_t mask)
{
    view_.Layout();
    Control::Invalidate(mask);
}

// The form must not be null. Ids set before this point, while there was no library to ask, are
// turned into a font and an icon strip here.
void TreeControl::Attach(Form* form)
{
    Control::Attach(form);
    view_.AcquirePictures(form->GetResourceContainer());
    if (FontLibrary* fonts = form->GetFontLibrary())
        font_.Acquire(*fonts, form->GetResourceFlag());
    if (PictureLibrary* pictures = form->GetPictureLibrary())
        icons_.Acquire(*pictures, form->GetResourceFlag());
    StartTimer(OwnTimer, OwnTimerPeriod);
    Invalidate(0);
}

// The base class comes last, because the releases still need the owner and its libraries.
void TreeControl::Detach()
{
    StopTimer(OwnTimer);
    if (Form* form = GetOwner()) {
        font_.Release(form->GetFontLibrary());
        icons_.Release(form->GetPictureLibrary());
        view_.ReleasePictures(form->GetResourceContainer());
    }
    Control::Detach();
}

// Without a form only the id is stored, and Attach acquires the font later. The same id with a
// font already held does nothing; the same id without one tries again. Switching fonts relies on
// Release leaving the object null, since the acquire is skipped otherwise.
void TreeControl::SetFont(int32_t fontId)
{
    Form* form = GetOwner();
    FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr;
    if (fontId != font_.id) {
        font_.Release(fonts);
        font_.id = fontId;
    }
    if (font_.object == nullptr && fonts != nullptr) {
        font_.Acquire(*fonts, form->GetResourceFlag());
        Invalidate(0);
    }
}

void TreeControl::SetIconPicture(int32_t pictureId)
{
    Form* form = GetOwner();
    PictureLibrary* pictures = form != nullptr ? form->GetPictureLibrary() : nullptr;
    if (pictureId != icons_.id) {
        icons_.Release(pictures);
        icons_.id = pictureId;
    }
    // A new strip can change the icon cell and with it the row height, hence the layout and
    // repaint through Invalidate.
    if (icons_.object == nullptr && pictures != nullptr) {
        icons_.Acquire(*pictures, form->GetResourceFlag());
        Invalidate(0);
    }
}

// The parent must not be null; GetRoot gives the one for top-level nodes. The depth is fixed here
// from the parent's, so moving a node elsewhere by hand would leave its indent and that of its
// subtree stale.
TreeNode* TreeControl::AddNode(TreeNode* parent, const std::string& name, void* userData, bool sorted,
                               TreeNode* before)
{
    auto* node = new TreeNode;
    node->name = name;
    node->userData = userData;
    node->parent = parent;
    node->depth = parent->depth + 1;
    std::vector<TreeNode*>& children = parent->children;
    auto at = children.end();
    if (sorted) {
        // True when the new name sorts before the child's. With children a, c, c, d, a new c is
        // not smaller than the second c but smaller than d, so it goes between them. If no such
        // pair exists the position stays at the end.
        auto smaller = [&](const TreeNode* child) { return OV::GP::CompareText(name, child->name, false) < 0; };
        if (!children.empty() && smaller(children.front())) {
            at = children.begin();
        } else {
            // Between the first neighbours a, b with a <= name < b: an equal
            // name goes after its equals rather than to the end.
            for (auto b = children.begin(); b != children.end() && b + 1 != children.end(); ++b)
                if (!smaller(*b) && smaller(*(b + 1))) {
                    at = b + 1;
                    break;
                }
        }
    } else if (before == parent) {
        at = children.begin();
    } else if (before != nullptr) {
        // A node that is not a child of this parent is not found, and the search then yields the
        // end, which appends.
        at = std::find(children.begin(), children.end(), before);
    }
    children.insert(at, node);
    return node;
}

// The node itself stays, and so do current and drop target when they are the node. Both pointers
// are checked before anything is deleted, because the check follows parent links.
void TreeControl::RemoveChildren(TreeNode* node)
{
    if (current_ != node && IsWithin(current_, node))
        current_ = nullptr;
    if (dropTarget_ != node && IsWithin(dropTarget_, node))
        dropTarget_ = nullptr;
    std::vector<TreeNode*> children;
    // The list is emptied first, so the node no longer refers to its children while they are being
    // deleted.
    children.swap(node->children);
    for (TreeNode* child : children)
        delete child;
}

// Appends to the vector and does not clear it first.
void TreeControl::GetSelectedNodes(std::vector<TreeNode*>& nodes, TreeNode* node) const
{
    CollectSelected(nodes, node);
}

void TreeControl::DeselectAll(TreeNode* node, bool notify) { DeselectAllNotifying(node, notify); }

// Returns true once the tree is gone; each level then returns at once without touching its node.
// The message goes out before the flag is cleared, so a listener still sees the node as selected.
bool TreeControl::DeselectAllNotifying(TreeNode* node, bool notify)
{
    if (notify && node->selected) {
        if (Notify(MessageTreeNodeDeselected, 0, nullptr, 0, 0, node))
            return true;
    }
    node->selected = 0;
    // A listener may add or remove children while it hears of one: the
    // walk goes by index over the list as it then is.
    for (size_t i = 0; i < node->children.size(); ++i)
        if (DeselectAllNotifying(node->children[i], notify))
            return true;
    return false;
}

int32_t TreeControl::GetIconWidth() const
{
    return icons_.object != nullptr ? icons_.object->GetFrameWidth() : MissingSize;
}

int32_t TreeControl::GetIconHeight() const
{
    return icons_.object != nullptr ? icons_.object->GetFrameHeight() : MissingSize;
}

// With neither font nor icons and the default gap this is 10 + 1 = 11.
int32_t TreeControl::GetRowHeight() const
{
    int32_t font = font_.object != nullptr ? font_.object->GetHeight() : MissingSize;
    return ClampToInt32(int64_t(std::max(font, GetIconHeight())) + rowGap);
}

bool TreeControl::ShowsChildren(const TreeNode* node) const { return node->expanded || alwaysExpanded; }

// An open root with two children, one of them open with three leaves, gives 1 + 2 + 3 = 6, or 5
// when the root is not shown.
int32_t TreeControl::CountVisibleNodes(const TreeNode* node) const
{
    int64_t count = node != &root_ || showRoot ? 1 : 0;
    if (ShowsChildren(node))
        for (const TreeNode* child : node->children)
            count += CountVisibleNodes(child);
    return ClampToInt32(count);
}

int32_t TreeControl::GetLabelWidth(const TreeNode* node) const
{
    return font_.object != nullptr ? font_.object->GetTextWidth(node->GetShownText().c_str(), -1) : 0;
}

int32_t TreeControl::GetContentWidth(const TreeNode* node) const
{
    if (font_.object == nullptr)
        return 0;
    // A label 50 wide at depth 3 with indent 4 reaches 62; GetContentSize then adds the icon cell
    // and gap once, since they are the same for each row. The sum is held at 0 or above in case of
    // a negative indent.
    int32_t width = ClampToInt32(std::max<int64_t>(GetLabelWidth(node) + int64_t(indent) * node->depth, 0));
    if (ShowsChildren(node))
        for (const TreeNode* child : node->children)
            width = std::max(width, GetContentWidth(child));
    return width;
}

void TreeControl::GetContentSize(int32_t& width, int32_t& height) const
{
    height = ClampToInt32(int64_t(CountVisibleNodes(&root_)) * GetRowHeight());
    width = ClampToInt32(int64_t(GetContentWidth(&root_)) + iconGap + GetIconWidth());
}

// The offset is added to, not set, so the caller starts it at 0. It keeps growing through open
// subtrees that do not hold the target, as their rows lie above it. After a false result it means
// nothing.
bool TreeControl::GetNodeOffset(const TreeNode* node, const TreeNode* target, int32_t& offset) const
{
    if (node == target)
        return true;
    if (!ShowsChildren(node))
        return false;
    int32_t rowHeight = GetRowHeight();
    for (const TreeNode* child : node->children) {
        offset = AddPixels(offset, rowHeight);
        if (GetNodeOffset(child, target, offset))
            return true;
    }
    return false;
}

OV::UIA::Rect TreeControl::GetNodeRect(const TreeNode* node) const
{
    int32_t offset = 0;
    if (node == nullptr || !GetNodeOffset(&root_, node, offset))
        return {};
    OV::UIA::Point position = view_.GetScrollPosition();
    // The scroll position is added, so it is negative once the content has moved up or left. At
    // depth 1 with indent 4, gap 3 and icon width 10 the label starts at 17 plus that position.
    int64_t left = int64_t(indent) * node->depth + iconGap + GetIconWidth() + position.x;
    int64_t top = int64_t(offset) + rowGap + position.y;
    return HeldRect(left, top, left + GetLabelWidth(node), int64_t(offset) + GetRowHeight() + position.y);
}

// The row position is shared by reference across the recursion, so a sibling starts below all rows
// of the subtree before it. A true result unwinds the whole walk.
template <class Visit>
bool TreeControl::WalkNode(TreeNode* node, int64_t& y, int32_t rowHeight, bool drawing, Visit& visit) const
{
    if (visit(node, y))
        return true;
    y += rowHeight;
    if (ShowsChildren(node) || (drawing && node->selected && node->openWhileSelected))
        for (TreeNode* child : node->children)
            if (WalkNode(child, y, rowHeight, drawing, visit))
                return true;
    return false;
}

template <class Visit>
void TreeControl::WalkRows(bool drawing, Visit&& visit) const
{
    int64_t y = int64_t(view_.GetViewRect().top) + view_.GetScrollPosition().y;
    int32_t rowHeight = GetRowHeight();
    // The walk is const, but HitTest hands the nodes out for changing.
    auto* root = const_cast<TreeNode*>(&root_);
    if (showRoot) {
        WalkNode(root, y, rowHeight, drawing, visit);
        return;
    }
    // With the root hidden its children begin at the view's top, yet their depth is still 1, so
    // they stay one indent to the right.
    for (TreeNode* child : root->children)
        if (WalkNode(child, y, rowHeight, drawing, visit))
            return;
}

TreeNode* TreeControl::HitTest(int32_t x, int32_t y, bool& onIcon) const
{
    onIcon = false;
    const OV::UIA::Rect& view = view_.GetViewRect();
    if (!ScrollHit(view, x, y))
        return nullptr;
    int64_t originX = int64_t(view.left) + view_.GetScrollPosition().x;
    int32_t rowHeight = GetRowHeight();
    int32_t iconWidth = GetIconWidth();
    TreeNode* hit = nullptr;
    WalkRows(false, [&](TreeNode* node, int64_t top) {
        // Rows lie in order: past the point nothing more can be hit.
        if (top > y)
            return true;
        if (y >= top + rowHeight)
            return false;
        int64_t left = originX + int64_t(indent) * node->depth;
        int64_t labelLeft = left + iconWidth + iconGap;
        // The gap between icon and label belongs to the icon: with icon width 10, gap 3 and no
        // trim, the first 13 pixels from the row's left count as icon. Trimmed pixels still hit
        // the node, as part of its label.
        if (x >= left && x < labelLeft + GetLabelWidth(node)) {
            hit = node;
            onIcon = x < labelLeft - iconHitTrim;
        }
        return true;
    });
    return hit;
}

void TreeControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    image.FillRect(rect.left, rect.top, rect.Width(), rect.Height(), backgroundColour);
    Control::Draw(image);
    OV::GP::Region region;
    const OV::UIA::Rect& clip = image.IsClipping() ? image.GetClipRect() : rect;
    region.SetRect(clip.left, clip.top, clip.right, clip.bottom);
    if (font_.object != nullptr) {
        OV::UIA::ClipScope scope(image, view_.GetViewRect());
        const OV::UIA::Rect& shown = image.GetClipRect();
        int64_t originX = int64_t(view_.GetViewRect().left) + view_.GetScrollPosition().x;
        int32_t rowHeight = GetRowHeight();
        WalkRows(true, [&](TreeNode* node, int64_t top) {
            // Rows are visited from top to bottom, so the first one below the clip ends the walk;
            // those above it are only skipped.
            if (top >= shown.bottom)
                return true;
            if (top + rowHeight <= shown.top)
                return false;
            bool open = (node->HasChildren() && ShowsChildren(node)) || (node->selected && node->openWhileSelected);
            DrawNode(image, ClampToInt32(originX + int64_t(indent) * node->depth), ClampToInt32(top),
                     open ? node->openIconFrame : node->iconFrame, node->GetShownText(), node->selected != 0,
                     node->marked != 0, node == dropTarget_);
            return false;
        });
    }
    // The bars are drawn last, over the rows.
    view_.Draw(image, region);
}

void TreeControl::DrawNode(OV::UIA::Image& image, int32_t x, int32_t y, int32_t frame, const std::string& text,
                           bool selected, bool marked, bool dropTarget)
{
    Font* font = font_.object;
    if (font == nullptr)
        return;
    OV::UIA::ClipScope scope(image, view_.GetViewRect());
    int32_t w = GetIconWidth(), h = GetIconHeight();
    int32_t fontHeight = font->GetHeight();
    if (frame == -1) {
        int32_t markWidth = font->GetTextWidth("+", -1);
        int32_t markX = markWidth < w ? ClampToInt32(x + int64_t(HalfDown(int64_t(w) - markWidth))) : x;
        int32_t markY = fontHeight < h ? ClampToInt32(y + int64_t(HalfDown(int64_t(h) - fontHeight))) : y;
        font->DrawText(image, markX, markY, markWidth, fontHeight, "+");
    } else if (icons_.object != nullptr) {
        image.DrawFrame(x, y, *icons_.object, frame);
    }
    int32_t labelX = ClampToInt32(int64_t(x) + w + iconGap);
    // Centres the text on the icon: an icon 16 high and a font 12 high move it down by 2, while 10
    // and 13 give -3, halved downwards to -2, and move it up.
    int32_t labelY = ClampToInt32(int64_t(y) + HalfDown(int64_t(h) - fontHeight));
    int32_t labelWidth = font->GetTextWidth(text.c_str(), -1);
    if (selected)
        image.FillRect(labelX, labelY, labelWidth, fontHeight, selectionColour);
    if (marked)
        image.FillRect(labelX, labelY, labelWidth, fontHeight, markColour);
    if (selected || marked)
        font->DrawHighlightedText(image, labelX, labelY, labelWidth, fontHeight, text.c_str());
    else
        font->DrawText(image, labelX, labelY, labelWidth, fontHeight, text.c_str());
    // Painted after the text, so this half-transparent fill tints the label as well.
    if (dropTarget)
        image.FillRect(labelX, labelY, labelWidth, fontHeight, DropTargetFill);
}

void RegisterTreeControl() { RegisterControlTypeFromGetter(&TreeControl::TypeName, &TreeControl::Create); }

} // namespace OV::VGX
