/*
 * Turns one patch text into a single program of the target format. ConvertVantrel1 runs the job in
 * a fixed order: target writer and options first, then the patch text, the output folders, the
 * file table with one located sample per zone, and finally the mapped zones and the written file.
 * AddVantrel1Zones pairs each zone text with its group text through GroupIndexOf and hands both to
 * the mapping. The file table ties the halves together: row i belongs to zone i, and the table
 * must be filled before zones are mapped.
 */
#include "converter/readers/firstgen/FirstGenDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/writer/TextBuffer.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"
#include "converter/readers/firstgen/FirstGenZones.h"

namespace {

// Passed by address to the writer setup and the options; at namespace scope it has static storage,
// so those pointers stay valid.
constexpr int32_t FirstGenerationSourceKind = 271;

// The group a zone names by its "groupIdx" attribute; group 0 (logged) when
// it names none of the groups.
std::size_t GroupIndexOf(std::u16string_view zoneText, std::size_t groups, int zoneNumber)
{
    // Each find passes npos on, so a missing attribute or quote ends in the fallback below. With
    // three groups, groupIdx="2" gives 2, while "3" or "-1" gives group 0.
    const std::size_t at = zoneText.find(u"groupIdx=");
    const std::size_t open = at == std::u16string_view::npos ? at : zoneText.find(u'"', at);
    const std::size_t close = open == std::u16string_view::npos ? open : zoneText.find(u'"', open + 1);
    if (close != std::u16string_view::npos) {
        const double index = TextUtil::ToFloat(zoneText.substr(open + 1, close - open - 1));
        // The range is tested on the double before the cast, because casting a negative, huge or
        // not-a-number value to an unsigned type is undefined.
        if (index >= 0.0 && index < static_cast<double>(groups))
            return static_cast<std::size_t>(index);
    }
    WriteLogLine(u"Zone " + TextUtil::IntToString(zoneNumber) + u" names no group of the patch: mapped with group 0");
    return 0;
}

} // namespace

// The groups list must hold at least one text, since the fallback index 0 is used unchecked on
// both groups and groupRecords; ReadVantrel1 ensures this by returning one empty text for an empty
// list.
void AddVantrel1Zones(CSampler& target, std::u16string_view sourcePath, std::u16string_view text,
                      const TextList& groups, const TextList& zones, const FileTable& table)
{
    // Both live outside the loop: one program object serves all zones, and zones of the same group
    // share one record.
    Vantrel1Program program;
    std::vector<Vantrel1Record> groupRecords(groups.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const std::size_t g = GroupIndexOf(zones[i], groups.size(), static_cast<int>(i));
        // The lambda captures i and g by reference, so it must not be kept beyond this iteration.
        AddZone(target, [&](CVantrelStruct& zone) {
            return MapVantrel1Zone(zone, sourcePath, text, groups[g], zones[i], table, program, groupRecords[g]);
        });
    }
}

int ConvertVantrel1(TranslationCall& call)
{
    const std::u16string sourceFolder = PathUtil::GetFolder(call.sourcePath);
    ReadVantrelSearchFolders(sourceFolder);
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &FirstGenerationSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    // This exit comes before the frame exists, so it returns 0 directly and reports no written
    // files.
    if (!ReadConversionOptions(outputPath, *call.options, &FirstGenerationSourceKind, call.programFolder, u"",
                               switches))
        return 0;
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    if (SourceSubfolders(call))
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakeFolderComponent(frame.programName);
    TextList written;
    // Exits from here on go through finish, so the files listed so far are reported even when the
    // conversion stops early.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A true result from Report ends the conversion, here and at each later progress step.
    if (frame.Report(u"; reading Bank...", 0.0))
        return finish(ResultFailed);
    // A file that holds no patch is refused before anything is made for it.
    const std::u16string text = FileUtil::ReadTextFile(call.sourcePath);
    // Text without the program marker covers both a wrong file and an unreadable one; FileExists
    // only picks the log message.
    if (text.find(u"OvSS_Program") == std::u16string::npos) {
        WriteLogLine(FileUtil::FileExists(call.sourcePath)
                         ? call.sourcePath + u": no first-generation program in the file, nothing converted"
                         : call.sourcePath + u" could not be read!");
        return finish(ResultFailed);
    }
    // Samples get the same program subfolder as the output path, under their own base folder.
    std::u16string sampleFolder = call.sampleFolder;
    if (SourceSubfolders(call))
        sampleFolder = PathUtil::AddTrailingSeparator(sampleFolder) + PathUtil::MakeFolderComponent(frame.programName);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);
    FileUtil::CreateFolderTree(sampleFolder, true);
    if (frame.Report(u"; reading samples from source...", 0.35))
        return finish(ResultFailed);

    const TextList groups = ReadVantrel1(text, u"Groups", u"OvSS_Group");
    const TextList zones = ReadVantrel1(text, u"Zones", u"OvSS_Zone");
    const int zoneCount = static_cast<int>(zones.size());

    // One row per zone, however many zones the patch has.
    FileTable table(std::max<std::size_t>(FileTableRows, zones.size()));
    TextList searchFolders = GetVantrelSearchFolders();
    MissingSampleRequest request;
    request.owner = call.owner;
    request.outputFolder = sampleFolder;
    request.sourceFolder = sourceFolder;
    request.programPath = call.sourcePath;
    request.sourceType = FirstGenerationSourceKind;
    request.targetType = *call.targetKind;
    request.expectedSampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    for (int i = 0; i < zoneCount; ++i) {
        const std::u16string& zone = zones[static_cast<std::size_t>(i)];
        std::u16string reference = GetQuotedValue(zone, 0, u"file", true);
        if (reference.empty())
            reference = GetQuotedValue(zone, 0, u"file_ex", true);
        // A zone without a sample reference is skipped but keeps its row, so later rows still
        // match their zone numbers.
        if (reference.empty())
            continue;
        std::u16string samplePath = PathUtil::ResolveRelativePath(sourceFolder, DecodeEncodedPath(reference));
        const std::u16string name = PathUtil::RemoveExtension(PathUtil::GetFileName(samplePath));
        // Progress runs from 0.35 towards 0.55: zone index 2 of 4 reports 0.45. The division is in
        // floating point because 0.2 * i is evaluated first.
        if (frame.Report(u"; referencing " + TextUtil::Quote(name) + u"...", 0.35 + 0.2 * i / zoneCount))
            return finish(ResultFailed);
        request.displayName = name;
        request.sampleNumber = i + 1;
        // Copied before the search, so that column 3 holds the resolved reference whatever the
        // search does to samplePath.
        const std::u16string referenced = samplePath;
        std::u16string located;
        // A result other than ResultDone stops the whole conversion and is returned unchanged.
        const int result = LocateMissingSample(request, samplePath, located, searchFolders);
        if (result != ResultDone)
            return finish(result);
        // Columns are located file, display name, row index and referenced path. The index is
        // 0-based, whereas request.sampleNumber counts from 1.
        table[static_cast<std::size_t>(i)] = {located, name, TextUtil::IntToString(i), referenced};
    }
    writer->SetFileTable(table);

    AddVantrel1Zones(*writer, call.sourcePath, text, groups, zones, table);
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    writer->AddProgram(outputPath, frame.programName, false, written);
    const int result = writer->WriteFile(outputPath, PathUtil::MakeFileNameComponent(frame.programName), written);
    return finish(result);
}
