/*
 * Finds, fills, copies and converts to text the sixteen routing matrices of a group. Each matrix
 * is a distinct type in a tuple, so a run-time k is turned into a tuple element either as the
 * common interface, for setting cells, or as a plain view of its rows, for text and copying.
 * Whole-matrix text is built from and parsed by the row functions.
 */
#include "engine/model/OutputRoutingMatrix.h"

#include "gp/src/Text/HexDigit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Rows of matrix k, whatever its class.
struct RowView {
    RoutingRow* rows;
    int count;
};

// The fold compares k with each position in turn and keeps the one match; an unmatched k leaves a
// null view, which callers test.
template <typename Tuple, std::size_t... I>
RowView RowsOf(Tuple& matrices, int k, std::index_sequence<I...>)
{
    RowView view{nullptr, 0};
    ((k == int(I) + 1 ? (view = RowView{std::get<I>(matrices).rows, int(I) + 1}, 0) : 0), ...);
    return view;
}

template <typename Tuple, std::size_t... I>
OutputRoutingMatrix* MatrixOf(Tuple& matrices, int k, std::index_sequence<I...>)
{
    using Getter = OutputRoutingMatrix* (*)(Tuple&);
    // One getter per tuple element, indexed by k - 1, since std::get needs its index at compile
    // time.
    static constexpr std::array<Getter, sizeof...(I)> getters{
        [](Tuple& t) -> OutputRoutingMatrix* { return &std::get<I>(t); }...};
    if (k < 1 || k > int(sizeof...(I)))
        return nullptr;
    return getters[std::size_t(k - 1)](matrices);
}

} // namespace

void RoutingRow::FormatText(char text[17]) const
{
    // Two lower-case hex digits per byte, the last byte first.
    static constexpr char Digits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        text[2 * i] = Digits[bytes[7 - i] >> 4];
        text[2 * i + 1] = Digits[bytes[7 - i] & 0xF];
    }
    text[16] = '\0';
}

bool RoutingRow::ParseText(const char* digits)
{
    // Digits are gathered here first, so a bad one midway leaves the row untouched.
    uint8_t parsed[8];
    for (int i = 0; i < 8; ++i) {
        int high = HexDigitValue(digits[2 * i]);
        // After a bad first digit the second is not read, so parsing does not step past the end of
        // a short text.
        int low = high < 0 ? -1 : HexDigitValue(digits[2 * i + 1]);
        if (low < 0)
            return false;
        parsed[7 - i] = uint8_t(high << 4 | low);
    }
    std::memcpy(bytes, parsed, sizeof bytes);
    return true;
}

OutputRoutingMatrix* OutputRoutingMatrices::Get(int k)
{
    return MatrixOf(matrices_, k, std::make_index_sequence<RoutingMatrixCount>());
}

const OutputRoutingMatrix* OutputRoutingMatrices::Get(int k) const
{
    return const_cast<OutputRoutingMatrices*>(this)->Get(k);
}

void OutputRoutingMatrices::ClearAll()
{
    for (int k = 1; k <= RoutingMatrixCount; ++k)
        Get(k)->Clear();
}

void OutputRoutingMatrices::ResetToOneToOne(int c)
{
    for (int k = 1; k <= RoutingMatrixCount; ++k) {
        OutputRoutingMatrix* matrix = Get(k);
        matrix->Clear();
        // With c = 2 and k = 4, source 0 feeds rows 0 and 2, source 1 rows 1 and 3. For c = 0 the
        // inner loop never runs, so the remainder is never taken with zero.
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < c && j < RoutingColumnCount; ++j)
                if ((j - i) % c == 0)
                    matrix->SetLevel(j, i, RoutingLevelUnity);
    }
}

String OutputRoutingMatrices::FormatText(int k) const
{
    RowView view = RowsOf(const_cast<Tuple&>(matrices_), k, std::make_index_sequence<RoutingMatrixCount>());
    if (view.rows == nullptr)
        return String();
    char text[16 * RoutingMatrixCount + 1];
    // Each row's terminator is overwritten by the next row's first digit; the last one ends the
    // text.
    for (int r = 0; r < view.count; ++r)
        view.rows[r].FormatText(text + 16 * r);
    return String(text);
}

int OutputRoutingMatrices::ParseText(int k, const char* text)
{
    RowView view = RowsOf(matrices_, k, std::make_index_sequence<RoutingMatrixCount>());
    if (view.rows == nullptr || text == nullptr)
        return 0;
    std::size_t length = std::strlen(text);
    for (int r = 0; r < view.count; ++r) {
        std::size_t at = std::size_t(16 * r);
        if (length < at + 16 || !view.rows[r].ParseText(text + at))
            return r;
    }
    return view.count;
}

void OutputRoutingMatrices::CopyRows(int k, int first, const OutputRoutingMatrices& other)
{
    RowView to = RowsOf(matrices_, k, std::make_index_sequence<RoutingMatrixCount>());
    RowView from = RowsOf(const_cast<Tuple&>(other.matrices_), k, std::make_index_sequence<RoutingMatrixCount>());
    // Both views use the same k, so this one test covers both.
    if (to.rows == nullptr)
        return;
    for (int r = std::max(first, 0); r < to.count; ++r)
        to.rows[r] = from.rows[r];
}
