// The editor window's size and the places of its four panels from the view
// preferences, checked against the window system's own idea of the window
// and the window manager's placements.
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "vgx/src/Controls/LabelControl.h"

#include <gtest/gtest.h>

#include <string>

using MainWindowTesting::MainWindow;
using MainWindowTesting::ViewPreferences;

namespace {

// The header strip's height.
constexpr int32_t HeaderHeight = 51;

// Gives -1 when the control is missing or is not a label, because dynamic_cast yields null in both
// cases. A changed header form then shows up as a failed comparison in the layout test and not as
// a crash.
int32_t LogoPicture(MainHeaderPanel& header)
{
    auto* logo = dynamic_cast<OV::VGX::LabelControl*>(header.FindControl(MainHeaderPanel::LogoControl));
    return logo != nullptr ? logo->item.GetPictureId() : -1;
}

} // namespace

// Each row sets preferences, opens a fresh window and compares two answers, the controller's
// content size and the window system's client size, so a size that is computed but never handed to
// the window is caught too.
TEST_F(MainWindow, TheContentSizeFollowsTheViewPreferences)
{
    struct Case {
        const char* name;
        ViewPreferences preferences;
        int32_t width, height;
    };
    // A row's preferences are the mini flag, the browser flag, the index of the chosen size and
    // three width and height pairs. Widths are held to 908 to 1600 and heights to 640 to 1200, so
    // index 1 with 2000 by 500 gives 1600 by 640. Without browser the width is 664 whatever is
    // stored, while the height is still held to its limits. The mini view takes neither stored
    // number: 51 + 14 gives a height of 65.
    const Case cases[] = {
        {"the first stored size by default", {}, 908, 640},
        {"the second size, held to the largest width and smallest height",
         {false, true, 1, {908, 640, 2000, 500, 908, 640}},
         1600,
         640},
        {"the third size, held to the largest height", {false, true, 2, {908, 640, 908, 640, 1000, 1300}}, 1000, 1200},
        {"the first size held to the smallest width", {false, true, 0, {700, 700, 908, 640, 908, 640}}, 908, 700},
        {"without browser the rack column alone", {false, false, 1, {908, 640, 2000, 500, 908, 640}}, 664, 640},
        {"the mini view: the header over the narrow rack fitted to its shown slot (none: its frame alone)",
         {true, true, 1, {908, 640, 2000, 900, 908, 640}},
         649,
         HeaderHeight + 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are stored before Open, since the size expected below is the one the
        // window has straight after opening.
        c.preferences.Apply();
        Open();
        EXPECT_EQ(controller->GetContentWidth(), c.width);
        EXPECT_EQ(controller->GetContentHeight(), c.height);
        EXPECT_EQ(ClientSize(), (OV::UIA::Size{c.width, c.height})) << "the native window takes the content size";
        // The engine outlives the loop pass, so the window's GUI is detached from it before the
        // window is destroyed and the next row opens another.
        engine->DetachGui(true);
        window.reset();
    }
}

// The same open, check and close cycle as the size test, but for the window manager's placements
// and for what the header does with its new width. Rectangles are left, top, right and bottom, so
// the browser's {0, 51, 244, 621} is 244 wide and 570 high.
TEST_F(MainWindow, ThePanelsAreLaidOutForEachView)
{
    struct Case {
        const char* name;
        ViewPreferences preferences;
        // Placements: header, browser (empty when hidden), rack, status
        // (empty when hidden).
        OV::UIA::Rect header, browser, rack, status;
        // The full bar starts 55 pixels into the rack column: at 244 + 55 = 299 beside the
        // browser, and at 55 when the rack column starts at the window's left edge.
        int32_t fullBarLeft;
        int32_t logo;
    };
    // The rows share fixed measures: the rack column is 664 wide in both full views (908 - 244
    // with the browser), and the status line takes the bottom 19 pixels, 621 to 640. In the mini
    // view the rack ends at 51 + 14 = 65 and no status line follows.
    const Case cases[] = {
        {"browser shown",
         {},
         {0, 0, 908, 51},
         {0, 51, 244, 621},
         {244, 51, 908, 621},
         {0, 621, 908, 640},
         244 + 55,
         MainHeaderPanel::NarrowLogoPicture},
        {"browser hidden",
         {false, false},
         {0, 0, 664, 51},
         {},
         {0, 51, 664, 621},
         {0, 621, 664, 640},
         55,
         MainHeaderPanel::WideLogoPicture},
        {"mini view",
         {true, true},
         {0, 0, 649, 51},
         {},
         {0, 51, 649, 65},
         {},
         55,
         MainHeaderPanel::NarrowLogoPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.preferences.Apply();
        Open();
        EXPECT_EQ(Placement(controller->GetHeaderPanel()), c.header);
        // The placement belongs to the window manager and the size to the form, so the two could
        // drift apart; both are compared with the same rectangle here and for the rack.
        EXPECT_EQ(controller->GetHeaderPanel()->GetSize(), (OV::UIA::Size{c.header.Width(), c.header.Height()})) << "the form takes its placement";
        EXPECT_EQ(controller->GetBrowserPanel()->IsShown(), !c.browser.IsEmpty());
        // An empty rectangle in the row means hidden. The placement of a hidden panel is left
        // unchecked, as nothing is promised about it.
        if (!c.browser.IsEmpty()) {
            EXPECT_EQ(Placement(controller->GetBrowserPanel()), c.browser);
        }
        EXPECT_EQ(Placement(controller->GetRackPanel()), c.rack);
        EXPECT_EQ(controller->GetRackPanel()->GetSize(), (OV::UIA::Size{c.rack.Width(), c.rack.Height()}));
        EXPECT_EQ(controller->GetStatusPanel()->IsShown(), !c.status.IsEmpty());
        if (!c.status.IsEmpty()) {
            EXPECT_EQ(Placement(controller->GetStatusPanel()), c.status);
        }

        // The header is told: its full bar stands in the rack column, the
        // logo suits the view and the right-hand controls keep to the edge.
        MainHeaderPanel& header = *controller->GetHeaderPanel();
        EXPECT_EQ(header.FindControl(MainHeaderPanel::FullBarControl)->GetRect().left, c.fullBarLeft);
        EXPECT_EQ(header.FindControl(MainHeaderPanel::FullBarControl)->GetRect().top, 0);
        EXPECT_EQ(LogoPicture(header), c.logo);
        // The right-hand controls are measured from the header's right edge inwards, so one set of
        // offsets fits every width. At 908 the second logo ends at 903, and the mini view's
        // background and switch end 4 and 6 pixels left of where that logo starts.
        const OV::UIA::Rect second = header.FindControl(MainHeaderPanel::SecondLogoControl)->GetRect();
        EXPECT_EQ(second.right, c.header.Width() - 5);
        EXPECT_EQ(header.FindControl(MainHeaderPanel::MiniViewBackgroundControl)->GetRect().right, second.left - 4);
        EXPECT_EQ(header.FindControl(MainHeaderPanel::MiniViewSwitchControl)->GetRect().right, second.left - 6);
        // The two bars exclude each other: the mini flag hides the full bar and shows the mini
        // bar. The full bar's position is checked above in the mini view too, although it is
        // hidden there.
        EXPECT_EQ(header.FindControl(MainHeaderPanel::FullBarControl)->IsVisible(), !c.preferences.mini);
        EXPECT_EQ(header.FindControl(MainHeaderPanel::MiniBarControl)->IsVisible(), c.preferences.mini);
        engine->DetachGui(true);
        window.reset();
    }
}

// Here the window stays open while the preferences change, and UpdateLayout has to bring the
// window size, the panels' visibility and their places into line in one call.
TEST_F(MainWindow, TheViewsChangeTheLayoutWhenTheyAskForIt)
{
    Open();
    ViewPreferences{false, false}.Apply();
    controller->UpdateLayout();
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{664, 640}));
    EXPECT_FALSE(controller->GetBrowserPanel()->IsShown());
    EXPECT_EQ(Placement(controller->GetRackPanel()), (OV::UIA::Rect{0, 51, 664, 621}));

    ViewPreferences{false, true, 1, {908, 640, 1200, 800, 908, 640}}.Apply();
    controller->UpdateLayout();
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{1200, 800}));
    // Extra width goes to the browser and the rack keeps its 664 pixels: 1200 - 664 = 536 is where
    // they meet. Extra height goes to both, down to the status line at 800 - 19 = 781.
    EXPECT_EQ(Placement(controller->GetBrowserPanel()), (OV::UIA::Rect{0, 51, 536, 781}));
    EXPECT_EQ(Placement(controller->GetRackPanel()), (OV::UIA::Rect{536, 51, 1200, 781}));
    EXPECT_EQ(Placement(controller->GetStatusPanel()), (OV::UIA::Rect{0, 781, 1200, 800}));

    // Only the changed panel moves; the others stay where they were.
    controller->MoveForm(controller->GetStatusPanel(), {5, 5});
    // Both panels are pushed out of place, but LayoutForms is given the rack alone. The rack must
    // return to its rectangle while the status line keeps its left edge at 5, where a full layout
    // would have set it to 0.
    controller->MoveForm(controller->GetRackPanel(), {7, 7});
    controller->LayoutForms(controller->GetRackPanel());
    EXPECT_EQ(Placement(controller->GetRackPanel()), (OV::UIA::Rect{536, 51, 1200, 781}));
    EXPECT_EQ(Placement(controller->GetStatusPanel()).left, 5);
}

