#include "converter/dispatch/BulkFolderDrivers.h"

#include "converter/drivers/DriverSetup.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/text/TextUtil.h"
#include "converter/text/UniqueFileNames.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What tells the three walks apart.
struct FolderWalk {
    std::u16string_view topFolder;
    FileType folderType;
    std::initializer_list<FileType> itemTypes;
    // Kurzweil and Mac HFS items are converted from their own listed path;
    // Ensoniq ones from the walk's path and the item's name.
    bool itemsByOwnPath;
    // A Kurzweil file item is converted whole (position 0).
    bool wholeFiles;
    // Ensoniq walks end at any result but success; the others go on past
    // a failed item and end only when asked to stop.
    bool stopsOnFailure;
};

constexpr FolderWalk EnsoniqWalk = {u"Ensoniq CD", 31, {30}, false, false, true};
constexpr FolderWalk KurzweilWalk = {u"Kurzweil CD", 29, {212, 213, 214}, true, true, false};
constexpr FolderWalk MacHfsWalk = {u"Mac HFS CD", 29, {227}, true, false, false};

std::u16string Down(std::u16string_view path, std::u16string_view name)
{
    return PathUtil::AddTrailingSeparator(path) + std::u16string(name);
}

bool IsMediumRoot(std::u16string_view path)
{
    return PathUtil::AddTrailingSeparator(PathUtil::GetHead(path)) == PathUtil::AddTrailingSeparator(path);
}

// Deeper folders than this are not walked: no medium made by its sampler
// nests that far, and the walk recurses once per level.
constexpr std::size_t MaxFolderDepth = 64;

// Where a folder lies on its medium: the locating words that its listing
// reads it by. The parent word is left out: a folder reached again by
// another way names another parent.
std::pair<int32_t, int32_t> FolderLocation(const SamplerObject& folder)
{
    return {folder.LocatorV, folder.LocatorL};
}

// The three working paths of one level of the walk.
struct Place {
    std::u16string source;
    std::u16string programs;
    std::u16string samples;
};

class Walker {
public:
    Walker(TranslationCall& call, const FolderWalk& walk) : call_(call), walk_(walk) {}

    // Converts what the request's folder holds, folders first as they come;
    // the last item result, 2 when nothing was converted.
    int Walk(const SamplerObject& request, const Place& place)
    {
        // A damaged or hostile medium may list a folder inside itself or
        // inside one of the folders around it: a folder already being
        // walked, or one nested past the bound, is passed over.
        const std::u16string source = request.SourcePath ? request.SourcePath : u"";
        if (std::find(chain_.begin(), chain_.end(), FolderLocation(request)) != chain_.end()) {
            WriteLogLine(u"Folder already being walked, passed over: " + source);
            return ResultDone;
        }
        if (chain_.size() >= MaxFolderDepth) {
            WriteLogLine(u"Folder nested too deep, passed over: " + source);
            return ResultDone;
        }
        chain_.push_back(FolderLocation(request));
        const int result = WalkItems(request, place);
        chain_.pop_back();
        return result;
    }

private:
    int WalkItems(const SamplerObject& request, const Place& place)
    {
        SamplerObjectList items;
        EnumerateSource(items, request, true, false);
        int result = ResultDone;
        for (const auto& item : items) {
            const std::u16string name = item->DisplayName ? item->DisplayName : u"";
            if (item->FileType == walk_.folderType) {
                // Folder names come from the medium: each one stays a single
                // component inside the destination, whatever it holds, and
                // is numbered where another folder of the walk made the same
                // one (".." and ".", or names apart only in characters no
                // file name holds or in trailing blanks), so that neither
                // writes over the other's files.
                const std::u16string programs = PathUtil::AddTrailingSeparator(place.programs);
                const std::u16string component =
                    taken_.Take(programs + BulkFolderComponent(name)).substr(programs.size());
                const std::u16string source =
                    walk_.itemsByOwnPath && item->SourcePath ? std::u16string(item->SourcePath) : Down(place.source, name);
                result = Walk(*item, {source, Down(place.programs, component), Down(place.samples, component)});
            } else if (std::find(walk_.itemTypes.begin(), walk_.itemTypes.end(), item->FileType) !=
                       walk_.itemTypes.end()) {
                result = Convert(*item, place);
            } else {
                continue;
            }
            if (Ends(result))
                break;
        }
        return result;
    }

