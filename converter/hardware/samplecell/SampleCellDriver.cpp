/*
 * Turns a SampleCell file into one instrument file with a program for each MIDI channel in use.
 * The source is gathered into a single bank buffer, whose file list and placement chunks run in
 * parallel: entry b of both describes the same instrument. Samples are extracted first, because
 * laying out the instruments and writing the zones both use the resulting file table. Then each
 * channel takes the instruments placed on it, adds their zones to the writer and closes them as a
 * program, and the file is written last.
 */
#include "converter/hardware/samplecell/SampleCellDriver.h"

#include "converter/files/ChunkFinder.h"
#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellReader.h"
#include "converter/hardware/samplecell/SampleCellSamples.h"
#include "converter/hardware/samplecell/SampleCellZones.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t SampleCellSourceKind = 227;
// The strides of the two parallel lists; entries start 16 bytes into their chunks, after tag,
// size, count and one more 32-bit field.
constexpr int32_t FilpEntryBytes = 68;
constexpr int32_t PlacementBytes = 18;
constexpr int Channels = 16;

} // namespace

int ConvertSampleCell(TranslationCall& call)
{
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &SampleCellSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string programFolder;
    DriverSwitches switches;
    // Answers 0 here, not ResultFailed, and before the frame exists, so nothing is reported as
    // written.
    if (!ReadConversionOptions(programFolder, *call.options, &SampleCellSourceKind, call.programFolder, u"", switches))
        return 0;
    std::u16string programName = call.request && call.request->DisplayName && *call.request->DisplayName
                                     ? std::u16string(call.request->DisplayName)
                                     : PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath));
    programName = TextUtil::RemoveWhitespace(programName);
    const bool subfolders = SourceSubfolders(call);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + PathUtil::MakePathComponent(programName);
    DriverFrame frame(call, programName);
    TextList written;
    // Every exit from here on goes through this, so files already written are reported even when a
    // later step fails.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A true answer from Report ends the conversion; each later call is checked in the same way.
    if (frame.Report(u"; reading SampleCell Object...", 0))
        return finish(ResultFailed);
    const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
    FileUtil::CreateFolderTree(temporary, true);

    ByteBuffer bank;
    // A path starting with a digit or a brace is taken as a place on a medium, but the .ins
    // extension wins and is read as a plain file.
    const bool onMedium = PathUtil::GetExtensionLower(call.sourcePath) != u".ins" && StartsWithDigitOrBrace(call.sourcePath);
    if (onMedium) {
        if (ReadSampleCell(PathUtil::GetHead(call.sourcePath), call.sourcePath, call.request ? call.request->LocatorL : 0,
                           bank) != ResultDone)
            return finish(ResultFailed);
    } else {
        if (ReadSampleCellFile(call.sourcePath, bank) != ResultDone) {
            WriteLogLine(call.sourcePath + u": the SampleCell file or an instrument it names cannot be read");
            return finish(ResultFailed);
        }
    }
    // The bank as gathered, for a look at it; a copy of an earlier run of
    // the name is replaced.
    const std::u16string copy = temporary + PathUtil::MakePathComponent(programName) + u".ins";
    // Needed because the next call appends: without the deletion a second run would add its bank
    // behind the old one.
    FileUtil::DeleteFile(copy);
    FileUtil::AppendBufferToFile(copy, bank);

    const SampleCellReaders read = SampleCellReadersOf(bank);
    const std::u16string sampleFolder =
        DriverSampleFolder(call, programFolder, PathUtil::MakePathComponent(programName), subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);

    // The search starts behind the name header and the 12 bytes of the form's tag, size and type,
    // where the first chunk can begin.
    const int64_t filp = FindChunkFrom(bank, u"FILP", SampleCellNameHeader + 12, true);
    const int64_t placements = FindChunkFrom(bank, u"InsP", SampleCellNameHeader + 12, true);
    if (filp < 0 || placements < 0) {
        WriteLogLine(call.sourcePath + u": the SampleCell bank has no file list or placement");
        return finish(ResultFailed);
    }
    // Only the instruments whose file-list and placement entries both lie in
    // their chunks, and in the buffer, are converted.
    const auto entriesIn = [&](int64_t chunk, int64_t stride) {
        const int64_t end = std::min<int64_t>(chunk + 8 + bank.GetUInt32BE(static_cast<int32_t>(chunk) + 4), bank.Size());
        return std::max<int64_t>(end - (chunk + 16), 0) / stride;
    };
    const int64_t declared = bank.GetUInt32BE(static_cast<int32_t>(placements) + 8);
    const int64_t listed = entriesIn(filp, FilpEntryBytes);
    const int64_t placed = entriesIn(placements, PlacementBytes);
    const int64_t count = std::min({declared, listed, placed});
    if (count < declared)
        WriteLogLine(u"SampleCell: " + TextUtil::IntToString(declared) + u" instruments cut to " +
                     TextUtil::IntToString(count) + u" that lie in the bank's lists");

    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable files;
    FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    std::u16string headerName;
    int failedWrite = 0;
    ExtractSampleCellSamples(bank, sampleFolder, files, sampleType, headerName, 0, failedWrite);
    // The extraction's own code is passed on unchanged.
    if (failedWrite != 0)
        return finish(failedWrite);
    writer->SetFileTable(files);

    SampleCellZoneTable table, cutting;
    bool anyProgram = false;
    // Channels are the outer loop because a program collects all instruments of one channel; an
    // instrument placed on channel 0 therefore goes into each of the 16 programs.
    for (int channel = 1; channel <= Channels; ++channel) {
        std::u16string lastName;
        bool converted = false;
        for (int64_t b = 0; b < count; ++b) {
            // Progress over all channel and instrument pairs: with 4 instruments, channel 2 and b
            // = 1 give 5 / 64. With a count of 0 the loop body never runs, so there is no division
            // by zero.
            const double ratio = double((channel - 1) * count + b) / double(Channels * count);
            if (frame.Report(u"; checking Instrument " + TextUtil::IntToString(b + 1) + u"...", 0.45 + 0.45 * ratio))
                return finish(ResultFailed);
            const int64_t placement = placements + 16 + PlacementBytes * b;
            const int wanted = read.R16(placement + 8);
            if (wanted != channel && wanted != 0)
                continue;
            const SampleCellInstrument instrument =
                LaySampleCellInstrument(read, static_cast<int32_t>(filp + 16 + FilpEntryBytes * b),
                                        static_cast<int32_t>(placement), files, table, cutting);
            if (!instrument.found)
                continue;
            // Mapping a zone needs the general parameters, so an instrument with zones but without
            // them is left out. One without zones passes, but adds nothing and does not make the
            // channel count as converted.
            if (!instrument.zones.empty() && instrument.general < 0) {
                WriteLogLine(u"SampleCell: instrument " + instrument.name + u" has no general parameters");
                continue;
            }
            for (const SampleCellZone& zone : instrument.zones)
                AddZone(*writer, [&](CVantrelStruct& record) {
                    // The record's channel counts from 0, the loop's from 1.
                    record.instrumentMidiChannel = channel - 1;
                    return MapSampleCellZone(read, record, zone, table, files, instrument.general);
                });
            // The program takes the name of the last instrument found for the channel.
            lastName = instrument.name;
            converted = converted || !instrument.zones.empty();
        }
        if (frame.Report(u"; writing Instrument " + TextUtil::Quote(lastName) + u"...", 0.85))
            return finish(ResultFailed);
        if (converted) {
            writer->AddProgram(programFolder, lastName, false, written);
            anyProgram = true;
        }
    }
    if (frame.Report(u"; Cleaning up...", 0.9))
        return finish(ResultFailed);
    // Only logged: the file is still written, without programs.
    if (!anyProgram)
        WriteLogLine(call.sourcePath + u": the SampleCell source has no playable zone");
    // The file never overwrites one that an earlier item of the request
    // wrote into the folder under the same name.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, programFolder, programFiles);
    // WriteFile runs as the argument of finish, so it is done with the written list before finish
    // reports that list.
    return finish(
        writer->WriteFile(programFolder, programFiles.Take(PathUtil::MakeFileNameComponent(programName)), written));
}
