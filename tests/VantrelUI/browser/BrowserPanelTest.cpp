// The browser panel (form 128) on the headless window system: the view
// shown for each stored lastBrowserView and after a tab is pressed, the
// tabs and the views' button rows stretched at every width, the preferences
// handed to the views made, and the mouse reaching a view's own operations
// only while it shows and nothing else took it. Two views of the test stand
// in for the Files and Database views.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/browser/BrowserView.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <memory>
#include <string>
#include <vector>

namespace BrowserTesting {

// A view of two button rows under its title label.
const char* const RowsViewForm = R"(
form 51
size 252 536
background colour 0xFF30363C

control 1000 Label
    rect 0 0 240 26
    caption.text "Files"

control 11 Switch
    rect 7 27 60 45
control 12 Switch
    rect 60 27 150 45
control 13 Switch
    rect 150 27 245 45

control 14 Switch
    rect 7 50 100 68
control 15 Switch
    rect 100 50 245 68
)";

// A view of its title label alone.
const char* const PlainViewForm = R"(
form 122
size 252 536
background colour 0xFF30363C

control 1000 Label
    rect 4 0 230 26
)";

struct Call {
    std::string what;
    int32_t x, y;
    bool shift, control;
    bool operator==(const Call&) const = default;
};

// Records what reaches its operations; with rows, puts switches 11 to 13
// and 14, 15 into its two rows.
class TestView : public BrowserView {
public:
    explicit TestView(bool rows) : rows_(rows) {}
    static OV::VGX::Form* CreateWithRows() { return new TestView(true); }
    static OV::VGX::Form* CreatePlain() { return new TestView(false); }

    void Realize() override
    {
        const bool first = !realizedBefore_;
        BrowserView::Realize();
        realizedBefore_ = true;
        if (!first || !rows_)
            return;
        for (int32_t id : {11, 12, 13})
            AddToButtonRow(0, FindControl(id));
        for (int32_t id : {14, 15})
            AddToButtonRow(1, FindControl(id));
        RecordButtonRows();
    }
    void Refresh() override {}
    void ApplyPreferences() override { calls.push_back({"preferences", 0, 0, false, false}); }
    bool OnMouseMove(int32_t x, int32_t y, bool shift, bool control) override
    {
        calls.push_back({"move", x, y, shift, control});
        return true;
    }
    bool OnMouseDown(int32_t x, int32_t y, bool shift, bool control) override
    {
        calls.push_back({"down", x, y, shift, control});
        return true;
    }
    bool OnMouseUp(int32_t x, int32_t y, bool shift, bool control) override
    {
        calls.push_back({"up", x, y, shift, control});
        return true;
    }

    std::vector<Call> calls;

private:
    bool rows_;
    bool realizedBefore_ = false;
};

} // namespace BrowserTesting

