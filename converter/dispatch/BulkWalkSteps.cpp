#include "converter/dispatch/BulkWalkSteps.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/text/TextUtil.h"

#include "platform/os/FileSystem.h"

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

std::u16string EnterBulkFolder(std::u16string_view folder, std::u16string_view name)
{
    const std::u16string entered = PathUtil::AddTrailingSeparator(folder) + BulkFolderComponent(name);
    FileUtil::CreateFolderTree(entered, true);
    return entered;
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
    call.position = &item.LocatorL;
    call.programFolder = programFolder;
    call.sampleFolder = sampleFolder;
    call.foldersNamed = foldersNamed;
    call.targetKind = walk.targetKind;
    call.options = walk.options;
    call.sink = walk.sink;
    call.written = walk.written;
    call.writtenSamples = walk.writtenSamples;
    call.first = walk.first;
    return driver(call);
}

int ConvertBulkItemInOwnFolder(const TranslationCall& walk, TranslationDriver driver, CSamplerObject& item,
                               std::u16string_view programFolder, std::u16string_view sampleFolder,
                               std::u16string_view name, UniqueFileNames& taken)
{
    const std::u16string programs = PathUtil::AddTrailingSeparator(programFolder);
    const std::u16string folder = taken.Take(programs + BulkFolderComponent(name)).substr(programs.size());
    const std::u16string programPath = programs + folder;
    const std::u16string samplePath = PathUtil::AddTrailingSeparator(sampleFolder) + folder;
    const bool madePrograms = FileUtil::GetAttributes(programPath) == 0;
    const bool madeSamples = FileUtil::GetAttributes(samplePath) == 0;
    const int result = ConvertBulkItem(walk, driver, item, EnterBulkFolder(programFolder, folder),
                                       EnterBulkFolder(sampleFolder, folder), true);
    // Removing a folder that still holds anything fails and keeps it.
    if (madePrograms)
        os::RemoveFolder(ToOsPath(programPath).c_str());
    if (madeSamples && samplePath != programPath)
        os::RemoveFolder(ToOsPath(samplePath).c_str());
    return result;
}
