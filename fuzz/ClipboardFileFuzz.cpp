// Pastes arbitrary bytes through the clipboard's file layer, as another
// process of the user would have left them: byte 0 picks the zone or the
// group format, and the rest is that format's block file in a clipboard
// folder of the target's own. A paste either refuses the block, leaving the
// holder empty, or reads it whole; what it read is copied back through the
// files and pasted again, and must come back as many records as before,
// with the other format's block gone.

#include "engine/editing/ClipboardContents.h"
#include "engine/editing/ClipboardTransfers.h"
#include "platform/clipboard/Clipboard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// A runtime folder of this process only, so that no run reaches the user's
// own clipboard; removed at exit.
const std::string& ClipboardFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/vantrel-clipboard-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        return pattern;
    }();
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(ClipboardFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    ClipboardFolder();
    RegisterClipboardFormats();
    const bool group = (data[0] & 1) != 0;
    const std::string blocks = clipboard::Folder();
    std::filesystem::remove_all(blocks);
    std::filesystem::create_directories(blocks);
    const auto blockFile = [&](bool ofGroup) {
        return blocks + "/format-__Vantrel2_clp_" + (ofGroup ? "group_" : "zone_");
    };
    std::ofstream(blockFile(group), std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                                            static_cast<std::streamsize>(size - 1));
    // The other format's block, which a copy must remove.
    std::ofstream(blockFile(!group), std::ios::binary).write("x", 1);

    ClipboardContents contents;
    const bool pasted = group ? GroupClipboard::Paste(contents) : ZoneClipboard::Paste(contents);
    if (!pasted) {
        Check(IsEmpty(contents));
        return 0;
    }
    const std::size_t zones = contents.zoneRecords.size(), slices = contents.sliceEntries.size(),
                      groups = contents.groupImages.size();
    const bool copied = group ? GroupClipboard::Copy(contents) : ZoneClipboard::Copy(contents);
    // A block without a record to copy is pasted but never placed again.
    Check(copied == (group ? groups > 0 : zones > 0));
    if (!copied)
        return 0;
    Check(IsEmpty(contents) && !std::filesystem::exists(blockFile(!group)));
    ClipboardContents again;
    Check(group ? GroupClipboard::Paste(again) : ZoneClipboard::Paste(again));
    Check(again.zoneRecords.size() == zones && again.sliceEntries.size() == slices &&
          again.groupImages.size() == groups);
    return 0;
}
