// The editor's about box opened from the header's logo: a modal dialog
// titled "About" over the editor window, ended by its Close switch with
// result 1.
#include "VantrelUI/frame/about/ProductAboutDialog.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"

#include <gtest/gtest.h>

#include <string>

using AboutOpener = HeaderTesting::Header;

TEST_F(AboutOpener, TheLogoOpensTheAboutBoxOverTheEditorAndItsCloseSwitchEndsIt)
{
    MainHeaderPanel& strip = *controller->GetHeaderPanel();
    const OV::UIA::Rect placed = Placement(&strip);
    const OV::UIA::Rect logo = strip.FindControl(MainHeaderPanel::SecondLogoControl)->GetRect();
    const window::WindowId editor = window->GetHandle();
    window::WindowId dialog = 0;
    std::string title;
    window::WindowId owner = 0;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        dialog = screen->Topmost();
        title = screen->GetTitle(dialog);
        owner = screen->GetParent(dialog);
        // The surface the box draws on is its one child; the Close switch
        // lies at the switch panel's (0, 64) plus its centre (75, 269).
        window::WindowId surface = dialog + 1;
        ASSERT_EQ(screen->GetParent(surface), dialog);
        screen->InjectButton(surface, 1, true, 75, 64 + 269);
        screen->InjectButton(surface, 1, false, 75, 64 + 269);
        screen->Dispatch();
    });
    const int failed = screen->FailedModalLoops();
    screen->InjectButton(editor, 1, true, placed.left + (logo.left + logo.right) / 2,
                         placed.top + (logo.top + logo.bottom) / 2);
    screen->Dispatch();
    screen->InjectButton(editor, 1, false, placed.left + (logo.left + logo.right) / 2,
                         placed.top + (logo.top + logo.bottom) / 2);
    screen->Dispatch();
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "the Close switch ended the box";
    EXPECT_NE(dialog, editor);
    EXPECT_EQ(title, "About");
    EXPECT_EQ(owner, editor);
    EXPECT_FALSE(screen->Exists(dialog));

    // The opener itself answers the box's result.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        window::WindowId surface = screen->Topmost() + 1;
        screen->InjectButton(surface, 1, true, 75, 64 + 269);
        screen->InjectButton(surface, 1, false, 75, 64 + 269);
        screen->Dispatch();
    });
    EXPECT_EQ(ShowAboutDialog(controller), 1);
}
