// The step editor in a window of the headless system: lines drawn with the
// right button, clicks and painting with the left, their records, the
// value texts of a gesture, the bars as pixels, and editors whose step
// count, size or numbers leave nothing to draw or measure.
#include "VantrelUI/controls/StepEditor.h"
#include "tests/VantrelUI/controls/EditorWindow.h"
#include "uia/src/graphics/PixelRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace StepEditorTesting {

using EditorTesting::Ctrl;
using EditorTesting::LeftButton;
using EditorTesting::RightButton;
using EditorTesting::Shift;

// 16 steps of 10 pixels over 160; 100 pixels high, so a bipolar editor
// has 50 above its centre row 60 and a unipolar one 100 above row 110.
constexpr OV::UIA::Rect Editor{20, 10, 180, 110};
// Handed to the editor by OpenEditor and used again in the expected pixels, so the probes do not
// depend on the editor's own default colours.
constexpr uint32_t Bar = 0xFF59959E, Centre = 0xFF95D4DC, TextBox = 0xFF00161A;

// The middle of a step's 10-pixel column: step 3 gives 20 + 30 + 5 = 55. It holds only for 16
// steps on the Editor rectangle; tests with other counts use it merely as a fixed place.
int32_t X(int32_t step) { return Editor.left + 10 * step + 5; }
// 1 gives row 10, 0 row 60 and -1 row 110. One row is 0.02, so only multiples of 0.02 come back
// from a press unchanged: 0.25 lies at 47.5, is rounded to row 48 and would read as 0.24.
int32_t BipolarY(float value) { return int32_t(std::lround(60.0 - 50.0 * value)); }
// One row is 0.01 here, so the two-decimal values of the tables survive the trip through a pixel:
// 0.62 gives row 48, and 110 - 48 is 62 rows again.
int32_t UnipolarY(float value) { return int32_t(std::lround(110.0 - 100.0 * value)); }

struct Point {
    int32_t x, y;
    // The modifier keys held during the event; 0 is none.
    uint32_t state = 0;
};

// What a step record says: step and value, or for the summary both ends.
struct Heard {
    // The message tells which mouse event caused the record: a button event for clicks and drawn
    // lines, a move for painting.
    int32_t message, step;
    float value;
    // Both end fields keep their defaults in a plain step record, on the expected side as on the
    // heard one, so ExpectRecords can compare every field without looking at the kind first.
    int32_t endStep = 0;
    float endValue = 0.0f;
    bool range = false;
};

struct StepEditorWindow : public EditorTesting::EditorWindow {
    // Opens an editor with its settings and listener in place before the window exists, so that
    // nothing is painted or reported with the defaults. Called once per test; later cases change
    // the public fields of the same editor.
    void OpenEditor(bool bipolar, float resolution, OV::UIA::Rect rect = Editor, int32_t steps = 16)
    {
        editor = new StepEditor;
        editor->SetRect(rect);
        editor->stepCount = steps;
        editor->bipolar = bipolar;
        editor->resolution = resolution;
        // The text test relies on this font: it reads the character drawn at a place from the
        // colour of the pixel there.
        editor->font.id = EditorTesting::GlyphFont;
        editor->barColour = Bar;
        editor->centreLineColour = Centre;
        editor->textBackgroundColour = TextBox;
        editor->AddListener(&heard);
        Open(editor, {200, 120});
    }
    // Clears what a case wrote and what was heard, but leaves the settings and any gesture in
    // progress alone. The whole array is cleared, whatever the step count, because cases also
    // check the steps they should not have touched.
    void Restart()
    {
        std::fill(std::begin(editor->values), std::end(editor->values), 0.0f);
        heard.records.clear();
    }
    // Turns the raw notifications into comparable records in the order they arrived. The causing
    // event is checked for presence only; its contents are not kept.
    std::vector<Heard> Records() const
    {
        std::vector<Heard> records;
        for (const StepEditorNotification& r : heard.records) {
            EXPECT_NE(r.sourceEvent, nullptr);
            // The end fields are copied for a summary only, so what a plain record carries in them
            // is not compared.
            if (r.rangeFlag)
                records.push_back({r.sourceMessage, r.step, r.value, r.endStep, r.endValue, true});
            else
                records.push_back({r.sourceMessage, r.step, r.value});
        }
        return records;
    }
    void ExpectRecords(const std::vector<Heard>& expected) const
    {
        std::vector<Heard> records = Records();
        // Guards the indexing below. In a helper it ends the helper alone: the calling test goes
        // on to its next check or case.
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(records[i].message, expected[i].message);
            EXPECT_EQ(records[i].step, expected[i].step);
            // Values are measured from pixels and interpolated in float, so sixths and the like
            // need a tolerance.
            EXPECT_NEAR(records[i].value, expected[i].value, 1e-6);
            EXPECT_EQ(records[i].range, expected[i].range);
            EXPECT_EQ(records[i].endStep, expected[i].endStep);
            EXPECT_NEAR(records[i].endValue, expected[i].endValue, 1e-6);
        }
    }

    // Null until OpenEditor has run; the click test uses that to open the window for its first
    // case only.
    StepEditor* editor = nullptr;
    EditorTesting::Heard<StepEditorNotification> heard;
};

