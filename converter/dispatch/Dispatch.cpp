#include "converter/dispatch/Dispatch.h"

#include "converter/dispatch/BulkWalkSteps.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/drivers/OutputNames.h"
#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// Which position word a driver receives.
enum class PositionArgument { Copy, Request, Zero };

struct DriverRow {
    std::vector<FileType> codes;
    DriverId driver;
    PositionArgument position = PositionArgument::Copy;
    FileType givenAs = 0;             // non-zero: the code the driver is told
    const char16_t* logLine = nullptr;
    bool displayNameLabel = false;    // sliced loops: labelled by the display name
};

// First matching row wins. Codes 29 (a folder on a CD) and 240 (an MPC
// sound, a device item only when its path is a device reference) are
// decided before the table; a folder on a CD of a kind without a bulk walk
// of its own converts nothing (NoDriverRow).
const std::vector<DriverRow>& DriverRows()
{
    static const std::vector<DriverRow> rows = {
        {{33, 34, 35, 208, 207, 200, 259, 223, 224}, DriverId::Akai},
        {{44, 45, 222, 210}, DriverId::EmuE4Bank, PositionArgument::Request},
        {{40, 41, 276, 277, 209}, DriverId::EmuE3Bank, PositionArgument::Request},
        {{61, 62, 211, 264, 265}, DriverId::Roland},
        {{30, 192, 193}, DriverId::Ensoniq},
        {{212, 213, 214}, DriverId::Kurzweil, PositionArgument::Zero},
        {{241}, DriverId::Kurzweil, PositionArgument::Request, 212},
        {{239}, DriverId::MPC},
        {{225}, DriverId::EXS},
        {{271}, DriverId::Vantrel1},
        {{251}, DriverId::HALion},
        {{292}, DriverId::MachFive},
        {{206, 243}, DriverId::SoundFont},
        {{232}, DriverId::AkaiS5000},
        {{275, 351}, DriverId::Unity},
        {{227}, DriverId::SampleCell},
        {{345}, DriverId::SFZ},
        {{228, 234, 364}, DriverId::Slices, PositionArgument::Copy, 0, nullptr, true},
        {{281}, DriverId::LM4},
        {{221}, DriverId::FluxoraMap},
        {{263}, DriverId::PercivoKit},
        {{278}, DriverId::NNXT},
        {{10, 32}, DriverId::AkaiCD, PositionArgument::Copy, 0, u"Converting Akai Bulk"},
        {{14, 66, 67}, DriverId::RolandCD, PositionArgument::Copy, 0, u"Converting Roland Bulk"},
        {{11, 43}, DriverId::EmuCD, PositionArgument::Copy, 0, u"Converting Emu Bulk"},
        {{12, 31}, DriverId::EnsoniqCD, PositionArgument::Copy, 0, u"Converting Ensoniq Bulk"},
        {{13}, DriverId::KurzweilCD, PositionArgument::Copy, 0, u"Converting Kurzweil Bulk"},
        {{15}, DriverId::MacHFSCD, PositionArgument::Copy, 0, u"Converting SampleCell Bulk"},
        {{8, 326}, DriverId::MPCCD, PositionArgument::Copy, 0, u"Converting MPC Bulk"},
        {{254}, DriverId::FolderBulk, PositionArgument::Copy, 0, u"Converting DOS Bulk"},
        {{37, 36, 201}, DriverId::AkaiSample},
        {{64}, DriverId::RolandSample},
        {{46, 42}, DriverId::EmuSample},
        {{81}, DriverId::EnsoniqWavesample},
        {{245}, DriverId::KurzweilSample},
        {{370}, DriverId::GigaSample},
        {{247}, DriverId::SoundFontSample},
        {{371}, DriverId::UnitySample},
        {{226}, DriverId::Slice},
        {{198, 199, 217, 218, 229, 240, 309, 350, 369}, DriverId::Slices},
        // Reached before the table; listed so that the slot can be set.
        {{202, 242}, DriverId::Giga},
    };
    return rows;
}

std::array<TranslationDriver, static_cast<std::size_t>(DriverId::Count)>& Drivers()
{
    static std::array<TranslationDriver, static_cast<std::size_t>(DriverId::Count)> drivers = [] {
        std::array<TranslationDriver, static_cast<std::size_t>(DriverId::Count)> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = BuiltInDriver(static_cast<DriverId>(i));
        return table;
    }();
    return drivers;
}

