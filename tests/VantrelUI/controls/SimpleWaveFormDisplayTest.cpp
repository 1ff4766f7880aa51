// The impulse display with its tail marker, shown in a window of the
// headless window system: a known column table as the columns it draws,
// joins across jumps, the marker's flag, line and labels, the drags the
// pointer makes through the window (grabbing near the line only, held to
// the ends, one notification on release, none when the mouse is taken
// away), the table following the width, and values, positions and widths
// that leave nothing sound to compute.
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace ImpulseDisplayTesting {

constexpr uint32_t FormColour = 0xFF000000, Curve = 0xFF95D4DC, CentreLine = 0xFF59959E;
constexpr uint32_t MarkerLine = 0xFF00FF00;
// The flag's 0x8000FF00 over the black form: green (255 × 128) / 256, alpha 0.
constexpr uint32_t FlagOverBlack = 0x00007F00;

// The display: 64 × 64 at (20, 10), so its half height is 32 and its
// centre row 10 + 32; a value v lies at row 42 − trunc(32 v). A narrow one
// beside it.
constexpr int32_t Left = 20, Top = 10, Width = 64, Height = 64, Centre = 42;
constexpr int32_t Display = 49, Narrow = 50;

const char* const Impulse = R"(
form 951
size 120 90
background colour 0xFF000000

control 49 SimpleWaveFormDisplay
    rect 20 10 84 74

control 50 SimpleWaveFormDisplay
    rect 100 10 106 74
)";

// The value whose row, counted from the display's top, is the one given.
float ValueAtRow(int32_t row) { return float(32 - row) / 32.0f; }

struct Heard {
    int32_t id, message, code;
    int32_t x, button, action;
};

struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        Heard entry{id, message, 0, 0, 0, 0};
        if (message == OV::VGX::MessageCommitted) {
            const auto* edit = static_cast<const OV::VGX::EditEventRecord*>(record);
            entry.code = edit->code;
            if (edit->code == OV::UIA::EventMouseButton) {
                const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(edit->record);
                entry.x = mouse->x;
                entry.button = mouse->button;
                entry.action = mouse->action;
            }
        }
        heard.push_back(entry);
        return true;
    }
    std::vector<Heard> heard;
};

} // namespace ImpulseDisplayTesting


struct ImpulseDisplay : public ShownFormTesting::ShownForm {
    void SetUp() override
    {
        using namespace ImpulseDisplayTesting;
        ShownForm::SetUp();
        Show(951, Impulse);
        display = dynamic_cast<SimpleWaveFormDisplay*>(form->FindControl(Display));
        narrow = dynamic_cast<SimpleWaveFormDisplay*>(form->FindControl(Narrow));
        ASSERT_NE(display, nullptr);
        ASSERT_NE(narrow, nullptr);
        display->AddListener(&listener);
        narrow->AddListener(&listener);
    }
    // Stores {minimum, maximum} by rows from the display's top, the rest
    // silent, and has it presented.
    void Fill(const std::vector<std::pair<int32_t, int32_t>>& rows)
    {
        using namespace ImpulseDisplayTesting;
        std::span<WaveColumn> columns = display->GetColumns();
        ASSERT_EQ(columns.size(), size_t(Width));
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = i < rows.size() ? WaveColumn{ValueAtRow(rows[i].first), ValueAtRow(rows[i].second)}
                                         : WaveColumn{};
        display->Invalidate(0);
        Ticks(1);
    }
    // Curve rows of the display's column, from the top.
    std::vector<int32_t> CurveRows(int32_t column) const
    {
        using namespace ImpulseDisplayTesting;
        std::vector<int32_t> rows;
        for (int32_t row = 0; row < Height; ++row)
            if (Pixel(Left + column, Top + row) == Curve)
                rows.push_back(row);
        return rows;
    }

