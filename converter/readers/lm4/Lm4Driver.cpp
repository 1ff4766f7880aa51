/*
 * Turns one LM-4 drum kit into a single program for the chosen target. The kit's text is read into
 * pads, each distinct sample is located and becomes one row of a file table, and each pad then
 * becomes a zone that finds its sample in that table by file name. The table therefore has to be
 * complete before the first zone is mapped. From the first progress report on, every exit goes
 * through one helper that reports the written files.
 */
#include "converter/readers/lm4/Lm4Kit.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/text/SmallArrays.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"

namespace {

constexpr int32_t Lm4SourceKind = 281;
constexpr int32_t SamplePoolTargetKind = 303;

} // namespace

int ConvertLM4(TranslationCall& call)
{
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    TextList searchFolders = GetVantrelSearchFolders();
    std::unique_ptr<CSampler> writer;
    // A missing writer and unreadable options leave before finish exists, so neither reports
    // written files; they return different codes.
    if (CreateTargetWriter(writer, call.targetKind, &Lm4SourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &Lm4SourceKind, call.programFolder, u"", switches))
        return 0;

    TextList written;
    // Captures the list by reference, so it reports what the list holds at the moment of the exit.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading LM-4 file...", 0.0))
        return finish(ResultFailed);

    const std::u16string text = FileUtil::ReadTextFile(call.sourcePath);
    Lm4Kit kit;
    if (!ReadLm4Kit(call.sourcePath, text, kit)) {
        WriteLogLine(call.sourcePath + u": fewer than three lines, no sample folder named");
        return finish(ResultFailed);
    }
    const std::u16string name = PathUtil::RemoveExtension(PathUtil::GetFileName(call.programFolder));
    // The frame was opened under the source's name; from here on it carries the name taken from
    // the program folder, which the program gets too.
    frame.programName = name;
    std::u16string sampleDestination;
    // A sample-pool target keeps its samples under the output folder, whatever SourceSubfolders
    // would answer.
    if (*call.targetKind == SamplePoolTargetKind)
        sampleDestination = PathUtil::AddTrailingSeparator(outputPath) + u"SamplePool";
    else if (SourceSubfolders(call))
        sampleDestination = PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(name);
    else
        sampleDestination = call.sampleFolder;
    FileUtil::CreateFolderTree(outputPath, true);
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);

    if (frame.Report(u"; referencing samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable table;
    TextList referenced;
    for (const TextList& pad : kit.pads) {
        if (frame.Report(u"", -1.0))
            return finish(ResultFailed);
        std::u16string path = PathUtil::AddTrailingSeparator(kit.sampleFolder) + pad[Lm4FieldSampleFile];
        // A sample shared by several pads is searched for once and gets one table row.
        if (FindOrAddString(true, path, referenced) >= 0)
            continue;
        MissingSampleRequest request;
        request.owner = call.owner;
        request.displayName = PathUtil::GetFileName(path);
        // The table's size before the push is the row this sample will get: 0 for the first, 1 for
        // the second. The same number goes into the row's third column as text.
        request.sampleNumber = static_cast<int>(table.size());
        request.outputFolder = sampleDestination;
        request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
        request.programPath = call.sourcePath;
        request.sourceType = Lm4SourceKind;
        request.targetType = *call.targetKind;
        request.expectedSampleType = sampleType;
        std::u16string located;
        const int result = LocateMissingSample(request, path, located, searchFolders);
        if (result != ResultDone)
            return finish(result);
        table.push_back({located, u"", TextUtil::IntToString(static_cast<int64_t>(table.size())), u""});
    }
    writer->SetFileTable(table);

    if (frame.Report(u"; parsing LM-4 sample references...", 0.55))
        return finish(ResultFailed);
    for (const TextList& pad : kit.pads) {
        AddZone(*writer, [&](CVantrelStruct& zone) { return MapLM4Zone(zone, pad, table); });
        if (frame.Report(u"", -1.0))
            return finish(ResultFailed);
    }
    // A kit without a single pad line writes no program and still ends as done.
    if (!kit.pads.empty()) {
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
            return finish(ResultFailed);
        writer->AddProgram(call.programFolder, PathUtil::MakeFileNameComponent(name), true, written);
    }
    return finish(ResultDone);
}