struct BrowserPanelView : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        stored = GetPreferences().lastBrowserView.load();
        // The fakes stand in for the editor's views of these names: a name's
        // first registration is the one used, so they go in ahead of the
        // editor's classes.
        OV::VGX::ClearFormRegistry();
        OV::VGX::RegisterFormClass("BrowserViewFiles", &BrowserTesting::TestView::CreateWithRows);
        OV::VGX::RegisterFormClass("BrowserViewFavourites", &BrowserTesting::TestView::CreatePlain);
        RegisterFormsAndControls();
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas(
                 {{"rows.form", BrowserTesting::RowsViewForm}, {"plain.form", BrowserTesting::PlainViewForm}}, "", ""))
            SetModuleResource("FRM", id, bytes);
    }
    void TearDown() override
    {
        panel.reset();
        GetPreferences().lastBrowserView = stored;
        ControlsWindow::TearDown();
    }
    // Form 128 loaded into a new panel while lastBrowserView holds the index.
    BrowserPanel& LoadPanel(int32_t lastView)
    {
        GetPreferences().lastBrowserView = lastView;
        panel.reset();
        std::unique_ptr<OV::VGX::Form> loaded = Load(new BrowserPanel, BrowserPanelForm);
        panel.reset(static_cast<BrowserPanel*>(loaded.release()));
        return *panel;
    }
    // Which views show, and which tabs are lit, by view index: V shown and
    // enabled, - hidden and disabled; 1 lit, 0 not.
    std::string Shown() const
    {
        std::string shown;
        for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i) {
            const OV::VGX::Control* host = panel->GetHost(i);
            shown += host->IsVisible() && host->IsEnabled() ? 'V' : (host->IsVisible() || host->IsEnabled() ? '?' : '-');
            const OV::VGX::SwitchControl* tab = panel->GetTab(i);
            // The lit tab's caption is bold (font 36), the others' plain (9).
            shown += tab->GetState() == 1 && tab->item.GetFontId() == 36   ? '1'
                     : tab->GetState() == 0 && tab->item.GetFontId() == 9 ? '0'
                                                                          : '?';
        }
        return shown;
    }
    void PressTab(int32_t index)
    {
        const OV::UIA::Rect& rect = panel->GetTab(index)->GetRect();
        OV::UIA::MouseButtonEvent press{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0, 1, 1};
        panel->OnEvent(OV::UIA::EventMouseButton, &press);
        OV::UIA::MouseButtonEvent release = press;
        release.action = 2;
        panel->OnEvent(OV::UIA::EventMouseButton, &release);
    }
    BrowserTesting::TestView* View(int32_t index) const
    {
        return dynamic_cast<BrowserTesting::TestView*>(panel->GetHost(index)->GetForm());
    }

    int32_t stored = 0;
    std::unique_ptr<BrowserPanel> panel;
};

// The stored index shows its view alone with its tab lit; an index outside
// 0..4 shows none and lights no tab, and realizing stores nothing. A tab
// pressed shows its view and stores its index; pressing the tab shown
// changes nothing.
TEST_F(BrowserPanelView, TheStoredViewShowsAloneAndATabPressedChoosesAnother)
{
    struct Case {
        int32_t stored;
        const char* shown;
    };
    for (const Case& c : {Case{0, "V1-0-0-0-0"}, Case{1, "-0V1-0-0-0"}, Case{2, "-0-0V1-0-0"},
                          Case{3, "-0-0-0V1-0"}, Case{4, "-0-0-0-0V1"}, Case{-1, "-0-0-0-0-0"},
                          Case{5, "-0-0-0-0-0"}, Case{9, "-0-0-0-0-0"}}) {
        LoadPanel(c.stored);
        EXPECT_EQ(Shown(), c.shown) << c.stored;
        EXPECT_EQ(GetPreferences().lastBrowserView.load(), c.stored);
    }
    struct Press {
        int32_t tab;
        const char* shown;
    };
    for (const Press& p : {Press{4, "-0-0-0-0V1"}, Press{4, "-0-0-0-0V1"}, Press{0, "V1-0-0-0-0"},
                           Press{3, "-0-0-0V1-0"}, Press{1, "-0V1-0-0-0"}}) {
        PressTab(p.tab);
        EXPECT_EQ(Shown(), p.shown) << "tab " << p.tab;
        EXPECT_EQ(GetPreferences().lastBrowserView.load(), p.tab);
    }
    // Ids of the form resource, by view index.
    const int32_t hosts[] = {1, 3, 5, 7, 10}, tabs[] = {2, 6, 4, 9, 8};
    const char* captions[] = {"Files", "Database", "Modules", "Engine", "Auto"};
    for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i) {
        EXPECT_EQ(panel->GetHost(i)->GetId(), hosts[i]);
        EXPECT_EQ(panel->GetTab(i)->GetId(), tabs[i]);
        EXPECT_EQ(panel->GetTab(i)->item.GetText(), captions[i]);
    }
}

