// The impulse-response envelope, shown in a window of the headless window
// system: its constructed points, their handles kept inside the control,
// the curve it hands the graph, the drags the pointer makes through the
// window (times held between the neighbours and at 0 and 1 for the end
// points, levels held to 0..1, the lower point grabbed where handles
// overlap, one notification on release and none when the mouse is taken
// away), and points that leave nothing sound to compute.
#include "VantrelUI/controls/IREnvelope.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace IREnvelopeTesting {

constexpr uint32_t Black = 0xFF000000, Handle = 0xFFC06040;
// The fill 0x80C06040 over the black form.
constexpr uint32_t FillOverBlack = 0x00603020;
// The envelope: 64 × 64 at (20, 10), so a point of time t and level l is
// dragged to x = 20 + 64 t, y = 10 + 64 (1 − l).
constexpr int32_t Left = 20, Top = 10, Width = 64, Height = 64;
constexpr int32_t Envelope = 55;

const char* const Source = R"(
form 953
size 110 90
background colour 0xFF000000

control 55 IREnvelope
    rect 20 10 84 74
)";

const std::array<float, 8> Levels = {1.0f,           7.0f / 12.0f,    3.0f / 8.0f,     13.0f / 48.0f,
                                     7.0f / 32.0f,   37.0f / 192.0f,  23.0f / 128.0f,  133.0f / 768.0f};
const std::array<float, 8> Times = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};

struct Heard {
    int32_t id, message, code, action;
};

struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        Heard entry{id, message, 0, 0};
        if (message == OV::VGX::MessageCommitted) {
            const auto* edit = static_cast<const OV::VGX::EditEventRecord*>(record);
            entry.code = edit->code;
            if (edit->code == OV::UIA::EventMouseButton)
                entry.action = static_cast<const OV::UIA::MouseButtonEvent*>(edit->record)->action;
        }
        heard.push_back(entry);
        return true;
    }
    std::vector<Heard> heard;
};

} // namespace IREnvelopeTesting

struct ImpulseEnvelope : public ShownFormTesting::ShownForm {
    void SetUp() override
    {
        ShownForm::SetUp();
        Show(953, IREnvelopeTesting::Source);
        envelope = dynamic_cast<IREnvelope*>(form->FindControl(IREnvelopeTesting::Envelope));
        ASSERT_NE(envelope, nullptr);
        envelope->AddListener(&listener);
    }
    void Reset()
    {
        envelope->levels = IREnvelopeTesting::Levels;
        envelope->times = IREnvelopeTesting::Times;
        envelope->Invalidate(0);
        Ticks(1);
        listener.heard.clear();
    }
    // The middle of a point's handle.
    std::pair<int32_t, int32_t> Grip(int32_t point) const
    {
        OV::UIA::Rect handle = envelope->GetHandleRect(point);
        return {(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2};
    }

    IREnvelope* envelope = nullptr;
    IREnvelopeTesting::Listener listener;
};

TEST_F(ImpulseEnvelope, ConstructedPointsHandlesAndCurve)
{
    using namespace IREnvelopeTesting;
    EXPECT_EQ(envelope->levels, Levels);
    EXPECT_EQ(envelope->times, Times);
    EXPECT_EQ(envelope->fillColor, 0x80C06040u);
    EXPECT_EQ(envelope->lineColor, 0xFFC06040u);
    EXPECT_FALSE(envelope->bipolar);
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("IREnvelope"));
    ASSERT_NE(dynamic_cast<IREnvelope*>(made.get()), nullptr);

    // Point 0's handle would start 3 pixels left of the control and a
    // pixel above it: moved right and down, inside.
    const OV::UIA::Rect handles[] = {{20, 10, 26, 16}, {25, 34, 31, 40}, {33, 47, 39, 53}, {41, 54, 47, 60},
                                     {49, 57, 55, 63}, {57, 58, 63, 64}, {65, 59, 71, 65}, {73, 60, 79, 66}};
    for (int32_t point = 0; point < 8; ++point) {
        SCOPED_TRACE(point);
        const OV::UIA::Rect& rect = handles[point];
        ASSERT_EQ(envelope->GetHandleRect(point), rect);
        // Top and bottom rows from the second pixel to the one before last,
        // the rows between whole; the corners left out.
        EXPECT_EQ(Pixel(rect.left + 1, rect.top), Handle);
        EXPECT_EQ(Pixel(rect.right - 2, rect.bottom - 1), Handle);
        EXPECT_EQ(Pixel(rect.left, rect.top + 1), Handle);
        EXPECT_EQ(Pixel(rect.right - 1, rect.bottom - 2), Handle);
        EXPECT_NE(Pixel(rect.left, rect.top), Handle);
        EXPECT_NE(Pixel(rect.right - 1, rect.bottom - 1), Handle);
    }
    // The bars of the curve in the fill colour, at the bottom of a column
    // away from the line.
    EXPECT_EQ(Pixel(Left + 10, Top + Height - 1), FillOverBlack);
    EXPECT_EQ(Pixel(Left + 10, Top + 5), Black);

