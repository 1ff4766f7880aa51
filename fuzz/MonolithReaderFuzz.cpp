// Reads arbitrary bytes as a container, directly and through the directory
// cache, and as a directory cache file: lookups of a fixed set of member
// paths, the open operations, listings of every folder reached, and the
// first entry of each kind. Every answer must lie inside the file.

#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "fuzz/SampleFuzzFolder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

Path MonolithFuzzMember(const std::u16string& text)
{
    Path path;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = text.find(u'/', start);
        bool last = slash == std::u16string::npos;
        std::u16string name = text.substr(start, last ? std::u16string::npos : slash - start);
        path.Append(Path::ConstructFromFileName(name.c_str(), !last));
        if (last)
            return path;
        start = slash + 1;
    }
}

void WriteMonolithFuzzFile(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Lists a folder and, below it, every folder it names, a few levels deep.
void ListMonolithFuzzFolder(MonolithContainerReader& reader, File& container, const Path& folder, uint32_t start,
                            int depth)
{
    MonolithListing listing;
    uint32_t offset = start;
    if (depth > 4 || !reader.ListFolder(container, folder, offset, listing))
        return;
    MonolithListingEntry item;
    while (reader.NextFolderEntry(listing, item, false, false)) {
        if (item.name.empty())
            std::abort();
        if (item.kind == 1) {
            Path below = folder;
            below.Append(Path::ConstructFromFileName(item.name.c_str(), true));
            ListMonolithFuzzFolder(reader, container, below, start, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::string folder = SampleFuzzFolder();
    const std::string containerPath = folder + "/fuzz.vqs", cachePath = folder + "/fuzz.vqc";
    std::remove(cachePath.c_str());
    WriteMonolithFuzzFile(containerPath, data, size);
    Path path;
    path.SetFromNativeText(containerPath.c_str());
    for (int pass = 0; pass < 3; ++pass) {
        // Direct reads; then the cache scanned from the bytes; then the same
        // bytes read as the cache file of a container.
        ClearContainerDirectories();
        if (pass == 2) {
            WriteMonolithFuzzFile(cachePath, data, size);
            LoadDirectoryCacheFile(path);
        }
        MonolithContainerReader reader(pass == 0);
        File container;
        if (container.Open(path, false, false, false, NoFileType) != ResultOk)
            std::abort();
        for (uint32_t start : {0u, 170u}) {
            for (const char16_t* member : {u"a", u"Samples/a.wav", u"a/b/c", u"..", u"Samples", u"x.vqi"}) {
                Path memberPath = MonolithFuzzMember(member);
                uint32_t offset = start;
                reader.HasEntry(container, memberPath, offset);
                for (uint32_t magic : {MonolithSampleMagic, MonolithPatchMagic, MonolithFileMagic}) {
                    MonolithEntryHeader header;
                    offset = start;
                    if (reader.OpenEntry(container, memberPath, offset, magic, header) &&
                        uint64_t(offset) + header.dataSize > size)
                        std::abort();
                }
            }
            ListMonolithFuzzFolder(reader, container, Path(), start, 0);
            for (int kind = 1; kind <= 4; ++kind) {
                std::u16string name;
                uint32_t offset = start;
                reader.FindFirstEntryOfKind(container, kind, name, offset);
            }
        }
    }
    ClearContainerDirectories();
    return 0;
}
