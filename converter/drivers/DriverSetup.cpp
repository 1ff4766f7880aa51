/*
 * Settles what a conversion driver needs before it converts: the writer for the target kind, the
 * switches from the option words and the settings, and the output folders and file names. The
 * folders to search for missing samples are the one state kept here. The first
 * ReadVantrelSearchFolders fills that list for the whole process, and GetVantrelSearchFolders
 * hands out a reference to it, which shows an empty list until then.
 */
#include "converter/drivers/DriverSetup.h"

#include "converter/writer/CVantrel.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/PathUtil.h"
#include "converter/files/Settings.h"
#include "converter/sources/FileTypes.h"
#include "converter/text/SmallArrays.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/drivers/WrittenPrograms.h"

#include <initializer_list>

namespace {

TextList searchFolders;
bool searchFoldersRead = false;

bool OneOf(int32_t value, std::initializer_list<int32_t> codes)
{
    for (int32_t code : codes)
        if (value == code)
            return true;
    return false;
}

std::u16string FourDigits(int value)
{
    // The text must have at most four characters, since the count of zeros is unsigned and would
    // wrap around. The caller passes 0 to 99, so 7 becomes "0007".
    std::u16string text = TextUtil::IntToString(value);
    return std::u16string(4 - text.size(), u'0') + text;
}

} // namespace

int CreateTargetWriter(std::unique_ptr<CSampler>& writer, const int32_t* targetKind, const int32_t* sourceKind)
{
    // Only kind 271 makes a new writer. The other listed kinds keep the writer already in the slot
    // and configure it again, or answer 1 when the slot is empty; a kind outside the list drops
    // the writer.
    if (*targetKind == 271) {
        writer = std::make_unique<CVantrel>();
    } else if (!OneOf(*targetKind, {215, 225, 251, 256, 292, 303, 380, 383})) {
        writer.reset();
        return 1;
    }
    if (!writer)
        return 1;
    writer->SetSourceObject(nullptr);
    writer->SetOutputOption(sourceKind);
    return 2;
}

bool ReadConversionOptions(std::u16string& programFolder, const ConversionOptions& options,
                           const int32_t* sourceKind, std::u16string_view destination,
                           std::u16string_view outputName, DriverSwitches& switches)
{
    switches.a = 0;
    switches.b = options.words[1] > 0 ? 1 : 0;
    const std::u16string trimmed = TextUtil::TrimRight(destination);
    programFolder = options.words[2] > 0 ? trimmed : PathUtil::AddTrailingSeparator(trimmed) + std::u16string(outputName);
    // Word 16 can only turn this switch on: source kind 271 gives 0 here and ends at 1 when the
    // word is set.
    switches.c = OneOf(*sourceKind, {192, 193, 225, 251, 271, 272}) ? 0 : 1;
    if (options.words[16] > 0)
        switches.c = 1;
    if (options.words[17] > 0)
        switches.writeAiff = 1;
    const std::u16string reference = GetIniSetting(u"GigaSFRef");
    switches.copyReferenced = reference == u"1" || reference == u"yes" || reference == u"true";
    if (options.words[14] > 0)
        switches.direct = 1;
    return true;
}

void ReadVantrelSearchFolders(std::u16string_view sourceFolder)
{
    if (searchFoldersRead)
        return;
    // Set before anything is read, so the first call decides: relative entries are resolved
    // against its sourceFolder, and later calls return at once, even when that first one found no
    // folder.
    searchFoldersRead = true;
    for (int i = 0; i < 100; ++i) {
        const std::u16string stored =
            ReadRegistrySetting(u"Orvale", u"Vantrel2", u"searchDBFolderCustom_" + FourDigits(i), u"", 1);
        // The first empty value ends the list: with 0000, 0001 and 0003 stored, 0003 is not
        // reached.
        if (stored.empty())
            break;
        FindOrAddString(true, PathUtil::ResolveRelativePath(sourceFolder, DecodeEncodedPath(stored)), searchFolders);
    }
    const std::u16string custom = GetIniSetting(u"CustomSearchPaths");
    if (custom == IniSentinel)
        return;
    TextList entries;
    TextUtil::SplitAndTrim(custom, u";", entries);
    for (const std::u16string& entry : entries) {
        const std::u16string folder = TextUtil::Trim(entry);
        // Blank entries, as a doubled semicolon may leave, and entries without the folder
        // attribute are passed over, so one stale path does not stop the rest.
        if (folder.empty() || !(FileUtil::GetAttributes(folder) & FileUtil::AttributeFolder))
            continue;
        FindOrAddString(true, folder, searchFolders);
        TextList below;
        FileUtil::SearchFolder(FileUtil::SearchListFolders, folder, {}, below);
        for (const std::u16string& subFolder : below)
            FindOrAddString(true, subFolder, searchFolders);
    }
}

const TextList& GetVantrelSearchFolders() { return searchFolders; }

void ResetVantrelSearchFoldersForTesting()
{
    // Both are reset together: with the flag left set, the emptied list would not be filled again.
    searchFolders.clear();
    searchFoldersRead = false;
}

bool ShouldCopySamples(std::u16string_view destination)
{
    // Matched anywhere in the path, in exactly this case, and ahead of the setting, so
    // CopySamples=yes has no effect on such a folder.
    if (destination.find(u"Temp.") != std::u16string_view::npos ||
        destination.find(u"Temporary Conversions") != std::u16string_view::npos)
        return false;
    const std::u16string copy = GetIniSetting(u"CopySamples");
    return copy == u"yes" || copy == u"1";
}

bool SourceSubfolders(const TranslationCall& call) { return call.options->words[2] > 0 && !call.foldersNamed; }

void TakeWrittenProgramNames(const TranslationCall& call, std::u16string_view folder, UniqueFileNames& names)
{
    // Without the index names stays as the driver passed it.
    if (call.writtenPrograms)
        call.writtenPrograms->TakeInto(folder, names);
}

std::u16string DriverSampleFolder(const TranslationCall& call, std::u16string_view programFolder,
                                  std::u16string_view folderName, bool subfolders)
{
    if (call.sampleFolder.empty())
        return std::u16string(programFolder);
    if (!subfolders)
        return call.sampleFolder;
    return PathUtil::AddTrailingSeparator(call.sampleFolder) + std::u16string(folderName);
}

FileType SingleSampleFileType(const ConversionOptions* options)
{
    // Null options are allowed and give 198.
    return options && options->words[17] == 1 ? 199 : 198;
}

std::u16string SingleSampleFolder(const TranslationCall& call)
{
    return call.sampleFolder.empty() ? call.programFolder : call.sampleFolder;
}

std::u16string SingleSampleOutputPath(const TranslationCall& call, std::u16string_view fallbackName, FileType type)
{
    // Only a null DisplayName brings in fallbackName; an empty one is used as it is.
    const std::u16string name = call.request->DisplayName ? call.request->DisplayName : std::u16string(fallbackName);
    return PathUtil::AddTrailingSeparator(SingleSampleFolder(call)) + PathUtil::MakeFileName(name, GetFileTypeExtension(type));
}
