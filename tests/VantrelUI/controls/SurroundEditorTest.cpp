// The surround editor in a window of the headless system: a source dragged
// in each arrangement mode and the records of every source, the buttons it
// takes and leaves, the resets, the speakers, sources, dotted area and
// default markers as pixels, the module's own marks in the panel's field,
// and fields too small to measure a position by.
#include "VantrelUI/controls/SurroundEditor.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/controls/EditorWindow.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace SurroundEditorTesting {

using EditorTesting::LeftButton;

// An 8 × 8 speaker picture leaves a field of 100 × 100 from (26, 16);
// source pictures are 6 × 6 and default markers 10 × 10.
constexpr OV::UIA::Rect Editor{20, 10, 132, 122};
constexpr int32_t FieldLeft = 26, FieldTop = 16, FieldSize = 100;
constexpr int32_t SpeakerPicture = 662, SourcePicture = 748, MarkerPicture = 749;
constexpr uint32_t SpeakerColour = 0xFF0000FF, SourceColour = 0xFFFF0000, MarkerColour = 0xFF00FF00;
constexpr uint32_t AreaColour = 0xFF2C4F55;

uint32_t SpeakerPixel(int32_t, int32_t) { return SpeakerColour; }
uint32_t SourcePixel(int32_t, int32_t) { return SourceColour; }
uint32_t MarkerPixel(int32_t, int32_t) { return MarkerColour; }

using Position = std::pair<float, float>;

// The pointer over a position of the field.
int32_t PointerX(float x) { return FieldLeft + int32_t(std::lround(x * FieldSize)); }
int32_t PointerY(float y) { return FieldTop + int32_t(std::lround(y * FieldSize)); }

struct SurroundEditorWindow : public EditorTesting::EditorWindow {
    void SetUp() override
    {
        EditorWindow::SetUp();
        if (HasFatalFailure())
            return;
        resources.Pictures().Define(SpeakerPicture, LookTesting::Drawn(8, 8, SpeakerPixel));
        resources.Pictures().Define(SourcePicture, LookTesting::Drawn(6, 6, SourcePixel));
        resources.Pictures().Define(MarkerPicture, LookTesting::Drawn(10, 10, MarkerPixel));
    }
    void OpenEditor(OV::UIA::Rect rect = Editor)
    {
        editor = new SurroundEditor;
        editor->SetRect(rect);
        editor->speakerFont.id = editor->sourceFont.id = EditorTesting::GlyphFont;
        editor->speakerPicture.id = SpeakerPicture;
        editor->sourcePicture.id = SourcePicture;
        editor->defaultMarkerPicture.id = MarkerPicture;
        editor->AddListener(&heard);
        Open(editor, {160, 140});
    }
    // The sources at the positions, each at its default, and nothing heard.
    void Place(const std::vector<Position>& sources)
    {
        editor->sourceCount = int32_t(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            editor->sourceX[i] = editor->defaultX[i] = sources[i].first;
            editor->sourceY[i] = editor->defaultY[i] = sources[i].second;
        }
        heard.records.clear();
    }
    // A press on the middle of the source's picture, a move to the
    // pointer, and the release there.
    void Drag(int32_t source, int32_t x, int32_t y)
    {
        int32_t left = 23 + int32_t(editor->sourceX[source] * FieldSize);
        int32_t top = 13 + int32_t(editor->sourceY[source] * FieldSize);
        Press(LeftButton, left + 3, top + 3);
        EXPECT_EQ(editor->GetDraggedSource(), source);
        EXPECT_EQ(form->GetCaptureControl(), editor);
        Move(x, y);
        Release(LeftButton, x, y);
        EXPECT_EQ(editor->GetDraggedSource(), -1);
        EXPECT_EQ(form->GetCaptureControl(), nullptr);
    }
    void ExpectSources(const std::vector<Position>& expected) const
    {
        ASSERT_EQ(editor->sourceCount, int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(editor->sourceX[i], expected[i].first, 1e-5) << "source " << i;
            EXPECT_NEAR(editor->sourceY[i], expected[i].second, 1e-5) << "source " << i;
        }
    }
    // The last records name every source once, in order, at its place.
    void ExpectReported(int32_t message, bool withEvent) const
    {
        size_t n = size_t(editor->sourceCount);
        ASSERT_GE(heard.records.size(), n);
        for (size_t i = 0; i < n; ++i) {
            const SurroundEditorNotification& r = heard.records[heard.records.size() - n + i];
            EXPECT_EQ(r.sourceMessage, message);
            EXPECT_EQ(r.sourceEvent != nullptr, withEvent);
            EXPECT_EQ(r.kind, 0);
            EXPECT_EQ(r.source, int32_t(i));
            EXPECT_EQ(r.x, editor->sourceX[i]);
            EXPECT_EQ(r.y, editor->sourceY[i]);
        }
    }