    bool Ends(int result) const
    {
        if (call_.cancelled)
            return true;
        return walk_.stopsOnFailure ? result != ResultDone : result == ResultStop;
    }

    int Convert(CSamplerObject& item, const Place& place)
    {
        const TranslationDriver driver = FindTranslationDriver(item.FileType);
        if (!driver)
            return ResultFailed;
        // Folders are made only for what is converted into them, so a folder
        // that holds nothing convertible leaves none behind, nor one whose
        // conversions all failed or wrote nothing.
        folders_.Create(place.programs);
        folders_.Create(place.samples);
        int32_t whole = 0;
        TranslationCall nested;
        nested.owner = call_.owner;
        nested.request = &item;
        nested.sourcePath = walk_.itemsByOwnPath && item.SourcePath
                                ? std::u16string(item.SourcePath)
                                : Down(place.source, item.DisplayName ? item.DisplayName : u"");
        nested.fileType = item.FileType;
        nested.position = walk_.wholeFiles ? &whole : &item.LocatorL;
        nested.programFolder = place.programs;
        nested.sampleFolder = place.samples;
        nested.targetKind = call_.targetKind;
        nested.options = call_.options;
        nested.sink = call_.sink;
        nested.written = call_.written;
        nested.earlierWritten = call_.earlierWritten;
        nested.writtenPrograms = call_.writtenPrograms;
        nested.writtenSamples = call_.writtenSamples;
        nested.first = call_.first;
        // With the folder option each item's conversion makes a folder of
        // its own in these; one it leaves empty goes again with the item.
        std::optional<ItemFolders> own;
        if (SourceSubfolders(nested))
            own.emplace(place.programs, place.samples);
        const int result = driver(nested);
        if (nested.cancelled)
            call_.cancelled = true;
        return result;
    }

    TranslationCall& call_;
    const FolderWalk& walk_;
    // The folders the walk named, whole paths.
    UniqueFileNames taken_;
    // The folders the walk created.
    WalkFolders folders_;
    // The locations of the folders now being walked, outermost first.
    std::vector<std::pair<int32_t, int32_t>> chain_;
};

int ConvertFolderMedium(TranslationCall& call, const FolderWalk& walk)
{
    const SamplerObject& request = *call.request;
    Place top{call.sourcePath, call.programFolder, call.sampleFolder};
    // A walk opened at the root of its medium writes below a folder named
    // after the medium's kind; with folder option 1, one opened at a folder
    // writes below that folder's name, unless the call's folders carry that
    // name already; a request without a name adds no folder.
    if (IsMediumRoot(call.sourcePath)) {
        top.programs = Down(top.programs, walk.topFolder);
        top.samples = Down(top.samples, walk.topFolder);
    } else if (call.options && call.options->words[2] == 1 && SourceSubfolders(call)) {
        const std::u16string name =
            PathUtil::MakeFolderComponent(TextUtil::TrimRight(request.DisplayName ? request.DisplayName : u""));
        top.programs = Down(top.programs, name);
        top.samples = Down(top.samples, name);
    }
    Walker walker(call, walk);
    const int result = walker.Walk(request, top);
    return call.cancelled ? ResultFailed : result;
}

} // namespace

int ConvertEnsoniqCD(TranslationCall& call) { return ConvertFolderMedium(call, EnsoniqWalk); }

int ConvertKurzweilCD(TranslationCall& call) { return ConvertFolderMedium(call, KurzweilWalk); }

int ConvertMacHFSCD(TranslationCall& call) { return ConvertFolderMedium(call, MacHfsWalk); }
