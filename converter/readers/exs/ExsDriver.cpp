/*
 * Turns one EXS24 instrument into the files of the chosen target. The whole file is read into a
 * buffer and its chunks are indexed; each sample chunk is then settled into one row of a file
 * table. Only with that table complete are the zones taken, program by program, through the mapper
 * to the target writer, which writes its file last. Progress reports between the steps double as
 * cancel points.
 */
#include "converter/readers/exs/ExsDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/exs/ExsInstrument.h"
#include "converter/readers/exs/ExsMapping.h"

#include <filesystem>
#include <system_error>

namespace {

// A file marked as a temporary copy goes once it is read, but only from the
// converter's own temporary folder: the mark is four bytes that any file
// of the user may hold.
void RemoveTemporaryCopy(const ByteBuffer& file, std::u16string_view path)
{
    // Both conditions must hold before the file is deleted: the mark in its bytes and its place in
    // the temporary folder. An unmarked file is left alone wherever it lies.
    if (file.GetText(1, 12, 4) != u"TEMP")
        return;
    if (IsConverterTemporaryFile(path)) {
        FileUtil::DeleteFile(path);
        return;
    }
    WriteLogLine(std::u16string(path) + u": marked as a temporary copy but not in \"VConvert Temp\": kept");
}

// Holds references to locals of ConvertEXS, so it must not outlive that call; only the table is
// its own.
struct ExsConversion {
    TranslationCall& call;
    DriverFrame& frame;
    const ByteBuffer& file;
    const ExsChunks& chunks;
    FileTable table;

    // Row i of the table for sample i: where it was found, its name, i and
    // its stored path. 2 when every sample is settled, 1 after a cancel,
    // else the search's own code.
    int ReferenceSamples(std::u16string_view sampleFolder, FileType sampleType)
    {
        TextList searchFolders = GetVantrelSearchFolders();
        for (int32_t i = 0; i < chunks.samples; ++i) {
            std::u16string name;
            const std::u16string stored =
                ReadEXSSamplePath(file, static_cast<int32_t>(chunks.Sample(i)), name);
            // Samples take progress from 0.35 towards 0.55: of four samples, the third (i = 2)
            // reports 0.45. The division is reached only with at least one sample.
            if (frame.Report(u"; referencing " + TextUtil::Quote(name) + u"...",
                             0.35 + 0.2 * i / chunks.samples))
                return ResultFailed;
            std::u16string located;
            // A chunk that names no file gives its zones no sample: nobody
            // is asked for it.
            if (!stored.empty()) {
                MissingSampleRequest request;
                request.owner = call.owner;
                request.displayName = frame.programName;
                request.sampleNumber = i + 1;
                request.outputFolder = std::u16string(sampleFolder);
                request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
                request.programPath = call.sourcePath;
                request.sourceType = ExsFileType;
                request.targetType = *call.targetKind;
                request.expectedSampleType = sampleType;
                // The search gets a copy, so the table row keeps the path as the instrument stores
                // it.
                std::u16string searched = stored;
                const int result = LocateMissingSample(request, searched, located, searchFolders);
                if (result != ResultDone)
                    return result;
            }
            // A sample without a file name still gets a row, with an empty location. Skipping it
            // would shift the later rows away from their sample numbers.
            table.push_back({located, name, TextUtil::IntToString(i), stored});
        }
        return ResultDone;
    }

    // The zone's chunks; false (logged) when its sample index names no
    // sample chunk or the chunk names no file.
    bool ZoneSite(int32_t z, ExsZoneSite& site) const
    {
        const ExsBytes bytes(file);
        site.zone = chunks.Zone(z);
        site.groupIndex = bytes.Int32(site.zone + ExsZone::GroupIndex);
        site.group = chunks.GroupOf(site.groupIndex);
        // A group index past the end is only logged and the zone goes on, whereas a bad sample
        // index below drops the zone.
        if (site.groupIndex >= chunks.groups)
            WriteLogLine(u"EXS zone " + TextUtil::IntToString(z + 1) + u": group index " +
                         TextUtil::IntToString(site.groupIndex) + u" names no group");
        const int32_t sample = bytes.Int32(site.zone + ExsZone::SampleIndex);
        // Checked before the index reaches chunks.Sample: with three samples, 0 to 2 pass and 3 is
        // refused.
        if (sample < 0 || sample >= chunks.samples) {
            WriteLogLine(u"EXS zone " + TextUtil::IntToString(z + 1) + u": sample index " +
                         TextUtil::IntToString(sample) + u" names no sample");
            return false;
        }
        site.sample = static_cast<int32_t>(chunks.Sample(sample));
        std::u16string name;
        return !ReadEXSSamplePath(file, site.sample, name).empty();
    }
};

} // namespace