// The arguments run from top to bottom: colour, its alpha, what lies under it. Using the library's
// own blend gives the expected pixels the same rounding as its drawing routine.
uint32_t Over(uint32_t colour, uint32_t alpha, uint32_t under) { return OV::UIA::BlendSolid(under, colour, alpha); }

TEST_F(StepEditorWindow, AFormPlacesTheEditorByItsTypeName)
{
    ASSERT_TRUE(OpenCompiled(R"(
form 970
size 200 120
background colour 0xFF000080

control 4 StepEditor
    rect 20 10 180 110
)",
                             970, {200, 120}));
    auto* placed = dynamic_cast<StepEditor*>(form->FindControl(4));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetRect(), Editor);
    EXPECT_EQ(placed->stepCount, 0) << "nothing shown until the owner sets the steps";
    EXPECT_TRUE(placed->bipolar);
    EXPECT_EQ(placed->valueRange, -1);
}

// The line is held back until the release, which writes the steps from the start to the end in
// that order and then sends one summary. A drag to the left therefore reports falling step
// numbers.
TEST_F(StepEditorWindow, ARightDragWritesAStraightLineStepByStepThenOneSummary)
{
    OpenEditor(true, 0.0f);
    struct Case {
        const char* name;
        Point press;
        std::vector<Point> moves;
        // Steps and values in the order they are written, then the summary.
        std::vector<std::pair<int32_t, float>> written;
        int32_t start, end;
        // The end value is that of the pointer, written or not: in the case within one step, 0.5
        // is stored for step 5 while the summary ends at -0.5.
        float startValue, endValue;
    };
    // The slope of the line from step 6 at 1.0 to step 3 at 0.5: half the height over three steps,
    // so steps 5 and 4 get 5/6 and 4/6.
    const float sixth = 1.0f / 6.0f;
    const Case cases[] = {
        {"step 2 at 0.0 to step 6 at 1.0",
         {X(2), BipolarY(0.0f)},
         {{X(6), BipolarY(1.0f)}},
         {{2, 0.0f}, {3, 0.25f}, {4, 0.5f}, {5, 0.75f}, {6, 1.0f}},
         2, 6, 0.0f, 1.0f},
        {"backwards, from step 6 at 1.0",
         {X(6), BipolarY(1.0f)},
         {{X(2), BipolarY(0.0f)}},
         {{6, 1.0f}, {5, 0.75f}, {4, 0.5f}, {3, 0.25f}, {2, 0.0f}},
         6, 2, 1.0f, 0.0f},
        {"with Shift the start follows the pointer",
         {X(6), BipolarY(1.0f), Shift},
         {{X(2), BipolarY(0.0f), Shift}},
         {{2, 0.0f}, {3, 0.25f}, {4, 0.5f}, {5, 0.75f}, {6, 1.0f}},
         2, 6, 0.0f, 1.0f},
        {"Shift let go: the end follows from the next move",
         {X(6), BipolarY(1.0f), Shift},
         {{X(2), BipolarY(0.0f)}, {X(3), BipolarY(0.5f)}},
         {{6, 1.0f}, {5, 5 * sixth}, {4, 4 * sixth}, {3, 0.5f}},
         6, 3, 1.0f, 0.5f},
        {"beyond the edges the last step at the limit",
         {X(14), BipolarY(0.5f)},
         {{400, -50}},
         {{14, 0.5f}, {15, 1.0f}},
         14, 15, 0.5f, 1.0f},
        {"below the bottom the floor",
         {X(1), BipolarY(0.0f)},
         {{-30, 300}},
         {{1, 0.0f}, {0, -1.0f}},
         1, 0, 0.0f, -1.0f},
        {"within one step the start value",
         {X(5), BipolarY(0.5f)},
         {{X(5) + 2, BipolarY(-0.5f)}},
         {{5, 0.5f}},
         5, 5, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Press(RightButton, c.press.x, c.press.y, c.press.state);
        // The only modifier in these cases is Shift, so any state at all means the start is the
        // end being moved. Checked before the moves, since one case lets go of Shift during the
        // drag.
        EXPECT_EQ(editor->GetDragMode(), c.press.state != 0 ? StepEditor::DragLineStart : StepEditor::DragLineEnd);
        for (const Point& move : c.moves)
            Move(move.x, move.y, move.state);
        EXPECT_TRUE(heard.records.empty()) << "nothing is written before the release";
        // The point (0, 0) lies outside the editor: the release arrives through the mouse capture,
        // and the line must end where the last move put it, not here.
        Release(RightButton, 0, 0);
        EXPECT_EQ(editor->GetDragMode(), StepEditor::DragNone);
        EXPECT_EQ(form->GetCaptureControl(), nullptr);

        std::vector<Heard> expected;
        // Steps that a case does not list have to stay 0, which catches a line that runs a step
        // too far at either end.
        std::vector<float> values(16, 0.0f);
        for (auto [step, value] : c.written) {
            expected.push_back({OV::UIA::EventMouseButton, step, value});
            values[size_t(step)] = value;
        }
        expected.push_back({OV::UIA::EventMouseButton, c.start, c.startValue, c.end, c.endValue, true});
        ExpectRecords(expected);
        for (int32_t step = 0; step < 16; ++step)
            EXPECT_NEAR(editor->values[step], values[size_t(step)], 1e-6) << "step " << step;
    }

    // A right release without a line of this editor writes nothing.
    Restart();
    // The gesture of the last case is over, so this release has no start point to draw from.
    Release(RightButton, X(3), BipolarY(0.5f));
    EXPECT_TRUE(heard.records.empty());
}

TEST_F(StepEditorWindow, ClicksAndPaintingStoreQuantisedLimitedValues)
{
    struct Case {
        const char* name;
        bool bipolar;
        float resolution;
        Point press;
        std::vector<Point> moves;
        // (message, step, value) of each record.
        std::vector<Heard> expected;
    };
    // The press writes its own step at once and each move writes one more; the message in the
    // record tells the two apart.
    constexpr int32_t Button = OV::UIA::EventMouseButton, Moved = OV::UIA::EventMouseMove;
    // With 4 levels, 0.25 apart, 0.62 is 2.48 levels and is stored as 2, that is 0.5. The order of
    // halving and quantising shows at 0.8 with Shift: 0.4 is 1.6 levels and becomes 0.5, whereas
    // quantising first would give 0.75 and then 0.375.
    const Case cases[] = {
        {"resolution 4 at 0.62 of the height", false, 4.0f, {X(3), UnipolarY(0.62f)}, {}, {{Button, 3, 0.5f}}},
        {"with Control 0", false, 4.0f, {X(3), UnipolarY(0.62f), Ctrl}, {}, {{Button, 3, 0.0f}}},
        {"no resolution", false, 0.0f, {X(3), UnipolarY(0.62f)}, {}, {{Button, 3, 0.62f}}},
        {"Shift halves the painted value",
         false,
         0.0f,
         {X(1), UnipolarY(0.2f)},
         {{X(2), UnipolarY(0.8f), Shift}},
         {{Button, 1, 0.2f}, {Moved, 2, 0.4f}}},
        {"halved before it is quantised",
         false,
         4.0f,
         {X(1), UnipolarY(0.25f)},
         {{X(2), UnipolarY(0.8f), Shift}},
         {{Button, 1, 0.25f}, {Moved, 2, 0.5f}}},
        {"Control paints 0",
         false,
         0.0f,
         {X(1), UnipolarY(0.4f)},
         {{X(2), UnipolarY(0.8f), Ctrl}},
         {{Button, 1, 0.4f}, {Moved, 2, 0.0f}}},
        {"beyond the edges the first and last steps at the limits",
         true,
         0.0f,
         {X(0), BipolarY(0.0f)},
         {{-40, -30}, {400, 300}},
         {{Button, 0, 0.0f}, {Moved, 0, 1.0f}, {Moved, 15, -1.0f}}},
        // Below the centre a value goes to its nearest level as above it:
        // -0.36 is nearer -0.25 than 0, and -0.62 nearer -0.5 than -0.25.
        {"below the centre to the nearest level",
         true,
         4.0f,
         {X(4), BipolarY(-0.36f)},
         {{X(5), BipolarY(-0.62f)}},
         {{Button, 4, -0.25f}, {Moved, 5, -0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (editor == nullptr)
            OpenEditor(c.bipolar, c.resolution);
        // Changed on the open editor without telling it: the settings have to be read at the time
        // of each event, not kept from the opening.
        editor->bipolar = c.bipolar;
        editor->resolution = c.resolution;
        Restart();
        Press(LeftButton, c.press.x, c.press.y, c.press.state);
        EXPECT_EQ(editor->GetDragMode(), StepEditor::DragPaint);
        EXPECT_EQ(form->GetCaptureControl(), editor);
        for (const Point& move : c.moves)
            Move(move.x, move.y, move.state);
        // The release adds no record and stores nothing for the place where it happens;
        // ExpectRecords would find one too many.
        Release(LeftButton, 0, 0);
        EXPECT_EQ(editor->GetDragMode(), StepEditor::DragNone);
        EXPECT_EQ(form->GetCaptureControl(), nullptr);
        ExpectRecords(c.expected);
        // Each step keeps the value of its last record.
        std::map<int32_t, float> kept;
        // A later record for the same step replaces the earlier one: in the case beyond the edges,
        // step 0 is first 0.0 and then 1.0, and 1.0 must remain.
        for (const Heard& record : c.expected)
            kept[record.step] = record.value;
        for (auto [step, value] : kept)
            EXPECT_NEAR(editor->values[step], value, 1e-6) << "step " << step;
    }

    // A move after the release paints nothing.
    Restart();
    Move(X(7), BipolarY(0.5f));
    EXPECT_TRUE(heard.records.empty());
}

TEST_F(StepEditorWindow, TheValueTextFollowsTheGesture)
{
    OpenEditor(true, 0.0f);
    struct Case {
        const char* name;
        bool bipolar;
        float resolution;
        // With -1 the text gives percent or, under a resolution, the level; another value scales
        // the number shown.
        int32_t range;
        uint32_t button;
        Point press;
        std::vector<Point> moves;
        std::string text;
    };
    // The numbers follow from the stored value: half of a range of 127 is 63.5 and shows as 63,
    // and 0.42 of 12 levels is 5.04, level 5. At resolution 12 the level also gets a note name,
    // counted from C0, so -12 is C-1. Percentages are padded to five characters, hence the two
    // spaces before 0.00%.
    const Case cases[] = {
        {"percent", false, 0.0f, -1, LeftButton, {X(3), UnipolarY(0.5f)}, {}, "#3 50.00%"},
        {"the value range", false, 0.0f, 127, LeftButton, {X(3), UnipolarY(0.5f)}, {}, "#3 63"},
        {"levels", false, 4.0f, -1, LeftButton, {X(3), UnipolarY(0.5f)}, {}, "#3 2"},
        {"note names", false, 12.0f, -1, LeftButton, {X(3), UnipolarY(0.42f)}, {}, "#3 5 [F0]"},
        {"note names below", true, 12.0f, -1, LeftButton, {X(7), BipolarY(-0.98f)}, {}, "#7 -12 [C-1]"},
        {"a line in percent",
         true,
         0.0f,
         -1,
         RightButton,
         {X(2), BipolarY(0.0f)},
         {{X(6), BipolarY(1.0f)}},
         "#2  0.00% - #6 100.00%"},
        {"a line in the range", true, 0.0f, 100, RightButton, {X(2), BipolarY(0.0f)}, {{X(6), BipolarY(1.0f)}},
         "#2 0 - #6 100"},
        {"a line of notes", true, 12.0f, -1, RightButton, {X(2), BipolarY(0.0f)}, {{X(6), BipolarY(0.5f)}},
         "#2 0 [C0] - #6 6 [F#0]"},
        {"a line of levels", true, 4.0f, -1, RightButton, {X(2), BipolarY(-0.5f)}, {{X(6), BipolarY(0.6f)}},
         "#2 -2 - #6 2"},
        {"the start point with Shift",
         true,
         4.0f,
         -1,
         RightButton,
         {X(2), BipolarY(0.0f), Shift},
         {{X(9), BipolarY(0.76f), Shift}},
         "#9 3"},
        // Not the last gesture's step and value before the first move.
        {"the press point with Shift", true, 4.0f, -1, RightButton, {X(12), BipolarY(-0.52f), Shift}, {}, "#12 -2"},
        {"the press point of a line of notes with Shift",
         false,
         12.0f,
         -1,
         RightButton,
         {X(4), UnipolarY(0.42f), Shift},
         {},
         "#4 5 [F0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->bipolar = c.bipolar;
        editor->resolution = c.resolution;
        editor->valueRange = c.range;
        // Also proves that the release of the case before has ended its gesture.
        EXPECT_EQ(editor->ValueText(), "") << "no gesture, no text";
        Press(c.button, c.press.x, c.press.y, c.press.state);
        for (const Point& move : c.moves)
            Move(move.x, move.y, move.state);
        // Read before the release, because the text lasts only as long as the gesture.
        EXPECT_EQ(editor->ValueText(), c.text);
        Release(c.button, 0, 0, c.press.state);
    }

    // The text is drawn over its box at the editor's corner while the
    // gesture lasts.
    editor->resolution = 0.0f;
    // The value pressed does not matter here: only the first two characters, the # and the step
    // number, are looked at.
    Press(LeftButton, X(3), BipolarY(0.5f));
    Repaint();
    // The glyph font paints a character in a colour that carries its code, so one pixel identifies
    // the letter; the next character lies one glyph width further right.
    EXPECT_EQ(Pixel(Editor.left + 2, Editor.top + 4), 0xFF000000u | '#');
    EXPECT_EQ(Pixel(Editor.left + 2 + EditorTesting::GlyphWidth, Editor.top + 4), 0xFF000000u | '3');
    Release(LeftButton, 0, 0);
    Repaint();
    EXPECT_NE(Pixel(Editor.left + 2, Editor.top + 4), 0xFF000000u | '#') << "gone with the gesture";
}

TEST_F(StepEditorWindow, BarsFillFromTheBaseWithATranslucentEdgeForTheFraction)
{
    // Four steps of 40 pixels (39 and a gap) on an editor 20 pixels high.
    OpenEditor(false, 0.0f, {20, 10, 180, 30}, 4);
    // What shows in a step's column where no bar covers it: the bar colour at alpha 0x40 over the
    // form. The gap pixel between steps does not get it.
    const uint32_t column = Over(Bar, 0x40, EditorTesting::Background);
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    // Unipolar: the base is row 30, one row below the editor.
    editor->values[0] = 0.5f;
    // On 20 rows this is 10.625 pixels: ten solid rows, 20 to 29, and above them an edge whose
    // alpha is 0.625 × 255, cut to 159.
    editor->values[1] = 0.53125f;
    // Far beyond full scale, so the bar has to stop at the editor's top row; the value beside it,
    // not a number, must give no bar but keep its column.
    editor->values[2] = 1e30f;
    editor->values[3] = std::numeric_limits<float>::quiet_NaN();
    Repaint();
    const Probe unipolar[] = {
        {"0.5: a 10-pixel bar", 25, 20, Bar},
        {"0.5: its last row", 25, 29, Bar},
        {"0.5: an edge of alpha 0 above it", 25, 19, column},
        {"17/32: the same bar", 65, 20, Bar},
        {"17/32: the edge for 0.625 of a pixel", 65, 19, Over(Bar, 159, column)},
        {"the gap between steps", 59, 25, EditorTesting::Background},
        {"a huge value fills the height", 105, 10, Bar},
        {"no number draws no bar", 145, 29, column},
    };
    for (const Probe& p : unipolar)
        EXPECT_EQ(Pixel(p.x, p.y), p.expected) << p.what;

    // Bipolar: 10 rows each side of the centre row 20.
    editor->bipolar = true;
    // On the 10 rows below the centre this is 5.3125 pixels: solid through row 25, then an edge in
    // row 26 of alpha 0.3125 × 255, cut to 79. The fraction now points downwards.
    editor->values[0] = -0.53125f;
    editor->values[1] = -1e30f;
    // Without a bar, this step leaves the grid lines visible through its translucent column.
    editor->values[2] = 0.0f;
    // Two levels put a grid line at 0.5, five rows either side of centre row 20. The resolution
    // does not quantise values already stored, so -17/32 keeps its fractional edge.
    editor->resolution = 2.0f;
    Repaint();
    const Probe bipolar[] = {
        {"the centre line", 25, 20, Centre},
        {"-17/32: the bar below the centre", 25, 21, Bar},
        {"-17/32: its last of 6 rows", 25, 25, Bar},
        {"-17/32: the edge for 0.3125 of a pixel in the row below", 25, 26, Over(Bar, 79, column)},
        {"-17/32: nothing further", 25, 27, column},
        {"a huge negative value fills the lower half", 65, 29, Bar},
        {"the grid line of 0.5 above", 105, 15, Over(Bar, 0x40, 0xFF214A55)},
        {"the grid line of 0.5 below", 105, 25, Over(Bar, 0x40, 0xFF214A55)},
        {"the grid in the gap", 59, 15, 0xFF214A55},
        {"between grid lines", 105, 17, column},
    };
    for (const Probe& p : bipolar)
        EXPECT_EQ(Pixel(p.x, p.y), p.expected) << p.what;
}

TEST_F(StepEditorWindow, ARightDragShowsItsLineInRed)
{
    OpenEditor(true, 0.0f);
    Press(RightButton, X(2), BipolarY(0.0f));
    // A level line along row 60, which is also the centre line's row: the pixel halfway turns red
    // only if the drag's line is painted over the centre line.
    Move(X(2) + 40, BipolarY(0.0f));
    Repaint();
    EXPECT_EQ(Pixel(X(2) + 20, BipolarY(0.0f)), 0xFFFF0000u);
    Release(RightButton, 0, 0);
    Repaint();
    EXPECT_NE(Pixel(X(2) + 20, BipolarY(0.0f)), 0xFFFF0000u);
}

TEST_F(StepEditorWindow, StepCountsOutsideOneTo128DrawNothingAndTakeNoMouse)
{
    OpenEditor(true, 0.0f);
    const uint32_t barAt = Bar;
    // The valid counts come after the invalid ones on the same editor, so refusing to draw or to
    // take the mouse must leave nothing behind that keeps it from working again.
    for (int32_t count : {0, 129, -3, 16, 128, 1}) {
        SCOPED_TRACE(count);
        bool shown = count >= 1 && count <= 128;
        editor->stepCount = count;
        // Presses of an earlier count may have changed step 3, so the bars are set afresh for
        // each.
        std::fill(std::begin(editor->values), std::end(editor->values), 0.5f);
        heard.records.clear();
        Repaint();
        // 128 steps on 160 pixels leave many steps without a column.
        if (count != 128) {
            // Row 48 lies within a bar of 0.5, which reaches up to row 35. With a single step the
            // same x still falls in its column, as that step spans the editor.
            EXPECT_EQ(Pixel(X(3), BipolarY(0.25f)) == barAt, shown);
            // Two rows above the bottom there is no bar, only the translucent column, so a plain
            // background here means that no step was drawn at all.
            EXPECT_EQ(Pixel(X(3), Editor.bottom - 2) == EditorTesting::Background, !shown);
        }
        Press(LeftButton, X(3), BipolarY(0.9f));
        EXPECT_EQ(heard.records.size(), shown ? 1u : 0u);
        EXPECT_EQ(form->GetCaptureControl() == editor, shown);
        Release(LeftButton, X(3), BipolarY(0.9f));
        Press(RightButton, X(3), BipolarY(0.9f));
        EXPECT_EQ(editor->GetDragMode() != StepEditor::DragNone, shown);
        Release(RightButton, X(3), BipolarY(0.9f));
        if (!shown) {
            EXPECT_EQ(editor->values[3], 0.5f);
        }
    }

    // Steps taken away in the middle of a gesture: the next mouse event
    // lets the mouse go and writes nothing.
    editor->stepCount = 16;
    Press(LeftButton, X(3), BipolarY(0.9f));
    // Drops the record of the press, which was rightly written while there were steps.
    heard.records.clear();
    editor->stepCount = 0;
    // Changing the count is a plain store that the editor does not notice; it gives up the gesture
    // when this event reaches it.
    Move(X(4), BipolarY(0.2f));
    EXPECT_EQ(form->GetCaptureControl(), nullptr);
    EXPECT_EQ(editor->GetDragMode(), StepEditor::DragNone);
    EXPECT_TRUE(heard.records.empty());
}

TEST_F(StepEditorWindow, AnInactiveEditorDrawsNothingTakesNoMouseAndLetsAGestureGo)
{
    // A resolution gives the editor a grid too, so that there is one to disappear.
    OpenEditor(true, 4.0f);
    std::fill(std::begin(editor->values), std::end(editor->values), 0.5f);
    editor->inactive = true;
    Repaint();
    struct Probe {
        const char* what;
        int32_t x, y;
    };
    for (Probe p : {Probe{"no bar", X(3), BipolarY(0.25f)}, Probe{"no column", X(3), Editor.bottom - 2},
                    Probe{"no centre line", X(3), BipolarY(0.0f)}, Probe{"no grid", X(3), BipolarY(0.75f)}})
        EXPECT_EQ(Pixel(p.x, p.y), EditorTesting::Background) << p.what;
    for (uint32_t button : {LeftButton, RightButton}) {
        SCOPED_TRACE(button);
        Press(button, X(3), BipolarY(0.9f));
        EXPECT_EQ(editor->GetDragMode(), StepEditor::DragNone);
        EXPECT_EQ(form->GetCaptureControl(), nullptr);
        Move(X(6), BipolarY(-0.9f));
        Release(button, X(6), BipolarY(-0.9f));
    }
    EXPECT_TRUE(heard.records.empty());
    // The first and last steps of the attempted drag; both must keep what they were filled with.
    EXPECT_EQ(editor->values[3], 0.5f);
    EXPECT_EQ(editor->values[6], 0.5f);

    // Made inactive in the middle of a gesture: the next move lets the
    // mouse go, ends the gesture and writes nothing, nor does the release.
    struct Case {
        const char* name;
        uint32_t button, state;
    };
    for (Case c : {Case{"painting", LeftButton, 0}, Case{"a line", RightButton, 0},
                   Case{"a line from its start", RightButton, Shift}}) {
        SCOPED_TRACE(c.name);
        // The gesture has to start on an active editor, and the round before left it inactive.
        editor->inactive = false;
        Press(c.button, X(3), BipolarY(0.9f), c.state);
        ASSERT_EQ(form->GetCaptureControl(), editor);
        ASSERT_NE(editor->GetDragMode(), StepEditor::DragNone);
        // The left press has already written step 3 and reported it; only what follows the change
        // counts.
        heard.records.clear();
        editor->inactive = true;
        // Setting the flag does not end the gesture by itself; this event makes the editor see it.
        Move(X(6), BipolarY(-0.9f), c.state);
        EXPECT_EQ(form->GetCaptureControl(), nullptr);
        EXPECT_EQ(editor->GetDragMode(), StepEditor::DragNone);
        // For a line this is the moment that would normally write the steps, so the abandoned
        // start point must be gone by now.
        Release(c.button, X(6), BipolarY(-0.9f), c.state);
        EXPECT_TRUE(heard.records.empty());
        // Step 3 is left out because the painting press changed it: 0.9 is 3.6 of 4 levels and is
        // stored as 1.0.
        for (int32_t step = 4; step <= 6; ++step)
            EXPECT_EQ(editor->values[step], 0.5f) << "step " << step;
    }

    // Active again, it takes the mouse.
    editor->inactive = false;
    Press(LeftButton, X(5), BipolarY(1.0f));
    Release(LeftButton, X(5), BipolarY(1.0f));
    // One record and no more: the list was last cleared inside the loop and found empty. A value
    // of 1.0 lies on a level, so quantising leaves it as it is.
    ExpectRecords({{OV::UIA::EventMouseButton, 5, 1.0f}});
}

TEST_F(StepEditorWindow, DoubleClicksAndTheMiddleButtonAreNotHandled)
{
    OpenEditor(true, 4.0f);
    struct Case {
        const char* name;
        // Buttons are 1 left, 2 right and 4 middle; actions are 1 press, 2 release and 3 double
        // click.
        int32_t button, action;
    };
    const Case cases[] = {
        {"a left double click", 1, 3},  {"a right double click", 2, 3}, {"a middle press", 4, 1},
        {"a middle release", 4, 2},     {"a middle double click", 4, 3},
    };
    for (const Case& c : cases)
        for (bool painting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (painting ? " while painting" : ""));
            Restart();
            if (painting)
                Press(LeftButton, X(2), BipolarY(0.5f));
            // Forgets the record of the painting press, so that whatever is found below comes from
            // the event under test.
            heard.records.clear();
            // Either no gesture or painting; an event that is not handled must leave a running
            // gesture and its capture as they were.
            StepEditor::DragMode mode = editor->GetDragMode();
            OV::UIA::MouseButtonEvent event{X(5), BipolarY(0.75f), 0, c.button, c.action};
            // Given straight to the editor, since only the return value shows that the event was
            // refused and not silently swallowed.
            EXPECT_FALSE(editor->OnEvent(OV::UIA::EventMouseButton, &event));
            EXPECT_TRUE(heard.records.empty());
            EXPECT_EQ(editor->values[5], 0.0f);
            EXPECT_EQ(editor->GetDragMode(), mode);
            EXPECT_EQ(form->GetCaptureControl(), painting ? editor : nullptr);
            if (painting)
                Release(LeftButton, X(2), BipolarY(0.5f));
        }

    // Through the window: the second press of a quick double click comes
    // as a double click and writes nothing.
    Restart();
    // Moves the clock on from the presses of the loop, so that the first press below counts as a
    // new click and not as the second of a pair.
    screen->AdvanceClock(1000);
    screen->InjectButton(id, LeftButton, true, X(5), BipolarY(0.5f));
    screen->InjectButton(id, LeftButton, false, X(5), BipolarY(0.5f));
    // Three rows higher but with no time passed, so the window still takes it for a double click.
    // Handled as an ordinary press it would add a second record.
    screen->InjectButton(id, LeftButton, true, X(5), BipolarY(0.5f) - 3);
    screen->InjectButton(id, LeftButton, false, X(5), BipolarY(0.5f) - 3);
    screen->Dispatch();
    ExpectRecords({{OV::UIA::EventMouseButton, 5, 0.5f}});
    // The double click took no capture, and the release after it found nothing to end.
    EXPECT_EQ(form->GetCaptureControl(), nullptr);
}

TEST_F(StepEditorWindow, AnEditorWithoutHeightOrWidthOrNumbersMeasuresNothing)
{
    // One row, bipolar: no half above the centre to measure a value by.
    OpenEditor(true, 0.0f, {20, 10, 180, 11});
    Press(LeftButton, X(3), 10);
    Move(X(4), 10);
    Release(LeftButton, X(4), 10);
    Press(RightButton, X(3), 10);
    Move(X(8), 10);
    // Both ends of this line were taken where no value can be measured, so there is no pair of
    // numbers to show.
    EXPECT_EQ(editor->ValueText(), "");
    Release(RightButton, X(8), 10);
    // Nor texts of values it never measured.
    Press(LeftButton, X(3), 10);
    EXPECT_EQ(editor->ValueText(), "");
    Release(LeftButton, X(3), 10);
    Press(RightButton, X(3), 10, Shift);
    Move(X(8), 10, Shift);
    EXPECT_EQ(editor->ValueText(), "");
    Release(RightButton, X(8), 10, Shift);
    // Covers all the gestures above, painted and drawn, with Shift and without.
    EXPECT_TRUE(heard.records.empty());
    Repaint();

    int32_t step = -1;
    float value = 0.0f;
    editor->SetRect({20, 10, 20, 110});
    // The hit test is asked directly, as the window would hardly deliver a press to an editor
    // without area. It must refuse before dividing by the width.
    EXPECT_FALSE(editor->HitTest(20, 50, true, step, value)) << "no width";
    editor->SetRect({180, 10, 20, 110});
    EXPECT_FALSE(editor->HitTest(50, 50, true, step, value)) << "a reversed rectangle";
    Repaint();

    // Resolutions and values beyond reason still give values in range.
    editor->SetRect(Editor);
    // Quantising multiplies by the resolution and divides by it again: with infinity that gives no
    // number, and with a huge one it may overflow. The stored value still has to be finite and
    // within -1 to 1, and the repaint has to cope with a grid of that many levels.
    for (float resolution : {std::numeric_limits<float>::infinity(), 1e30f, 1e6f,
                             std::numeric_limits<float>::quiet_NaN(), -5.0f}) {
        SCOPED_TRACE(resolution);
        editor->resolution = resolution;
        heard.records.clear();
        Press(LeftButton, X(5), BipolarY(0.3f));
        Release(LeftButton, X(5), BipolarY(0.3f));
        ASSERT_EQ(heard.records.size(), 1u);
        EXPECT_TRUE(std::isfinite(editor->values[5]));
        EXPECT_LE(std::fabs(editor->values[5]), 1.0f);
        Repaint();
    }
    // Comparisons with NaN are false, so a clamp made of comparisons alone can let it through;
    // here it has to become 0.
    EXPECT_EQ(editor->Limit(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

} // namespace StepEditorTesting
