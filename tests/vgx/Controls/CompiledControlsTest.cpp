// Forms of the library's own controls compiled by the resource tools from
// the schemas in resources/forms, read into forms over the module's built
// pictures, written back to the same bytes, and painted: what the controls
// draw is probed in the pictures the module carries.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/ScopeControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <filesystem>

using OV::UIA::Image;
using OV::VGX::SelectorControl;
using OV::VGX::Form;

namespace CompiledControlsTesting {

const std::string Records = VANTREL_RESOURCE_RECORDS;
constexpr int32_t MeterStrip = 1243;

// Rectangles are left, top, right, bottom, so the meter is 8 wide and 40 high. The shade lies over
// bare background, which lets its blending be probed alone. Control 4 names a class that the
// fixture does not register, and the form must still load and write back unchanged.
const char* const Displays = R"(
form 910
size 100 60
background colour 0xFF808080

control 1 LevelMonitor
    rect 4 4 12 44
    picture 1243
    peaks 2

control 2 Scope
    rect 20 10 60 50
    colour 0xFF00FF00
    mode 1
    background.mode colour
    background.colour 0xFF000000

control 3 ShadeArea
    rect 70 0 100 60
    colour 0x80000000

control 4 SubForm
    rect 0 50 20 60
    class "Nothing registered"
)";

// The step counts decide the values checked after the mouse events: 16 steps make the knob coarse,
// 1000 make the fader snap to thousandths.
const char* const Selectors = R"(
form 911
size 200 140

control 1 Selector
    rect 10 10 34 34
    handle 1240
    frames 1
    disabledframe 1
    steps 16
    dragmode 2
    default 0.5
    reset 3

control 2 Selector
    rect 40 10 60 120
    handle 1241
    steps 1000
    keyboard 1

control 3 Selector
    rect 70 10 180 30
    handle 1242
    vertical 0
    dragmode 1
    margin 0
    minimum -1
    speed 0.5
    fine 0.1
)";

// Colours of the module's selector pictures.
constexpr uint32_t KnobBody = 0xFF586068, KnobMark = 0xFFF0F4F8, DisabledKnob = 0xFF9098A0, Grip = 0xFFE8ECF0;

// Every schema the module's forms are compiled with.
std::map<std::string, std::string> Schemas()
{
    // Keyed by file name, because the compiler helper takes schemas and form sources together in
    // one map; SetUp adds the two .form texts to it.
    std::map<std::string, std::string> schemas;
    for (const auto& file : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/resources/forms"))
        if (file.path().extension() == ".schema")
            schemas[file.path().filename().string()] = ReadBytes(file.path().string());
    return schemas;
}

} // namespace CompiledControlsTesting


// Each test starts with a fresh registry, fresh module resources and an open container. The
// container is opened last, after every picture and form has been set.
struct CompiledControls : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        OV::VGX::RegisterScopeControl();
        OV::VGX::RegisterBuiltinControlTypes();
        ClearModuleResources();
        SetModuleResource("PM", 1, ReadBytes(CompiledControlsTesting::Records + "/PM/1"));
        for (const auto& file : std::filesystem::directory_iterator(CompiledControlsTesting::Records + "/PICTURE"))
            SetModuleResource("PICTURE", std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        std::map<std::string, std::string> sources = CompiledControlsTesting::Schemas();
        sources["displays.form"] = CompiledControlsTesting::Displays;
        sources["selectors.form"] = CompiledControlsTesting::Selectors;
        // Being static, this is compiled by the first test in the process and reused by the
        // others, since running the resource tools is slow work. The sources must therefore be the
        // same for every test: a later change to them would have no effect here.
        static const std::map<int, std::string> compiled =
            FormTesting::CompileForms(sources, "1240, 1241, 1242, 1243", "");
        forms = compiled;
        for (const auto& [id, bytes] : forms)
            SetModuleResource("FRM", id, bytes);
        ASSERT_TRUE(resources.Open(1, 0));
    }
    void TearDown() override
    {
        // The container is closed before the resources it reads are cleared, and the regions, set
        // up first, are shut down last.
        resources.Close();
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    // The form keeps a pointer to the fixture's container, so it must not outlive the test. EXPECT
    // is used because the ASSERT macros cannot return from a function that has a result.
    std::unique_ptr<Form> Load(int32_t id)
    {
        auto form = std::make_unique<Form>();
        form->SetResourceContainer(&resources);
        EXPECT_TRUE(form->LoadFromResource(id));
        return form;
    }
    // The image takes the form's size and the region covers all of it, so every control is painted
    // and probe coordinates are form coordinates.
    void PaintAll(Form& form, Image& image)
    {
        OV::UIA::Size size = form.GetSize();
        image.Resize(size.width, size.height, true);
        OV::GP::Region area;
        area.SetRect(0, 0, size.width, size.height);
        form.PaintControls(image, area);
    }

    OV::VGX::ResourceContainer resources;
    // The compiled bytes by form id, kept as the reference for the write-back comparison.
    std::map<int, std::string> forms;
};

