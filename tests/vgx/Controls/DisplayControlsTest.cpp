// The display-only controls: the level meter's frame choice and its
// invalidations, the scope's trace and bars as the pixels they set, the
// scope's columns following its width, the shade's blend, and their
// records in every version the readers take.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/ScopeControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <utility>

using OV::UIA::Image;
using OV::UIA::Rect;
using OV::VGX::LevelMonitorControl;
using OV::VGX::ScopeControl;
using OV::VGX::ShadeAreaControl;
using RecordTesting::Bytes;

namespace DisplayTesting {

constexpr int32_t MeterPicture = 700;
constexpr int32_t FrameHeight = 12;

// Stacked frames of 6 × 12 whose pixels tell their frame.
uint32_t MeterPixel(int32_t, int32_t y) { return 0xFF000000u | uint32_t(y / FrameHeight); }

// The control part of a control at the rectangle, version 6.
std::string ControlPart(Rect rect, uint32_t layer = 3)
{
    return Bytes().U32(6).I32(rect.left).I32(rect.top).I32(rect.right).I32(rect.bottom).U8(1).U32(0).U32(layer).data;
}

// The pixels of the image that are not the fill colour.
std::set<std::pair<int32_t, int32_t>> Marked(const Image& image, uint32_t fill)
{
    std::set<std::pair<int32_t, int32_t>> marked;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            if (image.PixelAt(x, y) != fill)
                marked.insert({x, y});
    return marked;
}

} // namespace DisplayTesting


struct DisplayControls : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        LookTesting::PictureMaking meter = LookTesting::Drawn(6, 10 * DisplayTesting::FrameHeight,
                                                              DisplayTesting::MeterPixel);
        meter.frames = 10;
        resources.Pictures().Define(DisplayTesting::MeterPicture, meter);
        form = std::make_unique<OV::VGX::Form>();
        form->SetResourceContainer(&resources);
        form->SetSize({100, 100});
        form->Realize();
    }
    void TearDown() override
    {
        form.reset();
        OV::GP::ExitRegions();
    }
    // The control alone drawn into a fresh image of the form's size.
    std::unique_ptr<Image> Drawn(OV::VGX::Control& control, uint32_t fill = 0xFF000000)
    {
        auto image = std::make_unique<Image>();
        image->Resize(100, 100, true);
        std::fill_n(image->GetPixels(), 100 * 100, fill);
        OV::UIA::ClipScope clip(*image, control.GetRect());
        control.Draw(*image);
        return image;
    }

    LookTesting::MemoryResources resources;
    std::unique_ptr<OV::VGX::Form> form;
};

TEST_F(DisplayControls, AMeterSplitsItsPictureIntoLevelAndPeakFramesAndChoosesByLevel)
{
    auto* meter = new LevelMonitorControl;
    meter->SetRect({10, 20, 11, 21});
    meter->SetPeakFrameCount(2);
    meter->SetPicture(DisplayTesting::MeterPicture);
    form->AddControl(meter);
    EXPECT_EQ(meter->GetRect(), (Rect{10, 20, 16, 32})) << "fitted to a frame";
    EXPECT_EQ(meter->GetLevelFrameCount(), 8u);
    EXPECT_EQ(meter->GetPeakFrameCount(), 2u);
    EXPECT_TRUE(meter->IsTransparent() == false);

    struct Case {
        uint32_t level, frame;
    };
    for (Case c : {Case{0, 0}, Case{31, 0}, Case{32, 1}, Case{128, 4}, Case{254, 7}, Case{255, 7}, Case{100000, 7}}) {
        SCOPED_TRACE(c.level);
        meter->SetLevel(c.level);
        EXPECT_EQ(meter->GetLevelFrame(), c.frame);
        // The peak overlay covers the level frame: it is the first peak
        // frame, 8, whatever the level.
        auto image = Drawn(*meter);
        EXPECT_EQ(image->PixelAt(12, 25), 0xFF000008u);
    }

    // Without the peak overlay the level frame shows.
    meter->SetPeakFrameCount(0);
    form->RemoveControl(meter->GetId());
    form->AddControl(meter);
    EXPECT_EQ(meter->GetLevelFrameCount(), 10u);
    meter->SetLevel(128);
    EXPECT_EQ(Drawn(*meter)->PixelAt(12, 25), 0xFF000005u);

    // More peak frames than the picture has: every frame is a peak frame.
    meter->SetPeakFrameCount(12);
    form->RemoveControl(meter->GetId());
    form->AddControl(meter);
    EXPECT_EQ(meter->GetLevelFrameCount(), 0u);
    EXPECT_EQ(meter->GetPeakFrameCount(), 10u);
}