TEST_F(MainWindow, NothingIsLaidOutBeforeThePanelsAreBuilt)
{
    // Opened without an engine, the controller has a window but no panels. UpdateLayout must cope
    // with that and still size the window.
    Open(false);
    EXPECT_EQ(controller->GetCount(), 0u) << "no forms without an engine";
    controller->UpdateLayout();
    EXPECT_EQ(controller->GetCount(), 0u);
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{908, 640})) << "the window still takes the stored size";
}

TEST_F(MainWindow, TheBackBufferHoldsAtLeastTheForms)
{
    Open();
    // The buffer is the larger of window and forms in each direction. A window of 300 by 200
    // leaves it at the forms' 908 by 640, and one of 1000 by 700 makes it grow to that size.
    controller->ResizeWindow(300, 200);
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{300, 200})) << "the window takes the size asked for";
    EXPECT_EQ(controller->GetBackBuffer().GetWidth(), 908);
    EXPECT_EQ(controller->GetBackBuffer().GetHeight(), 640);
    controller->ResizeWindow(1000, 700);
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{1000, 700}));
    EXPECT_EQ(controller->GetBackBuffer().GetWidth(), 1000);
    EXPECT_EQ(controller->GetBackBuffer().GetHeight(), 700);
}

TEST_F(MainWindow, ThePanelsAreBuiltInsideTheGuiLockAndTakeTheContext)
{
    Open();
    // The count is asserted first because the form indices 0 to 3 are used right below.
    ASSERT_EQ(controller->GetCount(), 4u);
    // Placed in the order header, browser, rack, status line.
    EXPECT_EQ(controller->GetForm(0), controller->GetHeaderPanel());
    EXPECT_EQ(controller->GetForm(1), controller->GetBrowserPanel());
    EXPECT_EQ(controller->GetForm(2), controller->GetRackPanel());
    EXPECT_EQ(controller->GetForm(3), controller->GetStatusPanel());
    EXPECT_EQ(controller->GetHeaderPanel()->GetResourceId(), 52);
    EXPECT_EQ(controller->GetBrowserPanel()->GetResourceId(), 128);
    EXPECT_EQ(controller->GetRackPanel()->GetResourceId(), 142);
    EXPECT_EQ(controller->GetStatusPanel()->GetResourceId(), 49);
    // The casts to the common base give the braced list a single element type, which the range
    // loop needs to deduce it.
    for (FormController* panel : {static_cast<FormController*>(controller->GetHeaderPanel()),
                                  static_cast<FormController*>(controller->GetRackPanel()),
                                  static_cast<FormController*>(controller->GetStatusPanel())}) {
        EXPECT_EQ(panel->GetContext(), &controller->GetContext());
        EXPECT_EQ(panel->GetEngine(), engine.get());
    }
    // A lock still held after Open would leave this context current on the test's thread.
    EXPECT_EQ(GuiContext::Current(), nullptr) << "the lock is left";
    EXPECT_EQ(engine->GetAttachedGui(), controller);
}