    SimpleWaveFormDisplay* display = nullptr;
    SimpleWaveFormDisplay* narrow = nullptr;
    ImpulseDisplayTesting::Listener listener;
};

TEST_F(ImpulseDisplay, EachColumnIsDrawnFromItsMaximumRowDownToItsMinimumRow)
{
    using namespace ImpulseDisplayTesting;
    // {minimum row, maximum row}: the column covers the maximum's row and
    // the rows down to the minimum's, that row itself not (so full scale
    // fills the 64 rows exactly); values that meet give their one row, as
    // do rows one apart. Neighbours overlap, so no join is drawn.
    struct Column {
        int32_t minimumRow, maximumRow;
        std::vector<int32_t> rows;
    };
    auto span = [](int32_t from, int32_t to) {
        std::vector<int32_t> rows;
        for (int32_t row = from; row < to; ++row)
            rows.push_back(row);
        return rows;
    };
    const std::vector<Column> table = {
        {40, 10, span(10, 40)}, {36, 12, span(12, 36)}, {20, 20, {20}},       {20, 19, {19}},
        {64, 0, span(0, 64)},   {35, 30, span(30, 35)}, {34, 33, {33}},
    };
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (const Column& column : table)
        rows.push_back({column.minimumRow, column.maximumRow});
    Fill(rows);
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(CurveRows(int32_t(i)), table[i].rows) << "column " << i;
    // Where a column leaves them, the centre line and the form show.
    EXPECT_EQ(Pixel(Left + 0, Centre + 15), FormColour);
    EXPECT_EQ(Pixel(Left + 2, Centre), CentreLine);
    EXPECT_EQ(Pixel(Left + 2, Centre + 1), FormColour);
    // The silent rest: one row at the centre, over the centre line.
    for (int32_t column = int32_t(table.size()); column < Width; ++column)
        ASSERT_EQ(CurveRows(column), std::vector<int32_t>{Centre - Top}) << "column " << column;
    EXPECT_EQ(Pixel(Left - 1, Centre), FormColour);
    EXPECT_EQ(Pixel(Left + Width, Centre), FormColour) << "nothing beyond the display";
}

