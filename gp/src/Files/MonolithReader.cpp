/*
 * Keeps the installed container reader in one atomic pointer and uses it to turn a patch path into
 * a file, a byte offset and a length.
 */
#include "gp/src/Files/MonolithReader.h"

#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"

#include <atomic>

namespace {

std::atomic<MonolithReader*> installedReader{nullptr};

} // namespace

void SetMonolithReader(MonolithReader* reader) { installedReader = reader; }

MonolithReader* GetMonolithReader() { return installedReader; }

bool LocatePatchEntry(const Path& path, Path& file, uint32_t& offset)
{
    int64_t length = -1;
    return LocatePatchEntry(path, file, offset, length);
}

bool LocatePatchEntry(const Path& path, Path& file, uint32_t& offset, int64_t& length)
{
    file = path;
    offset = 0;
    length = -1;
    if (path.GetKind() != PathKind::ThroughContainer)
        return true;
    Path member;
    MonolithReader* reader = GetMonolithReader();
    File container;
    if (reader == nullptr || !path.SplitContainerPath(file, member) ||
        container.Open(file, false, false, false, NoFileType) != ResultOk)
        return false;
    // The search starts at the directory, which lies behind a patch header if there is one;
    // OpenPatchEntry then replaces this offset with the start of the patch data. The outputs count
    // only when true is returned.
    offset = HasPatchHeader(container) ? ContainerFileHeader::Size : 0;
    uint32_t memberLength = 0;
    if (!reader->OpenPatchEntry(container, member, offset, memberLength))
        return false;
    // An unsigned 32-bit length widened to 64 bits never collides with -1.
    length = memberLength;
    return true;
}