// Refused without the message of an unsupported kind: the kind is
// supported, the medium holds nothing it can walk.
const DriverRow NoDriverRow = {{}, DriverId::Count};

const DriverRow* FindRow(FileType code, std::u16string_view path)
{
    if (code == 29) {
        const int device = MediumCodeOfPath(PathUtil::GetHead(path));
        if (device != 13 && device != 15)
            return &NoDriverRow;
        code = device;
    } else if (code == 240 && StartsWithDigitOrBrace(path)) {
        static const DriverRow mpcSound = {{240}, DriverId::MPCSample};
        return &mpcSound;
    }
    for (const DriverRow& row : DriverRows())
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end())
            return &row;
    return nullptr;
}

std::u16string OutputName(const SamplerObject& request, bool folderRequest)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    // A folder's own name is as hostile as a display name: "x\..\" names
    // "..", and a path inside a medium may hold "\" within one name.
    if (folderRequest)
        return PathUtil::MakeFolderComponent(
            WithoutStrippedExtension(PathUtil::GetFileName(PathUtil::RemoveTrailingSeparator(path))));
    return RequestFolderName(request.DisplayName ? std::u16string(request.DisplayName) : PathUtil::GetFileName(path));
}

std::u16string CurrentFolder()
{
    std::array<char, 4096> buffer{};
    if (!::getcwd(buffer.data(), buffer.size()))
        return {};
    return FromOsPath(buffer.data()).substr(0, 260);
}

std::u16string EndWithoutSeparator(const std::u16string& folder)
{
    if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
        return folder.substr(0, folder.size() - 1);
    return folder;
}

// The program folder; empty when the user cancelled the folder chooser or
// the destination is empty.
std::u16string ProgramFolder(void* owner, const SamplerObject& request)
{
    std::u16string folder;
    if (request.DestProgramPath) {
        folder = request.DestProgramPath;
        if (folder == u"C:\\TEMP\\VConvert")
            folder = GetConverterDialogs().ChooseFolder(
                owner, u"Please select the folder you want your new Vantrel files (and samples if applicable) "
                       u"to be written in...");
        if (folder.empty())
            return {};
    } else if (request.DestSamplePath) {
        folder = request.DestSamplePath;
    } else if (request.SourcePath) {
        folder = request.SourcePath;
    } else {
        folder = CurrentFolder();
    }
    return TextUtil::TrimRight(folder);
}

void ReportUnsupported(void* owner, const std::u16string& programFolder, FileType code)
{
    WriteLogLine(u"FileType " + TextUtil::IntToString(code) + u" is not supported for translation");
    GetConverterDialogs().ShowMessage(
        owner,
        TextUtil::Quote(PathUtil::GetFileName(EndWithoutSeparator(programFolder))) + u"; this FileType (" +
            TextUtil::IntToString(code) + u"), is not supported for translation at this time.",
        u"FileType not supported");
}

// The entries and source list this call shows the caller, freed at the end.
struct CallerDisplay {
    StringList* strings = nullptr;
    ProgressEntry* entries = nullptr;
    int count = 0;

    void Show(StringList* list, int entryCount, int textCapacity, StringListCallback stringCallback,
              ProgressCallback progressCallback, ProgressSink& sink, void* context)
    {
        strings = list;
        if (stringCallback)
            stringCallback(strings, context);
        count = entryCount;
        entries = CreateProgressEntries(entryCount, textCapacity);
        if (progressCallback)
            progressCallback(entries, entryCount, 0, context);
        sink.count = entryCount;
        sink.entries = entries;
        sink.callback = progressCallback;
        sink.context = context;
        sink.textCapacity = textCapacity;
    }
    void Release(ProgressSink& sink)
    {
        if (entries) {
            FreeProgressEntries(entries, count);
            sink.entries = nullptr;
            sink.count = 0;
        }
        FreeStringList(strings);
    }
};

