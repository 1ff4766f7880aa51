// The start-up window of the main controller on the headless window
// system: centred on the work area at its form's size, owned by the
// editor's window, showing the program's version and its build date; the
// progress moves its meter and status on screen at once; hiding it takes
// its window away.
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "VantrelUI/frame/StartupWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace StartupTesting {

// The month count (year × 12 + month) of a date as the compiler writes it,
// "Mmm dd yyyy"; -1 for any other text.
int32_t CompilerDateMonths(const std::string& text)
{
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (text.size() != 11 || text[3] != ' ' || text[6] != ' ')
        return -1;
    const std::size_t month = months.find(text.substr(0, 3));
    const int32_t year = std::atoi(text.c_str() + 7);
    if (month == std::string::npos || month % 3 != 0 || year < 1970)
        return -1;
    return year * 12 + int32_t(month / 3);
}

using MainWindowTesting::MainWindow;

class Startup : public MainWindow {
protected:
    std::string LabelText(int32_t id)
    {
        const auto* label = dynamic_cast<OV::VGX::LabelControl*>(Content()->FindControl(id));
        return label != nullptr ? label->GetText() : "(no label)";
    }
    OV::VGX::Form* Content() { return controller->GetStartupWindow()->GetContent(); }
    OV::VGX::LevelMonitorControl* Meter()
    {
        return dynamic_cast<OV::VGX::LevelMonitorControl*>(Content()->FindControl(StartupMeterControl));
    }
    // The colour on screen at the point of the meter's bar, in the window.
    uint32_t OnScreen(window::WindowId id, int32_t x, int32_t y)
    {
        const window::Rect geometry = screen->GetGeometry(id);
        const std::vector<uint32_t>& pixels = screen->GetPixels(id);
        const std::size_t at = std::size_t(y) * std::size_t(geometry.Width()) + std::size_t(x);
        return at < pixels.size() ? pixels[at] : 0;
    }
};

} // namespace StartupTesting

using StartupTesting::CompilerDateMonths;
using StartupTesting::Startup;

TEST_F(Startup, ShowsTheVersionCentredAndMovesItsMeterAsTheWorkGoesOn)
{
    Open();
    screen->SetWorkArea({0, 0, 1000, 700});
    EXPECT_EQ(controller->GetStartupWindow(), nullptr);
    controller->ShowStartupWindow(window.get());
    const StartupWindow* startup = controller->GetStartupWindow();
    ASSERT_NE(startup, nullptr);
    const window::WindowId id = startup->GetWindow()->GetHandle();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(screen->GetParent(id), window->GetHandle()) << "owned by the editor's window";
    const window::Rect geometry = screen->GetGeometry(id);
    EXPECT_EQ(geometry.Width(), 400);
    EXPECT_EQ(geometry.Height(), 176);
    EXPECT_EQ(geometry.left, (1000 - 400) / 2);
    EXPECT_EQ(geometry.top, (700 - 176) / 2);

    // The test program carries no version text: the window layer's stand-in
    // replaces the form's own "2.0.000".
    EXPECT_EQ(LabelText(StartupVersionControl), "?.??.???");
    // The build date is the program's own: within a year of when this test
    // was compiled, whichever of the two was compiled first.
    const int32_t built = CompilerDateMonths(LabelText(StartupBuildDateControl));
    ASSERT_NE(built, -1) << LabelText(StartupBuildDateControl);
    EXPECT_LE(std::abs(built - CompilerDateMonths(__DATE__)), 12) << LabelText(StartupBuildDateControl);
    EXPECT_EQ(LabelText(StartupStatusControl), "Status: Preparing");

    // The meter's bar runs from x 16 to 384 at y 98..108 of the window; its
    // middle is the trough before and lit after half the work.
    const uint32_t trough = OnScreen(id, 200, 103);
    ASSERT_NE(trough, 0u) << "the window was presented";
    const struct {
        int32_t percent;
        const char* text;
        uint32_t frame;
        bool middleLit;
    } steps[] = {{0, "Scanning", 0, false}, {25, "Loading samples", 6, false}, {60, "Building maps", 14, true},
                 {100, "Done", 23, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.percent);
        controller->SetStartupProgress(step.percent, step.text);
        EXPECT_EQ(LabelText(StartupStatusControl), step.text);
        ASSERT_NE(Meter(), nullptr);
        EXPECT_EQ(Meter()->GetLevel(), uint32_t(step.percent));
        EXPECT_EQ(Meter()->GetLevelFrame(), step.frame);
        EXPECT_EQ(OnScreen(id, 200, 103) != trough, step.middleLit) << "shown without waiting for a tick";
    }

    controller->HideStartupWindow();
    EXPECT_EQ(controller->GetStartupWindow(), nullptr);
    EXPECT_FALSE(screen->Exists(id));
    controller->SetStartupProgress(50, "nobody sees this");
}