    SurroundEditor* editor = nullptr;
    EditorTesting::Heard<SurroundEditorNotification> heard;
};

TEST_F(SurroundEditorWindow, AFormPlacesTheEditorByItsTypeName)
{
    ASSERT_TRUE(OpenCompiled(R"(
form 971
size 200 180
background colour 0xFF000080

control 7 SurroundEditor
    rect 10 8 171 169
)",
                             971, {200, 180}));
    auto* placed = dynamic_cast<SurroundEditor*>(form->FindControl(7));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetRect(), (OV::UIA::Rect{10, 8, 171, 169}));
    EXPECT_EQ(placed->mode, 0);
    EXPECT_EQ(placed->areaScale, 1.0f);
    EXPECT_EQ(placed->GetDraggedSource(), -1);
}

TEST_F(SurroundEditorWindow, ADraggedSourceTakesThePointerAndTheOthersFollowByTheMode)
{
    OpenEditor();
    const std::vector<Position> four{{0.2f, 0.7f}, {0.4f, 0.7f}, {0.6f, 0.7f}, {0.8f, 0.7f}};
    const std::vector<Position> three{{0.2f, 0.7f}, {0.4f, 0.7f}, {0.6f, 0.7f}};
    const std::vector<Position> five{{0.1f, 0.7f}, {0.3f, 0.7f}, {0.5f, 0.7f}, {0.7f, 0.7f}, {0.9f, 0.7f}};
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<Position> start;
        int32_t dragged;
        int32_t x, y;
        std::vector<Position> expected;
    };
    const Case cases[] = {
        {"circle, to above the centre", 2, four, 0, PointerX(0.5f), PointerY(0.1f),
         {{0.5f, 0.1f}, {0.9f, 0.5f}, {0.5f, 0.9f}, {0.1f, 0.5f}}},
        // Below the centre the angle is the pointer's own, not its mirror
        // image above: source 0 stays under the pointer and the others
        // keep their clockwise order from it.
        {"circle, to below the centre", 2, four, 0, PointerX(0.5f), PointerY(0.9f),
         {{0.5f, 0.9f}, {0.1f, 0.5f}, {0.5f, 0.1f}, {0.9f, 0.5f}}},
        {"circle, to the left", 2, four, 0, PointerX(0.3f), PointerY(0.5f),
         {{0.3f, 0.5f}, {0.5f, 0.3f}, {0.7f, 0.5f}, {0.5f, 0.7f}}},
        {"circle, source 2 below", 2, four, 2, PointerX(0.5f), PointerY(0.9f),
         {{0.5f, 0.1f}, {0.9f, 0.5f}, {0.5f, 0.9f}, {0.1f, 0.5f}}},
        {"left-right mirror", 3, three, 1, PointerX(0.3f), PointerY(0.6f), {{0.3f, 0.6f}, {0.3f, 0.6f}, {0.7f, 0.6f}}},
        {"top-bottom mirror", 4, three, 0, PointerX(0.3f), PointerY(0.2f), {{0.3f, 0.2f}, {0.3f, 0.8f}, {0.3f, 0.2f}}},
        {"four-way mirror", 5, five, 0, PointerX(0.3f), PointerY(0.2f),
         {{0.3f, 0.2f}, {0.7f, 0.8f}, {0.3f, 0.8f}, {0.7f, 0.2f}, {0.3f, 0.2f}}},
        {"all on one point", 0, three, 1, PointerX(0.3f), PointerY(0.6f), {{0.3f, 0.6f}, {0.3f, 0.6f}, {0.3f, 0.6f}}},
        {"all shifted", 1, three, 1, PointerX(0.5f), PointerY(0.9f), {{0.3f, 0.9f}, {0.5f, 0.9f}, {0.7f, 0.9f}}},
        {"all shifted, held at the edges", 1, three, 1, PointerX(0.9f), PointerY(1.0f),
         {{0.7f, 1.0f}, {0.9f, 1.0f}, {1.0f, 1.0f}}},
        {"the others stay", 6, three, 1, PointerX(0.3f), PointerY(0.2f), {{0.2f, 0.7f}, {0.3f, 0.2f}, {0.6f, 0.7f}}},
        {"beyond the field's edges", 6, three, 0, 300, -40, {{1.0f, 0.0f}, {0.4f, 0.7f}, {0.6f, 0.7f}}},
        {"beyond the other edges", 6, three, 2, -30, 400, {{0.2f, 0.7f}, {0.4f, 0.7f}, {0.0f, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->mode = c.mode;
        Place(c.start);
        Drag(c.dragged, c.x, c.y);
        ExpectSources(c.expected);
        EXPECT_EQ(heard.records.size(), c.expected.size()) << "one record per source for the one move";
        ExpectReported(OV::UIA::EventMouseMove, true);
    }

    // A press beside every source drags none; a move then reports nothing.
    Place(three);
    Press(LeftButton, PointerX(0.5f), PointerY(0.2f));
    EXPECT_EQ(editor->GetDraggedSource(), -1);
    Move(PointerX(0.1f), PointerY(0.1f));
    Release(LeftButton, PointerX(0.1f), PointerY(0.1f));
    EXPECT_TRUE(heard.records.empty());

    // The form taking the mouse away ends the drag.
    Press(LeftButton, 23 + 20 + 3, 13 + 70 + 3);
    EXPECT_EQ(editor->GetDraggedSource(), 0);
    form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_EQ(editor->GetDraggedSource(), -1);
    Move(PointerX(0.9f), PointerY(0.9f));
    EXPECT_TRUE(heard.records.empty());
    ExpectSources(three);
}

TEST_F(SurroundEditorWindow, ADragShowsTheCrossUntilItEndsByReleaseOrByTheMouseTakenAway)
{
    OpenEditor();
    Place({{0.2f, 0.7f}, {0.6f, 0.7f}});
    auto shows = [&](window::PointerShape shape) { return screen->IsStandardCursor(screen->GetCursor(id), shape); };

    Press(LeftButton, 23 + 20 + 3, 13 + 70 + 3);
    ASSERT_EQ(editor->GetDraggedSource(), 0);
    EXPECT_TRUE(shows(window::PointerShape::Cross));
    Release(LeftButton, 23 + 20 + 3, 13 + 70 + 3);
    EXPECT_TRUE(shows(window::PointerShape::Arrow));

    // Another window of the program takes the mouse in the middle of a
    // drag: the drag ends as a release ends it.
    Press(LeftButton, 23 + 60 + 3, 13 + 70 + 3);
    ASSERT_EQ(editor->GetDraggedSource(), 1);
    ASSERT_TRUE(shows(window::PointerShape::Cross));
    OV::UIA::Window other;
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    params.rect = {200, 200, 240, 240};
    other.Create(params);
    other.Show(true);
    other.CaptureMouse();
    Ticks(1);
    EXPECT_EQ(editor->GetDraggedSource(), -1);
    EXPECT_EQ(form->GetCaptureControl(), nullptr);
    EXPECT_TRUE(shows(window::PointerShape::Arrow));
    other.Close();
}

TEST_F(SurroundEditorWindow, OnlyTheLeftButtonDragsTheRightIsConsumedAndTheRestGoesUnhandled)
{
    OpenEditor();
    // Source 0's picture spans 73..78 × 63..68.
    constexpr int32_t OnX = 76, OnY = 66;
    struct Case {
        const char* name;
        bool dragging;
        int32_t button, action;
        bool handled;
        int32_t draggedAfter;
    };
    const Case cases[] = {
        {"a right press on a source", false, 2, 1, true, -1},
        {"a right release on a source", false, 2, 2, true, -1},
        {"a right press while dragging", true, 2, 1, true, 0},
        {"a right release while dragging", true, 2, 2, true, 0},
        {"a left double click on a source", false, 1, 3, false, -1},
        {"a right double click on a source", false, 2, 3, false, -1},
        {"a middle press on a source", false, 4, 1, false, -1},
        {"a middle press while dragging", true, 4, 1, false, 0},
        {"a middle release while dragging", true, 4, 2, false, 0},
        {"a left release with no source dragged", false, 1, 2, false, -1},
        {"a left release while dragging", true, 1, 2, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place({{0.5f, 0.5f}, {0.2f, 0.2f}});
        if (c.dragging) {
            Press(LeftButton, OnX, OnY);
            ASSERT_EQ(editor->GetDraggedSource(), 0);
        }
        OV::UIA::MouseButtonEvent event{OnX, OnY, 0, c.button, c.action};
        EXPECT_EQ(editor->OnEvent(OV::UIA::EventMouseButton, &event), c.handled);
        EXPECT_EQ(editor->GetDraggedSource(), c.draggedAfter);
        EXPECT_EQ(form->GetCaptureControl(), c.draggedAfter >= 0 ? editor : nullptr);
        EXPECT_TRUE(heard.records.empty());
        ExpectSources({{0.5f, 0.5f}, {0.2f, 0.2f}});
        if (editor->GetDraggedSource() >= 0)
            Release(LeftButton, OnX, OnY);
    }
}

TEST_F(SurroundEditorWindow, AResetStartsSourceOneAndArrangesTheOthersByTheMode)
{
    OpenEditor();
    struct Case {
        int32_t count;
        std::vector<Position> expected;
    };
    // The owner's protocol: the first source to its start, the circle for
    // three or more sources and the mirror otherwise, then the reset.
    const float r = 0.3f * std::numbers::sqrt2_v<float>;
    const float cos15 = std::cos(std::numbers::pi_v<float> / 12), sin15 = std::sin(std::numbers::pi_v<float> / 12);
    const Case cases[] = {
        {1, {{0.5f, 0.2f}}},
        {2, {{0.2f, 0.2f}, {0.8f, 0.2f}}},
        // From the upper left a third of a turn clockwise each.
        {3, {{0.2f, 0.2f}, {0.5f + r * cos15, 0.5f - r * sin15}, {0.5f - r * sin15, 0.5f + r * cos15}}},
        {4, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Place(std::vector<Position>(size_t(c.count), Position{0.6f, 0.6f}));
        editor->ResetFirstSource();
        editor->mode = c.count >= 3 ? SurroundEditor::Circle : SurroundEditor::MirrorLeftRight;
        editor->ResetPositions();
        ExpectSources(c.expected);
        EXPECT_EQ(heard.records.size(), size_t(c.count));
        ExpectReported(0, false);
    }
}

TEST_F(SurroundEditorWindow, SpeakersSourcesAndTheAreaAreDrawnWithTheirLabels)
{
    OpenEditor();
    editor->speakerCount = 3;
    editor->speakerX[0] = 0.0f, editor->speakerY[0] = 0.0f, editor->speakerShown[0] = true;
    editor->speakerX[1] = 1.0f, editor->speakerY[1] = 1.0f, editor->speakerShown[1] = false;
    editor->speakerX[2] = 1.0f, editor->speakerY[2] = 0.0f, editor->speakerShown[2] = true;
    editor->speakerNames[2] = "Ls";
    Place({{0.5f, 0.5f}});
    Repaint();
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    const uint32_t glyph = 0xFF000000;
    const Probe probes[] = {
        {"speaker 1's picture at the field's corner", 22, 12, SpeakerColour},
        {"its number one pixel right of the centre", 24, 14, glyph | '1'},
        {"left of the number the picture", 23, 14, SpeakerColour},
        {"a hidden speaker is not drawn", 123, 113, EditorTesting::Background},
        {"a named speaker shows its name", 122, 14, glyph | 'L'},
        {"the source's picture", 78, 64, SourceColour},
        {"its number centred on it", 74, 65, glyph | '1'},
        {"the area's top line: a dot", 61, 15, AreaColour},
        {"and no dot beside it", 62, 15, EditorTesting::Background},
        {"the left line", 25, 61, AreaColour},
        {"the right line", 126, 61, AreaColour},
        {"the bottom line", 61, 116, AreaColour},
        {"inside the area", 61, 40, EditorTesting::Background},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.expected) << p.what;

    // Half the scale: a square of 50 centred in the field.
    editor->areaScale = 0.5f;
    Repaint();
    EXPECT_EQ(Pixel(50, 40), AreaColour);
    EXPECT_EQ(Pixel(51, 40), EditorTesting::Background);
    EXPECT_EQ(Pixel(50, 90), AreaColour) << "the left line";
    EXPECT_EQ(Pixel(61, 15), EditorTesting::Background) << "the full square is gone";
}

TEST_F(SurroundEditorWindow, ADefaultMarkerShowsOnlyBeyondThreePixels)
{
    OpenEditor();
    // The marker of a default at (0.505, 0.505) lies at (71, 61).
    struct Case {
        int32_t dx, dy;
        bool shown;
    };
    const Case cases[] = {{0, 0, false}, {3, 0, false}, {0, -3, false}, {3, 3, false},  {3, -3, false},
                          {4, 0, true},  {-4, 0, true}, {0, 4, true},   {0, -4, true}, {4, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        Place({{0.505f, 0.505f}});
        editor->sourceX[0] = 0.505f + float(c.dx) / FieldSize;
        editor->sourceY[0] = 0.505f + float(c.dy) / FieldSize;
        Repaint();
        EXPECT_EQ(Pixel(71, 61), c.shown ? MarkerColour : EditorTesting::Background);
        if (c.shown) {
            EXPECT_EQ(Pixel(74, 64), 0xFF000000u | '1') << "the source's number on the marker";
        }
    }
}

TEST_F(SurroundEditorWindow, AFieldTooSmallOrNumbersBeyondReasonMoveNothingAndDrawInBounds)
{
    // Speaker margins wider than the control: the field has no width.
    OpenEditor({20, 10, 30, 20});
    Place({{0.5f, 0.5f}, {0.2f, 0.2f}});
    Press(LeftButton, 25, 15);
    EXPECT_EQ(editor->GetDraggedSource(), 0);
    Move(28, 18);
    Release(LeftButton, 28, 18);
    EXPECT_TRUE(heard.records.empty());
    ExpectSources({{0.5f, 0.5f}, {0.2f, 0.2f}});
    Repaint();

    // Counts beyond 16 stop at 16, below 0 at none; positions and scales
    // beyond the field are drawn where they fall, clipped.
    editor->SetRect(Editor);
    editor->speakerCount = -4;
    editor->sourceCount = 99;
    editor->areaScale = 1e30f;
    for (int32_t i = 0; i < SurroundEditor::MaxItems; ++i) {
        editor->sourceX[i] = i % 2 == 0 ? 1e30f : -1e30f;
        editor->sourceY[i] = std::numeric_limits<float>::quiet_NaN();
    }
    Repaint();
    EXPECT_EQ(editor->Speakers(), 0);
    EXPECT_EQ(editor->Sources(), SurroundEditor::MaxItems);

    // A pointer of no number lands at the field's corner; an index beyond
    // the sources moves nothing.
    editor->sourceCount = 2;
    editor->mode = SurroundEditor::OthersStay;
    editor->MoveSource(1, std::numeric_limits<float>::quiet_NaN(), 2.0f);
    EXPECT_EQ(editor->sourceX[1], 0.0f);
    EXPECT_EQ(editor->sourceY[1], 1.0f);
    editor->MoveSource(2, 0.5f, 0.5f);
    editor->MoveSource(-1, 0.5f, 0.5f);
    EXPECT_EQ(editor->sourceX[0], 1e30f);
}

// The module's own speaker, source and default marks in a field of the
// surround panel's size, 161 × 161: speakers in the four corners, a source
// in the lower right corner away from its default in the middle. Every
// mark lies inside the field with two pixels to spare on each side.
struct SurroundModulePictures : public ControlsTesting::ControlsWindow {};

TEST_F(SurroundModulePictures, TheMarksFitTheFieldOfThePanel)
{
    constexpr uint32_t Background = 0xFF800080;
    Show(972, R"(
form 972
size 440 180
background colour 0xFF800080

control 7 SurroundEditor
    rect 266 8 427 169
)",
         "662, 748, 749", "42, 43");
    auto* editor = Find<SurroundEditor>(7);
    ASSERT_NE(editor, nullptr);
    editor->speakerFont.id = 42;
    editor->sourceFont.id = 43;
    editor->speakerPicture.id = SpeakerPicture;
    editor->sourcePicture.id = SourcePicture;
    editor->defaultMarkerPicture.id = MarkerPicture;
    editor->Attach(form.get());
    ASSERT_NE(editor->speakerPicture.object, nullptr);
    ASSERT_NE(editor->sourcePicture.object, nullptr);
    ASSERT_NE(editor->defaultMarkerPicture.object, nullptr);
    editor->speakerCount = 4;
    const Position corners[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        editor->speakerX[i] = corners[i].first;
        editor->speakerY[i] = corners[i].second;
        editor->speakerShown[i] = true;
    }
    editor->sourceCount = 1;
    editor->sourceX[0] = editor->sourceY[0] = 1.0f;
    editor->defaultX[0] = editor->defaultY[0] = 0.5f;
    form->SetDirtyFlag();
    Ticks(1);

    int32_t left = 1000, top = 1000, right = -1, bottom = -1;
    for (int32_t y = 0; y < 180; ++y)
        for (int32_t x = 0; x < 440; ++x)
            if (Pixel(x, y) != Background) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // The speaker mark is 24 × 16: the field inside its margins is 133 ×
    // 141 from (280, 18), and a speaker at 1.0 ends at 266 + 2 + 133 + 24.
    EXPECT_EQ(left, 266 + 2);
    EXPECT_EQ(top, 8 + 2);
    EXPECT_EQ(right, 266 + 2 + 133 + 24 - 1);
    EXPECT_EQ(bottom, 8 + 2 + 141 + 16 - 1);
    // The 16 × 16 source centred on the lower right speaker (its left edge
    // 4 pixels in), and its default mark in the middle of the field.
    const int32_t sourceEdgeX = 266 + 2 + 4 + 133, sourceEdgeY = 8 + 2 + 141 + 8;
    const int32_t markEdgeX = 266 + 2 + 4 + 66, markEdgeY = 8 + 2 + 70 + 8;
    uint32_t onSpeaker = Pixel(sourceEdgeX, sourceEdgeY);
    EXPECT_NE(Pixel(markEdgeX, markEdgeY), Background) << "the default mark's edge";
    EXPECT_EQ(Pixel(markEdgeX - 1, markEdgeY), Background) << "left of the default mark";
    editor->sourceCount = 0;
    form->SetDirtyFlag();
    Ticks(1);
    EXPECT_NE(Pixel(sourceEdgeX, sourceEdgeY), onSpeaker) << "the source's edge was drawn over the speaker";
    EXPECT_EQ(Pixel(markEdgeX, markEdgeY), Background);
}

} // namespace SurroundEditorTesting
