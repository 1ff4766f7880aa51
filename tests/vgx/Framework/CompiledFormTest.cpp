// Forms made by the resource tools' compiler, loaded from the module's
// resources into forms, realized, painted and written back: the compiler
// and the form reader are two readings of the same tables, and what a form
// paints shows its background, its controls by layer and their fonts.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

using FormTesting::Plate;
using OV::UIA::Image;
using OV::VGX::Control;
using OV::VGX::Form;

namespace CompiledFormTesting {

// The form texts below name these pictures by number, and the list "501, 502" given to the
// compiler repeats them, so a changed id has to change in all three places. The strips 601 and 602
// appear in no form: only the two fonts refer to them.
constexpr int32_t BackgroundPicture = 501, FramePicture = 502, WideStrip = 601, NarrowStrip = 602;
constexpr int32_t WideFont = 26, NarrowFont = 15;

// Pixels that tell where in which picture they come from.
uint32_t Background(int32_t x, int32_t y) { return 0xFF800000u | uint32_t(x) << 8 | uint32_t(y); }
uint32_t Frame(int32_t x, int32_t y) { return 0xFF400000u | uint32_t(x) << 8 | uint32_t(y); }

using LookTesting::Drawn;

// The order of the text is not the painting order: control 3 is written last but lies lowest with
// layer 0, control 1 names no layer and lands between, and control 2 is on top with layer 5.
// Controls 1 and 2 share the area 40..50 by 20..30, which the partial repaint needs.
const char* const Panel = R"(
form 900
size 120 80
background picture 501

control 1 Plate
    rect 10 10 50 30
    look.mode colour
    look.colour 0xFF00FF00

# Over the first plate: a bordered frame with a text of the wide font.
control 2 Plate
    rect 40 20 80 50
    layer 5
    transparent 0
    look.mode bordered
    look.picture 502
    look.font 26
    look.text "AB"

# Beneath everything, along the bottom: the narrow font.
control 3 Generic class Plate
    rect 0 60 120 80
    layer 0
    look.mode colour
    look.colour 0xFF0000FF
    look.font 15
    look.text "xy\nz"
    look.insets 2 0 2 0
)";

const char* const Resizable = R"(
form 901
size 400 300
resizable 200 100
background colour 0x80FFFFFF

control 5 Plate
    rect 10 10 390 290
    anchor 0x11
    layer 9
    look.mode none

control -2 Plate
    rect 0 0 1 1

control 0 Plate class Dial
    rect 1 1 2 2
)";

const char* const Bordered = R"(
form 902
size 60 40
background bordered 502
)";

} // namespace CompiledFormTesting

using CompiledFormTesting::Background;
using CompiledFormTesting::BackgroundPicture;
using CompiledFormTesting::Frame;
using CompiledFormTesting::FramePicture;

struct CompiledForms : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        OV::VGX::RegisterControlType("Plate", []() -> Control* { return new Plate; });
        resources.Pictures().Define(BackgroundPicture, CompiledFormTesting::Drawn(120, 80, Background));
        LookTesting::PictureMaking frame = CompiledFormTesting::Drawn(12, 12, Frame);
        // Borders of 3 on each side of a 12 by 12 picture leave a middle of 6 by 6 pixels from (3,
        // 3) on. The probe of the repeated border is computed from these numbers.
        frame.borderFlags = OV::UIA::BorderLeftRight | OV::UIA::BorderTopBottom;
        for (int32_t& border : frame.borders)
            border = 3;
        resources.Pictures().Define(FramePicture, frame);
        resources.Pictures().Define(CompiledFormTesting::WideStrip, LookTesting::GlyphStrip(9, [](int) { return 6; }));
        resources.Pictures().Define(CompiledFormTesting::NarrowStrip, LookTesting::GlyphStrip(5, [](int) { return 3; }));
        resources.Fonts().Define(CompiledFormTesting::WideFont, CompiledFormTesting::WideStrip);
        resources.Fonts().Define(CompiledFormTesting::NarrowFont, CompiledFormTesting::NarrowStrip);
        // SetUp runs before each test, but a static local is filled only once, so the forms are
        // compiled the first time and copied from then on.
        static const std::map<int, std::string> compiled = FormTesting::CompileForms(
            {{"plate.schema", FormTesting::PlateSchema},
             {"panel.form", CompiledFormTesting::Panel},
             {"resizable.form", CompiledFormTesting::Resizable},
             {"bordered.form", CompiledFormTesting::Bordered}},
            "501, 502", "15, 26");
        forms = compiled;
        ClearModuleResources();
        for (const auto& [id, bytes] : forms)
            SetModuleResource("FRM", id, bytes);
    }
    void TearDown() override
    {
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    // The whole form painted into a fresh image of its size.
    void PaintAll(Form& form, Image& image)
    {
        OV::UIA::Size size = form.GetSize();
        image.Resize(size.width, size.height, true);
        std::fill(image.GetPixels(), image.GetPixels() + size.width * size.height, 0u);
        OV::GP::Region area;
        // A form asked with mask 0 still yields its dirty area, whereas Control::GetDirtyArea
        // answers false to mask 0. A failed assertion leaves only this helper, and the calling
        // test goes on.
        ASSERT_TRUE(form.GetDirtyArea(area, 0));
        form.PaintControls(image, area);
    }

    // Outlives the forms: they are locals of the test bodies, gone before the fixture, and give
    // their pictures and fonts back to these libraries.
    LookTesting::MemoryResources resources;
    std::map<int, std::string> forms;
};

