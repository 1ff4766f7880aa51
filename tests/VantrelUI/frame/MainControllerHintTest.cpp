// The hint shown over the editor window, kept inside it and held back while
// a popup menu is open, and text entry ending every other text and value
// field of the window, in sub-forms too.
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <string>

using MainWindowTesting::MainWindow;

namespace HintTesting {

// Counts the end-of-editing messages it gets.
class FieldProbe : public OV::VGX::Control {
public:
    // The type name is that of the control the probe plays. The class is the same for all probes,
    // so the name alone sets a "ValueEdit" apart from a "Label".
    explicit FieldProbe(const char* type) { typeName = type; }
    bool OnEvent(int32_t code, void* data) override
    {
        // The event is counted and still passed on to Control, so the probe otherwise behaves as a
        // plain control.
        if (code == OV::VGX::EventKeyFocusTaken)
            ++endings;
        return Control::OnEvent(code, data);
    }
    int endings = 0;
};

class Hints : public MainWindow {
protected:
    // The label the controller shows its hints in, once it has shown one.
    OV::VGX::LabelControl* Label()
    {
        // Looked up by its id on each call and null before the first hint, which is why HintRect
        // falls back to an empty rectangle.
        return dynamic_cast<OV::VGX::LabelControl*>(controller->GetOverlay().FindControl(-664));
    }
    OV::UIA::Rect HintRect() { return Label() != nullptr ? Label()->GetRect() : OV::UIA::Rect{}; }
};

} // namespace HintTesting

using namespace HintTesting;

