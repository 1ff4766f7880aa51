#include "converter/dispatch/BulkFolderDrivers.h"

#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/PathUtil.h"
#include "converter/sources/SourceDetection.h"
#include "converter/drivers/Translation.h"
#include "converter/text/UniqueFileNames.h"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace {

constexpr std::u16string_view BulkExtensions =
    u".efe|.efa|.gig|.sf2|.ak1|.ak3|.esi|.eos|.rol|.krz|.k25|.k26|.map|.e4b|.s3p|.prg|.exs|.akp|.pgm|.fxp|.sts|"
    u".kit|.sp|.uds|.e3b|.e3x|.sxt|.txt|.m5p|.wav|.aif|.scg|.scm|.sfz|.xml|.dr8|.404";

bool IsBulkConvertedKind(FileType code) { return code != 0 && !IsSampleFileType(code); }

// Kinds whose samples stay where they are: no sample folder is made.
bool KeepsSamplesInPlace(FileType code)
{
    for (FileType kind : {200, 221, 223, 225, 232, 251, 278, 281, 285, 292, 345, 348, 382})
        if (code == kind)
            return true;
    return false;
}

// The output folders of the run, named after the source's folders as the
// medium walks name theirs: each component without its trailing blanks and
// made one path component (BulkFolderComponent), numbered where two source
// folders would make one, so that a folder "SOUNDS " puts its programs and
// its samples into one folder, and neither of two that meet writes over
// the other's files.
class OutputFolders {
public:
    // The output folder, relative, of the folder of a file's path relative
    // to the source folder; empty for a file at the top.
    std::u16string Of(std::u16string_view relative)
    {
        const std::size_t end = relative.find_last_of(u"\\/");
        std::u16string source, folder;
        for (std::size_t at = 0; end != std::u16string_view::npos && at < end;) {
            const std::size_t next = std::min(relative.find_first_of(u"\\/", at), end);
            const std::u16string part(relative.substr(at, next - at));
            at = next + 1;
            if (part.empty())
                continue;
            source += u'\\' + part;
            auto [named, added] = named_.try_emplace(source);
            if (added) {
                const std::u16string parent = folder.empty() ? u"" : folder + u'\\';
                named->second = taken_.Take(parent + BulkFolderComponent(part));
            }
            folder = named->second;
        }
        return folder;
    }

private:
    // Source folder (relative) -> its output folder (relative).
    std::map<std::u16string, std::u16string> named_;
    UniqueFileNames taken_;
};

std::u16string SubFolder(std::u16string_view root, std::u16string_view folder)
{
    const std::u16string path = PathUtil::AddTrailingSeparator(root) + std::u16string(folder);
    return path.size() > 1 && path.back() == u'\\' ? path.substr(0, path.size() - 1) : path;
}

// Reports one step on entry 0; true when the user confirmed a cancel.
bool ReportFileStep(TranslationCall& call, std::u16string_view verb, std::u16string_view file)
{
    const std::u16string message =
        std::u16string(verb) + TextUtil::Quote(PathUtil::GetFileName(file)) + u" to Vantrel format...";
    if (!ReportProgress(*call.sink, 0, message, 0))
        return false;
    return GetConverterDialogs().AskYesNo(call.owner, u"Do you want to cancel this operation?",
                                          u"Vantrel Conversion Cancel");
}

} // namespace

int ConvertFolderBulk(TranslationCall& call)
{
    if (call.request->FileType != FolderFileType)
        return ResultDone;
    // A bulk run needs both destination roots.
    if (!call.request->DestProgramPath || !call.request->DestSamplePath)
        return ResultFailed;
    const std::u16string programRoot = call.request->DestProgramPath;
    const std::u16string sampleRoot = call.request->DestSamplePath;
    const std::u16string source = call.sourcePath;

    TextList extensions;
    TextUtil::SplitAndTrim(BulkExtensions, u"|", extensions);
    TextList found;
    if (!FileUtil::SearchFolder(0, source, extensions, found))
        return ResultDone;
    TextList files;
    for (const std::u16string& file : found)
        if (IsBulkConvertedKind(DetectFileType(file)))
            files.push_back(file);

    ProgressSink& sink = *call.sink;
    StringList* strings = BuildDriveTypeList({source}, FolderFileType, source);
    if (call.stringCallback)
        call.stringCallback(strings, call.context);
    constexpr int EntryCount = 2;
    sink.count = EntryCount;
    sink.entries = CreateProgressEntries(EntryCount, 256);
    sink.callback = call.progressCallback;
    sink.context = call.context;
    sink.textCapacity = 256;
    if (call.progressCallback)
        call.progressCallback(sink.entries, EntryCount, 0, call.context);

    int result = ResultDone;
    OutputFolders outputs;
    // The files write into shared folders: programs and samples of one name
    // from different files are numbered apart, as a medium's items are.
    RunRecord record;
    for (const std::u16string& file : files) {
        const FileType kind = DetectFileType(file);
        if (!IsBulkConvertedKind(kind))
            continue;
        std::u16string relative = file.substr(std::min(source.size(), file.size()));
        if (relative.starts_with(u'\\'))
            relative.erase(0, 1);
        const std::u16string folder = outputs.Of(relative);
        const std::u16string programFolder = SubFolder(programRoot, folder);
        const std::u16string sampleFolder = SubFolder(sampleRoot, folder);
        FileUtil::CreateFolderTree(programFolder, true);
        if (!KeepsSamplesInPlace(kind))
            FileUtil::CreateFolderTree(sampleFolder, true);

        CSamplerObject nested;
        nested.SetPathAndName(PathUtil::RemoveExtension(PathUtil::GetFileName(file)), file);
        nested.DestProgramPath = DuplicateString(programFolder.c_str());
        nested.DestSamplePath = DuplicateString(sampleFolder.c_str());
        nested.FileType = kind;
        nested.Translate = 1;
        if (ReportFileStep(call, u"Converting ", file)) {
            result = ResultStop;
            break;
        }
        result = DispatchTranslation(call.owner, nested, call.options, nullptr, nullptr, nullptr, sink, call.context,
                                     &record);
        if (ReportFileStep(call, u"Converted ", file)) {
            result = ResultStop;
            break;
        }
    }
    FreeStringList(strings);
    FreeProgressEntries(sink.entries, EntryCount);
    sink.entries = nullptr;
    sink.count = 0;
    return result;
}
