/*
 * Converts one Ensoniq instrument, from a host file or a medium, into a program and its samples
 * for the chosen target. ConvertEnsoniq loads the instrument into a buffer, extracts the samples
 * into a file table, and lets TranslateEnsoniqInstrument turn the key runs of each patch select
 * into zones on the writer, which then writes the program. The order matters: zones refer to rows
 * of the file table, so extraction comes first, and the program is written only once zones exist.
 */
#include "converter/hardware/ensoniq/EnsoniqDriver.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"
#include "converter/hardware/ensoniq/EnsoniqMapping.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"

#include <memory>

namespace {

constexpr int32_t EnsoniqSourceKind = 30;
constexpr int PatchSelects = 4;

// A file of the host; an instrument on a medium may carry a name like one.
bool IsInstrumentFile(std::u16string_view path)
{
    // The extension alone does not decide: a path beginning with a digit or brace is read from the
    // medium even if it ends in .efe.
    const std::u16string extension = PathUtil::GetExtensionLower(path);
    return (extension == u".efe" || extension == u".efa") && !StartsWithDigitOrBrace(path);
}

// Calls visit(patch select, layer record, run) for every playable run of
// every layer sounding in each patch select.
template <class Visit>
void ForEachRun(const ByteBuffer& buffer, Visit&& visit)
{
    // A layer sounding in several patch selects is visited again for each of them.
    for (int select = 0; select < PatchSelects; ++select)
        for (int layer = 0; layer < EnsoniqLayers; ++layer) {
            // Zero means the layer is silent in this select; any other value is the offset of its
            // record, passed on to the scan and the visitor.
            const int32_t at = LayerSoundsInPatchSelect(buffer, layer, select);
            if (at == 0)
                continue;
            EnsoniqKeyRun run;
            // Each scan starts one key past the last run, so runs never overlap: runs 0-23 and
            // 24-60 are scanned from keys 0, 24 and 61. The continue below also takes this step,
            // so an unplayable run is skipped whole.
            for (int key = 0; key < EnsoniqKeys && ScanEnsoniqKeyRun(buffer, at, key, run); key = run.last + 1) {
                if (!run.playable) {
                    WriteLogLine(u"Ensoniq: wavesample " + TextUtil::IntToString(run.wavesample) + u" of layer " +
                                 TextUtil::IntToString(layer) + u" or its pitch table is missing");
                    continue;
                }
                visit(select, at, run);
            }
        }
}

} // namespace

// Walks the runs twice, because a zone's patch select setting depends on how many selects sound in
// total. Answers the number of zones the writer accepted, which the caller takes as failure when
// it is 0.
int TranslateEnsoniqInstrument(const ByteBuffer& buffer, const FileTable& table, CSampler& writer)
{
    bool used[PatchSelects] = {};
    ForEachRun(buffer, [&](int select, int32_t, const EnsoniqKeyRun&) { used[select] = true; });
    int selects = 0;
    for (const bool u : used)
        selects += u ? 1 : 0;
    int added = 0;
    ForEachRun(buffer, [&](int select, int32_t layer, const EnsoniqKeyRun& run) {
        const int32_t record = FindEnsoniqWavesample(buffer, run.wavesample);
        // Table rows are numbered by wavesample. If the wavesample's own row has no file name and
        // byte 34 of its record is not 0, that byte names the row to use: wavesample 5 with an
        // empty row and a 2 there takes row 2. A number beyond the table is kept as it is.
        int row = run.wavesample;
        const int owner = buffer.GetIntLE(record + 34, 1);
        if (static_cast<std::size_t>(row) < table.size() && table[static_cast<std::size_t>(row)][0].empty() &&
            owner != 0)
            row = owner;
        // Run keys count from 0 and zone keys from 21, so a run 3-14 becomes 24-35. The root key
        // is passed unshifted. The select is -1 when just one sounds, whichever it is; if 0 and 2
        // sound, their zones carry 0 and 2.
        const EnsoniqZonePlace place{layer, record, row, run.first + 21, run.last + 21, run.rootKey, run.fineTune,
                                     selects == 1 ? -1 : select};
        if (AddZone(writer, [&](CVantrelStruct& zone) { return MapEnsoniqZone(zone, buffer, table, place); }) ==
            ResultDone)
            ++added;
    });
    return added;
}