TEST_F(DisplayControls, AMeterInvalidatesOnlyWhenItsFrameChanges)
{
    auto* meter = new LevelMonitorControl;
    meter->SetPeakFrameCount(2);
    meter->SetPicture(DisplayTesting::MeterPicture);
    form->AddControl(meter);
    struct Step {
        uint32_t level;
        bool dirty;
    };
    // Frames change at multiples of 255 / 8: 32 is frame 1, 63 still 1.
    for (Step step : {Step{32, true}, Step{32, false}, Step{63, false}, Step{64, true}, Step{0, true}}) {
        SCOPED_TRACE(step.level);
        meter->ClearDirty();
        meter->SetLevel(step.level);
        EXPECT_EQ(meter->dirtyMask != 0, step.dirty);
    }
}

TEST_F(DisplayControls, AMeterMaximumOfZeroIsHeldAtOne)
{
    struct Case {
        const char* what;
        std::string record;
    };
    const Case cases[] = {
        {"version 3", Bytes().U32(3).I32(1).I32(DisplayTesting::MeterPicture).U32(0).U32(2).data},
        {"version 2",
            Bytes().U32(2).U32(0).I32(DisplayTesting::MeterPicture).U32(0).U32(0).U32(0).U32(2).U32(0).U32(0).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* meter = new LevelMonitorControl;
        ASSERT_TRUE(RecordTesting::ReadFrom(DisplayTesting::ControlPart({0, 0, 6, 12}) + c.record,
                                            [&](OV::GP::BinaryReader& reader) { return meter->Read(reader); })
                        .result);
        EXPECT_EQ(meter->GetMaximum(), 1u);
        form->AddControl(meter);
        meter->SetLevel(1);
        EXPECT_EQ(meter->GetLevelFrame(), 7u) << "a level of the maximum shows the last level frame";
        form->DeleteControl(meter->GetId());
    }
}

TEST_F(DisplayControls, MeterRecordsOfBothVersionsAndTheNewestWrittenBack)
{
    LevelMonitorControl old;
    std::string version2
        = Bytes().U32(2).U32(9).I32(DisplayTesting::MeterPicture).U32(9).U32(9).U32(9).U32(2).U32(100).U32(9).data;
    ASSERT_TRUE(RecordTesting::ReadFrom(DisplayTesting::ControlPart({1, 2, 3, 4}) + version2,
                                        [&](OV::GP::BinaryReader& reader) { return old.Read(reader); })
                    .result);
    EXPECT_EQ(old.GetPictureId(), DisplayTesting::MeterPicture);
    EXPECT_EQ(old.GetPeakFrameCount(), 2u);
    EXPECT_EQ(old.GetMaximum(), 100u);
    std::string newest = DisplayTesting::ControlPart({1, 2, 3, 4})
        + Bytes().U32(3).U32(1).I32(DisplayTesting::MeterPicture).U32(100).U32(2).data;
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return old.Write(writer); }), newest);

    for (uint32_t refused : {0u, 1u}) {
        LevelMonitorControl meter;
        std::string record = DisplayTesting::ControlPart({}) + Bytes().U32(refused).U32(1).U32(1).U32(1).U32(1).data;
        EXPECT_FALSE(
            RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return meter.Read(reader); }).result);
    }
    LevelMonitorControl cut;
    EXPECT_FALSE(RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + Bytes().U32(3).U32(1).U32(5).data,
                                         [&](OV::GP::BinaryReader& reader) { return cut.Read(reader); })
                     .result);

    // Cut after the maximum: the read fails and the maximum stays.
    LevelMonitorControl kept;
    kept.SetMaximum(100);
    EXPECT_FALSE(RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + Bytes().U32(3).U32(1).U32(5).U32(7).data,
                                         [&](OV::GP::BinaryReader& reader) { return kept.Read(reader); })
                     .result);
    EXPECT_EQ(kept.GetMaximum(), 100u);
}