TEST_F(ImpulseDisplay, AJumpBetweenColumnsIsJoinedWithoutAGap)
{
    using namespace ImpulseDisplayTesting;
    struct Case {
        const char* what;
        std::pair<int32_t, int32_t> before, after;
        int32_t from, to;
    };
    // {minimum row, maximum row} of two columns; the rows that the two
    // together cover without a gap.
    const Case cases[] = {
        {"down", {35, 30}, {52, 50}, 30, 52},
        {"up", {52, 50}, {35, 30}, 30, 52},
        {"overlapping: nothing to join", {64, 0}, {2, 1}, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill({c.before, c.after});
        std::vector<int32_t> first = CurveRows(0), second = CurveRows(1);
        std::set<int32_t> both(first.begin(), first.end());
        both.insert(second.begin(), second.end());
        std::set<int32_t> expected;
        for (int32_t row = c.from; row < c.to; ++row)
            expected.insert(row);
        EXPECT_EQ(both, expected);
    }
}

TEST_F(ImpulseDisplay, TheMarkerDrawsItsFlagItsDottedLineAndItsLabelsInTheFont)
{
    using namespace ImpulseDisplayTesting;
    display->markerPosition = 0.5f;
    display->Invalidate(0);
    Ticks(1);
    constexpr int32_t Line = Left + Width / 2;
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    const Probe probes[] = {
        {"line, first row", Line, Top, MarkerLine},
        {"line, a row beneath the flag", Line, Top + 20, MarkerLine},
        {"line, the gap after it", Line, Top + 21, FormColour},
        {"line, on the centre row", Line, Centre, MarkerLine},
        {"line, last point", Line, Top + Height - 2, MarkerLine},
        {"flag, left end of its last row", Line - 14, Top + 8, FlagOverBlack},
        {"flag, right end of its last row", Line + 23, Top + 8, FlagOverBlack},
        {"below the flag", Line - 14, Top + 9, FormColour},
        {"left bracket", Line - 15, Top + 1, FlagOverBlack},
        {"left bracket's last row", Line - 15, Top + 7, FlagOverBlack},
        {"beside the left bracket's rows", Line - 15, Top, FormColour},
        {"right bracket", Line + 24, Top + 4, FlagOverBlack},
        {"outside the brackets", Line + 25, Top + 4, FormColour},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(Pixel(probe.x, probe.y), probe.expected) << probe.what;

    // The labels need a font: none drawn without one, light text (font 2
    // of the module) in both boxes with it.
    auto lit = [&](int32_t from, int32_t to) {
        int32_t count = 0;
        for (int32_t y = Top; y < Top + 8; ++y)
            for (int32_t x = from; x < to; ++x)
                count += ((Pixel(x, y) >> 16) & 0xFF) > 0x80 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(lit(Line - 14, Line), 0);
    EXPECT_EQ(lit(Line + 1, Line + 23), 0);
    display->SetFontId(2);
    ASSERT_NE(display->GetFont(), nullptr) << "taken at once while attached";
    Ticks(1);
    EXPECT_GT(lit(Line - 14, Line), 0) << "\"er\"";
    EXPECT_GT(lit(Line + 1, Line + 23), 0) << "\"tail\"";

    // Without a marker nothing but the waveform.
    display->markerPosition = -1.0f;
    display->Invalidate(0);
    Ticks(1);
    for (int32_t y = Top; y < Top + Height; ++y)
        for (int32_t x = Left; x < Left + Width; ++x)
            ASSERT_TRUE(Pixel(x, y) == FormColour || Pixel(x, y) == CentreLine || Pixel(x, y) == Curve)
                << x << "," << y;
}

TEST_F(ImpulseDisplay, DragsOfTheMarkerThroughTheWindow)
{
    using namespace ImpulseDisplayTesting;
    // The marker starts at 0.5, its line at x 52: a press from 8 pixels
    // left of it to 7 right grabs it.
    struct Case {
        const char* what;
        float start;
        int32_t pressX, pressY;
        std::vector<int32_t> moves;
        float end;
        bool heard;
    };
    const Case cases[] = {
        {"on the line, to x 68", 0.5f, 52, 40, {60, 68}, 0.75f, true},
        {"8 pixels left of it", 0.5f, 44, 40, {36}, 0.25f, true},
        {"7 pixels right of it", 0.5f, 59, 40, {28}, 0.125f, true},
        {"8 pixels right of it: not grabbed", 0.5f, 60, 40, {68}, 0.5f, false},
        {"on the tail flag, away from the line: not grabbed", 0.5f, 70, 12, {76}, 0.5f, false},
        {"on the er flag, away from the line: not grabbed", 0.5f, 40, 12, {36}, 0.5f, false},
        {"beyond the right end", 0.5f, 52, 40, {200}, 1.0f, true},
        {"beyond the left end", 0.5f, 52, 40, {0}, 0.0f, true},
        {"from the left end", 0.0f, 20, 40, {36}, 0.25f, true},
        {"no marker", -1.0f, 52, 40, {68}, -1.0f, false},
        {"no marker, pressed at the left edge", -1.0f, 20, 40, {68}, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.heard.clear();
        display->markerPosition = c.start;
        Press(c.pressX, c.pressY);
        EXPECT_EQ(display->IsDragging(), c.heard);
        for (int32_t x : c.moves)
            Drag(x, c.pressY);
        Release(c.moves.back(), c.pressY);
        EXPECT_FALSE(display->IsDragging());
        EXPECT_FLOAT_EQ(display->markerPosition, c.end);
        if (!c.heard) {
            EXPECT_TRUE(listener.heard.empty());
            continue;
        }
        ASSERT_EQ(listener.heard.size(), 1u) << "one notification, on the release";
        const Heard& heard = listener.heard[0];
        EXPECT_EQ(heard.id, Display);
        EXPECT_EQ(heard.message, OV::VGX::MessageCommitted);
        EXPECT_EQ(heard.code, OV::UIA::EventMouseButton);
        EXPECT_EQ(heard.x, c.moves.back());
        EXPECT_EQ(heard.button, 1);
        EXPECT_EQ(heard.action, 2);
    }

    // A narrow display without a marker: its would-be line lies 6 pixels
    // left of it, so presses on it are within 8 pixels, and still nothing
    // is grabbed.
    listener.heard.clear();
    Press(101, 40);
    EXPECT_FALSE(narrow->IsDragging());
    Release(101, 40);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(narrow->markerPosition, -1.0f);
}

TEST_F(ImpulseDisplay, HoverOverTheMarkerShowsTheLeftRightCursor)
{
    using namespace ImpulseDisplayTesting;
    display->markerPosition = 0.5f;
    struct Case {
        int32_t x, y;
        window::PointerShape shape;
    };
    for (Case c : {Case{52, 40, window::PointerShape::SizeWe}, Case{30, 40, window::PointerShape::Arrow},
                   Case{44, 70, window::PointerShape::SizeWe}, Case{60, 70, window::PointerShape::Arrow}}) {
        SCOPED_TRACE(c.x);
        Hover(c.x, c.y);
        EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(id), c.shape));
    }
}

TEST_F(ImpulseDisplay, ADragEndedByTheMouseBeingTakenAwayTellsNobody)
{
    using namespace ImpulseDisplayTesting;
    display->markerPosition = 0.5f;
    Press(52, 40);
    Drag(60, 40);
    ASSERT_TRUE(display->IsDragging());
    // Another window of the program takes the mouse.
    OV::UIA::Window other;
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    params.rect = {200, 200, 240, 240};
    other.Create(params);
    other.Show(true);
    other.CaptureMouse();
    Ticks(1);
    EXPECT_FALSE(display->IsDragging());
    EXPECT_FALSE(display->HasMouseCapture());
    EXPECT_FLOAT_EQ(display->markerPosition, 0.625f) << "where the drag left it";
    other.Close();
    // The button comes up over the display: no drag to end, nothing heard;
    // nor does a later move carry the marker.
    Release(70, 40);
    Hover(76, 40);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FLOAT_EQ(display->markerPosition, 0.625f);

    // The form takes the mouse away itself.
    Press(60, 40);
    Drag(68, 40);
    form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_FALSE(display->IsDragging());
    Release(68, 40);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FLOAT_EQ(display->markerPosition, 0.75f);

    // Hidden while dragging, the form lets go of the mouse without a word:
    // shown again, a move over it does not carry the marker.
    Press(68, 40);
    display->SetVisible(false);
    display->SetVisible(true);
    Hover(36, 40);
    EXPECT_FALSE(display->IsDragging());
    Release(36, 40);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FLOAT_EQ(display->markerPosition, 0.75f);
}

TEST_F(ImpulseDisplay, TheTableFollowsTheWidthSilentUntilTheHostFillsIt)
{
    using namespace ImpulseDisplayTesting;
    Fill({{40, 10}, {40, 10}});
    struct Case {
        const char* what;
        OV::UIA::Rect rect;
        size_t columns;
    };
    const Case cases[] = {
        {"narrower", {20, 10, 52, 74}, 32},
        {"moved, same width", {22, 10, 54, 74}, 32},
        {"no width", {20, 10, 20, 74}, 0},
        {"reversed", {84, 10, 20, 74}, 0},
        {"wider than the table keeps", {-100000, 10, 100000, 74}, size_t(SimpleWaveFormDisplay::MaxColumns)},
        {"as it was", {20, 10, 84, 74}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!display->GetColumns().empty())
            display->GetColumns()[0] = {-1.0f, 1.0f};
        display->SetRect(c.rect);
        ASSERT_EQ(display->GetColumns().size(), c.columns);
        for (const WaveColumn& column : display->GetColumns())
            ASSERT_TRUE(column.minimum == 0.0f && column.maximum == 0.0f);
        Ticks(1);
    }
    for (int32_t column = 0; column < Width; ++column)
        ASSERT_EQ(CurveRows(column), std::vector<int32_t>{Centre - Top}) << "silence, column " << column;

    // A drag in progress when the display loses its width: the marker
    // stays where it was, no division by 0.
    display->markerPosition = 0.5f;
    Press(52, 40);
    ASSERT_TRUE(display->IsDragging());
    display->SetRect({20, 10, 20, 74});
    Drag(70, 40);
    EXPECT_FLOAT_EQ(display->markerPosition, 0.5f);
    Release(70, 40);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ImpulseDisplay, ValuesAndPositionsBeyondAnyRangeDrawSafely)
{
    using namespace ImpulseDisplayTesting;
    constexpr float Huge = 1e30f, Infinite = std::numeric_limits<float>::infinity();
    const float NaN = std::nanf("");
    std::span<WaveColumn> columns = display->GetColumns();
    columns[0] = {-Huge, Huge};
    columns[1] = {-Infinite, Infinite};
    columns[2] = {NaN, NaN};
    columns[3] = {Infinite, -Infinite};
    struct Case {
        const char* what;
        float position;
        bool lineShows;
    };
    for (Case c : {Case{"NaN: no marker", NaN, false}, Case{"far right", Huge, false},
                   Case{"infinitely right", Infinite, false}, Case{"minus infinity: no marker", -Infinite, false},
                   Case{"at the left edge", 0.0f, true}}) {
        SCOPED_TRACE(c.what);
        display->markerPosition = c.position;
        display->Invalidate(0);
        Ticks(1);
        EXPECT_EQ(Pixel(Left + 0, Top + 20) == MarkerLine, c.lineShows);
    }
    // Values beyond full scale reach the edges, NaN is silence; a minimum
    // above the maximum holds no frame and draws nothing.
    display->markerPosition = -1.0f;
    display->Invalidate(0);
    Ticks(1);
    EXPECT_EQ(CurveRows(1).size(), size_t(Height));
    EXPECT_EQ(CurveRows(2), std::vector<int32_t>{Centre - Top});
    EXPECT_TRUE(CurveRows(3).empty());
}

TEST_F(ImpulseDisplay, TheFontIsHeldOnceWhateverTheAttachmentsAndGivenBack)
{
    using namespace ImpulseDisplayTesting;
    OV::VGX::FontLibrary* fonts = form->GetFontLibrary();
    ASSERT_NE(fonts, nullptr);
    auto uses = [&] {
        const OV::VGX::FontEntry* entry = fonts->FindEntryOf(2);
        return entry != nullptr ? entry->referenceCount : 0;
    };
    display->SetFontId(2);
    EXPECT_EQ(uses(), 1);
    // A form realized again attaches its controls again without detaching
    // them.
    form->Unrealize();
    form->Realize();
    EXPECT_EQ(uses(), 1);
    display->SetFontId(0);
    EXPECT_EQ(uses(), 0);
    display->SetFontId(2);
    form->DeleteControl(Display);
    display = nullptr;
    EXPECT_EQ(uses(), 0) << "given back when the control leaves the form";
}

TEST(ImpulseDisplayRegistration, TheCustomControlsAnswerToTheDisplaysName)
{
    RegisterFormsAndControls();
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("SimpleWaveFormDisplay"));
    auto* display = dynamic_cast<SimpleWaveFormDisplay*>(made.get());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->markerPosition, -1.0f);
    EXPECT_TRUE(display->GetColumns().empty());
    OV::VGX::ClearControlRegistry();
}