// Resolves both paths before comparing them, so links and ".." steps cannot make an outside file
// look like an inside one. If either path fails to resolve the answer is false, which keeps the
// file.
bool IsConverterTemporaryFile(std::u16string_view path)
{
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(ToOsPath(GetModuleFolder() + u"VConvert Temp"), error);
    if (error)
        return false;
    const std::filesystem::path file = std::filesystem::weakly_canonical(ToOsPath(path), error);
    if (error)
        return false;
    const std::filesystem::path inside = file.lexically_relative(folder);
    // The relative path is empty when none can be formed, "." for the folder itself, and starts
    // with ".." for anything outside: a file beside the folder gives "../x.exs", one in it
    // "x.exs". Whole components are compared, so a file named "..x" still counts as inside.
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

int ConvertEXS(TranslationCall& call)
{
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, call.sourcePath)) {
        WriteLogLine(call.sourcePath + u": the EXS24 instrument cannot be read");
        return ResultFailed;
    }
    // The buffer already holds the instrument, and all later parsing reads from there.
    RemoveTemporaryCopy(file, call.sourcePath);
    ExsChunks chunks;
    ReadExsChunks(file, chunks);

    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &ExsFileType) != ResultDone)
        return ResultFailed;
    CEXSParams params;
    LoadExsParams(file, chunks.layout, params);
    std::u16string outputPath;
    DriverSwitches switches;
    // False ends the call as ResultDone, before the output folder is created below.
    if (!ReadConversionOptions(outputPath, *call.options, &ExsFileType, call.programFolder, u"", switches))
        return ResultDone;
    const bool ownFolder = SourceSubfolders(call);
    if (ownFolder)
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakeFolderComponent(frame.programName);

    ExsConversion conversion{call, frame, file, chunks, {}};
    TextList written;
    // Every exit from here on goes through finish, so files already listed in written are reported
    // after a cancel or failure too.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Bank...", 0))
        return finish(ResultFailed);
    const std::u16string sampleFolder =
        ownFolder ? PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(frame.programName)
                  : call.sampleFolder;
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);

    if (frame.Report(u"; reading samples from source...", 0.35))
        return finish(ResultFailed);
    const int referenced =
        conversion.ReferenceSamples(sampleFolder, GetSampleFileType(*call.targetKind, switches.writeAiff != 0));
    if (referenced != ResultDone)
        return finish(referenced);
    // Handed over complete, before the first zone is added; the mapper reads the same table.
    writer->SetFileTable(conversion.table);

    if (frame.Report(u"; parsing EXS-24 Zones...", 0.55))
        return finish(ResultFailed);
    std::vector<int32_t> numbers;
    int32_t programs = 0;
    // numbers holds one program number per zone. With {0, 1, 0}, program 0 takes the first and
    // third zones, then program 1 the second, so zones of one program need not be adjacent in the
    // file.
    NumberEXSPrograms(file, chunks, *call.targetKind, switches.c != 0, numbers, programs);
    for (int32_t program = 0; program < programs; ++program) {
        // A program whose zones were all left out is not written.
        bool handed = false;
        for (int32_t z = 0; z < chunks.zones; ++z) {
            if (numbers[static_cast<std::size_t>(z)] != program)
                continue;
            if (frame.Report(u"; parsing EXS-24 Zone " + TextUtil::IntToString(z + 1) + u" of " +
                                 TextUtil::IntToString(chunks.zones) + u"...",
                             0.55 + 0.35 * z / chunks.zones))
                return finish(ResultFailed);
            ExsZoneSite site;
            if (!conversion.ZoneSite(z, site))
                continue;
            // Set before mapping: one zone with a named sample is enough for the program to be
            // added, even if the mapper then turns it down.
            handed = true;
            // A target that answers 3 (stop) ends the whole conversion.
            if (AddZone(*writer, [&](CVantrelStruct& zone) {
                    // The default Common rule passes the target's answer through unchanged, which
                    // is how a stop arrives here. A mapper answer other than 2 gives 1, and the
                    // loop moves on to the next zone.
                    return MapEXSZone(zone, file, conversion.table, site, params);
                }) == ResultStop)
                return finish(ResultStop);
        }
        if (handed)
            writer->AddProgram(outputPath, frame.programName, false, written);
    }
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    // WriteFile runs before the body of finish, so files it adds to written are in the report.
    return finish(writer->WriteFile(outputPath, PathUtil::MakeFileNameComponent(frame.programName), written));
}