TEST_F(Hints, AHintFitsItsTextAndStaysInsideTheWindow)
{
    Open();
    const int32_t right = controller->GetExtent().width;
    // The edge cases below are laid out for this width, so the test stops here if the window has
    // another.
    ASSERT_EQ(right, 908);
    controller->ShowHint({0, 0}, {0, 0}, "x");
    ASSERT_NE(Label(), nullptr);
    // The look the hint takes once the window is built.
    EXPECT_EQ(Label()->GetFontId(), 26);
    EXPECT_EQ(Label()->item.GetMode(), 3u);
    EXPECT_EQ(Label()->item.GetPictureId(), 664);
    EXPECT_EQ(Label()->item.GetHorizontalAlignment(), 1u);
    EXPECT_EQ(Label()->item.GetVerticalAlignment(), 1u);
    EXPECT_EQ(Label()->item.GetTopInset(), -1);
    OV::VGX::Font* font = Label()->item.GetFont();
    ASSERT_NE(font, nullptr);
    // A hint is 2 higher than its font and 12 wider than its text. Measuring with the label's own
    // font keeps the expected sizes tied to the font that was really loaded.
    const int32_t height = font->GetHeight() + 2;
    auto width = [font](const std::string& text) { return font->GetTextWidth(text.c_str(), -1) + 12; };
    const std::string longText(400, 'W');
    ASSERT_GT(width(longText), right) << "a hint wider than the window";

    struct Case {
        const char* name;
        OV::UIA::Point position;
        OV::UIA::Size minimum;
        std::string text;
        OV::UIA::Rect expected;
    };
    // At x = 880 a hint of width w passes the right edge by 880 + w - 908 and moves left by that
    // much, so that it ends at 908. For the long text this would put the left edge below 0, so it
    // is raised to 0 while the rectangle keeps its full width.
    const Case cases[] = {
        {"its text's size", {100, 200}, {0, 0}, "Cutoff", {100, 200, 100 + width("Cutoff"), 200 + height}},
        {"widened and heightened to the minimum", {100, 200}, {300, 40}, "Cutoff", {100, 200, 400, 240}},
        {"shifted left by what passes the right edge", {880, 10}, {0, 0}, "Cutoff",
         {right - width("Cutoff"), 10, right, 10 + height}},
        {"then right to 0, cut by the window", {500, 10}, {0, 0}, longText, {0, 10, width(longText), 10 + height}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->ShowHint(c.position, c.minimum, c.text.c_str());
        EXPECT_TRUE(controller->GetOverlay().IsShown());
        EXPECT_EQ(HintRect(), c.expected);
        EXPECT_EQ(Label()->GetText(), c.text);
    }

    controller->HideHint();
    EXPECT_FALSE(controller->GetOverlay().IsShown());
    // The overlay is already hidden at this point, so a hint brought up by the null text would be
    // noticed.
    controller->ShowHint({5, 5}, {0, 0}, nullptr);
    EXPECT_FALSE(controller->GetOverlay().IsShown()) << "no hint without text";
}

TEST_F(Hints, NothingChangesWhileAPopupMenuIsOpen)
{
    Open();
    controller->ShowHint({10, 10}, {0, 0}, "before");
    const OV::UIA::Rect shownRect = HintRect();

    auto* menu = new OV::VGX::PopupMenu;
    menu->AppendItem("item", nullptr, 1);
    // The panel takes the menu over, and the test does not delete it.
    controller->GetRackPanel()->AddControl(menu);
    menu->Popup(20, 20, controller->GetRackPanel(), false, false);
    ASSERT_EQ(OV::VGX::PopupMenu::GetOpenTree(), menu);

    controller->ShowHint({300, 300}, {0, 0}, "during");
    EXPECT_EQ(HintRect(), shownRect);
    EXPECT_EQ(Label()->GetText(), "before");
    controller->HideHint();
    EXPECT_TRUE(controller->GetOverlay().IsShown()) << "the hint stays while the menu is open";

    OV::VGX::PopupMenu::CloseAll();
    // The same call that had no effect under the open menu hides the hint now that the menu is
    // closed.
    controller->HideHint();
    EXPECT_FALSE(controller->GetOverlay().IsShown());
}

TEST_F(Hints, TextEntryEndsEveryOtherTextAndValueField)
{
    Open();
    RackPanel* rack = controller->GetRackPanel();
    auto* text = new FieldProbe("TextEdit");
    auto* value = new FieldProbe("ValueEdit");
    auto* label = new FieldProbe("Label");
    rack->AddControl(text);
    rack->AddControl(value);
    rack->AddControl(label);
    // A field in a sub-form of a sub-form of the status line.
    auto* outer = new OV::VGX::SubFormControl;
    // Form 49 only serves to give the sub-form a form of its own, to which further controls can be
    // added.
    outer->SetFormId(49);
    controller->GetStatusPanel()->AddControl(outer);
    ASSERT_NE(outer->GetForm(), nullptr);
    auto* inner = new OV::VGX::SubFormControl;
    inner->SetFormId(49);
    outer->GetForm()->AddControl(inner);
    ASSERT_NE(inner->GetForm(), nullptr);
    auto* nested = new FieldProbe("ValueEdit");
    inner->GetForm()->AddControl(nested);

    EXPECT_FALSE(controller->IsTextEntryActive());
    controller->SetKeyReceiver(text, true);
    EXPECT_TRUE(controller->IsTextEntryActive());
    EXPECT_EQ(controller->GetKeyReceiver(), text) << "the keys go to the field";
    EXPECT_EQ(text->endings, 0) << "the field being edited is spared";
    EXPECT_EQ(value->endings, 1);
    EXPECT_EQ(nested->endings, 1) << "in sub-forms, however deep";
    EXPECT_EQ(label->endings, 0) << "other controls are not told";

    controller->SetKeyReceiver(text, false);
    EXPECT_FALSE(controller->IsTextEntryActive());
    EXPECT_EQ(controller->GetKeyReceiver(), nullptr);
    EXPECT_EQ(value->endings, 1) << "the end of entry ends no other field";

    // Deselecting everything ends every field; the hub asks for it.
    controller->GetContext().DeselectAll();
    // No field is spared this time: text goes from 0 to 1, value and nested from 1 to 2.
    // EndTextEditing then spares the control it is given, so text reaches 2 while value stays at
    // 2.
    EXPECT_EQ(text->endings, 1);
    EXPECT_EQ(value->endings, 2);
    EXPECT_EQ(nested->endings, 2);
    controller->EndTextEditing(value);
    EXPECT_EQ(text->endings, 2);
    EXPECT_EQ(value->endings, 2) << "kept";
}

TEST_F(Hints, ClosingTheEditorTakesTheHintAndTheOpenMenuAlong)
{
    for (bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "menu over the window" : "menu in its form");
        // Each pass opens the editor anew, so the pass before must leave neither a window nor an
        // open menu behind.
        Open();
        controller->ShowHint({10, 10}, {0, 0}, "hint");
        auto* menu = new OV::VGX::PopupMenu;
        menu->AppendItem("item", nullptr, 1);
        controller->GetRackPanel()->AddControl(menu);
        menu->Popup(20, 20, controller->GetRackPanel(), hosted, false);
        ASSERT_EQ(OV::VGX::PopupMenu::GetOpenTree(), menu);
        // The GUI is detached from the engine while its window still exists, and the window goes
        // after it. The menu pointer is not used again, as the panel that took the menu goes with
        // the editor; only the open tree is checked.
        engine->DetachGui(true);
        window.reset();
        EXPECT_EQ(OV::VGX::PopupMenu::GetOpenTree(), nullptr) << "the menu was closed";
    }
}