// Loads each form, paints it and only then writes it, so a stored value that loading, realizing or
// painting changes shows as a difference from the compiler's bytes.
TEST_F(CompiledForms, EveryCompiledFormReadsRealizesAndWritesBackToTheSameBytes)
{
    ASSERT_EQ(forms.size(), 3u);
    for (const auto& [id, bytes] : forms) {
        SCOPED_TRACE(id);
        Form form;
        // Set before the load, because LoadFromResource also realizes the form, and that takes the
        // pictures and fonts from the container.
        form.SetResourceContainer(&resources);
        ASSERT_TRUE(form.LoadFromResource(id));
        EXPECT_EQ(form.GetResourceId(), id);
        EXPECT_TRUE(form.IsRealized());
        Image image;
        PaintAll(form, image);
        bool written = false;
        std::string back = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); },
                                                    &written);
        EXPECT_TRUE(written);
        EXPECT_EQ(back, bytes);
    }

    // What the readers made of the resizable one.
    Form form;
    form.SetResourceContainer(&resources);
    ASSERT_TRUE(form.LoadFromResource(901));
    EXPECT_TRUE(form.IsTransparent()) << "a colour below full alpha";
    EXPECT_EQ(form.GetMinimumSize(), (OV::UIA::Size{200, 100}));
    ASSERT_EQ(form.GetControls().size(), 2u) << "the negative id was never stored";
    // Sorted by layer, control 0 comes before control 5. The reader keeps the 9 as stored, while
    // SetLayer would turn it into 6; writing back the same bytes depends on that.
    EXPECT_EQ(form.GetControls()[1]->GetLayer(), 9u);
    EXPECT_EQ(form.GetControls()[0]->className, "Dial");
    // The form shrinks by 20 and 50. Anchor 0x11 keeps the left and top edges of control 5 and
    // moves the other two along: 390 - 20 = 370 and 290 - 50 = 240.
    form.SetSize({380, 250});
    EXPECT_EQ(form.GetControls()[1]->GetRect(), (OV::UIA::Rect{10, 10, 370, 240}));

    // A bordered background keeps the stored size; a missing resource
    // leaves the form empty and unrealized.
    Form bordered;
    bordered.SetResourceContainer(&resources);
    ASSERT_TRUE(bordered.LoadFromResource(902));
    EXPECT_EQ(bordered.GetSize(), (OV::UIA::Size{60, 40}));
    // The failed load still drops what the form held: it ends unrealized with id -1 instead of
    // keeping form 902.
    EXPECT_FALSE(bordered.LoadFromResource(903));
    EXPECT_FALSE(bordered.IsRealized());
    EXPECT_EQ(bordered.GetResourceId(), -1);
    EXPECT_EQ(LookTesting::UsersOf(*resources.GetPictureLibrary(), FramePicture), 0) << "let go when unrealized";

    // A changed background realizes a realized form again, fitting it to
    // the new picture.
    ASSERT_TRUE(bordered.LoadFromResource(902));
    bordered.ClearDirty();
    bordered.SetBackgroundMode(OV::VGX::PanelPicture);
    EXPECT_EQ(bordered.GetSize(), (OV::UIA::Size{12, 12}));
    EXPECT_TRUE(bordered.IsWhollyDirty());
    bordered.SetBackgroundPicture(BackgroundPicture);
    EXPECT_EQ(bordered.GetSize(), (OV::UIA::Size{120, 80}));
    EXPECT_EQ(LookTesting::UsersOf(*resources.GetPictureLibrary(), FramePicture), 0);
    EXPECT_EQ(LookTesting::UsersOf(*resources.GetPictureLibrary(), BackgroundPicture), 1);
}

