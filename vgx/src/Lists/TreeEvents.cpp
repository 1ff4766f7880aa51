// What the tree does with the mouse, its timer and drags. A listener may
// delete the tree while it hears a message: nothing of it is read after a
// notification that saw it go.
#include "vgx/src/Lists/TreeControl.h"

#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ScrollGeometry.h"
#include "vgx/src/Detail/ControlEvents.h"

namespace OV::VGX {

namespace {

// Within this many pixels of the view's top or bottom a drag scrolls.
constexpr int32_t AutoScrollZone = 16;
// Larger than the zone, so that the step never drops to zero inside it: at the zone's inner edge,
// 15 pixels in, it is still 5.
constexpr int32_t AutoScrollReach = 20;

} // namespace

// The result tells whether the tree was deleted, not what the listener answered. OnDragOver needs
// that answer and so calls NotifyListeners itself.
bool TreeControl::Notify(int32_t message, int32_t code, void* event, int32_t x, int32_t y, TreeNode* node)
{
    DeletionWatch watch(watchable_);
    TreeNotification record{code, event, x, y, node};
    NotifyListeners(message, &record, false);
    return watch.Deleted();
}

// The base class sees an event first, then the scroll view, then the tree. A tick goes on to the
// tree even when the view took it, because drag scrolling runs on ticks too.
bool TreeControl::OnEvent(int32_t code, void* data)
{
    if (Control::OnEvent(code, data))
        return true;
    {
        DeletionWatch watch(watchable_);
        bool taken = view_.HandleMessage(code, data);
        if (watch.Deleted())
            return true;
        if (taken && code != OV::UIA::EventTimerTick)
            return true;
    }
    switch (code) {
    case OV::UIA::EventTimerTick:
        // OnDragOver sets the step and it stays set between events, so a drag held still near an
        // edge keeps scrolling.
        if (autoScrollStep_ != 0) {
            OV::UIA::Point position = view_.GetScrollPosition();
            view_.SetScrollPosition(position.x, AddPixels(position.y, autoScrollStep_));
            Invalidate(0);
        }
        return false;
    case OV::UIA::EventMouseButton:
        return OnMouseButton(*static_cast<OV::UIA::MouseButtonEvent*>(data));
    case OV::UIA::EventMouseMove:
        if (!dragArmed_)
            return false;
        // Cleared before the message, as the tree may be gone after it; one press also starts no
        // more than one drag.
        dragArmed_ = false;
        Notify(MessageTreeDragStart, OV::UIA::EventMouseMove, data, 0, 0, nullptr);
        return true;
    case EventMouseLeft:
        dragArmed_ = false;
        ClearDropTarget();
        return false;
    case OV::UIA::EventDragOver:
        return OnDragOver(*static_cast<OV::UIA::DragEvent*>(data));
    case OV::UIA::EventDrop: {
        const auto& drop = *static_cast<const OV::UIA::DragEvent*>(data);
        // The node is the one last accepted in OnDragOver, not a new hit test; it is null when the
        // listener refused.
        Notify(MessageTreeDrop, code, data, drop.x, drop.y, dropTarget_);
        return true;
    }
    case OV::UIA::EventDragFinished:
        return OnDragFinished(data);
    default:
        return false;
    }
}

bool TreeControl::OnMouseButton(OV::UIA::MouseButtonEvent& mouse)
{
    bool onIcon = false;
    TreeNode* node = HitTest(mouse.x, mouse.y, onIcon);
    // Listeners hear of each button event that gets here, whatever the button and even with no
    // node hit, before the tree acts on it.
    if (Notify(MessageTreeMouseButton, OV::UIA::EventMouseButton, &mouse, mouse.x, mouse.y, node))
        return true;
    if (mouse.button != 1)
        return false;
    switch (mouse.action) {
    case 1:
        return OnPress(mouse, node, onIcon);
    case 2:
        dragArmed_ = false;
        return false;
    case 3: {
        if (node == nullptr || onIcon)
            return false;
        // The message is chosen from the old state and sent before the flag changes; a press on
        // the icon changes the flag first.
        int32_t message = node->expanded ? MessageTreeNodeCollapsed : MessageTreeNodeExpanded;
        if (Notify(message, OV::UIA::EventMouseButton, &mouse, mouse.x, mouse.y, node))
            return true;
        node->expanded = node->expanded ? 0 : 1;
        Invalidate(0);
        return true;
    }
    default:
        return false;
    }
}

bool TreeControl::OnPress(OV::UIA::MouseButtonEvent& mouse, TreeNode* node, bool onIcon)
{
    if (node == nullptr)
        return false;
    if (onIcon) {
        node->expanded = node->expanded ? 0 : 1;
        int32_t message = node->expanded ? MessageTreeNodeExpanded : MessageTreeNodeCollapsed;
        if (Notify(message, OV::UIA::EventMouseButton, &mouse, mouse.x, mouse.y, node))
            return true;
    } else if (node == &root_) {
        // A press on the root's label clears the selection and never selects the root.
        if (DeselectAllNotifying(&root_, true))
            return true;
        current_ = nullptr;
    } else {
        bool was = node->selected != 0;
        if ((mouse.modifiers & OV::UIA::ModifierShift) != 0 && multipleSelection) {
            // Shift changes this node alone. A plain press on an unselected node clears all others
            // first; on a selected one it changes nothing, so with A and B selected, pressing A
            // keeps both for a drag.
            node->selected = was ? 0 : 1;
        } else if (!was) {
            if (DeselectAllNotifying(&root_, true))
                return true;
            node->selected = 1;
        }
        current_ = node;
        // No message when the press left the node's state as it was.
        if ((node->selected != 0) != was) {
            int32_t message = node->selected ? MessageTreeNodeSelected : MessageTreeNodeDeselected;
            if (Notify(message, OV::UIA::EventMouseButton, &mouse, mouse.x, mouse.y, node))
                return true;
        }
        if (dragSource)
            dragArmed_ = true;
    }
    Invalidate(0);
    return true;
}

bool TreeControl::OnDragOver(OV::UIA::DragEvent& drag)
{
    if (!acceptDrops)
        return true;
    bool onIcon = false;
    TreeNode* node = HitTest(drag.x, drag.y, onIcon);
    DeletionWatch watch(watchable_);
    TreeNotification record{OV::UIA::EventDragOver, &drag, drag.x, drag.y, node};
    bool accepted = NotifyListeners(MessageTreeDragOver, &record, false);
    if (watch.Deleted())
        return true;
    // A refusal removes the drop mark, but the scrolling below still applies.
    if (!accepted)
        node = nullptr;
    const OV::UIA::Rect& view = view_.GetViewRect();
    autoScrollStep_ = 0;
    // With the top at 100, a drag at 110 gives 100 - 110 + 20 = 10, and at 90, beyond the edge,
    // 30. A positive step moves the content down towards the first rows; the bottom edge gives
    // negative steps in the same way.
    if (drag.y < int64_t(view.top) + AutoScrollZone)
        autoScrollStep_ = ClampToInt32(int64_t(view.top) - drag.y + AutoScrollReach);
    if (drag.y > int64_t(view.bottom) - AutoScrollZone)
        autoScrollStep_ = ClampToInt32(int64_t(view.bottom) - drag.y - AutoScrollReach);
    if (node != dropTarget_) {
        dropTarget_ = node;
        Invalidate(0);
    }
    if (accepted)
        drag.accepting = this;
    return true;
}

bool TreeControl::OnDragFinished(void* notice)
{
    // The tree's own drag state is reset before the message, since nothing of it may be touched
    // afterwards.
    ClearDropTarget();
    autoScrollStep_ = 0;
    Notify(MessageTreeDragFinished, OV::UIA::EventDragFinished, notice, 0, 0, nullptr);
    return true;
}

void TreeControl::ClearDropTarget()
{
    if (dropTarget_ == nullptr)
        return;
    dropTarget_ = nullptr;
    Invalidate(0);
}

} // namespace OV::VGX