TEST_F(DisplayControls, AScopeTraceJoinsItsColumnsAndSkipsTheGaps)
{
    auto* scope = new ScopeControl;
    scope->SetRect({10, 10, 13, 50});
    form->AddControl(scope);
    ASSERT_EQ(scope->GetColumnCount(), 3);
    EXPECT_EQ(scope->GetColumns()[0], 20) << "the middle";
    int32_t* columns = scope->GetColumns();

    using Pixels = std::set<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        int32_t values[3];
        Pixels expected;
    };
    const Case cases[] = {
        {"a value, a gap, a value: one point", {10, -1, 20}, {{10, 39}}},
        {"a gap first: the second to the third", {-1, 5, 5}, {{11, 44}}},
        {"a line: the last point (12, 45) left out", {0, 2, 4}, {{10, 49}, {11, 48}, {11, 47}, {12, 46}}},
        {"values above the control held to its top", {100, 100, -1}, {{10, 10}, {11, 10}}},
        {"values below it held to its bottom", {-5, -1, 7}, {{10, 49}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(c.values, c.values + 3, columns);
        EXPECT_EQ(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000), c.expected);
    }
}

TEST_F(DisplayControls, ScopeBarsRiseFromTheBottomOrStandAroundTheMiddle)
{
    auto* scope = new ScopeControl;
    scope->SetRect({0, 0, 4, 40});
    scope->colour = 0xFF00FF00;
    scope->traceColour = 0xFFFF0000;
    form->AddControl(scope);
    int32_t* columns = scope->GetColumns();
    auto column = [](const Image& image, int32_t x, uint32_t colour) {
        std::vector<int32_t> ys;
        for (int32_t y = 0; y < 40; ++y)
            if (image.PixelAt(x, y) == colour)
                ys.push_back(y);
        return ys;
    };
    auto span = [](int32_t from, int32_t to) {
        std::vector<int32_t> ys;
        for (int32_t y = from; y <= to; ++y)
            ys.push_back(y);
        return ys;
    };

    scope->displayMode = OV::VGX::ScopeBars;
    for (int32_t i = 0; i < 4; ++i)
        columns[i] = std::vector<int32_t>{3, 0, -1, 80}[size_t(i)];
    auto bars = Drawn(*scope);
    EXPECT_EQ(column(*bars, 0, 0xFF00FF00), span(36, 39));
    EXPECT_TRUE(column(*bars, 1, 0xFF00FF00).empty()) << "0 draws nothing";
    EXPECT_TRUE(column(*bars, 2, 0xFF00FF00).empty()) << "-1 draws nothing";
    EXPECT_EQ(column(*bars, 3, 0xFF00FF00), span(0, 39)) << "cut to the height less one";

    // Around the middle of 40: 30 reaches from B - 31 down to T + 19, 10
    // from T + 20 down to T + 29, 20 is the middle itself.
    scope->displayMode = OV::VGX::ScopeCentredBarsAndTrace;
    scope->traceColour = 0x00FF0000;
    for (int32_t i = 0; i < 4; ++i)
        columns[i] = std::vector<int32_t>{30, 10, 20, -1}[size_t(i)];
    auto centred = Drawn(*scope);
    EXPECT_EQ(column(*centred, 0, 0xFF00FF00), span(9, 19));
    EXPECT_EQ(column(*centred, 1, 0xFF00FF00), span(20, 29));
    EXPECT_TRUE(column(*centred, 2, 0xFF00FF00).empty());
    scope->traceColour = 0xFFFF0000;
    EXPECT_EQ(Drawn(*scope)->PixelAt(0, 9), 0xFFFF0000u) << "the trace over the bars, from the first column's point";
}

