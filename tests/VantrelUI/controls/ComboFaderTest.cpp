// The parameter fader on the module's fader forms: its bar at the ends and
// the middle (unipolar across and upright, bipolar), the value hint that
// follows the handle 22 pixels above it while dragging and goes on release,
// and the reset value a rebinding keeps.
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/parametertable/ParameterConversion.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <string>

namespace ComboFaderTesting {

using namespace ParameterControlsTesting;

const char* const FaderForm = R"(
form 61102
size 260 120

control 1 ComboFader
    rect 10 30 97 46
    class ComboFaderSubFormUni
    form 42

control 2 ComboFader
    rect 120 10 137 98
    class ComboFaderSubFormUni
    form 98

control 3 ComboFader
    rect 150 30 239 50
    class ComboFaderSubFormBi
    form 144
)";

constexpr uint32_t BarColour = 0xFF59959E, TrackColour = 0xFF1E3236;

struct FaderWindow : public ParameterControlsWindow {
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        Show(61102, FaderForm);
        if (HasFatalFailure())
            return;
        for (int32_t id : {1, 2, 3}) {
            faders[id - 1] = Find<ComboFader>(id);
            ASSERT_NE(faders[id - 1], nullptr);
            ASSERT_NE(faders[id - 1]->GetFaderForm(), nullptr) << id;
        }
        faders[1]->SetVertical(true);
        faders[0]->AddListener(&heard);
    }
    OV::UIA::Rect Bar(int32_t id) const { return faders[id - 1]->GetFaderForm()->bar->GetRect(); }

    ComboFader* faders[3] = {};
    Heard<ComboFaderEvent> heard;
};


TEST_F(FaderWindow, BarsAtTheEndsAndTheMiddle)
{
    struct Case {
        int32_t fader;
        float value;
        OV::UIA::Rect bar;
    };
    // Form 42's track is 3..84 across, form 98's 3..85 upright and form
    // 144's 3..86 across with its centre at 44.
    for (Case c : {Case{1, 0.0f, {3, 5, 3, 11}}, Case{1, 0.5f, {3, 5, 43, 11}}, Case{1, 1.0f, {3, 5, 84, 11}},
                   Case{2, 0.0f, {6, 85, 11, 85}}, Case{2, 0.5f, {6, 44, 11, 85}}, Case{2, 1.0f, {6, 3, 11, 85}},
                   Case{3, 0.0f, {3, 7, 44, 13}}, Case{3, 0.5f, {44, 7, 44, 13}}, Case{3, 1.0f, {44, 7, 86, 13}}}) {
        SCOPED_TRACE(testing::Message() << c.fader << " at " << c.value);
        faders[c.fader - 1]->SetValue(c.value);
        EXPECT_EQ(Bar(c.fader), c.bar);
    }
    // As drawn: full, the bar colours the track beside the handle at the
    // right end; empty, the track shows there.
    for (float value : {1.0f, 0.0f}) {
        faders[0]->SetValue(value);
        form->SetDirtyFlag();
        Ticks(1);
        EXPECT_EQ(Pixel(10 + 60, 30 + 8), value == 1.0f ? ComboFaderTesting::BarColour : ComboFaderTesting::TrackColour);
    }
}

TEST_F(FaderWindow, TheHintFollowsTheHandle22PixelsAboveWhileDraggingAndGoesOnRelease)
{
    const int32_t tag = AmplifierVolumeTag;
    ComboFader& fader = *faders[0];
    fader.controller = &panel;
    fader.SetParameterId(tag);
    fader.SetValue(0.0f);
    const OV::VGX::SelectorControl& handle = *fader.GetFaderForm()->fader;
    Press(Left, 10 + 4, 30 + 8);
    for (int32_t x : {30, 50}) {
        SCOPED_TRACE(x);
        Move(x, 30 + 8, LeftHeld);
        ASSERT_TRUE(owner.hint.shown);
        // Handle 9 pixels wide on a fader of 87 at (10, 30) of the window.
        const float value = fader.GetValue();
        EXPECT_GT(value, 0.0f);
        EXPECT_EQ(owner.hint.position.x, 10 + 4 + int32_t(value * 78) - 26);
        EXPECT_EQ(owner.hint.position.y, 30 - 22);
        EXPECT_NEAR(owner.hint.position.x + 26 - 4, 10 + handle.GetHandlePosition(handle.GetPosition()).x, 1)
            << "over the handle";
        EXPECT_EQ(owner.hint.minimum.width, 56);
        EXPECT_EQ(owner.hint.minimum.height, 22);
        const std::string display =
            engine->GetParameter(Address, tag, ValueForm::Display, panel.slot, panel.group, panel.mode).AsText();
        EXPECT_FALSE(display.empty());
        EXPECT_EQ(owner.hint.text, display + " " + GetEngineParameterUnit(tag));
    }
    Release(Left, 50, 30 + 8);
    EXPECT_FALSE(owner.hint.shown);
    ASSERT_GE(heard.records.size(), 3u);
    EXPECT_FALSE(heard.records[heard.records.size() - 2].final);
    EXPECT_TRUE(heard.records.back().final);
    EXPECT_EQ(heard.records.back().kind, 1);

    // Unbound, the fader is told but shows no hint.
    fader.SetParameterId(0);
    heard.records.clear();
    Press(Left, 10 + 4, 30 + 8);
    Move(40, 30 + 8, LeftHeld);
    EXPECT_FALSE(owner.hint.shown);
    EXPECT_FALSE(heard.records.empty());
    Release(Left, 40, 30 + 8);
}

TEST_F(FaderWindow, RebindingTheSameTagKeepsTheResetValue)
{
    ComboFader& fader = *faders[0];
    const OV::VGX::SelectorControl& handle = *fader.GetFaderForm()->fader;
    fader.SetParameterId(AmplifierVolumeTag);
    char text[ParameterTextCapacity] = {};
    const float reset = float(FormatParameterValue(AmplifierVolumeTag, ValueForm::Display, ValueForm::Normalized,
                                                   GetEngineParameterRow(AmplifierVolumeTag).defaultValue, text));
    EXPECT_FLOAT_EQ(handle.GetDefaultValue(), reset);
    fader.SetDefaultValue(0.25f);
    fader.SetParameterId(AmplifierVolumeTag);
    EXPECT_FLOAT_EQ(handle.GetDefaultValue(), 0.25f);
}

} // namespace ComboFaderTesting
