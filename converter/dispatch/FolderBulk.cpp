#include "converter/dispatch/BulkFolderDrivers.h"

#include "converter/dispatch/Dispatch.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/PathUtil.h"
#include "converter/sources/SourceDetection.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <initializer_list>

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

std::u16string SubFolder(std::u16string_view root, std::u16string_view relative)
{
    const std::u16string folder = PathUtil::GetFolder(PathUtil::AddTrailingSeparator(root) + std::u16string(relative));
    return folder.size() > 1 && folder.back() == u'\\' ? folder.substr(0, folder.size() - 1) : folder;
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
    for (const std::u16string& file : files) {
        const FileType kind = DetectFileType(file);
        if (!IsBulkConvertedKind(kind))
            continue;
        std::u16string relative = file.substr(std::min(source.size(), file.size()));
        if (relative.starts_with(u'\\'))
            relative.erase(0, 1);
        const std::u16string programFolder = SubFolder(programRoot, relative);
        const std::u16string sampleFolder = SubFolder(sampleRoot, relative);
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
        result = DispatchTranslation(call.owner, nested, call.options, nullptr, nullptr, nullptr, sink, call.context);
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