// Loading form 128 again into the same panel replaces its controls: the
// panel works with the new hosts and tabs (the old ones are gone), shows
// the view last chosen, and a pressed tab selects once more.
TEST_F(BrowserPanelView, APanelLoadedAgainWorksWithItsNewControls)
{
    LoadPanel(0);
    PressTab(2);
    ASSERT_TRUE(panel->LoadFromResource(BrowserPanelForm));
    for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i) {
        EXPECT_EQ(panel->GetHost(i), panel->FindControl(BrowserPanel::HostIds[size_t(i)])) << i;
        EXPECT_EQ(panel->GetTab(i), panel->FindControl(BrowserPanel::TabIds[size_t(i)])) << i;
    }
    EXPECT_EQ(Shown(), "-0-0V1-0-0");
    panel->SetSize({400, 536});
    EXPECT_EQ(panel->GetTab(4)->GetRect().right, 400 - 7);
    EXPECT_EQ(panel->GetHost(0)->GetRect(), (OV::UIA::Rect{0, 0, 400, 536}));
    PressTab(4);
    EXPECT_EQ(Shown(), "-0-0-0-0V1");
    EXPECT_EQ(GetPreferences().lastBrowserView.load(), 4);
}

// At every width the tabs follow each other without gaps from the first
// tab's left edge, the last ending at the right margin, each keeping its top
// and bottom; every host covers the panel. At the form's own width every
// tab stands where the form put it.
TEST_F(BrowserPanelView, TheTabsEndExactlyAtTheRightMarginAtEveryWidth)
{
    LoadPanel(0);
    std::vector<OV::UIA::Rect> original;
    for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i)
        original.push_back(panel->GetTab(i)->GetRect());
    for (int32_t width = 40; width <= 1600; ++width) {
        panel->SetSize({width, 500});
        for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i) {
            const OV::UIA::Rect& rect = panel->GetTab(i)->GetRect();
            ASSERT_EQ(rect.left, i == 0 ? 7 : panel->GetTab(i - 1)->GetRect().right) << width << " tab " << i;
            ASSERT_EQ(rect.top, original[size_t(i)].top);
            ASSERT_EQ(rect.bottom, original[size_t(i)].bottom);
            EXPECT_EQ(panel->GetHost(i)->GetRect(), (OV::UIA::Rect{0, 0, width, 500})) << width;
        }
        ASSERT_EQ(panel->GetTab(4)->GetRect().right, width - 7) << width;
    }
    panel->SetSize({252, 536});
    for (int32_t i = 0; i < BrowserPanel::ViewCount; ++i)
        EXPECT_EQ(panel->GetTab(i)->GetRect(), original[size_t(i)]) << i;
}

// A view's rows stretch as the tabs do, each row from its own first left
// edge to its own right margin; the title label keeps its margin. A view
// with empty rows only stretches its title label.
TEST_F(BrowserPanelView, AViewsButtonRowsAndTitleStretchWithItsWidth)
{
    LoadPanel(0);
    BrowserTesting::TestView* rows = View(0);
    BrowserTesting::TestView* plain = View(1);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(rows->GetButtonCount(0), 3);
    ASSERT_EQ(rows->GetButtonCount(1), 2);
    EXPECT_EQ(plain->GetButtonCount(0), 0);
    EXPECT_FALSE(rows->GetTitleLabel()->focusable);
    struct RowIds {
        std::vector<int32_t> ids;
        int32_t left, margin;
    };
    const RowIds rowIds[] = {{{11, 12, 13}, 7, 7}, {{14, 15}, 7, 7}};
    for (int32_t width = 60; width <= 1600; width += 7) {
        panel->SetSize({width, 536});
        for (const RowIds& row : rowIds) {
            int32_t x = row.left;
            for (int32_t id : row.ids) {
                const OV::UIA::Rect& rect = rows->FindControl(id)->GetRect();
                ASSERT_EQ(rect.left, x) << width << " button " << id;
                x = rect.right;
            }
            ASSERT_EQ(x, width - row.margin) << width;
        }
        EXPECT_EQ(rows->GetTitleLabel()->GetRect(), (OV::UIA::Rect{0, 0, width - 12, 26})) << width;
        EXPECT_EQ(plain->GetTitleLabel()->GetRect(), (OV::UIA::Rect{4, 0, width - 22, 26})) << width;
    }
    panel->SetSize({252, 536});
    EXPECT_EQ(rows->FindControl(12)->GetRect(), (OV::UIA::Rect{60, 27, 150, 45}));
    EXPECT_EQ(rows->FindControl(15)->GetRect(), (OV::UIA::Rect{100, 50, 245, 68}));
}