TEST_F(CompiledForms, AManagerGivesItsContainerToTheFormsItLoads)
{
    FormTesting::Host host;
    host.container = &resources;
    Form first, second;
    EXPECT_EQ(host.AddFormFromResource(&first, 900, true), 1u);
    EXPECT_EQ(host.LoadAndAddForm(&second, 901, 0, 80, 400, 380, true), 2u);
    EXPECT_EQ(first.GetResourceContainer(), &resources);
    EXPECT_EQ(first.GetControls().size(), 3u);
    const OV::VGX::FormEntry* entry = host.GetEntry(&first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((OV::UIA::Rect{entry->left, entry->top, entry->right, entry->bottom}),
              (OV::UIA::Rect{0, 0, 120, 80}));
    EXPECT_EQ(second.GetSize(), (OV::UIA::Size{400, 300}));
    EXPECT_EQ(host.GetExtent(), (OV::UIA::Size{400, 380}));
    // Both forms are locals declared after the host and are destroyed before it, so the host has
    // to let go of them here.
    host.RemoveAllForms();
}

TEST_F(CompiledForms, APaintedFormShowsItsBackgroundAndItsControlsByLayer)
{
    Form form;
    form.SetResourceContainer(&resources);
    ASSERT_TRUE(form.LoadFromResource(900));
    EXPECT_FALSE(form.IsTransparent());
    Image image;
    PaintAll(form, image);

    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    // The frame begins at 40, so its repeated top border begins at 43 and x = 60 falls on picture
    // column 3 + 17 % 6 = 8. 'B' starts one glyph width after 'A', at 41 + 6 = 47, and row 29 is
    // the last of the 9 rows from 21. The narrow lines are 5 high from row 62, so row 66 still
    // belongs to "xy" and row 67 to "z".
    const std::vector<Probe> probes = {
        {"background", 5, 5, Background(5, 5)},
        {"background right of the frame", 100, 40, Background(100, 40)},
        {"green plate", 15, 15, 0xFF00FF00},
        {"frame over the plate, top-left corner", 40, 20, Frame(0, 0)},
        {"frame bottom-right corner", 79, 49, Frame(11, 11)},
        {"frame border repeated", 60, 20, Frame(3 + (60 - 43) % 6, 0)},
        {"wide 'A' inside the insets", 41, 21, 0xFF000000u | 'A'},
        {"wide 'B' beside it", 47, 29, 0xFF000000u | 'B'},
        {"plate left of the frame", 39, 25, 0xFF00FF00},
        {"narrow 'x' beneath", 2, 62, 0xFF000000u | 'x'},
        {"narrow 'y'", 5, 66, 0xFF000000u | 'y'},
        {"narrow 'z' on the second line", 2, 67, 0xFF000000u | 'z'},
        {"blue plate after the text", 100, 70, 0xFF0000FF},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.PixelAt(probe.x, probe.y), probe.expected) << probe.what;

    // One control made dirty: only its area is painted again, with what
    // lies above it.
    std::fill(image.GetPixels(), image.GetPixels() + 120 * 80, 0u);
    // Index 1 is the green plate, since the control of layer 0 sorts before it.
    form.GetControls()[1]->Invalidate(0);
    OV::GP::Region area;
    ASSERT_TRUE(form.GetDirtyArea(area, 0));
    EXPECT_EQ(area.TestRect(10, 10, 50, 30), OV::GP::Region::Inside);
    EXPECT_EQ(area.TestRect(50, 10, 51, 30), OV::GP::Region::Outside);
    form.PaintControls(image, area);
    EXPECT_EQ(image.PixelAt(15, 15), 0xFF00FF00u);
    EXPECT_EQ(image.PixelAt(41, 21), 0xFF000000u | 'A') << "the frame above is painted over it";
    // The point lies within the frame control but outside the dirty plate, so painting the frame
    // again was held to the region.
    EXPECT_EQ(image.PixelAt(60, 40), 0u) << "outside the area";
    EXPECT_EQ(image.PixelAt(5, 5), 0u);
}
