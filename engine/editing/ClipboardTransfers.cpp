/*
 * Passes zone and group blocks through the system clipboard, each kind under its own registered
 * format. A copy builds the whole block before the clipboard is opened and empties the holder only
 * on success. A paste empties the holder first and parses the block after Take has ended its
 * session.
 */
#include "engine/editing/ClipboardTransfers.h"

#include "engine/editing/ClipboardBlocks.h"
#include "engine/editing/ClipboardContents.h"
#include "platform/clipboard/Clipboard.h"

#include <span>
#include <vector>

namespace {

// The largest blocks a paste reads: an instrument's 4096 groups with as
// many zones, and up to a million slices.
constexpr size_t ZoneBlockLimit = 4096 * ZoneClipRecordSize + (size_t(1) << 20) * ClipSliceEntrySize + 1024;
// 49116 is the image size of the group block and must follow it if that changes. The limit comes
// to 10814464 + 201179136 = 211993600 bytes.
constexpr size_t GroupBlockLimit = ZoneBlockLimit + size_t(4096) * 49116;

struct Formats {
    uint32_t zone;
    uint32_t group;
};

const Formats& GetFormats()
{
    // Registered once, on the first call, and shared by later ones.
    static const Formats formats{clipboard::RegisterFormat("__Vantrel2_clp_zone_"),
                                 clipboard::RegisterFormat("__Vantrel2_clp_group_")};
    return formats;
}

bool Place(uint32_t format, const std::vector<uint8_t>& block)
{
    clipboard::Session session;
    if (session.Open(true) != 0 || session.Empty() != 0)
        return false;
    return session.SetData(format, block) == 0;
}

bool Take(uint32_t format, size_t limit, std::vector<uint8_t>& block)
{
    clipboard::Session session;
    return session.Open(false) == 0 && session.GetData(format, block, limit) == 0;
}

} // namespace

void RegisterClipboardFormats() { GetFormats(); }

bool ZoneClipboard::Copy(ClipboardContents& contents)
{
    if (contents.zoneRecords.empty() || !Place(GetFormats().zone, WriteZoneBlock(contents)))
        return false;
    contents.Clear();
    return true;
}

bool ZoneClipboard::Paste(ClipboardContents& contents)
{
    contents.Clear();
    std::vector<uint8_t> block;
    return Take(GetFormats().zone, ZoneBlockLimit, block) && ReadZoneBlock(block, contents);
}

bool GroupClipboard::Copy(ClipboardContents& contents)
{
    // Only the images are asked for, so a group without zones is still copied; with no image, the
    // clipboard keeps its content.
    if (contents.groupImages.empty() || !Place(GetFormats().group, WriteGroupBlock(contents)))
        return false;
    contents.Clear();
    return true;
}

bool GroupClipboard::Paste(ClipboardContents& contents)
{
    contents.Clear();
    std::vector<uint8_t> block;
    return Take(GetFormats().group, GroupBlockLimit, block) && ReadGroupBlock(block, contents);
}