TEST_F(DisplayControls, AScopeWidenedWhileAttachedGrowsItsColumnsAtTheMiddle)
{
    auto* scope = new ScopeControl;
    scope->SetRect({0, 0, 3, 30});
    scope->displayMode = OV::VGX::ScopeBars;
    form->AddControl(scope);
    std::fill_n(scope->GetColumns(), 3, 5);

    scope->SetRect({0, 0, 8, 40});
    ASSERT_EQ(scope->GetColumnCount(), 8);
    const std::vector<int32_t> grown(scope->GetColumns(), scope->GetColumns() + 8);
    EXPECT_EQ(grown, (std::vector<int32_t>{5, 5, 5, 20, 20, 20, 20, 20})) << "kept, then the new middle";
    auto wide = Drawn(*scope);
    EXPECT_EQ(wide->PixelAt(7, 20), 0xFFFFFFFFu) << "the last new column drawn from its middle value";
    EXPECT_EQ(wide->PixelAt(7, 18), 0xFF000000u);

    scope->SetRect({0, 0, 2, 40});
    EXPECT_EQ(scope->GetColumnCount(), 2);
    EXPECT_EQ(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).size(), 12u) << "two bars of 6";

    // Detached, the width changes alone; the next attachment starts anew.
    form->RemoveControl(scope->GetId());
    scope->SetRect({0, 0, 5, 10});
    EXPECT_EQ(scope->GetColumnCount(), 2);
    form->AddControl(scope);
    EXPECT_EQ(scope->GetColumnCount(), 5);
    EXPECT_EQ(scope->GetColumns()[0], 5);
}

TEST_F(DisplayControls, ScopeRecordsOfEveryVersion)
{
    std::string panel = Bytes().U32(1).U32(1).U32(0xFF112233).U32(1).U32(0).data;
    struct Case {
        const char* what;
        std::string record;
        bool read;
        uint32_t colour, trace;
        int32_t mode;
        uint32_t panelMode;
    };
    const Case cases[] = {
        {"version 4", Bytes().U32(4).U32(0xFF010203).U32(0xFF040506).I32(3).Raw(panel).data, true, 0xFF010203,
         0xFF040506, 3, 1},
        {"version 3, bars", Bytes().U32(3).U32(0xFF010203).U8(7).Raw(panel).data, true, 0xFF010203, 0xFFFFFFFF, 1, 1},
        {"version 3, trace", Bytes().U32(3).U32(0xFF010203).U8(0).Raw(panel).data, true, 0xFF010203, 0xFFFFFFFF, 0,
         1},
        {"version 2", Bytes().U32(2).U32(0xFF010203).data, true, 0xFF010203, 0xFF010203, 0, 0},
        {"version 1", Bytes().U32(1).data, true, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0},
        {"version 0", Bytes().U32(0).data, false, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopeControl scope;
        scope.background.SetMode(2);
        EXPECT_EQ(RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + c.record,
                                          [&](OV::GP::BinaryReader& reader) { return scope.Read(reader); })
                      .result,
                  c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(scope.colour, c.colour);
        EXPECT_EQ(scope.traceColour, c.trace);
        EXPECT_EQ(scope.displayMode, c.mode);
        EXPECT_EQ(scope.background.GetMode(), c.panelMode);
    }
    ScopeControl scope;
    RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + cases[0].record,
                            [&](OV::GP::BinaryReader& reader) { return scope.Read(reader); });
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return scope.Write(writer); }),
              DisplayTesting::ControlPart({}) + cases[0].record);
}

TEST_F(DisplayControls, AHalfAlphaShadeDarkensWhatLiesBeneathByHalf)
{
    auto* shade = new ShadeAreaControl;
    EXPECT_EQ(shade->GetLayer(), 4u);
    shade->SetRect({10, 10, 20, 20});
    shade->colour = 0x80000000;
    form->AddControl(shade);
    EXPECT_TRUE(shade->IsTransparent());
    auto image = Drawn(*shade, 0xFFC86432);
    uint32_t under = image->PixelAt(15, 15);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(under >> shift & 0xFF), int(0xFFC86432u >> shift & 0xFF) / 2, 1) << shift;
    EXPECT_EQ(image->PixelAt(9, 15), 0xFFC86432u) << "outside it";

    shade->shown = false;
    EXPECT_EQ(Drawn(*shade, 0xFFC86432)->PixelAt(15, 15), 0xFFC86432u);
    shade->colour = 0xFF000000;
    EXPECT_FALSE(shade->IsTransparent());

    ShadeAreaControl read;
    std::string record = DisplayTesting::ControlPart({1, 2, 3, 4}, 4) + Bytes().U32(1).U32(0x40102030).data;
    ASSERT_TRUE(
        RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return read.Read(reader); }).result);
    EXPECT_EQ(read.colour, 0x40102030u);
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return read.Write(writer); }), record);
    ShadeAreaControl old;
    EXPECT_FALSE(RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + Bytes().U32(0).U32(1).data,
                                         [&](OV::GP::BinaryReader& reader) { return old.Read(reader); })
                     .result);
}

