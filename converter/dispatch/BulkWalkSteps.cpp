/*
 * Creates the output folders of a medium walk, hands single items to their drivers and takes back
 * folders that stayed empty. Cleanup hangs on object lifetime: WalkFolders remembers the folders
 * it found missing, ItemFolders takes a listing before a conversion and compares it with a second
 * one afterwards, and both remove folders in their destructors. They must therefore outlive the
 * driver call they surround.
 */
#include "converter/dispatch/BulkWalkSteps.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/text/TextUtil.h"

#include "platform/os/FileSystem.h"
#include "platform/os/FolderListing.h"

#include <algorithm>

SamplerObjectList ListBulkLevel(const SamplerObject& request)
{
    SamplerObjectList items;
    EnumerateSource(items, request, true, false);
    return items;
}

std::u16string BulkFolderComponent(std::u16string_view name)
{
    return PathUtil::MakePathComponent(TextUtil::TrimRight(name));
}

WalkFolders::~WalkFolders()
{
    // Create appends parents before their children, so going backwards empties a parent of its
    // made subfolders before its own turn comes.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        os::RemoveFolder(ToOsPath(*folder).c_str());
}

void WalkFolders::Create(std::u16string_view folder)
{
    // The missing folders, from the deepest up to the first that exists.
    std::vector<std::u16string> missing;
    // This has to run before CreateFolderTree, after which nothing would look missing. With only
    // "out" present, "out/A/B" collects "out/A/B" then "out/A"; they enter made_ reversed, as
    // "out/A", "out/A/B".
    for (std::u16string at = PathUtil::RemoveTrailingSeparator(folder);
         !at.empty() && FileUtil::GetAttributes(at) == 0;) {
        missing.push_back(at);
        const std::u16string up = PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(at));
        // A path whose parent is no shorter than itself has no level left to climb; without this
        // check the loop could spin on a missing root.
        if (up.size() >= at.size())
            break;
        at = up;
    }
    FileUtil::CreateFolderTree(folder, true);
    made_.insert(made_.end(), missing.rbegin(), missing.rend());
}

std::u16string WalkFolders::Enter(std::u16string_view folder, std::u16string_view name)
{
    const std::u16string entered = PathUtil::AddTrailingSeparator(folder) + BulkFolderComponent(name);
    Create(entered);
    return entered;
}

namespace {

std::vector<std::string> FoldersIn(const std::string& folder)
{
    std::vector<os::FolderEntry> entries;
    std::vector<std::string> folders;
    // A folder that cannot be listed counts as holding no folders.
    if (os::ListFolder(folder.c_str(), entries) == 0)
        for (const os::FolderEntry& entry : entries)
            if (entry.isFolder)
                folders.push_back(entry.name);
    return folders;
}

} // namespace

ItemFolders::ItemFolders(std::u16string_view programFolder, std::u16string_view sampleFolder)
{
    for (const std::u16string_view folder : {programFolder, sampleFolder}) {
        const std::string os = ToOsPath(PathUtil::RemoveTrailingSeparator(folder));
        // When programs and samples share one folder it is listed once, so the destructor looks
        // through it once.
        if (os.empty() ||
            std::any_of(listed_.begin(), listed_.end(), [&](const Listed& listed) { return listed.folder == os; }))
            continue;
        listed_.push_back({os, FoldersIn(os)});
    }
}

ItemFolders::~ItemFolders()
{
    for (const Listed& listed : listed_)
        for (const std::string& name : FoldersIn(listed.folder))
            if (std::find(listed.names.begin(), listed.names.end(), name) == listed.names.end())
                os::RemoveFolder((listed.folder + "/" + name).c_str());
}

int ConvertBulkItem(const TranslationCall& walk, TranslationDriver driver, CSamplerObject& item,
                    std::u16string_view programFolder, std::u16string_view sampleFolder, bool foldersNamed)
{
    TranslationCall call;
    call.owner = walk.owner;
    call.request = &item;
    // The listing made the item's path from its container's and its name,
    // the way the format's readers find it again.
    call.sourcePath = item.SourcePath ? item.SourcePath : u"";
    call.fileType = item.FileType;
    // Points into the item itself, not at a copy, so the item must stay alive and in place until
    // the driver returns.
    call.position = &item.LocatorL;
    call.programFolder = programFolder;
    call.sampleFolder = sampleFolder;
    call.foldersNamed = foldersNamed;
    call.targetKind = walk.targetKind;
    call.options = walk.options;
    call.sink = walk.sink;
    call.written = walk.written;
    call.earlierWritten = walk.earlierWritten;
    call.writtenPrograms = walk.writtenPrograms;
    call.writtenSamples = walk.writtenSamples;
    call.first = walk.first;
    return driver(call);
}

int ConvertBulkItemInOwnFolder(const TranslationCall& walk, TranslationDriver driver, CSamplerObject& item,
                               std::u16string_view programFolder, std::u16string_view sampleFolder,
                               std::u16string_view name, UniqueFileNames& taken)
{
    const std::u16string programs = PathUtil::AddTrailingSeparator(programFolder);
    // Names are claimed as whole paths, so equal names under different program folders do not
    // clash. Cutting off the prefix leaves the possibly numbered component, which the sample
    // folder then shares.
    const std::u16string folder = taken.Take(programs + BulkFolderComponent(name)).substr(programs.size());
    // Destroyed only after the driver has returned, when it is known which folders stayed empty.
    WalkFolders folders;
    return ConvertBulkItem(walk, driver, item, folders.Enter(programFolder, folder),
                           folders.Enter(sampleFolder, folder), true);
}