int ConvertEnsoniq(TranslationCall& call)
{
    std::unique_ptr<CSampler> writer;
    // A failure here returns before the frame exists, so nothing is reported through it.
    if (CreateTargetWriter(writer, call.targetKind, &EnsoniqSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string baseName = call.request && call.request->DisplayName ? std::u16string(call.request->DisplayName)
                                                                         : ProgramNameOf(call.sourcePath);
    // Drops the extension a display name may carry, since the name goes into folder, sample and
    // program names: "Piano.efe" becomes "Piano".
    if (PathUtil::GetExtensionLower(baseName) == u".efe")
        baseName = PathUtil::RemoveExtension(baseName);
    DriverFrame frame(call, baseName);
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &EnsoniqSourceKind, call.programFolder, u"", switches))
        return 0;
    const bool subfolders = SourceSubfolders(call);
    const std::u16string folderName = PathUtil::MakePathComponent(baseName);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;

    TextList written;
    // Every exit from here on goes through finish, so the files written so far are reported even
    // when the conversion fails. The list is captured by reference and therefore read as it stands
    // at the exit.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
    FileUtil::CreateFolderTree(temporary, true);
    // A true answer from Report ends the conversion as failed, here and at each later stage.
    if (frame.Report(u"; reading Ensoniq Instrument...", 0))
        return finish(ResultFailed);
    ByteBuffer buffer;
    if (IsInstrumentFile(call.sourcePath)) {
        // A file shorter than the header block is refused before anything parses it.
        if (!FileUtil::ReadFileRange(call.sourcePath, buffer, 0, -1) || buffer.Size() < EnsoniqHeaderBlock) {
            WriteLogLine(call.sourcePath + u": the Ensoniq instrument cannot be read");
            return finish(ResultFailed);
        }
    } else {
        // Without a request there is no locator, and 0 is passed instead.
        ReadEnsoniq(PathUtil::GetHead(call.sourcePath), buffer, call.request ? call.request->LocatorL : 0);
        // The instrument as read from the medium, for a look at it; a copy
        // of an earlier run of the name is replaced.
        const std::u16string copy = temporary + folderName + u".efe";
        FileUtil::DeleteFile(copy);
        FileUtil::AppendBufferToFile(copy, buffer);
    }
    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    // Needs programFolder in its final form, with the subfolder already added. Both folders are
    // created before the first sample is written.
    const std::u16string sampleFolder = DriverSampleFolder(call, programFolder, folderName, subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);
    FileTable table;
    // Fills the table that TranslateEnsoniqInstrument searches by row. The sample file type
    // follows from the target and the AIFF switch.
    const int extracted =
        ExtractEnsoniqSamples(buffer, sampleFolder, table, GetSampleFileType(*call.targetKind, switches.writeAiff != 0),
                              baseName, call.writtenSamples);
    if (extracted != ResultDone)
        return finish(extracted);
    // The writer gets the same table the zones are mapped with, so row numbers mean the same in
    // both.
    writer->SetFileTable(table);
    if (frame.Report(u"; parsing Patch Selects...", 0.55))
        return finish(ResultFailed);
    const int zones = TranslateEnsoniqInstrument(buffer, table, *writer);
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    // Checked before AddProgram, so an instrument without zones produces no program file; samples
    // already extracted stay.
    if (zones == 0) {
        WriteLogLine(call.sourcePath + u": the Ensoniq instrument has no zone");
        return finish(ResultFailed);
    }
    // A program never overwrites one that an earlier item of the request
    // wrote into the folder under the same file name.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    // The names taken earlier must be loaded before Take chooses one, or Take could not avoid
    // them.
    TakeWrittenProgramNames(call, programFolder, programFiles);
    const int result =
        writer->AddProgram(programFolder, programFiles.Take(PathUtil::MakeFileNameComponent(baseName)), true, written);
    if (frame.Report(u"...", 0))
        return finish(ResultFailed);
    return finish(result);
}
