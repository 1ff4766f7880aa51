// The check-box column on the headless window system: the states kept as
// the row count changes, the rows a click hits and what it tells, and the
// frame each state draws from the module's check-box picture.
#include "VantrelUI/controls/CheckBoxArray.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/ControlListener.h"

#include <vector>

namespace CheckBoxTesting {

// A column with the module's picture and one without any, over a grey form.
const char* const Host = R"(
form 61010
size 120 240
background colour 0xFF404040

control 1 Generic class CheckBoxArray
    rect 10 10 26 230

control 2 Generic class CheckBoxArray
    rect 60 10 76 230
)";

constexpr int32_t Column = 1, Bare = 2;
constexpr int32_t CheckBoxes = 581;
constexpr uint32_t Ground = 0xFF404040, Frame = 0xFF8E989F, Floor = 0xFF20262B, Mark = 0xFF95D4DC;

struct Recorder : public OV::VGX::ControlListener {
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        const auto* click = static_cast<const CheckBoxClick*>(record);
        heard.push_back({id, message, click->message, click->row});
        return true;
    }
    struct Heard {
        int32_t id, message, cause, row;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

} // namespace CheckBoxTesting

struct CheckBoxColumn : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61010, CheckBoxTesting::Host);
        column = Find<CheckBoxArray>(CheckBoxTesting::Column);
        bare = Find<CheckBoxArray>(CheckBoxTesting::Bare);
        ASSERT_NE(column, nullptr);
        ASSERT_NE(bare, nullptr);
        column->SetPictureId(CheckBoxTesting::CheckBoxes);
        ASSERT_NE(column->GetPicture(), nullptr);
        column->AddListener(&recorder);
        bare->AddListener(&recorder);
    }
    // A left press (or another button or action) straight to the control.
    bool Click(CheckBoxArray* target, int32_t x, int32_t y, int32_t button = 1, int32_t action = 1,
               uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent mouse{x, y, modifiers, button, action};
        return target->OnEvent(OV::UIA::EventMouseButton, &mouse);
    }
    std::vector<int32_t> States(const CheckBoxArray* target) const
    {
        return std::vector<int32_t>(target->GetStates(), target->GetStates() + target->GetCount());
    }

    CheckBoxArray* column = nullptr;
    CheckBoxArray* bare = nullptr;
    CheckBoxTesting::Recorder recorder;
};

// The same count answers false and keeps the states; growing keeps them and
// adds zeros; shrinking keeps the leading ones; 0 (or below) leaves none.
TEST_F(CheckBoxColumn, SetCountKeepsTheSharedStatesAndClearsTheNewOnes)
{
    ASSERT_TRUE(column->SetCount(3));
    for (int32_t i = 0; i < 3; ++i)
        column->GetStates()[i] = i + 1;
    struct Step {
        int32_t count;
        bool changed;
        std::vector<int32_t> states;
    };
    for (const Step& s : {Step{3, false, {1, 2, 3}}, Step{5, true, {1, 2, 3, 0, 0}}, Step{2, true, {1, 2}},
                          Step{2, false, {1, 2}}, Step{0, true, {}}, Step{-4, false, {}}, Step{1, true, {0}}}) {
        EXPECT_EQ(column->SetCount(s.count), s.changed) << s.count;
        EXPECT_EQ(States(column), s.states) << s.count;
    }
    column->SetCount(0);
    EXPECT_EQ(column->GetStates(), nullptr);
}

