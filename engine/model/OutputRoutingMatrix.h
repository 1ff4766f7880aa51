#pragma once
// The output routing of a group: how the channels leaving the group's voices
// are mixed into the channels of the instrument. Matrix k serves an
// instrument whose voices render into k channels; it has k rows (destination
// channels) of 16 four-bit level codes (one per source channel of the group).
//
// Level codes as the voice renderer reads them: 0 off, 1 -36 dB, 2 -24 dB,
// 3 -12 dB, 4 0 dB, 5 +6 dB, 6 +12 dB; a cell holds 0..15.

#include "gp/src/Text/String.h"

#include <cstdint>
#include <tuple>
#include <utility>

constexpr int RoutingColumnCount = 16;
constexpr int RoutingMatrixCount = 16;
constexpr int RoutingLevelOff = 0;
constexpr int RoutingLevelUnity = 4;

// 16 cells of four bits in 8 bytes: cell n in byte n / 2, an even n in the
// low four bits, an odd n in the high four bits. Read as a little-endian
// 64-bit number W, cell n is (W >> 4n) & 15.
struct RoutingRow {
    uint8_t bytes[8];

    void SetCell(int n, int v)
    {
        uint8_t& b = bytes[n / 2];
        b = (n & 1) ? uint8_t((b & 0x0f) | ((v & 15) << 4)) : uint8_t((b & 0xf0) | (v & 15));
    }
    int GetCell(int n) const { return (n & 1) ? bytes[n / 2] >> 4 : bytes[n / 2] & 15; }

    // 16 lower-case hexadecimal digits, the bytes from the last to the first
    // (W written most significant digit first), and a terminating zero.
    void FormatText(char text[17]) const;
    // Takes 16 hexadecimal digits in that form. Anything else is refused and
    // leaves the row as it was.
    bool ParseText(const char* digits);
};

// The three operations every matrix answers. A matrix is a plain member of
// its group, destroyed with it; it has no virtual destructor.
class OutputRoutingMatrix {
public:
    virtual void Clear() = 0;
    // Column n (source channel, below 16), row i (destination channel, below
    // the matrix's row count), code v (0..15); the caller keeps to these.
    virtual void SetLevel(int n, int i, int v) = 0;
    virtual int GetLevel(int n, int i) const = 0;

protected:
    OutputRoutingMatrix() = default;
    OutputRoutingMatrix(const OutputRoutingMatrix&) = default;
    OutputRoutingMatrix& operator=(const OutputRoutingMatrix&) = default;
    ~OutputRoutingMatrix() = default;
};

// The cells of one matrix as a group's voices read them while they mix:
// the matrix their instrument's output channel count selects, found once,
// and its row count. A cell outside it, or of no matrix, is off.
struct RoutingLevels {
    const OutputRoutingMatrix* matrix = nullptr;
    int rows = 0;

    bool Holds(int source, int destination) const
    {
        return matrix != nullptr && source >= 0 && source < RoutingColumnCount && destination >= 0 &&
               destination < rows;
    }
    int Level(int source, int destination) const
    {
        return Holds(source, destination) ? matrix->GetLevel(source, destination) : RoutingLevelOff;
    }
};

// The matrix of K rows. Construction leaves the cells as they are; the owner
// clears them.
template <int K>
class RoutingMatrix final : public OutputRoutingMatrix {
    static_assert(K >= 1 && K <= RoutingMatrixCount);

public:
    static constexpr int RowCount = K;

    RoutingMatrix() {}
    RoutingMatrix(const RoutingMatrix&) = default;
    RoutingMatrix& operator=(const RoutingMatrix&) = default;
    ~RoutingMatrix() = default;

    void Clear() override
    {
        for (RoutingRow& row : rows)
            for (uint8_t& b : row.bytes)
                b = 0;
    }
    void SetLevel(int n, int i, int v) override { rows[i].SetCell(n, v); }
    int GetLevel(int n, int i) const override { return rows[i].GetCell(n); }

    RoutingRow rows[K];
};

// The sixteen matrices of a group, k = 1..16 in that order.
class OutputRoutingMatrices {
public:
    // The matrix for k destination channels; null for k outside 1..16.
    OutputRoutingMatrix* Get(int k);
    const OutputRoutingMatrix* Get(int k) const;

    void ClearAll();
    // Matrix k routes source channel i mod c to destination channel i at
    // 0 dB for every k; c = 0 routes nothing.
    void ResetToOneToOne(int c);

    // The stored text of matrix k: its rows in order, 16 digits each (16 * k
    // digits). The null string for k outside 1..16.
    String FormatText(int k) const;
    // Row r takes the 16 characters from position 16 * r while at least 16
    // remain there; reading stops at the first row for which fewer remain or
    // whose characters are not 16 hexadecimal digits, and the rows not read
    // keep their contents. A null text or a k outside 1..16 changes nothing.
    // Answers the number of rows read.
    int ParseText(int k, const char* text);
    // Rows first .. k - 1 of matrix k take those of the same matrix of other.
    void CopyRows(int k, int first, const OutputRoutingMatrices& other);

private:
    template <std::size_t... I>
    static std::tuple<RoutingMatrix<int(I) + 1>...> MakeTuple(std::index_sequence<I...>);
    using Tuple = decltype(MakeTuple(std::make_index_sequence<RoutingMatrixCount>()));

    Tuple matrices_;
};