    // The curve: 5 samples per column, each segment as many as its share
    // of the 320 holds (40 here), the level rising or falling evenly from
    // its point to the next; the last eighth, which no segment reaches
    // until the last point is moved to time 1, holds the last level.
    std::span<float> samples = envelope->GetSamples();
    ASSERT_EQ(samples.size(), 320u);
    for (int32_t segment = 0; segment < 7; ++segment) {
        SCOPED_TRACE(segment);
        float from = Levels[size_t(segment)], to = Levels[size_t(segment) + 1];
        EXPECT_FLOAT_EQ(samples[size_t(40 * segment)], 0.98f * from);
        EXPECT_FLOAT_EQ(samples[size_t(40 * segment + 20)], 0.98f * (from + 20.0f * (to - from) / 40.0f));
    }
    for (size_t i = 280; i < 320; ++i)
        ASSERT_FLOAT_EQ(samples[i], 0.98f * Levels[7]) << i;

    // Segments whose shares truncate leave a sample each at the end: the
    // last level, not what the former curve left there.
    envelope->times = {0.0f, 0.126f, 0.252f, 0.378f, 0.504f, 0.63f, 0.756f, 1.0f};
    envelope->levels = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f};
    envelope->Invalidate(0);
    Ticks(1);
    EXPECT_FLOAT_EQ(samples[0], 0.98f);
    EXPECT_FLOAT_EQ(samples[40], 0.0f);
    EXPECT_FLOAT_EQ(samples[240], 0.98f);
    EXPECT_NEAR(samples[317], 0.98f * (1.0f - 77.0f * 0.5f / 78.0f), 1e-6);
    EXPECT_FLOAT_EQ(samples[318], 0.49f);
    EXPECT_FLOAT_EQ(samples[319], 0.49f);
}

