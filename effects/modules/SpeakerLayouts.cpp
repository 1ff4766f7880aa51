/*
 * Holds the predefined speaker layouts as a constant table and answers lookups by layout id, by
 * table row and by role code. The id-based functions go through FindLayout and treat an unknown id
 * as no result, while the row-based ones index the table directly and rely on the caller to stay
 * inside it. Role codes lead from a speaker entry to its label through RoleLabels, so the enum and
 * that array have to keep the same order. Compile-time checks hold the table to its size and id
 * rule, and nothing here changes at run time.
 */
#include "effects/modules/SpeakerLayout.h"

#include <iterator>

namespace {

// The codes count up from 1, so 0 is left for entries that name no speaker: the unused tail of a
// row's speakers array is zero-filled and carries role 0.
enum Role : uint8_t {
    LF = 1, L, R, C, S, LS, RS, CS, L2, R2, L3, R3, LC, RC, LH, RH, CC, C2, C3,
};

// Indexed by role code, with "?" in slot 0 for the code no speaker has. A role added to the enum
// needs its label at the same index: LS is the sixth code, and RoleLabels[6] is "LS".
constexpr const char* RoleLabels[] = {"?",  "LF", "L",  "R",  "C",  "S",  "LS", "RS", "CS", "L2",
                                      "R2", "L3", "R3", "LC", "RC", "LH", "RH", "CC", "C2", "C3"};

// A row may list fewer speakers than the array holds; count says how many are real. It must match
// the list, because a larger count would hand out zero-filled entries and a smaller one would drop
// speakers.
struct LayoutRow {
    int32_t id;
    const char* name;
    int32_t count;
    SpeakerEntry speakers[SurroundSpeakerCount];
};

// Every row's id is its index; no two speakers of a row other than the
// low-frequency ones share a place or a role.
constexpr LayoutRow Layouts[] = {
    {0, "1.1", 2, {{0.5f, 0, C}, {0, 0, LF}}},
    {1, "2.0", 2, {{0.25f, 0, L}, {0.75f, 0, R}}},
    {2, "2.0 wide", 2, {{0, 0, L}, {1, 0, R}}},
    {3, "2.1", 3, {{0.25f, 0, L}, {0.75f, 0, R}, {0, 0, LF}}},
    {4, "2.1 wide", 3, {{0, 0, L}, {1, 0, R}, {0, 0, LF}}},
    {5, "3.0 lrs", 3, {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.5f, 1, S}}},
    {6, "3.0 lcr", 3, {{0, 0, L}, {1, 0, R}, {0.5f, 0, C}}},
    {7, "3.1 lrs", 4, {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.5f, 1, S}, {0, 0, LF}}},
    {8, "3.1 lcr", 4, {{0, 0, L}, {1, 0, R}, {0.5f, 0, C}, {0, 0, LF}}},
    {9, "4.0 lrcs", 4, {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.5f, 0, C}, {0.5f, 1, S}}},
    {10, "4.0 quad", 4, {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}}},
    {11, "4.1 lrcs", 5, {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.5f, 0, C}, {0.5f, 1, S}, {0, 0, LF}}},
    {12, "4.1 quad", 5, {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0, 0, LF}}},
    {13, "5.0 cinema", 5, {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.5f, 0, C}}},
    {14, "5.0 music", 5,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.5f, 0, C}}},
    {15, "5.0 penta", 5, {{0.03f, 0.35f, L}, {0.97f, 0.35f, R}, {0.2f, 0.9f, LS}, {0.8f, 0.9f, RS}, {0.5f, 0, C}}},
    {16, "5.1 cinema", 6, {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.5f, 0, C}, {0, 0, LF}}},
    {17, "5.1 music", 6,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.5f, 0, C}, {0, 0, LF}}},
    {18, "5.1 penta", 6,
     {{0.03f, 0.35f, L}, {0.97f, 0.35f, R}, {0.2f, 0.9f, LS}, {0.8f, 0.9f, RS}, {0.5f, 0, C}, {0, 0, LF}}},
    {19, "6.0 cinema ex", 6, {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.5f, 0, C}, {0.5f, 1, CS}}},
    {20, "6.0 music ex", 6,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.5f, 0, C}, {0.5f, 1, CS}}},
    {21, "6.0 hexa", 6,
     {{0.07f, 0.25f, L}, {0.93f, 0.25f, R}, {0.07f, 0.75f, LS}, {0.93f, 0.75f, RS}, {0.5f, 0, C}, {0.5f, 1, CS}}},
    {22, "6.1 cinema ex", 7,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.5f, 0, C}, {0.5f, 1, CS}, {0, 0, LF}}},
    {23, "6.1 music ex", 7,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0, 0, LF}}},
    {24, "6.1 hexa", 7,
     {{0.07f, 0.25f, L}, {0.93f, 0.25f, R}, {0.07f, 0.75f, LS}, {0.93f, 0.75f, RS}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0, 0, LF}}},
    {25, "7.0 cinema", 7,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C}}},
    {26, "7.0 music", 7,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.05f, 0.33f, L2},
      {0.95f, 0.33f, R2}, {0.5f, 0, C}}},
    {27, "7.0 hepta", 7,
     {{0.12f, 0.19f, L}, {0.88f, 0.19f, R}, {0.28f, 0.95f, LS}, {0.72f, 0.95f, RS}, {0.02f, 0.62f, L2},
      {0.98f, 0.62f, R2}, {0.5f, 0, C}}},
    {28, "7.1 cinema", 8,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C}, {0, 0, LF}}},
    {29, "7.1 music", 8,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.68f, LS}, {0.97f, 0.68f, RS}, {0.05f, 0.33f, L2},
      {0.95f, 0.33f, R2}, {0.5f, 0, C}, {0, 0, LF}}},
    {30, "7.1 hepta", 8,
     {{0.12f, 0.19f, L}, {0.88f, 0.19f, R}, {0.28f, 0.95f, LS}, {0.72f, 0.95f, RS}, {0.02f, 0.62f, L2},
      {0.98f, 0.62f, R2}, {0.5f, 0, C}, {0, 0, LF}}},
    {31, "8.0 octa circ", 8,
     {{0.15f, 0.15f, L}, {0.85f, 0.15f, R}, {0.15f, 0.85f, LS}, {0.85f, 0.85f, RS}, {0, 0.5f, L2}, {1, 0.5f, R2},
      {0.5f, 0, C}, {0.5f, 1, CS}}},
    {32, "8.0 octa rect", 8,
     {{0.25f, 0, L}, {0.75f, 0, R}, {0.25f, 1, LS}, {0.75f, 1, RS}, {0, 0.25f, L2}, {1, 0.25f, R2}, {0, 0.75f, L3},
      {1, 0.75f, R3}}},
    {33, "8.1 octa circ", 9,
     {{0.15f, 0.15f, L}, {0.85f, 0.15f, R}, {0.15f, 0.85f, LS}, {0.85f, 0.85f, RS}, {0, 0.5f, L2}, {1, 0.5f, R2},
      {0.5f, 0, C}, {0.5f, 1, CS}, {0, 0, LF}}},
    {34, "8.1 octa rect", 9,
     {{0.25f, 0, L}, {0.75f, 0, R}, {0.25f, 1, LS}, {0.75f, 1, RS}, {0, 0.25f, L2}, {1, 0.25f, R2}, {0, 0.75f, L3},
      {1, 0.75f, R3}, {0, 0, LF}}},
    {35, "10.2 surround th", 12,
     {{0.25f, 0.07f, L}, {0.75f, 0.07f, R}, {0.03f, 0.75f, LS}, {0.97f, 0.75f, RS}, {0.07f, 0.25f, L2},
      {0.93f, 0.25f, R2}, {0.5f, 0, C}, {0.5f, 1, CS}, {0.15f, 0.15f, LH}, {0.85f, 0.15f, RH}, {0, 0, LF},
      {0, 0, LF}}},
    {36, "12.0 cinema ex", 12,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0, 0.5f, L2}, {1, 0.5f, R2}, {0.25f, 1, L3}, {0.75f, 1, R3}}},
    {37, "12.1 cinema ex", 13,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0, 0.5f, L2}, {1, 0.5f, R2}, {0.25f, 1, L3}, {0.75f, 1, R3}, {0, 0, LF}}},
    {38, "13.0 cinema plus", 13,
     {{0, 0.1f, L}, {1, 0.1f, R}, {0, 0.9f, LS}, {1, 0.9f, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C},
      {0.5f, 1, CS}, {0, 0.33f, LH}, {1, 0.33f, RH}, {0, 0.67f, L3}, {1, 0.67f, R3}, {0.5f, 0.5f, CC}}},
    {39, "13.1 cinema plus", 14,
     {{0, 0.1f, L}, {1, 0.1f, R}, {0, 0.9f, LS}, {1, 0.9f, RS}, {0.25f, 0, LC}, {0.75f, 0, RC}, {0.5f, 0, C},
      {0.5f, 1, CS}, {0, 0.33f, LH}, {1, 0.33f, RH}, {0, 0.67f, L3}, {1, 0.67f, R3}, {0.5f, 0.5f, CC}, {0, 0, LF}}},
    {40, "16.0 cinema surround", 16,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0, 0.5f, LC}, {1, 0.5f, RC}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0.25f, 0, LH}, {0.75f, 0, RH}, {0.25f, 1, L3}, {0.75f, 1, R3}, {0, 0.25f, L2}, {1, 0.25f, R2},
      {0, 0.75f, C2}, {1, 0.75f, C3}}},
    {41, "16.0 theater surround", 16,
     {{0, 0, L}, {1, 0, R}, {0, 1, LS}, {1, 1, RS}, {0, 0.5f, LC}, {1, 0.5f, RC}, {0.5f, 0, C}, {0.5f, 1, CS},
      {0.25f, 0.25f, LH}, {0.75f, 0.25f, RH}, {0.25f, 0.75f, L3}, {0.75f, 0.75f, R3}, {0.25f, 0.5f, L2},
      {0.75f, 0.5f, R2}, {0.5f, 0.25f, C2}, {0.5f, 0.75f, C3}}},
};