// Rows start at the column's top, or (the boxes being 12 pixels high) a
// pitch whose half leaves more than 2 pixels above a centred box moves them
// down by that gap less 1; a hit is a left press or double click inside a
// row's box, modifiers or not. Presses below the last row, between the
// boxes of a wide pitch, with another button or as a release go to the
// base handler and tell nobody.
TEST_F(CheckBoxColumn, AClickHitsTheRowWhoseBoxHoldsThePoint)
{
    ASSERT_EQ(column->GetPicture()->GetFrameWidth(), 12);
    ASSERT_EQ(column->GetPicture()->GetFrameHeight(), 12);
    struct Case {
        int32_t pitch;
        int32_t x, y, button, action;
        uint32_t modifiers;
        int32_t row;
    };
    const uint32_t shift = OV::UIA::ModifierShift;
    for (const Case& c : {
             // Pitch 16: (16/2 - 12/2) = 2, not above 2: rows at 10, 26, 42.
             Case{16, 10, 10, 1, 1, 0, 0}, Case{16, 21, 21, 1, 1, 0, 0}, Case{16, 22, 21, 1, 1, 0, -1},
             Case{16, 15, 22, 1, 1, 0, -1}, Case{16, 15, 26, 1, 3, 0, 1}, Case{16, 15, 42, 1, 1, shift, 2},
             Case{16, 15, 53, 1, 1, 0, 2}, Case{16, 15, 58, 1, 1, 0, -1}, Case{16, 9, 12, 1, 1, 0, -1},
             Case{16, 15, 12, 2, 1, 0, -1}, Case{16, 15, 12, 1, 2, 0, -1}, Case{16, 15, 12, 4, 1, 0, -1},
             // Pitch 20: (10 - 6) = 4: rows at 13, 33, 53; 25..32 lies between.
             Case{20, 15, 12, 1, 1, 0, -1}, Case{20, 15, 13, 1, 1, 0, 0}, Case{20, 15, 24, 1, 1, 0, 0},
             Case{20, 15, 25, 1, 1, 0, -1}, Case{20, 15, 32, 1, 1, 0, -1}, Case{20, 15, 33, 1, 1, 0, 1},
             Case{20, 15, 64, 1, 1, 0, 2}, Case{20, 15, 73, 1, 1, 0, -1}}) {
        column->SetCount(3);
        column->rowPitch = c.pitch;
        recorder.heard.clear();
        const bool handled = Click(column, c.x, c.y, c.button, c.action, c.modifiers);
        const std::string where = "pitch " + std::to_string(c.pitch) + " at " + std::to_string(c.x) + "," +
                                  std::to_string(c.y) + " button " + std::to_string(c.button) + " action " +
                                  std::to_string(c.action);
        if (c.row >= 0) {
            EXPECT_TRUE(handled) << where;
            ASSERT_EQ(recorder.heard.size(), 1u) << where;
            EXPECT_EQ(recorder.heard[0], (CheckBoxTesting::Recorder::Heard{CheckBoxTesting::Column, 100001,
                                                                           OV::UIA::EventMouseButton, c.row}))
                << where;
        } else {
            EXPECT_TRUE(recorder.heard.empty()) << where;
        }
    }
    // The click changes no state: the owner does.
    column->SetCount(3);
    column->GetStates()[1] = 2;
    Click(column, 15, 30);
    EXPECT_EQ(States(column), (std::vector<int32_t>{0, 2, 0}));
}

// Each state draws its frame of the picture at its row: 0 no box, 1 an
// empty box, 2 a ticked one, 3 a mixed one; a state outside 0..3 draws no
// box either. The column without a picture draws nothing and no click
// hits it.
TEST_F(CheckBoxColumn, EachStateDrawsItsFrameAndAColumnWithoutPictureNothing)
{
    const std::vector<int32_t> states = {0, 1, 2, 3, 7, -1};
    for (CheckBoxArray* target : {column, bare}) {
        target->SetCount(int32_t(states.size()));
        std::copy(states.begin(), states.end(), target->GetStates());
        target->Invalidate(0);
    }
    window->GetManager()->Update(nullptr);
    Ticks(2);
    struct Probe {
        uint32_t corner, middle, upperRight;
    };
    using namespace CheckBoxTesting;
    const Probe expected[] = {{Ground, Ground, Ground}, {Frame, Floor, Floor}, {Frame, Mark, Mark},
                              {Frame, Mark, Floor},     {Ground, Ground, Ground}, {Ground, Ground, Ground}};
    for (size_t row = 0; row < states.size(); ++row) {
        const int32_t top = 10 + int32_t(row) * 16;
        EXPECT_EQ(Pixel(11, top + 1), expected[row].corner) << "state " << states[row];
        EXPECT_EQ(Pixel(16, top + 6), expected[row].middle) << "state " << states[row];
        EXPECT_EQ(Pixel(19, top + 3), expected[row].upperRight) << "state " << states[row];
        for (int32_t x : {61, 66, 69})
            EXPECT_EQ(Pixel(x, top + 6), Ground) << "no picture, state " << states[row];
    }
    recorder.heard.clear();
    EXPECT_EQ(bare->RowAt(61, 11), -1);
    Click(bare, 61, 11);
    EXPECT_TRUE(recorder.heard.empty());
}