int RunDriver(TranslationCall& call, const DriverRow* row, const std::u16string& programFolder)
{
    if (row == &NoDriverRow)
        return ResultFailed;
    const TranslationDriver driver = row ? Drivers()[static_cast<std::size_t>(row->driver)] : nullptr;
    if (!driver) {
        ReportUnsupported(call.owner, programFolder, call.request->FileType);
        return ResultFailed;
    }
    if (row->logLine)
        WriteLogLine(row->logLine);
    int32_t zero = 0;
    if (row->position == PositionArgument::Request)
        call.position = &call.request->LocatorL;
    else if (row->position == PositionArgument::Zero)
        call.position = &zero;
    if (row->givenAs)
        call.fileType = row->givenAs;
    if (row->displayNameLabel)
        call.label = call.request->DisplayName ? call.request->DisplayName : u"";
    const int result = driver(call);
    call.position = nullptr;
    // A driver that reports success without writing anything converted
    // nothing: the kind is not supported, whatever it answered. Bulk drivers
    // hand nothing over themselves (their nested translations do).
    if (result == ResultDone && call.written->empty() && !IsBulkFileType(call.request->FileType)) {
        WriteLogLine(u"Driver wrote nothing");
        ReportUnsupported(call.owner, programFolder, call.request->FileType);
        return ResultFailed;
    }
    return result;
}

} // namespace

TranslationDriver FindTranslationDriver(FileType code)
{
    const DriverRow* row = FindRow(code, u"");
    return row && row != &NoDriverRow ? Drivers()[static_cast<std::size_t>(row->driver)] : nullptr;
}

void SetTranslationDriver(FileType code, TranslationDriver driver)
{
    if (const DriverRow* row = FindRow(code, u""); row && row != &NoDriverRow)
        Drivers()[static_cast<std::size_t>(row->driver)] = driver;
}

bool IsBulkFileType(FileType code)
{
    for (FileType bulk : {8, 10, 11, 12, 13, 14, 15, 29, 31, 32, 43, 66, 67, 254, 326})
        if (code == bulk)
            return true;
    return false;
}

int ConvertGigaStudioFile(void* owner, std::u16string_view path, std::u16string_view programFolder,
                          std::u16string_view sampleFolder, ConversionOptions* options, int32_t* position,
                          ProgressSink* sink, SamplerObjectList* written, const SamplerObjectList* earlierWritten,
                          WrittenPrograms* programs)
{
    if (PathUtil::GetExtensionLower(path) != u".gig")
        return 0;
    const TranslationDriver giga = Drivers()[static_cast<std::size_t>(DriverId::Giga)];
    if (!giga)
        return ResultFailed;
    int32_t targetKind = VantrelTargetKind;
    uint8_t first = 1;
    int32_t zero = 0;
    CSamplerObject request;
    request.SetPathAndName(PathUtil::GetFileName(path), path);
    request.FileType = 202;
    TranslationCall call;
    call.owner = owner;
    call.request = &request;
    call.sourcePath = path;
    call.fileType = 202;
    call.position = position ? position : &zero;
    call.programFolder = programFolder.empty() ? PathUtil::GetFolder(path) : std::u16string(programFolder);
    // Without a sample folder the samples go beside the programs, as the
    // dispatcher places them; an empty folder would put them at the root.
    call.sampleFolder = sampleFolder.empty() ? call.programFolder : std::u16string(sampleFolder);
    call.targetKind = &targetKind;
    call.options = options;
    call.sink = sink;
    call.written = written;
    call.earlierWritten = earlierWritten;
    // The library's own entry has no request around it: the record of the
    // caller's list.
    WrittenPrograms callerPrograms(*written);
    call.writtenPrograms = programs ? programs : &callerPrograms;
    call.first = &first;
    call.flag = 1;
    return giga(call);
}

