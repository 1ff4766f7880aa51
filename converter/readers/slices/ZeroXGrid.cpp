/*
 * Finds the fields of a grid by searching for text tags and reading little-endian numbers at fixed
 * distances behind them. ReadZeroXPositions must come first for the positions, since its tag place
 * is what the other position functions count from; the values they give still need the mask from
 * ReadZeroXGrid.
 */
#include "converter/readers/slices/ZeroXGrid.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The first place of the tag; -1 when absent or at byte 0.
int32_t FindTag(const ByteBuffer& grid, std::string_view tag)
{
    const std::string_view bytes(reinterpret_cast<const char*>(grid.Data()), static_cast<std::size_t>(grid.Size()));
    const std::size_t at = grid.IsEmpty() ? std::string_view::npos : bytes.find(tag);
    return at == std::string_view::npos || at == 0 ? -1 : static_cast<int32_t>(at);
}

// The little-endian int32 at offset; 0 when it passes the end.
int32_t Int32At(const ByteBuffer& grid, int64_t offset)
{
    return offset >= 0 && offset + 4 <= grid.Size() ? grid.GetInt32LE(static_cast<int32_t>(offset)) : 0;
}

} // namespace

int32_t ReadZeroXPositions(const ByteBuffer& grid, int32_t& tagPosition)
{
    tagPosition = FindTag(grid, "Positions");
    if (tagPosition < 0)
        return 0;
    return std::max(Int32At(grid, int64_t(tagPosition) + 9), 0);
}

int32_t ZeroXPositionsAvailable(const ByteBuffer& grid, int32_t tagPosition)
{
    const int64_t first = int64_t(tagPosition) + 13;
    // Whole positions only: with 100 bytes and the tag at 50, 37 bytes follow from byte 63 and
    // hold 9.
    return first >= grid.Size() ? 0 : static_cast<int32_t>((grid.Size() - first) / 4);
}

int32_t ReadZeroXStoredPosition(const ByteBuffer& grid, int32_t tagPosition, int32_t index)
{
    // An index past the end reads as 0, which unmasks to a false position, so callers bound the
    // index first.
    return Int32At(grid, int64_t(tagPosition) + 13 + 4 * int64_t(index));
}

uint32_t ReadZeroXGrid(const ByteBuffer& grid)
{
    const int32_t at = FindTag(grid, "Zero-X Grid");
    if (at < 0)
        return 0;
    // The key is rounded to single precision before it is squared, so 16777217 counts as 16777216.
    // A key of 65537 squares to 4295098369, whose low 32 bits are 131073.
    const double key = static_cast<float>(Int32At(grid, int64_t(at) + 43));
    return static_cast<uint32_t>(static_cast<int64_t>(key * key));
}

std::u16string ReadZeroXWavPath(std::u16string_view gridPath, const ByteBuffer& grid)
{
    const int32_t at = FindTag(grid, "Wav Path");
    if (at < 0)
        return {};
    const int32_t length = Int32At(grid, int64_t(at) + 8);
    // Summed in 64 bits, so that a huge length cannot wrap around and pass the test.
    if (length <= 0 || int64_t(at) + 12 + length > grid.Size())
        return {};
    std::u16string path = grid.GetText(1, at + 12, length);
    if (FileUtil::FileExists(path))
        return path;
    path = PathUtil::GetFolder(gridPath) + PathUtil::GetFileName(path);
    return FileUtil::FileExists(path) ? path : std::u16string();
}