TEST_F(ImpulseEnvelope, HandlesStayInsideTheControl)
{
    struct Case {
        const char* what;
        float time, level;
        OV::UIA::Rect rect;
    };
    const Case cases[] = {
        {"level 1 in the middle: a pixel above the top, moved down", 0.5f, 1.0f, {49, 10, 55, 16}},
        {"level 0 at time 1: moved left and up", 1.0f, 0.0f, {78, 68, 84, 74}},
        {"time 0 at half level: moved right", 0.0f, 0.5f, {20, 39, 26, 45}},
        {"inside as it is", 0.25f, 0.5f, {33, 39, 39, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        envelope->times[3] = c.time;
        envelope->levels[3] = c.level;
        EXPECT_EQ(envelope->GetHandleRect(3), c.rect);
    }
}

TEST_F(ImpulseEnvelope, DragsMovePointsBetweenTheirNeighbours)
{
    using namespace IREnvelopeTesting;
    struct Case {
        const char* what;
        int32_t point;
        int32_t x, y;
        float time, level;
    };
    const Case cases[] = {
        {"point 2 within its neighbours", 2, 40, 42, 0.3125f, 0.5f},
        {"point 2 past its right neighbour: held at its time", 2, 70, 42, 0.375f, 0.5f},
        {"point 2 past its left neighbour: held at its time", 2, 0, 42, 0.125f, 0.5f},
        {"point 0 sideways: its time stays 0, its level follows", 0, 50, 42, 0.0f, 0.5f},
        {"point 7 leftwards: its time stays 1", 7, 30, 20, 1.0f, 0.84375f},
        {"point 4 below the control: level 0", 4, 52, 200, 0.5f, 0.0f},
        {"point 4 above the control: level 1", 4, 52, 0, 0.5f, 1.0f},
        {"point 5 onto its right neighbour's time", 5, 68, 26, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        auto [x, y] = Grip(c.point);
        Press(x, y);
        ASSERT_EQ(envelope->GetDraggedPoint(), c.point);
        Drag((x + c.x) / 2, (y + c.y) / 2);
        Drag(c.x, c.y);
        EXPECT_TRUE(listener.heard.empty()) << "nothing heard before the release";
        Release(c.x, c.y);
        EXPECT_EQ(envelope->GetDraggedPoint(), -1);
        EXPECT_FLOAT_EQ(envelope->times[size_t(c.point)], c.time);
        EXPECT_FLOAT_EQ(envelope->levels[size_t(c.point)], c.level);
        EXPECT_EQ(envelope->times[0], 0.0f);
        EXPECT_EQ(envelope->times[7], 1.0f) << "the last point lies at 1 after any edit";
        for (int32_t other = 1; other < 7; ++other)
            if (other != c.point) {
                EXPECT_EQ(envelope->times[size_t(other)], Times[size_t(other)]) << other;
                EXPECT_EQ(envelope->levels[size_t(other)], Levels[size_t(other)]) << other;
            }
        for (int32_t point = 0; point + 1 < 8; ++point)
            EXPECT_LE(envelope->times[size_t(point)], envelope->times[size_t(point) + 1]) << point;
        ASSERT_EQ(listener.heard.size(), 1u) << "one notification, on the release";
        EXPECT_EQ(listener.heard[0].id, Envelope);
        EXPECT_EQ(listener.heard[0].message, OV::VGX::MessageCommitted);
        EXPECT_EQ(listener.heard[0].code, OV::UIA::EventMouseButton);
        EXPECT_EQ(listener.heard[0].action, 2);
        // The handle followed the point.
        auto [after, row] = Grip(c.point);
        OV::UIA::Rect handle = envelope->GetHandleRect(c.point);
        EXPECT_EQ(Pixel(after, row), Handle);
        EXPECT_EQ(Pixel(handle.left + 1, handle.top), Handle);
    }
}

TEST_F(ImpulseEnvelope, PressesOffTheHandlesAndOverlappingHandles)
{
    using namespace IREnvelopeTesting;
    // Off every handle: nothing grabbed, nothing moves, nothing heard.
    Reset();
    Press(Left + 40, Top + 8);
    EXPECT_EQ(envelope->GetDraggedPoint(), -1);
    Drag(Left + 44, Top + 30);
    Release(Left + 44, Top + 30);
    EXPECT_EQ(envelope->times, Times);
    EXPECT_EQ(envelope->levels, Levels);
    EXPECT_TRUE(listener.heard.empty());

    // Points 1 and 2 at one place: the lower one is grabbed.
    Reset();
    envelope->times[2] = envelope->times[1];
    envelope->levels[2] = envelope->levels[1];
    ASSERT_EQ(envelope->GetHandleRect(1), envelope->GetHandleRect(2));
    auto [x, y] = Grip(2);
    Press(x, y);
    EXPECT_EQ(envelope->GetDraggedPoint(), 1);
    // Held between point 0 and point 2, which lies where it started.
    Drag(x + 20, y);
    Release(x + 20, y);
    EXPECT_EQ(envelope->times[1], Times[1]);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ImpulseEnvelope, ADragEndedByTheMouseBeingTakenAwayTellsNobody)
{
    using namespace IREnvelopeTesting;
    Reset();
    auto [x, y] = Grip(3);
    Press(x, y);
    Drag(x + 2, y - 6);
    ASSERT_EQ(envelope->GetDraggedPoint(), 3);
    form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_EQ(envelope->GetDraggedPoint(), -1);
    EXPECT_FALSE(envelope->HasMouseCapture());
    float time = envelope->times[3], level = envelope->levels[3];
    EXPECT_FLOAT_EQ(time, float(x + 2 - Left) / 64.0f) << "where the drag left it";
    Release(x + 10, y);
    Hover(x + 20, y + 10);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(envelope->times[3], time);
    EXPECT_EQ(envelope->levels[3], level);

    // Hidden while dragging, the form lets go of the mouse without a word:
    // shown again, a move over it does not carry the point.
    std::tie(x, y) = Grip(3);
    Press(x, y);
    ASSERT_EQ(envelope->GetDraggedPoint(), 3);
    envelope->SetVisible(false);
    envelope->SetVisible(true);
    Hover(x + 6, y + 6);
    EXPECT_EQ(envelope->GetDraggedPoint(), -1);
    Release(x + 6, y + 6);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(envelope->times[3], time);
}

TEST_F(ImpulseEnvelope, PointsBeyondAnyRangeDrawSafely)
{
    using namespace IREnvelopeTesting;
    const float NaN = std::nanf(""), Infinite = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::array<float, 8> times, levels;
    };
    const Case cases[] = {
        {"times backwards", {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f}, Levels},
        {"times beyond 0..1", {-5.0f, 3.0f, -2.0f, 9.0f, 0.5f, 0.6f, 40.0f, 1.0f}, Levels},
        {"not numbers and infinities", {0.0f, NaN, Infinite, -Infinite, 0.5f, NaN, 0.9f, 1.0f},
         {NaN, Infinite, -Infinite, 1e30f, -1e30f, 0.5f, NaN, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        envelope->times = c.times;
        envelope->levels = c.levels;
        envelope->Invalidate(0);
        Ticks(1);
        for (int32_t point = 0; point < 8; ++point) {
            OV::UIA::Rect handle = envelope->GetHandleRect(point);
            EXPECT_EQ(handle.right - handle.left, 6);
            EXPECT_EQ(handle.bottom - handle.top, 6);
            EXPECT_TRUE(handle.left >= Left && handle.right <= Left + Width && handle.top >= Top &&
                        handle.bottom <= Top + Height)
                << point;
        }
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 110; ++x)
                if (x < Left || x >= Left + Width || y < Top || y >= Top + Height) {
                    ASSERT_EQ(Pixel(x, y), Black) << x << "," << y;
                }
    }

    // A drag over a control with no width or height moves nothing and
    // divides by nothing.
    Reset();
    auto [x, y] = Grip(2);
    Press(x, y);
    ASSERT_EQ(envelope->GetDraggedPoint(), 2);
    envelope->SetRect({Left, Top, Left, Top});
    Drag(x + 10, y + 10);
    EXPECT_EQ(envelope->times[2], Times[2]);
    EXPECT_EQ(envelope->levels[2], Levels[2]);
    Release(x + 10, y + 10);
    EXPECT_EQ(listener.heard.size(), 1u);
}