int DispatchTranslation(void* owner, const SamplerObject& request, ConversionOptions* options,
                        StringListCallback stringCallback, ProgressCallback progressCallback,
                        ObjectListCallback objectCallback, ProgressSink& sink, void* context, RunRecord* run)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    const FileType code = request.FileType;
    const bool folderRequest = code == 226 && PathUtil::GetFileName(path).empty();

    // 1-2. The output name.
    const std::u16string name = OutputName(request, folderRequest);
    // 3-5. The folders.
    std::u16string programFolder = ProgramFolder(owner, request);
    if (programFolder.empty())
        return ResultFailed;
    std::u16string sampleFolder = request.DestSamplePath ? std::u16string(request.DestSamplePath) : programFolder;
    if (options->words[14] == 0) {
        if (!name.empty()) {
            programFolder = PathUtil::AddTrailingSeparator(programFolder) + name;
            sampleFolder = PathUtil::AddTrailingSeparator(sampleFolder) + name;
        } else {
            programFolder = EndWithoutSeparator(programFolder);
            sampleFolder = EndWithoutSeparator(sampleFolder);
        }
    }
    // 6.
    FileUtil::CreateFolderTree(programFolder, true);
    FileUtil::CreateFolderTree(sampleFolder, true);
    WriteLogLine(u"Ready to translate");

    CSamplerObject working;
    working.CopyFrom(request);
    int32_t targetKind = VantrelTargetKind;
    int32_t positionCopy = request.LocatorL;
    uint8_t first = 1;
    SamplerObjectList written;
    WrittenSamples ownSamples;
    WrittenPrograms ownPrograms(written, run ? &run->programs : nullptr);
    TranslationCall call;
    call.owner = owner;
    call.request = &working;
    call.sourcePath = path;
    call.fileType = code;
    call.programFolder = programFolder;
    call.sampleFolder = sampleFolder;
    call.foldersNamed = options->words[14] == 0 && !name.empty();
    call.targetKind = &targetKind;
    call.options = options;
    call.sink = &sink;
    call.written = &written;
    call.earlierWritten = run ? &run->written : nullptr;
    call.writtenSamples = run ? &run->writtenSamples : &ownSamples;
    call.writtenPrograms = &ownPrograms;
    call.first = &first;
    call.stringCallback = stringCallback;
    call.progressCallback = progressCallback;
    call.context = context;

    CallerDisplay display;
    const bool showsEntries = !sink.entries;
    int result = ResultFailed;
    // A driver that gives the item a folder of its own makes it in these;
    // one that the conversion leaves empty goes again with it, as an item's
    // folder in a walk does. The run's own folders stay. A GigaStudio file
    // gives its samples a folder of their own whatever the folder option.
    std::optional<ItemFolders> own;
    if (code != FolderFileType && (SourceSubfolders(call) || code == 202 || code == 242))
        own.emplace(call.programFolder, call.sampleFolder);
    if (code == 202 || code == 242) {
        // 7. GigaStudio files report on three entries.
        if (showsEntries)
            display.Show(BuildDriveTypeList({PathUtil::GetFileName(path)}, code, path), 3, 512, stringCallback,
                         progressCallback, sink, context);
        int32_t zero = 0;
        if (!Drivers()[static_cast<std::size_t>(DriverId::Giga)])
            ReportUnsupported(owner, programFolder, code);
        else
            result = ConvertGigaStudioFile(owner, path, programFolder, sampleFolder, options,
                                           code == 242 ? &working.LocatorL : &zero, &sink, &written,
                                           call.earlierWritten, &ownPrograms);
    } else {
        // 8.
        if (showsEntries && code != FolderFileType) {
            std::u16string shown = PathUtil::GetFileName(path);
            if (shown.empty())
                shown = EndWithoutSeparator(path);
            display.Show(BuildDriveTypeList({shown}, code, path), 1, 256, stringCallback, progressCallback, sink,
                         context);
        }
        // 9.
        call.label = request.NameCopy ? request.NameCopy : u"";
        WriteLogLine(u"Ready to Translate " + TextUtil::IntToString(code));
        if (folderRequest) {
            // 10.
            GetConverterDialogs().ShowMessage(
                owner, u"Bulk conversion of Folders are not supported for translation at this time.",
                u"Bulk Conversions not supported");
        } else {
            // 11.
            call.position = &positionCopy;
            result = RunDriver(call, FindRow(code, path), programFolder);
        }
    }
    own.reset();
    // What a run's request wrote stays in the run's record, whatever its
    // result: its files are on disk.
    if (run)
        for (const auto& item : written) {
            run->written.push_back(std::make_unique<CSamplerObject>());
            run->written.back()->CopyFrom(*item);
        }
    // 12. Hand-over. A bulk walk that stopped part way leaves what it wrote
    // before the stop on disk: the caller hears of those files too, and
    // still of the failure.
    if (result != ResultDone && !IsBulkFileType(code))
        written.clear();
    DeliverObjectList(written, objectCallback, context);
    // 13.
    display.Release(sink);
    return result == ResultDone ? ResultDone : ResultFailed;
}
