// Drags over the rack, as the window hands them over: the ghost of a slot
// view dragged to another place of its page shows above everything and
// follows the mouse.
#include "tests/VantrelUI/rack/RackTesting.h"

#include <gtest/gtest.h>

using RackTesting::Rack;

namespace {

class RackDrag : public Rack {
protected:
    void Move(OV::UIA::Point at)
    {
        screen->InjectMotion(window->GetHandle(), at.x, at.y);
        screen->Dispatch();
    }
    void Button(OV::UIA::Point at, bool pressed)
    {
        screen->InjectButton(window->GetHandle(), 1, pressed, at.x, at.y);
        screen->Dispatch();
    }
    // A rectangle of the list in the window's coordinates.
    OV::UIA::Rect InWindow(InstList& list, OV::UIA::Rect rect) const
    {
        list.RectToWindow(rect);
        return rect;
    }
};

OV::UIA::Rect Shifted(const OV::UIA::Rect& rect, int32_t dx, int32_t dy)
{
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

} // namespace

TEST_F(RackDrag, TheGhostOfADraggedViewFollowsTheMouseAboveEverythingUntilTheRelease)
{
    for (int32_t s : {0, 1, 2})
        Occupy(s * 128, "Row");
    NotifyMulti();
    InstList& list = *List(0);
    const OV::VGX::LabelControl& ghost = list.GetGhost();
    const OV::VGX::Form& overlay = controller->GetOverlay();
    const OV::UIA::Rect view = InWindow(list, list.GetSlotView(0)->GetRect());
    const OV::UIA::Point press{view.left + 10, view.top + 10};

    Move(press);
    Button(press, true);
    Move({press.x, press.y + 4});
    EXPECT_EQ(list.GetDragState(), int32_t(InstList::Armed));
    EXPECT_NE(ghost.GetOwner(), &overlay) << "no ghost before the drag starts";

    // The mouse keeps its place on the ghost, which is as large as the view.
    struct Step {
        int32_t dx, dy;
    };
    for (const Step& step : {Step{0, 5}, Step{30, 40}, Step{-3, 120}}) {
        SCOPED_TRACE(testing::Message() << step.dx << ", " << step.dy);
        Move({press.x + step.dx, press.y + step.dy});
        EXPECT_EQ(list.GetDragState(), 0);
        EXPECT_EQ(ghost.GetOwner(), &overlay) << "shown above everything";
        EXPECT_TRUE(overlay.IsShown());
        EXPECT_EQ(ghost.GetRect(), Shifted(view, step.dx, step.dy));
        EXPECT_EQ(ghost.item.GetPictureId(), InstList::GhostPicture);
    }

    // Released (before the gap closed, so nothing moves): the ghost is gone.
    Button({press.x - 3, press.y + 120}, false);
    EXPECT_EQ(list.GetDragState(), int32_t(InstList::Idle));
    EXPECT_NE(ghost.GetOwner(), &overlay);
    EXPECT_FALSE(overlay.IsShown());
}

