#include "converter/readers/nnxt/NnxtDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/nnxt/NnxtMapping.h"
#include "converter/readers/nnxt/NnxtPatch.h"

namespace {

// Row n of the table is reference n: column 0 the path the zones refer to,
// 1 the sample's file name, 2 the reference's number, 3 where it was found.
// The table grows with the references.
int ReferenceSamples(TranslationCall& call, const ByteBuffer& file, std::u16string_view sampleFolder,
                     FileType sampleType, FileTable& table)
{
    TextList searchFolders = GetVantrelSearchFolders();
    int number = -1;
    for (const int32_t position : ListNNXTReferences(file)) {
        CREFEChunk reference;
        reference.Parse(file, position, call.sourcePath);
        std::u16string samplePath = ChooseNNXTSampleFile(reference, call.sourcePath);
        ++number;
        if (samplePath.empty()) {
            WriteLogLine(u"NN-XT sample reference " + TextUtil::IntToString(number) +
                         u" names no file: its zones have no sample");
            table.push_back({u"", u"", TextUtil::IntToString(number), u""});
            continue;
        }
        MissingSampleRequest request;
        request.owner = call.owner;
        request.displayName = reference.GetFileName();
        request.sampleNumber = number;
        request.outputFolder = std::u16string(sampleFolder);
        request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
        request.programPath = call.sourcePath;
        request.sourceType = NnxtFileType;
        request.targetType = *call.targetKind;
        request.expectedSampleType = sampleType;
        std::u16string located;
        const int result = LocateMissingSample(request, samplePath, located, searchFolders);
        if (result != ResultDone)
            return result;
        table.push_back({located, reference.GetFileName(), TextUtil::IntToString(number), samplePath});
    }
    return ResultDone;
}

} // namespace

int ConvertNNXT(TranslationCall& call)
{
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &NnxtFileType) != ResultDone)
        return ResultFailed;
    // The instrument goes into the destination folder itself: the folder
    // the options compose is not used.
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &NnxtFileType, call.programFolder, u"", switches))
        return 0;

    TextList written;
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Reason NN-XT file...", 0))
        return finish(ResultFailed);
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, call.sourcePath)) {
        WriteLogLine(call.sourcePath + u": the NN-XT patch cannot be read");
        return finish(ResultFailed);
    }
    // A damaged patch is refused before its samples are looked for: the
    // user is asked for none of them and no sample file is written.
    NnxtBody body;
    if (!FindNNXTBody(file, body)) {
        WriteLogLine(call.sourcePath + u": not converted");
        return finish(ResultFailed);
    }
    const std::u16string sampleFolder =
        SourceSubfolders(call)
            ? PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(frame.programName)
            : call.sampleFolder;
    FileUtil::CreateFolderTree(sampleFolder, true);

    if (frame.Report(u"; referencing samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable table;
    const int referenced = ReferenceSamples(
        call, file, sampleFolder, GetSampleFileType(*call.targetKind, switches.writeAiff != 0), table);
    if (referenced != ResultDone)
        return finish(referenced);
    writer->SetFileTable(table);

    const std::u16string name = ReadNNXTPatchName(file);
    const std::u16string patchName = name.empty() ? PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath))
                                                  : TextUtil::TrimRight(PathUtil::MakeValidFileName(name));
    if (frame.Report(u"; parsing " + TextUtil::Quote(patchName) + u"...", 0.55))
        return finish(ResultFailed);

    // The instrument is written once the writer took a zone: one whose
    // zones it refused all (none has a file) would be empty.
    bool added = false;
    // A sample number without a reference gives the zone no file.
    const FileTableRow noRow{};
    for (int32_t k = 0; k < body.zoneCount; ++k) {
        int32_t sample = 0;
        if (!GetNNXTSampleLink(file, body, k, sample))
            continue;
        const bool referenced = sample >= 0 && sample < static_cast<int32_t>(table.size());
        const FileTableRow& row = referenced ? table[static_cast<std::size_t>(sample)] : noRow;
        added = AddZone(*writer, [&](CVantrelStruct& zone) {
                    return MapNNXTZone(zone, row[0], row[1], file, body, k);
                }) == ResultDone || added;
    }
    if (added) {
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
            return finish(ResultFailed);
        writer->AddProgram(call.programFolder, PathUtil::MakeFileNameComponent(frame.programName), true, written);
    }
    return finish(ResultDone);
}