TEST_F(CompiledControls, CompiledFormsOfTheControlsReadAndWriteBackToTheSameBytes)
{
    for (const auto& [id, bytes] : forms) {
        SCOPED_TRACE(id);
        std::unique_ptr<Form> form = Load(id);
        // Comparing whole records catches a property that is dropped, reordered or written with
        // another value, without naming each one.
        std::string back = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form->Write(writer); });
        EXPECT_EQ(back, bytes);
    }
}

TEST_F(CompiledControls, TheMeterScopeAndShadeDrawTheModulePictures)
{
    std::unique_ptr<Form> form = Load(910);
    auto* meter = dynamic_cast<OV::VGX::LevelMonitorControl*>(form->FindControl(1));
    auto* scope = dynamic_cast<OV::VGX::ScopeControl*>(form->FindControl(2));
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(dynamic_cast<OV::VGX::ShadeAreaControl*>(form->FindControl(3)), nullptr);
    EXPECT_EQ(meter->GetRect(), (OV::UIA::Rect{4, 4, 12, 44})) << "a frame of the strip";
    EXPECT_EQ(meter->GetLevelFrameCount(), 8u);
    // A ramp makes each column's height known: column 30, at x = 20 + 30, holds 30. With the
    // bottom row at y = 49 its bar must reach y = 19, and y = 18 stays background.
    for (int32_t i = 0; i < 40; ++i)
        scope->GetColumns()[i] = i;

    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    // A probe colour with a zero alpha byte is compared by its colour channels only; others are
    // compared in full. The shade uses this: grey 0x80 under black of alpha 0x80 gives about 128 *
    // 127 / 255, which rounds to 64, or 0x40.
    auto check = [&](const std::vector<Probe>& probes) {
        Image image;
        PaintAll(*form, image);
        for (const Probe& probe : probes)
            EXPECT_EQ(image.PixelAt(probe.x, probe.y) & (probe.expected >> 24 != 0 ? 0xFFFFFFFFu : 0xFFFFFFu),
                      probe.expected)
                << probe.what;
    };
    // The meter's segments: the lowest at rows 35 to 38 of its frame, the
    // highest at rows 5 to 8; the clear peak frame above them.
    check({{"meter off: lowest segment unlit", 6, 4 + 36, 0xFF202428},
           {"meter off: highest segment unlit", 6, 4 + 6, 0xFF202428},
           {"scope background", 20, 10, 0xFF000000},
           {"scope bar of column 30", 50, 49 - 30, 0xFF00FF00},
           {"above it", 50, 49 - 31, 0xFF000000},
           {"the shade halves the form's grey", 80, 30, 0x404040}});
    meter->SetLevel(255);
    check({{"meter full: lowest segment green", 6, 4 + 36, 0xFF30C040},
           {"meter full: highest segment red", 6, 4 + 6, 0xFFE03020},
           {"the peak frame leaves the top unmarked", 6, 4 + 1, 0xFF202428}});
    // Low enough to light only the bottom segment, so the second one, probed at row 4 + 31, has to
    // go back to its unlit colour after the full level.
    meter->SetLevel(40);
    check({{"one segment lit", 6, 4 + 36, 0xFF30C040}, {"the second not", 6, 4 + 31, 0xFF202428}});
}

