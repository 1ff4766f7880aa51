#pragma once
// The tree view: a hierarchy of named nodes under an invisible root, one
// row per shown node, indented by depth, each row an icon (a frame of the
// tree's icon strip, or a "+" mark) and a label. Nodes are selected by
// clicks (Shift toggles with multiple selection), expanded by a click on
// their icon or a double click on their label, and take part in drags:
// the tree arms a drag for its listeners and, accepting drops, marks the
// node under a drag and scrolls while the drag nears its top or bottom
// edge. Scroll bars come from an embedded scroll view whose host the tree
// is.
//
// Record after the control part, version 4: multiple-selection byte, row
// gap, icon gap, indent, icon picture id, background colour, scroll-bar
// thumb colour, selection colour, mark colour, a stored byte, a word
// written as 1, font id. Version 3 lacks the byte after the mark colour,
// version 2 the last three fields, version 1 has nothing after its
// version word.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Detail/ScrollView.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {

// A node owns its children. The application sets the label, the icon
// frames and the flags directly.
struct TreeNode {
    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    ~TreeNode();

    // The label when there is one, else the name.
    const std::string& GetShownText() const { return label.empty() ? name : label; }
    bool HasChildren() const { return !children.empty(); }

    // The sorting key.
    std::string name;
    std::string label;
    // Not owned.
    void* userData = nullptr;
    int32_t depth = 0;
    // Frames of the tree's icon picture; -1 shows a "+" mark. The open
    // frame is shown while the node is expanded and has children, and for
    // a selected node that opens while selected.
    int32_t iconFrame = -1;
    int32_t openIconFrame = -1;
    // In display order.
    std::vector<TreeNode*> children;
    TreeNode* parent = nullptr;
    uint8_t reserved = 0;
    uint8_t expanded = 0;
    uint8_t selected = 0;
    // The mark fill behind the label, and the highlighted text style.
    uint8_t marked = 0;
    // Selected, the node shows its open icon and its children as if
    // expanded; clicks still reach the children only when it is expanded.
    uint8_t openWhileSelected = 0;
};

// Listener messages.
constexpr int32_t MessageTreeMouseButton = 100101;
constexpr int32_t MessageTreeDragStart = 100102;
// A listener answering true takes the drag at the node.
constexpr int32_t MessageTreeDragOver = 100103;
constexpr int32_t MessageTreeDrop = 100104;
constexpr int32_t MessageTreeDragFinished = 100105;
constexpr int32_t MessageTreeNodeSelected = 100106;
constexpr int32_t MessageTreeNodeDeselected = 100107;
constexpr int32_t MessageTreeNodeExpanded = 100108;
constexpr int32_t MessageTreeNodeCollapsed = 100109;

// code: the event (1000 mouse button, 1001 move, 1300 drag over, 1301
// drop, 1304 drag finished; 0 for a deselection made by code) with its
// record; the point where the message names one.
struct TreeNotification {
    int32_t code;
    void* event;
    int32_t x, y;
    TreeNode* node;
};

class TreeControl;

// The bars of a tree, which answers their host operations.
class TreeScrollView : public ScrollView {
public:
    TreeScrollView(TreeControl& tree, const OV::UIA::Rect* frame) : ScrollView(frame), tree_(tree) {}

    void BeginCapture() override;
    bool HasCapture() const override;
    void EndCapture() override;
    void StartTimer(int32_t id, int32_t period) override;
    void StopTimer(int32_t id) override;
    void GetContentSize(int32_t& width, int32_t& height) override;
    int32_t GetVerticalLineStep() override;
    void Invalidate() override;
    bool SetPartPicture(PanelItem& item, int32_t pictureId) override;

private:
    TreeControl& tree_;
};

class TreeControl : public Control {
public:
    static const char* TypeName() { return "Tree View"; }
    static Control* Create() { return new TreeControl; }

    // The root "<root>", expanded; content insets of 3 over the library's
    // default bar style.
    TreeControl();
    ~TreeControl() override;

    bool OnEvent(int32_t code, void* data) override;
    // While the background colour is not opaque.
    bool IsTransparent() const override;
    // Lays the bars out first.
    void Invalidate(uint32_t mask) override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    // A child of the parent with both icon frames -1 and no flag set.
    // Sorted: by name, ignoring case, before the first child that is
    // greater, so that equal names keep the order they came in. Unsorted:
    // first when before is the parent, in front of before when it is a
    // child, else last.
    TreeNode* AddNode(TreeNode* parent, const std::string& name, void* userData, bool sorted, TreeNode* before);
    // Deletes every descendant; the current node and the drop target are
    // forgotten when they go.
    void RemoveChildren(TreeNode* node);
    // The selected nodes of the subtree, the node first, depth first,
    // collapsed subtrees too.
    void GetSelectedNodes(std::vector<TreeNode*>& nodes, TreeNode* node) const;
    // Clears the selection of the subtree; with notify, message 100107 for
    // each node that was selected.
    void DeselectAll(TreeNode* node, bool notify);
    void SetFont(int32_t fontId);
    void SetIconPicture(int32_t pictureId);

