// The speaker layout table and its lookups.
#include "effects/modules/SpeakerLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

// Walks the table by row index and checks rules that hold for a row of whatever layout, so an
// added row is covered as soon as the expected count is raised.
TEST(SpeakerLayouts, EveryRowHasItsIdDistinctRolesAndPlaces)
{
    // Id 42 also serves as the first unknown id in the last test, so a longer table changes that
    // test too.
    ASSERT_EQ(GetSpeakerLayoutCount(), 42);
    for (int32_t row = 0; row < GetSpeakerLayoutCount(); ++row) {
        SCOPED_TRACE(GetSpeakerLayoutName(row));
        // Ids equal row indices, which is why the next test can pass an id to the name lookup.
        EXPECT_EQ(GetSpeakerLayoutId(row), row);
        SpeakerLayout layout;
        GetSpeakerLayout(layout, row);
        // Both bounds stop the test on failure because the loop below indexes the entries up to
        // this count.
        ASSERT_GE(layout.count, 2);
        ASSERT_LE(layout.count, SurroundSpeakerCount);
        std::set<int> roles;
        std::set<std::pair<float, float>> places;
        for (int32_t i = 0; i < layout.count; ++i) {
            const SpeakerEntry& e = layout.entries[i];
            EXPECT_STRNE(GetSpeakerLabel(e.role), "?");
            EXPECT_STREQ(GetLayoutSpeakerLabel(row, i), GetSpeakerLabel(e.role));
            // Low-frequency entries may repeat, as the two LF of row 35 do, and they sit at 0, 0,
            // where L of row 16 sits as well. They therefore have to skip both distinctness
            // checks.
            if (e.role == SpeakerRoleLowFrequency) {
                EXPECT_EQ(e.x, 0.0f);
                EXPECT_EQ(e.y, 0.0f);
                continue;
            }
            EXPECT_TRUE(roles.insert(e.role).second) << "role " << int(e.role);
            EXPECT_TRUE(places.insert({e.x, e.y}).second) << e.x << ", " << e.y;
            EXPECT_TRUE(e.x >= 0.0f && e.x <= 1.0f && e.y >= 0.0f && e.y <= 1.0f);
        }
    }
}

TEST(SpeakerLayouts, RowsByIdCountsAndLabels)
{
    struct Row {
        int32_t id;
        const char* name;
        int32_t count;
        std::string labels;
    };
    const Row rows[] = {
        {0, "1.1", 2, "C LF"},
        {10, "4.0 quad", 4, "L R LS RS"},
        {16, "5.1 cinema", 6, "L R LS RS C LF"},
        {35, "10.2 surround th", 12, "L R LS RS L2 R2 C CS LH RH LF LF"},
        {40, "16.0 cinema surround", 16, "L R LS RS LC RC C CS LH RH L3 R3 L2 R2 C2 C3"},
        {41, "16.0 theater surround", 16, "L R LS RS LC RC C CS LH RH L3 R3 L2 R2 C2 C3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(GetSpeakerLayoutName(row.id), row.name);
        SpeakerLayout layout;
        GetSpeakerLayout(layout, row.id);
        EXPECT_EQ(layout.count, row.count);
        // Joining the labels in entry order pins the order of the speakers too, not just which
        // ones are present.
        std::string labels;
        for (int32_t i = 0; i < layout.count; ++i)
            labels += std::string(i > 0 ? " " : "") + GetSpeakerLabel(layout.entries[i].role);
        EXPECT_EQ(labels, row.labels);
    }
    EXPECT_EQ(std::strlen(GetSpeakerLayoutName(35)), 16u);

    // Places are the floats nearest the two-digit decimals.
    SpeakerLayout music;
    GetSpeakerLayout(music, 17);
    EXPECT_EQ(music.entries[2].x, 0.03f);
    EXPECT_EQ(music.entries[2].y, 0.68f);
    SpeakerLayout theater;
    GetSpeakerLayout(theater, 41);
    EXPECT_EQ(theater.entries[15].x, 0.5f);
    EXPECT_EQ(theater.entries[15].y, 0.75f);
}

TEST(SpeakerLayouts, LookupsLeaveTheRestAndAnswerUnknownIds)
{
    SpeakerLayout layout;
    // Fills the layout with values that no table row holds, such as role 99 and a count of 13, so
    // a stray write shows up in the comparison.
    for (int i = 0; i < SurroundSpeakerCount; ++i)
        layout.entries[i] = {float(i) + 7.0f, -1.0f, 99};
    layout.count = 13;
    SpeakerLayout before = layout;
    for (int32_t id : {42, -1, 1000}) {
        GetSpeakerLayout(layout, id);
        EXPECT_EQ(std::memcmp(&layout, &before, sizeof layout), 0) << id;
    }
    GetSpeakerLayout(layout, 16);
    EXPECT_EQ(layout.count, 6);
    // The third number is the role code: 2, 3, 6, 7, 4, 1 stand for L, R, LS, RS, C, LF.
    const SpeakerEntry cinema[] = {{0, 0, 2}, {1, 0, 3}, {0, 1, 6}, {1, 1, 7}, {0.5f, 0, 4}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layout.entries[i].x, cinema[i].x);
        EXPECT_EQ(layout.entries[i].y, cinema[i].y);
        EXPECT_EQ(layout.entries[i].role, cinema[i].role);
    }
    for (int i = 6; i < SurroundSpeakerCount; ++i)
        EXPECT_EQ(layout.entries[i].x, float(i) + 7.0f) << "entries behind the layout keep their contents";

    // Codes 0 and 20 lie directly outside 1 and 19, the lowest and highest codes with a label
    // here.
    const std::pair<int32_t, const char*> labels[] = {{0, "?"}, {20, "?"}, {-5, "?"}, {1, "LF"}, {5, "S"}, {19, "C3"}};
    for (const auto& [role, label] : labels)
        EXPECT_STREQ(GetSpeakerLabel(role), label) << role;
    EXPECT_STREQ(GetLayoutSpeakerLabel(35, 11), "LF");
    EXPECT_STREQ(GetLayoutSpeakerLabel(41, 15), "C3");
    // Layout 16 has entries 0 to 5, so 6 is one past the end. A bad index or id gives null,
    // whereas an unknown role gives a question mark.
    EXPECT_EQ(GetLayoutSpeakerLabel(16, 6), nullptr);
    EXPECT_EQ(GetLayoutSpeakerLabel(16, -1), nullptr);
    EXPECT_EQ(GetLayoutSpeakerLabel(42, 0), nullptr);
}

} // namespace