TEST_F(MainWindow, ThePanelsArePaintedWhereTheyAreLaidOut)
{
    Open();
    // The pixels are read after ticks, as the painting is done there; the same holds after the
    // hint is shown and after it is hidden.
    Ticks(2);
    const window::WindowId id = window->GetHandle();
    const int32_t width = screen->GetGeometry(id).Width();
    // The pixels lie row by row, so the index is y * width + x: at a width of 908, (220, 25) is
    // element 25 * 908 + 220 = 22920. The width is read once, which holds as long as the test does
    // not resize the window.
    auto pixel = [&](int32_t x, int32_t y) { return screen->GetPixels(id)[size_t(y) * size_t(width) + size_t(x)]; };
    // Each form's own background, away from its captions.
    EXPECT_EQ(pixel(220, 25), 0xFF30363Cu) << "header";
    // The browser is covered by the view shown, the first on a new
    // settings store.
    ASSERT_EQ(GetPreferences().lastBrowserView.load(), 0);
    // Host 0 matches the view number asserted just above. The expected colour is taken from that
    // view's own form, so a changed background there needs no change here.
    OV::VGX::Form* files = controller->GetBrowserPanel()->GetHost(0)->GetForm();
    ASSERT_NE(files, nullptr);
    // Its margin left of the tree and the list.
    EXPECT_EQ(pixel(2, 300), files->GetBackground().GetColor()) << "browser";
    EXPECT_EQ(pixel(500, 300), 0xFF000000u) << "the rack's page list";
    EXPECT_EQ(pixel(700, 630), 0xFF15191Du) << "status line";

    // The hint is drawn over them with its picture's frame.
    controller->ShowHint({400, 300}, {120, 30}, "hint");
    // The hint covers 400 to 520 across and 300 to 330 down, so (401, 315) is just inside its left
    // edge at half height. Without the hint that point shows the rack's black page list, which is
    // why black means gone again below.
    Ticks(1);
    EXPECT_NE(pixel(401, 315), 0xFF000000u);
    controller->HideHint();
    Ticks(1);
    EXPECT_EQ(pixel(401, 315), 0xFF000000u) << "and gone again";
}
