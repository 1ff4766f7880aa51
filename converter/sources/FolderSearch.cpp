/*
 * Walks folder trees by recursion and builds result items from file paths. Both searches take each
 * level from ListItems, which pairs an entry's name with its full path, so that a folder's path
 * can be passed straight to the next level. SearchLevel gathers matches in one list shared by all
 * levels, and its return value tells the levels above to stop.
 */
#include "converter/sources/FolderSearch.h"

#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/sources/SourceDetection.h"

#include "platform/os/FolderListing.h"
#include "platform/os/Utf8.h"

#include <algorithm>

namespace FileUtil {

namespace {

struct FolderItem {
    std::u16string name;
    std::u16string path;
    bool isFolder;
};

// The entries of a folder that a converter path can name.
std::vector<FolderItem> ListItems(std::u16string_view folder)
{
    std::vector<os::FolderEntry> entries;
    std::vector<FolderItem> items;
    std::string os = ToOsPath(folder);
    // A folder that cannot be mapped or listed looks the same as an empty one, so a search passes
    // over it and goes on.
    if (os.empty() || os::ListFolder(os.c_str(), entries) != 0)
        return items;
    const std::u16string prefix = PathUtil::AddTrailingSeparator(folder);
    for (const os::FolderEntry& entry : entries)
        if (IsMappableName(entry.name)) {
            std::u16string name = os::Utf8ToUtf16(entry.name);
            items.push_back({name, prefix + name, entry.isFolder});
        }
    return items;
}

bool HasExtension(const TextList& extensions, std::u16string_view name)
{
    return std::find(extensions.begin(), extensions.end(), PathUtil::GetExtensionLower(name)) != extensions.end();
}

// Searches one level; answers true when the whole search must stop.
bool SearchLevel(int flags, std::u16string_view folder, const TextList& extensions, TextList& results)
{
    // The flags are bits and combine: 1 + 2 = 3 sets both of these.
    const bool stopAtFirst = flags & SearchStopAtFirst;
    const bool convertibleOnly = flags & SearchConvertibleOnly;
    for (const FolderItem& item : ListItems(folder)) {
        if (item.isFolder) {
            if (stopAtFirst && convertibleOnly) {
                results.push_back(item.path);
                continue;
            }
            if (flags & SearchListFolders)
                results.push_back(item.path);
            // The list is tested as well as the answer, because a level can add matches and still
            // return false. Paths already in results before the search count here too.
            if (SearchLevel(flags, item.path, extensions, results) || (stopAtFirst && !results.empty()))
                return true;
        } else if (!(flags & SearchListFolders)) {
            // A given extension list decides alone; IsConvertibleFile is asked only when the list
            // is empty.
            if (!extensions.empty()) {
                if (HasExtension(extensions, item.name))
                    results.push_back(item.path);
            } else if (!convertibleOnly) {
                results.push_back(item.path);
                if (stopAtFirst)
                    return true;
            } else if (IsConvertibleFile(item.path))
                results.push_back(item.path);
        }
    }
    return false;
}

} // namespace

bool SearchFolder(int flags, std::u16string_view folder, const TextList& extensions, TextList& results)
{
    // The stop signal matters only between levels, so it is dropped here.
    SearchLevel(flags, folder, extensions, results);
    return !results.empty();
}

std::u16string FindFileInTree(std::u16string_view folder, std::u16string_view name)
{
    for (const FolderItem& item : ListItems(folder)) {
        // Tested before descending and for folders too, so a folder with this name is itself the
        // answer.
        if (item.name == name)
            return item.path;
        if (item.isFolder) {
            std::u16string found = FindFileInTree(item.path, name);
            if (!found.empty())
                return found;
        }
    }
    return {};
}

} // namespace FileUtil

void AddSourceObject(SamplerObjectList& list, std::u16string_view path, int index)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(PathUtil::RemoveExtension(PathUtil::GetFileName(path)), path);
    item->FileType = DetectFileType(path);
    // The sign is tested before the cast, which would turn -1 into a huge index. In a list of
    // three, index 1 inserts before the second item and index 3 appends.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        list.push_back(std::move(item));
    else
        list.insert(list.begin() + index, std::move(item));
}
