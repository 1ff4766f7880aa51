/*
 * Turns folders inside containers and converter locations into browser entries. ListPlaceEntries
 * and ListPlaceFolders choose the source. Container listings open the container file, read one
 * folder straight from it and copy the matching records. Converter listings build a request and
 * collect the answers in a callback that shares a context with the caller. Both sources stop
 * filling at BrowserListCapacity but go on counting, and each filled entry gets a path that can be
 * passed back in to list the next level.
 */
#include "formats/containers/ContainerBrowserListing.h"

#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"
#include "gp/src/Text/Utf16String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A container file's name is cut to this before " (container)" is added.
constexpr std::size_t LongestContainerName = 115;
// The converter's file-type code of a request for every known location.
constexpr int32_t AllLocationsRequest = 0x10000;

// Shared by ListConverter and its callback; filled and leftOut run on from one call of the
// callback to the next, so items may arrive in several batches.
struct ConverterListContext {
    BrowserListEntry* entries;
    int filled;
    int leftOut;
    bool foldersOnly;
    bool countOnly;
};

// Copies at most 127 bytes, which leaves room for the terminator in the 128-byte field; longer
// names are cut by bytes.
void SetEntryName(BrowserListEntry& entry, const std::string& text)
{
    std::size_t length = std::min(text.size(), sizeof entry.name - 1);
    std::memcpy(entry.name, text.data(), length);
    entry.name[length] = 0;
}

std::string NarrowName(std::u16string_view name)
{
    String narrow = Utf16String::ToAnsi(name);
    return narrow.Text() != nullptr ? narrow.Text() : "";
}

// The path below the listed one.
Path Below(const Path& path, const std::u16string& name, bool isFolder)
{
    Path below = path;
    below.Append(Path::ConstructFromFileName(name.c_str(), isFolder));
    return below;
}

// Opens the container a path leads into and lists the folder it names;
// false for a hidden folder or a failed listing.
bool ListInside(const Path& path, File& container, Path& member, MonolithListing& listing)
{
    Path containerPath;
    // Splits the path into the container file and the member path below it; member stays relative
    // to the container and is what the reader's lookups need.
    if (!path.SplitContainerPath(containerPath, member) ||
        container.Open(containerPath, false, false, false, NoFileType) != ResultOk)
        return false;
    MonolithContainerReader reader(false);
    // The search starts at the front of the file. The reader moves this offset to the folder's
    // block, which is of no use to the callers here.
    uint32_t offset = 0;
    return reader.ListFolderDirect(container, member, listing, offset, true, nullptr);
}

int OnConverterObjectList(const SamplerObject* items, int32_t count, void* context)
{
    auto& list = *static_cast<ConverterListContext*>(context);
    if (list.countOnly) {
        list.filled = count;
        return 1;
    }
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        // Tested before the capacity, so that items which are not folders do not add to leftOut.
        if (list.foldersOnly && items[i].IsFolder == 0)
            continue;
        // A full array does not end the loop: the remaining items still have to be counted.
        if (list.filled >= BrowserListCapacity) {
            ++list.leftOut;
            continue;
        }
        BrowserListEntry& entry = list.entries[list.filled++];
        SetEntryName(entry, items[i].DisplayName != nullptr ? NarrowName(items[i].DisplayName) : "");
        entry.path.SetConverterLocation(ConverterLocation(items[i]));
    }
    return 1;
}

int AcceptListStrings(const StringList*, void*) { return 1; }
int AcceptListProgress(ProgressEntry*, int32_t, int32_t, void*) { return 1; }

// Asks the converter for a location's items and answers how many were stored. Without a loaded
// converter, or for a path that yields no converter location, the result is 0 entries and 0 left
// out.
int ListConverter(const Path& path, BrowserListEntry* entries, bool foldersOnly, int* leftOut)
{
    if (leftOut != nullptr)
        *leftOut = 0;
    if (ConverterEntry == nullptr)
        return 0;
    ConverterLocation request;
    // An empty path has no location to query, so the folder listing asks for all known locations
    // instead; the item listing has no such case and answers 0.
    if (foldersOnly && path.IsEmpty())
        request.FileType = AllLocationsRequest;
    else if (!path.QueryConverterLocation(request))
        return 0;
    request.Translate = 0;
    uint8_t kept = request.FlagR;
    if (foldersOnly)
        request.FlagR = 1;
    ConversionOptions options;
    InitConversionOptionsFromPreferences(options);
    ConverterListContext context{entries, 0, 0, foldersOnly, false};
    ConverterEntry(nullptr, &request, &options, AcceptListStrings, AcceptListProgress, OnConverterObjectList,
                   &context);
    request.FlagR = kept;
    if (leftOut != nullptr)
        *leftOut = context.leftOut;
    return context.filled;
}

} // namespace

