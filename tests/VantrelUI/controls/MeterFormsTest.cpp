// The module's meter forms as the meter reads them: each has the size, the
// bar and the clip lights its owners place, and each, like a form holding
// the meter and progress bar controls, writes back the bytes it was
// compiled to, so the schemas store what the controls read.
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"

#include <memory>

namespace MeterFormsTesting {

const char* const Placing = R"(
form 61003
size 200 160

control 7 LevelMeter
    rect 10 10 14 154
    form 162

control 3 ProgressBar
    rect 24 20 198 32
)";

} // namespace MeterFormsTesting

using MeterForms = ControlsTesting::ControlsWindow;

TEST_F(MeterForms, EveryMeterFormHasItsSizeBarAndLightsAndWritesBackItsRecord)
{
    struct Case {
        int32_t id, width, height;
        OV::UIA::Rect bar;
        uint32_t barLayer;
        OV::UIA::Rect light;
    };
    for (Case c : {Case{31, 4, 78, {0, 5, 4, 78}, 3, {0, 0, 4, 3}}, Case{90, 4, 78, {0, 5, 4, 78}, 3, {0, 0, 4, 3}},
                   Case{135, 9, 28, {0, 4, 9, 28}, 5, {0, 0, 9, 2}}, Case{136, 4, 28, {0, 4, 4, 28}, 5, {0, 0, 4, 2}},
                   Case{147, 20, 7, {0, 0, 18, 7}, 5, {18, 0, 20, 7}}, Case{149, 9, 14, {0, 2, 9, 14}, 5, {0, 0, 9, 1}},
                   Case{150, 4, 14, {0, 2, 4, 14}, 5, {0, 0, 4, 1}}, Case{154, 79, 7, {0, 0, 75, 7}, 5, {77, 0, 79, 7}},
                   Case{155, 79, 14, {0, 0, 75, 14}, 5, {77, 0, 79, 14}},
                   Case{162, 4, 144, {0, 5, 4, 144}, 3, {0, 0, 4, 3}}}) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<OV::VGX::Form> form = Load(new LevelMeterForm, c.id);
        EXPECT_EQ(form->GetSize().width, c.width);
        EXPECT_EQ(form->GetSize().height, c.height);
        OV::VGX::Control* bar = form->FindControl(16);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetRect(), c.bar);
        EXPECT_EQ(bar->GetLayer(), c.barLayer);
        for (int32_t light : {2, 3}) {
            ASSERT_NE(form->FindControl(light), nullptr) << light;
            EXPECT_EQ(form->FindControl(light)->GetRect(), c.light) << light;
        }
        EXPECT_EQ(Written(*form), ModuleFormRecord(c.id));
    }
}

TEST_F(MeterForms, AFormPlacingAMeterAndAProgressBarWritesBackItsRecord)
{
    std::map<int, std::string> compiled =
        WidgetTesting::CompileWithModuleSchemas({{"placing.form", MeterFormsTesting::Placing}}, "", "");
    SetModuleResource("FRM", 61003, compiled.at(61003));
    std::unique_ptr<OV::VGX::Form> form = Load(new OV::VGX::Form, 61003);
    auto* meter = dynamic_cast<LevelMeter*>(form->FindControl(7));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->GetFormId(), 162);
    EXPECT_EQ(meter->GetFormClassName(), "LevelMeterForm");
    ASSERT_NE(dynamic_cast<ProgressBar*>(form->FindControl(3)), nullptr);
    EXPECT_EQ(Written(*form), compiled.at(61003));
}