TEST_F(DisplayControls, NewerRecordsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto reads = [](OV::VGX::Control& control, uint32_t version) {
        RecordTesting::ReadFrom(DisplayTesting::ControlPart({}) + Bytes().U32(version).U32(0).U32(0).U32(0).U32(0).data,
                                [&](OV::GP::BinaryReader& reader) { return control.Read(reader); });
    };
    EXPECT_DEATH({ LevelMonitorControl c; reads(c, 4); }, "Invalid LevelMonitor control resource version!");
    EXPECT_DEATH({ ScopeControl c; reads(c, 5); }, "Invalid Scope control resource version!");
    EXPECT_DEATH({ ShadeAreaControl c; reads(c, 2); }, "Invalid ShadeArea control resource version!");
}

TEST_F(DisplayControls, ARectangleSpanningTheWholeCoordinateRangeDrawsInsideTheClip)
{
    constexpr int32_t Min = std::numeric_limits<int32_t>::min(), Max = std::numeric_limits<int32_t>::max();
    ShadeAreaControl shade;
    shade.SetRect({Min, Min, Max, Max});
    shade.colour = 0xFF00FF00;
    EXPECT_EQ(DisplayTesting::Marked(*Drawn(shade), 0xFF000000).size(), 100u * 100u) << "the whole image";

    // Bars around a middle of 2^31 - 1 below the top: -1, above the image;
    // a value of 5 stands from there down through every row.
    auto* scope = new ScopeControl;
    scope->SetRect({0, Min, 1, Max});
    scope->colour = 0xFF00FF00;
    scope->traceColour = 0xFF00FF00;
    scope->displayMode = OV::VGX::ScopeCentredBarsAndTrace;
    form->AddControl(scope);
    ASSERT_EQ(scope->GetColumnCount(), 1);
    scope->GetColumns()[0] = 5;
    EXPECT_EQ(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).size(), 100u) << "one column of the image";
    scope->displayMode = OV::VGX::ScopeBars;
    EXPECT_TRUE(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).empty()) << "a bar far below the image";
}

TEST_F(DisplayControls, AScopeOfHugeWidthKeepsAtMostSixtyFourKiColumnsAndDrawsTheVisibleOnes)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    auto* scope = new ScopeControl;
    scope->SetRect({0, 0, Max, 40});
    scope->displayMode = OV::VGX::ScopeBars;
    form->AddControl(scope);
    EXPECT_EQ(scope->GetColumnCount(), 1 << 16);
    std::fill_n(scope->GetColumns(), 1 << 16, 5);
    EXPECT_EQ(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).size(), 100u * 6u) << "a bar of 6 in every column";

    // Shifted left so that the image shows its columns 65500 on: the last
    // 36 drawn, those past the cap not.
    scope->SetRect({-65500, 0, Max, 40});
    EXPECT_EQ(scope->GetColumnCount(), 1 << 16);
    std::fill_n(scope->GetColumns(), 1 << 16, 5);
    EXPECT_EQ(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).size(), 36u * 6u);
}

TEST_F(DisplayControls, CentredBarsTakeValuesBelowZeroAsNoValueAndASingleColumnDrawsNoTrace)
{
    auto* scope = new ScopeControl;
    scope->SetRect({10, 10, 12, 50});
    scope->displayMode = OV::VGX::ScopeCentredBarsAndTrace;
    form->AddControl(scope);
    scope->GetColumns()[0] = -1;
    scope->GetColumns()[1] = -5;
    // Drawn with a clip wider than the control, as a form's dirty area is.
    auto image = std::make_unique<Image>();
    image->Resize(100, 100, true);
    std::fill_n(image->GetPixels(), 100 * 100, 0xFF000000u);
    scope->Draw(*image);
    EXPECT_TRUE(DisplayTesting::Marked(*image, 0xFF000000).empty());

    // One column has no neighbour to join: the trace draws nothing.
    scope->SetRect({10, 10, 11, 50});
    ASSERT_EQ(scope->GetColumnCount(), 1);
    scope->displayMode = OV::VGX::ScopeTrace;
    scope->GetColumns()[0] = 5;
    EXPECT_TRUE(DisplayTesting::Marked(*Drawn(*scope), 0xFF000000).empty());
}
