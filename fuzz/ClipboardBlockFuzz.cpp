// Feeds arbitrary bytes to the clipboard block readers: the first byte
// chooses the zone or the group block, the rest is the block. A block must
// either be refused, leaving the holder empty, or be read whole; a block
// that is read writes back to a block of the same size (values the reader
// holds to their ranges, reserved words and padding may differ), and that
// block reads again and writes the same bytes.

#include "engine/editing/ClipboardBlocks.h"
#include "engine/editing/ClipboardContents.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsEmpty(const ClipboardContents& contents)
{
    return contents.zoneRecords.empty() && contents.sliceEntries.empty() && contents.groupImages.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool group = (data[0] & 1) != 0;
    const std::span<const uint8_t> block(data + 1, size - 1);
    ClipboardContents contents;
    const bool read = group ? ReadGroupBlock(block, contents) : ReadZoneBlock(block, contents);
    if (!read) {
        Check(IsEmpty(contents));
        return 0;
    }
    Check(group || contents.groupImages.empty());
    const std::vector<uint8_t> written = group ? WriteGroupBlock(contents) : WriteZoneBlock(contents);
    Check(written.size() == block.size());
    ClipboardContents again;
    Check(group ? ReadGroupBlock(written, again) : ReadZoneBlock(written, again));
    Check(again.zoneRecords.size() == contents.zoneRecords.size());
    Check(again.sliceEntries.size() == contents.sliceEntries.size());
    Check(again.groupImages.size() == contents.groupImages.size());
    const std::vector<uint8_t> rewritten = group ? WriteGroupBlock(again) : WriteZoneBlock(again);
    Check(rewritten == written);
    return 0;
}