// Each view made takes the preferences again; the three views still plain
// forms are passed by.
TEST_F(BrowserPanelView, ThePreferencesReachEveryViewMade)
{
    LoadPanel(0);
    panel->ApplyPreferencesToViews();
    panel->ApplyPreferencesToViews();
    for (int32_t i : {0, 1})
        EXPECT_EQ(View(i)->calls, (std::vector<BrowserTesting::Call>(2, {"preferences", 0, 0, false, false})));
    for (int32_t i : {2, 3, 4}) {
        EXPECT_EQ(View(i), nullptr);
        EXPECT_NE(panel->GetHost(i)->GetForm(), nullptr);
    }
}

// Moves, and left presses, double clicks and releases that no control took
// reach the view's operations with Shift (bit 28) and Control (bit 29);
// other buttons never; nothing while the view is hidden; a press on a
// button of the view is the button's.
TEST_F(BrowserPanelView, TheMouseReachesTheViewOnlyWhileShownAndUntaken)
{
    LoadPanel(0);
    BrowserTesting::TestView* view = View(0);
    ASSERT_NE(view, nullptr);
    const uint32_t shift = OV::UIA::ModifierShift, control = OV::UIA::ModifierCtrl;
    struct Case {
        bool shown;
        int32_t code, x, y;
        uint32_t modifiers;
        int32_t button, action;
        std::vector<BrowserTesting::Call> calls;
        bool handled;
    };
    const int32_t move = OV::UIA::EventMouseMove, button = OV::UIA::EventMouseButton;
    for (const Case& c : std::vector<Case>{
             {true, move, 100, 300, shift | control, 0, 0, {{"move", 100, 300, true, true}}, true},
             {true, move, 101, 301, 0, 0, 0, {{"move", 101, 301, false, false}}, true},
             {true, button, 90, 200, shift, 1, 1, {{"down", 90, 200, true, false}}, true},
             {true, button, 91, 201, control, 1, 3, {{"down", 91, 201, false, true}}, true},
             {true, button, 92, 202, 0, 1, 2, {{"up", 92, 202, false, false}}, true},
             {true, button, 93, 203, 0, 2, 1, {}, false},
             {true, button, 94, 204, 0, 4, 1, {}, false},
             {true, button, 95, 205, 0, 2, 2, {}, false},
             {true, button, 30, 36, 0, 1, 1, {}, true},
             {false, move, 100, 300, 0, 0, 0, {}, false},
             {false, button, 90, 200, 0, 1, 1, {}, false},
         }) {
        view->SetShown(c.shown);
        view->calls.clear();
        bool handled = false;
        if (c.code == move) {
            OV::UIA::MouseMoveEvent event{c.x, c.y, c.modifiers};
            handled = view->OnEvent(c.code, &event);
        } else {
            OV::UIA::MouseButtonEvent event{c.x, c.y, c.modifiers, c.button, c.action};
            handled = view->OnEvent(c.code, &event);
            if (c.action == 1) {
                // Whatever took the press lets go of the mouse again.
                OV::UIA::MouseButtonEvent release{c.x, c.y, 0, c.button, 2};
                view->SetShown(false);
                view->OnEvent(c.code, &release);
            }
        }
        EXPECT_EQ(view->calls, c.calls) << c.code << " at " << c.x << "," << c.y << " shown " << c.shown;
        EXPECT_EQ(handled, c.handled) << c.code << " at " << c.x << "," << c.y << " shown " << c.shown;
    }
}
