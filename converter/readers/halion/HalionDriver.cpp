/*
 * Converts a program in two passes over the same list of sample chunk offsets. The first finds a
 * file for each distinct stored path and fills a table of rows; the second maps the chunks to
 * zones that refer to those rows and hands them to the target's writer. The writer gets the table
 * before the first zone. The lists zones and numbers are parallel, index k being the same chunk in
 * both. Once the options are read, the exits go through finish, which reports the files written so
 * far.
 */
#include "converter/readers/halion/HalionDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/halion/HalionMapping.h"
#include "converter/readers/halion/HalionProgram.h"

namespace {

// One row per distinct stored path, in the order first met: where it was
// found, the sample name, the row's number and the stored path. 2 when
// every sample is settled, 1 after a cancel, else the search's own code.
int ReferenceSamples(TranslationCall& call, DriverFrame& frame, const ByteBuffer& file,
                     const std::vector<int32_t>& zones, std::u16string_view sampleFolder, FileType sampleType,
                     FileTable& table)
{
    TextList searchFolders = GetVantrelSearchFolders();
    TextList seen;
    for (std::size_t k = 0; k < zones.size(); ++k) {
        if (frame.Report(u"; referencing samples from source...", 0.25 + 0.40 * double(k + 1) / zones.size()))
            return ResultFailed;
        std::u16string stored, name;
        ReadHALionSampleNames(file, zones[k], stored, name);
        // A path met before has its row already, so a file shared by several zones is searched for
        // once. The row keeps the first zone's name; MapHALionZone takes a zone's name from its
        // own chunk.
        if (FindOrAddString(true, stored, seen) >= 0)
            continue;
        MissingSampleRequest request;
        request.owner = call.owner;
        request.displayName = frame.programName;
        // Counted from 1 for the request, while the row's number below counts from 0: with 4 rows
        // present they are 5 and "4".
        request.sampleNumber = static_cast<int>(table.size()) + 1;
        request.outputFolder = std::u16string(sampleFolder);
        request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
        request.programPath = call.sourcePath;
        request.sourceType = HalionFileType;
        request.targetType = *call.targetKind;
        request.expectedSampleType = sampleType;
        // The search gets a copy, so that the path stays as it was read: MapHALionZone finds its
        // row by comparing that text with the row's last column.
        std::u16string searched = stored, located;
        const int result = LocateMissingSample(request, searched, located, searchFolders);
        // A cancel or failure at one sample ends the whole conversion with that code, before a
        // zone is mapped.
        if (result != ResultDone)
            return result;
        table.push_back({located, name, TextUtil::IntToString(static_cast<int64_t>(table.size())), stored});
    }
    return ResultDone;
}

} // namespace

int ConvertHALion(TranslationCall& call)
{
    // Has to come before ReferenceSamples, which asks GetVantrelSearchFolders for the list.
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &HalionFileType) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &HalionFileType, call.programFolder, u"", switches))
        return 0;
    const bool ownFolder = SourceSubfolders(call);
    if (ownFolder)
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakeFolderComponent(frame.programName);

    TextList written;
    // Holds the written list by reference, so a call made after AddProgram or WriteFile reports
    // what those have put in it.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading HALion file...", 0))
        return finish(ResultFailed);
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, call.sourcePath);
    if (!CheckFxpChunkHeader(file, HalionFileType)) {
        WriteLogLine(call.sourcePath + u": not a HALion program");
        return finish(ResultFailed);
    }
    const std::u16string sampleFolder =
        ownFolder ? PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(frame.programName)
                  : call.sampleFolder;
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);

    std::vector<int32_t> zones;
    for (const int32_t chunk : WalkHALionChunks(file))
        if (IsHALionChunk(file, chunk, "HaSm"))
            zones.push_back(chunk);
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    if (frame.Report(u"; referencing samples from source...", 0.25))
        return finish(ResultFailed);
    FileTable table;
    const int referenced = ReferenceSamples(call, frame, file, zones, sampleFolder, sampleType, table);
    if (referenced != ResultDone)
        return finish(referenced);
    writer->SetFileTable(table);

    if (frame.Report(u"; parsing HALion sample chunks...", 0.55))
        return finish(ResultFailed);
    // After the numbering, numbers[k] is the program that zones[k] belongs to, and the loop below
    // takes highest as the last program number.
    std::vector<int32_t> numbers;
    int32_t highest = 0;
    NumberHALionPrograms(file, zones, numbers, highest, *call.targetKind, switches.c != 0);
    const bool split = switches.c != 0;
    bool handed = false;
    const std::u16string programName = PathUtil::MakeFileNameComponent(frame.programName);
    // Runs up to and including highest. With numbers 0, 2, 0, program 0 takes chunks 0 and 2,
    // program 1 has none and is passed over, and program 2 takes chunk 1.
    for (int32_t program = 0; program <= highest; ++program) {
        bool programHanded = false;
        for (std::size_t k = 0; k < zones.size(); ++k) {
            if (numbers[k] != program)
                continue;
            frame.Report(u"; Reference " + TextUtil::IntToString(static_cast<int64_t>(k + 1)) + u" of " +
                             TextUtil::IntToString(static_cast<int64_t>(zones.size())) + u"...",
                         0.65 + 0.28 * double(k) / zones.size());
            programHanded = true;
            AddZone(*writer, [&](CVantrelStruct& zone) { return MapHALionZone(zone, file, table, zones[k]); });
        }
        // Split, each program is collected and all go into one file.
        if (split && programHanded)
            writer->AddProgram(outputPath, programName, false, written);
        handed = handed || programHanded;
    }
    // A file without sample chunks hands over no zone and ends here, before the final write.
    if (!handed)
        return finish(ResultFailed);
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    if (split)
        return finish(writer->WriteFile(outputPath, programName, written));
    // Without the split the zones of all program numbers have gathered in the writer, and this one
    // call makes a single instrument of them.
    return finish(writer->AddProgram(outputPath, programName, true, written));
}