constexpr int32_t LayoutCount = int32_t(std::size(Layouts));
static_assert(LayoutCount == 42);

// Run by the compiler over the whole table: a row out of place, with fewer than 2 speakers or with
// more than the entry arrays hold, makes the result false and fails the static_assert below.
constexpr bool IdsAreIndexes()
{
    for (int32_t i = 0; i < LayoutCount; ++i)
        if (Layouts[i].id != i || Layouts[i].count < 2 || Layouts[i].count > SurroundSpeakerCount)
            return false;
    return true;
}
static_assert(IdsAreIndexes());

// Returns a pointer into the constant table, valid for the whole run of the program, or null when
// no row has the id; both callers test for null before they read the row.
const LayoutRow* FindLayout(int32_t id)
{
    for (const LayoutRow& row : Layouts)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

void GetSpeakerLayout(SpeakerEntry* entries, int32_t& count, int32_t id)
{
    const LayoutRow* row = FindLayout(id);
    // Leaving before the first write is what keeps the caller's entries and count as they were for
    // an unknown id.
    if (row == nullptr)
        return;
    // Only the row's real speakers are copied: for id 3 ("2.1") entries 0 to 2 are written and
    // count becomes 3, so readers must stop at count rather than at the array's end.
    for (int32_t i = 0; i < row->count; ++i)
        entries[i] = row->speakers[i];
    count = row->count;
}

int32_t GetSpeakerLayoutCount() { return LayoutCount; }

const char* GetSpeakerLayoutName(int32_t row) { return Layouts[row].name; }

int32_t GetSpeakerLayoutId(int32_t row) { return Layouts[row].id; }

const char* GetSpeakerLabel(int32_t role)
{
    // Both bounds are tested before the lookup, so 0, negative codes and codes from 20 up end at
    // slot 0 and give "?".
    return role >= 1 && role < int32_t(std::size(RoleLabels)) ? RoleLabels[role] : RoleLabels[0];
}

const char* GetLayoutSpeakerLabel(int32_t id, int32_t index)
{
    const LayoutRow* row = FindLayout(id);
    // The index is held against the row's count, not the array size: layout 3 has labels for 0, 1
    // and 2 ("L", "R", "LF") and gives null for 3.
    if (row == nullptr || index < 0 || index >= row->count)
        return nullptr;
    return GetSpeakerLabel(row->speakers[index].role);
}