TEST_F(CompiledControls, SelectorsDrawTheModuleKnobAndFaderPicturesAndFollowADrag)
{
    using namespace CompiledControlsTesting;
    FormTesting::Host host;
    host.container = &resources;
    auto* form = new Form;
    // From here the host owns the form created with new, so the test holds plain pointers to it
    // and its controls and deletes none of them.
    host.SetOwnsForms(true);
    ASSERT_EQ(host.AddFormFromResource(form, 911, true), 1u);
    auto* knob = dynamic_cast<SelectorControl*>(form->FindControl(1));
    auto* fader = dynamic_cast<SelectorControl*>(form->FindControl(2));
    auto* slider = dynamic_cast<SelectorControl*>(form->FindControl(3));
    ASSERT_TRUE(knob != nullptr && fader != nullptr && slider != nullptr);
    EXPECT_EQ(knob->GetRect(), (OV::UIA::Rect{10, 10, 34, 34})) << "a frame of the knob strip";
    EXPECT_EQ(fader->GetRect(), (OV::UIA::Rect{40, 10, 60, 120})) << "as wide as its handle";
    EXPECT_EQ(slider->GetRect(), (OV::UIA::Rect{70, 10, 180, 30})) << "as high as its handle";
    EXPECT_FLOAT_EQ(knob->GetDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(slider->fineFactor, 0.1f);

    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    auto check = [&](const std::vector<Probe>& probes) {
        Image image;
        PaintAll(*form, image);
        for (const Probe& probe : probes)
            EXPECT_EQ(image.PixelAt(probe.x, probe.y), probe.expected) << probe.what;
    };
    // Positions are set directly, so that these paint checks do not depend on the mouse handling
    // tested further down.
    knob->position = 0.5f;
    slider->position = 1.0f;
    check({{"knob body", 22, 22, KnobBody},
           {"knob mark straight up at 0.5", 22, 15, KnobMark},
           {"fader grip at the bottom", 50, 115, Grip},
           {"slider grip at the right end", 174, 20, Grip}});
    // The knob's position is unchanged, so the new colour at the same pixel can come only from the
    // disabled state.
    knob->SetEnabled(false);
    // A vertical selector grows upwards: at position 0 the grip was found at y = 115, at position
    // 1 it must be at y = 16.
    fader->position = 1.0f;
    check({{"disabled knob", 22, 22, DisabledKnob}, {"fader grip at the top", 50, 16, Grip}});
    knob->SetEnabled(true);

    // A Ctrl-click resets the knob to its default; the fader follows a
    // drag of 25 pixels up through the manager.
    knob->position = 0.1f;
    // The last field is the action, 1 for press and 2 for release; the same event is sent again as
    // the release.
    OV::UIA::MouseButtonEvent ctrlClick{22, 30, OV::UIA::ModifierCtrl, 1, 1};
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventMouseButton, &ctrlClick));
    ctrlClick.action = 2;
    host.HandleEvent(OV::UIA::EventMouseButton, &ctrlClick);
    // The allowance is one of the knob's 16 steps. The drag started from 0.1, so a click that did
    // nothing would miss by far more.
    EXPECT_NEAR(knob->GetValue(), 0.5f, 1.0f / 16);
    fader->position = 0.0f;
    // With the fader at 0 its grip lies at the bottom, so y = 110 presses on the grip and the drag
    // starts from there.
    OV::UIA::MouseButtonEvent press{50, 110, 0, 1, 1};
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventMouseButton, &press));
    OV::UIA::MouseMoveEvent move{50, 85, 0};
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventMouseMove, &move));
    // Moving from y = 110 to y = 85 is 25 pixels, and the control is 110 pixels high, so the
    // travel is 109 and the position 25 / 109 = 0.22936. It is not rounded to a step during the
    // drag.
    EXPECT_NEAR(fader->GetPosition(), 25.0 / 109, 1e-6);
    OV::UIA::MouseButtonEvent release{50, 85, 0, 1, 2};
    host.HandleEvent(OV::UIA::EventMouseButton, &release);
    EXPECT_NEAR(fader->GetValue(), 0.229f, 1e-6) << "snapped to a thousandth";
    // The form goes while the fixture's container is still open; TearDown closes it afterwards.
    host.RemoveAllForms();
}