int ListContainerFolders(const Path& path, BrowserListEntry* entries, int* leftOut)
{
    if (leftOut != nullptr)
        *leftOut = 0;
    if (path.GetKind() == PathKind::FileSystem) {
        String extension = path.GetExtension();
        if (extension.Text() == nullptr)
            return 0;
        // Upper case first, so that "vqs" and "VQS" both pass the comparison below.
        extension.MakeUpper();
        if (std::strcmp(extension.Text(), "VQS") != 0 && std::strcmp(extension.Text(), "VQX") != 0)
            return 0;
        // An empty member path makes the entry stand for the container's top folder; listing that
        // entry later takes the branch below, which looks inside.
        if (!entries[0].path.MakeContainerMember(path, Path()))
            return 0;
        String shown = path.GetFileNamePath().WithoutExtension().GetComponentName(0);
        std::string name = shown.Text() != nullptr ? shown.Text() : "";
        // 115 bytes of name and the 12 of " (container)" make 127, so the suffix always survives
        // SetEntryName.
        SetEntryName(entries[0], name.substr(0, LongestContainerName) + " (container)");
        return 1;
    }
    File container;
    Path member;
    MonolithListing listing;
    if (!ListInside(path, container, member, listing))
        return 0;
    int filled = 0;
    int dropped = 0;
    for (const MonolithListingEntry& item : listing.entries) {
        if (item.kind != MonolithKindFolder)
            continue;
        if (filled >= BrowserListCapacity) {
            ++dropped;
            continue;
        }
        BrowserListEntry& entry = entries[filled++];
        // Built on the full path, container included, so the browser can list the subfolder by
        // passing it back.
        entry.path = Below(path, item.name, true);
        SetEntryName(entry, NarrowName(item.name));
    }
    if (leftOut != nullptr)
        *leftOut = dropped;
    return filled;
}

int ListContainerFiles(const Path& path, BrowserListEntry* entries, int* leftOut)
{
    if (leftOut != nullptr)
        *leftOut = 0;
    File container;
    Path member;
    MonolithListing listing;
    if (!ListInside(path, container, member, listing))
        return 0;
    MonolithContainerReader reader(false);
    int filled = 0;
    int dropped = 0;
    // Samples first, then patches; plain files and folders are not listed.
    for (uint16_t kind : {MonolithKindSample, MonolithKindPatch}) {
        for (const MonolithListingEntry& item : listing.entries) {
            if (item.kind != kind)
                continue;
            if (filled >= BrowserListCapacity) {
                ++dropped;
                continue;
            }
            MonolithEntryHeader header;
            // Reset for each entry, because OpenEntry starts its search here and then moves the
            // offset behind the header it found.
            uint32_t offset = 0;
            // The lookup takes the path inside the container, while the entry stored below gets
            // the full path. An entry whose header cannot be opened is left out and uses no slot.
            if (!reader.OpenEntry(container, Below(member, item.name, false), offset,
                                  kind == MonolithKindSample ? MonolithSampleMagic : MonolithPatchMagic, header))
                continue;
            BrowserListEntry& entry = entries[filled++];
            if (kind == MonolithKindSample) {
                entry.size = header.dataSize;
                entry.type = 0;
            } else {
                // The display size; a bank's type is left as the browser set it.
                entry.size = header.secondSize;
                if (header.typeByte == 1 || header.typeByte == 2)
                    entry.type = header.typeByte;
            }
            entry.path = Below(path, item.name, false);
            SetEntryName(entry, NarrowName(item.name));
        }
    }
    if (leftOut != nullptr)
        *leftOut = dropped;
    return filled;
}

int ListConverterFolders(const Path& path, BrowserListEntry* entries, int* leftOut)
{
    return ListConverter(path, entries, true, leftOut);
}

int ListConverterItems(const Path& path, BrowserListEntry* entries, int* leftOut)
{
    return ListConverter(path, entries, false, leftOut);
}

int ListPlaceEntries(const Path& path, BrowserListEntry* entries, int* leftOut)
{
    // A file-system path also goes to the converter listing, which covers files that the converter
    // can open as a location.
    switch (path.GetKind()) {
    case PathKind::FileSystem:
    case PathKind::ConverterLocation:
        return ListConverterItems(path, entries, leftOut);
    case PathKind::ThroughContainer:
        return ListContainerFiles(path, entries, leftOut);
    default:
        if (leftOut != nullptr)
            *leftOut = 0;
        return 0;
    }
}

int ListPlaceFolders(const Path& path, int kind, BrowserListEntry* entries, int* leftOut)
{
    // The kind comes from the caller and may differ from the path's own: a container file on disk
    // has a file-system path but is listed with the container kind, and ListContainerFolders then
    // answers it as one entry.
    switch (kind) {
    case int(PathKind::ConverterLocation):
        return ListConverterFolders(path, entries, leftOut);
    case int(PathKind::ThroughContainer):
        return ListContainerFolders(path, entries, leftOut);
    default:
        if (leftOut != nullptr)
            *leftOut = 0;
        return 0;
    }
}
