#include "VantrelUI/frame/library/LibraryInfoFiles.h"

#include "VantrelUI/base/ContentLibraries.h"
#include "formats/containers/MonolithContainerReader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Text/Utf16String.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

const String InfoFolderName("Info");

Path InfoFolderFile(const char* fileName)
{
    Path path = Path::ConstructFromText(InfoFolderName, true);
    path.Append(Path::ConstructFromText(String(fileName), false));
    return path;
}

// The member's data in the container: its offset and size, when the entry
// is a plain file whose bytes lie within the container.
bool LocateMember(const Path& candidate, LibraryInfoLocation& location)
{
    Path containerFile, member;
    if (!candidate.SplitContainerPath(containerFile, member))
        return false;
    File container;
    if (container.Open(containerFile, false, false, false, NoFileType) != ResultOk)
        return false;
    uint32_t offset = HasPatchHeader(container) ? ContainerFileHeader::Size : 0;
    MonolithContainerReader reader;
    MonolithEntryHeader header;
    if (!reader.OpenEntry(container, member, offset, MonolithFileMagic, header))
        return false;
    location = {containerFile, offset, header.dataSize};
    return true;
}

} // namespace

LibraryInfoLocation LocateLibraryInfoFile(uint32_t libraryId, const char* fileName)
{
    LibraryInfoLocation location;
    const Path folder = GetContentLibraryFolder(libraryId);
    // An unknown library, or one without folder: nothing is looked for
    // relative to wherever the process runs.
    if (folder.IsEmpty())
        return location;
    String containerName;
    containerName.Format("%s_info.vqx", GetContentLibraryName(libraryId).Text() != nullptr
                                            ? GetContentLibraryName(libraryId).Text()
                                            : "");
    Path containerPath = folder;
    containerPath.Append(Path::ConstructFromText(containerName, false));

    Path candidate;
    candidate.MakeContainerMember(containerPath, InfoFolderFile(fileName));
    if (candidate.IsEmpty() || !PathExists(candidate)) {
        candidate = folder;
        candidate.Append(InfoFolderFile(fileName));
    }
    if (candidate.GetKind() == PathKind::ThroughContainer) {
        LocateMember(candidate, location);
        return location;
    }
    location.path = candidate;
    File file;
    if (file.Open(candidate, false, false, false, NoFileType) == ResultOk)
        location.size = uint32_t(std::clamp<int64_t>(file.GetSize64(), 0, UINT32_MAX));
    return location;
}

String ReadLibraryInfoText(const Path& path, uint32_t offset, uint32_t size)
{
    File file;
    if (file.Open(path, false, false, false, NoFileType) != ResultOk)
        return String();
    // Only what the file holds, and never more than a text needs.
    const int64_t fileSize = file.GetSize64();
    const int64_t available = fileSize > int64_t(offset) ? fileSize - int64_t(offset) : 0;
    const uint32_t wanted = uint32_t(std::min<int64_t>({int64_t(size), available, LibraryInfoTextLimit}));
    std::vector<unsigned char> bytes(wanted);
    uint32_t read = 0;
    if (wanted > 0 && file.Seek64(offset) == ResultOk)
        read = file.Read(bytes.data(), wanted);
    bytes.resize(read);

    if (read >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // A last odd byte is the low half of a last character whose high
        // half is zero, as if the text were followed by zero bytes.
        std::u16string text;
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            const unsigned high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            const char16_t unit = char16_t(bytes[i] | (high << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return Utf16String::ToAnsi(text);
    }
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return String(std::string(bytes.begin(), end).c_str());
}