    // max(font height, icon height; 10 for what is missing) + row gap.
    int32_t GetRowHeight() const;
    // The icon cell: the picture's frame, or 10 × 10.
    int32_t GetIconWidth() const;
    int32_t GetIconHeight() const;
    // The rows of the node and of what it shows expanded; the root counts
    // no row of its own unless shown.
    int32_t CountVisibleNodes(const TreeNode* node) const;
    // The widest label right edge (indent included) of the node and what
    // it shows expanded; 0 without a font.
    int32_t GetContentWidth(const TreeNode* node) const;
    // The distance of the target's row below the node's row, counting the
    // rows of expanded nodes; false when the target cannot be reached from
    // the node that way.
    bool GetNodeOffset(const TreeNode* node, const TreeNode* target, int32_t& offset) const;
    // The node's label box in content coordinates moved by the scroll
    // position, without the view's corner, counting the root's row even
    // when the root is not shown; empty for a node that cannot be reached.
    OV::UIA::Rect GetNodeRect(const TreeNode* node) const;
    // The node whose icon or label is at the point, and whether the point
    // is on its icon; null outside the view or the rows.
    TreeNode* HitTest(int32_t x, int32_t y, bool& onIcon) const;
    // One row at (x, y): icon or "+" mark, then the label; nothing without
    // a font.
    void DrawNode(OV::UIA::Image& image, int32_t x, int32_t y, int32_t frame, const std::string& text,
                  bool selected, bool marked, bool dropTarget);

    TreeNode& GetRoot() { return root_; }
    TreeNode* GetCurrentNode() const { return current_; }
    TreeNode* GetDropTarget() const { return dropTarget_; }
    ScrollView& GetScrollView() { return view_; }
    const ScrollView& GetScrollView() const { return view_; }
    int32_t GetFontId() const { return font_.id; }
    Font* GetFont() const { return font_.object; }
    int32_t GetIconPictureId() const { return icons_.id; }
    OV::UIA::Image* GetIconPicture() const { return icons_.object; }
    int32_t GetAutoScrollStep() const { return autoScrollStep_; }
    bool IsDragArmed() const { return dragArmed_; }

    int32_t rowGap = 1;
    int32_t iconGap = 3;
    int32_t indent = 4;
    // Taken off the right end of the icon's hit zone.
    int32_t iconHitTrim = 0;
    uint32_t selectionColour = 0x80FFFFFF;
    uint32_t markColour = 0x80800000;
    // Fully transparent paints nothing.
    uint32_t backgroundColour = 0;
    // Kept from the record; it changes nothing.
    uint8_t storedFlag = 0;
    bool alwaysExpanded = false;
    bool multipleSelection = false;
    bool showRoot = true;
    bool dragSource = false;
    bool acceptDrops = false;

private:
    friend class TreeScrollView;

    // Walks the shown rows from the view's top, calling visit(node, y) for
    // each until it answers true; the open-while-selected rule only when
    // drawing.
    template <class Visit>
    void WalkRows(bool drawing, Visit&& visit) const;
    template <class Visit>
    bool WalkNode(TreeNode* node, int64_t& y, int32_t rowHeight, bool drawing, Visit& visit) const;
    bool ShowsChildren(const TreeNode* node) const;
    int32_t GetLabelWidth(const TreeNode* node) const;
    void GetContentSize(int32_t& width, int32_t& height) const;
    // The notifications; true when the tree went away meanwhile.
    bool Notify(int32_t message, int32_t code, void* event, int32_t x, int32_t y, TreeNode* node);
    bool OnMouseButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnPress(OV::UIA::MouseButtonEvent& mouse, TreeNode* node, bool onIcon);
    bool OnDragOver(OV::UIA::DragEvent& drag);
    bool OnDragFinished(void* notice);
    void ClearDropTarget();
    bool DeselectAllNotifying(TreeNode* node, bool notify);

    TreeScrollView view_;
    ResourceRef<Font> font_;
    ResourceRef<OV::UIA::Image> icons_;
    TreeNode root_;
    TreeNode* current_ = nullptr;
    TreeNode* dropTarget_ = nullptr;
    int32_t autoScrollStep_ = 0;
    bool dragArmed_ = false;
};

void RegisterTreeControl();

} // namespace OV::VGX
