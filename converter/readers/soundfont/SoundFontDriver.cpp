/*
 * Converts a SoundFont bank, or one preset of it, into programs of the target writer. The samples
 * are extracted first, which fills the file, the layout and the sample table; only then are the
 * presets walked, their zones mapped against that table and handed to the writer. Progress reports
 * double as cancel checks: a true answer ends the conversion.
 */
#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontSamples.h"
#include "converter/readers/soundfont/SoundFontZones.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/model/ZoneSteps.h"

namespace {

constexpr int32_t SoundFontSourceKind = 206;
constexpr FileType SoundFontPresetFileType = 243;

// Holds references to the caller's objects, so it must not outlive them, and it sees what the
// extraction puts into them after it was built.
struct SoundFontConversion {
    TranslationCall& call;
    DriverFrame& frame;
    CSampler& writer;
    const SoundFontFile& file;
    const SoundFontLayout& layout;
    const FileTable& table;
    TextList written;
    WrittenSampleHeaders headers;
    SoundFontPresetWalker walker;

    std::u16string PresetName(int preset) const
    {
        return TextUtil::TrimRight(file.structure.GetText(1, layout.phdr.data + PresetRecordSize * preset, 20));
    }

    // The preset's zones go to the writer; false when the user cancelled.
    bool AddPresetZones(int preset, const std::u16string& name, bool& added)
    {
        if (frame.Report(u"; parsing " + TextUtil::Quote(name) + u"...", 0.55))
            return false;
        // The walker calls back with a layer and a range of keys and velocities; the generators
        // that decide how to split the range are read at its lowest key and velocity.
        added = walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey,
                                        int lowVelocity, int highVelocity) {
            const int scaleTuning = SoundFontScaleTuning(file.structure, grid, layer, lowKey, lowVelocity);
            const bool scaled = ScaleTunedByKey(scaleTuning);
            const bool byKey =
                scaled || SoundFontTimesFollowKey(file.structure, grid, layer, lowKey, lowVelocity);
            // Times or tuning that depend on the key need a zone for each key: keys 60 to 62 then
            // give three zones. Otherwise one zone covers 60 to 62, and the step to 63 ends the
            // loop.
            for (int key = lowKey; key <= highKey; key = byKey ? key + 1 : highKey + 1)
                AddZone(writer, [&](CVantrelStruct& zone) {
                    const int mapped = MapSoundFontZone(zone, file.structure, layout, grid, table, headers, layer, key,
                                                        byKey ? key : highKey, lowVelocity, highVelocity);
                    // Runs after the mapping, whose low key and root key it reads, and relies on
                    // the zone having a single key. At a scale of 50 cents per key, key 63 over
                    // root 60 should sound 150 cents up: the root becomes 61 and the fine tuning
                    // drops by 50.
                    if (scaled)
                        TuneToScale(zone, scaleTuning);
                    return mapped;
                });
        });
        // A preset without zones skips the cancel check and counts as success, with added left
        // false for the caller to test.
        return !added || !frame.Report(u"", -1);
    }
};

} // namespace

int ConvertSoundFont(TranslationCall& call)
{
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &SoundFontSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &SoundFontSourceKind, call.programFolder, u"", switches))
        return 0;
    if (SourceSubfolders(call))
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakeFolderComponent(frame.programName);

    SoundFontFile file;
    SoundFontLayout layout;
    FileTable table;
    // Built while file, layout and table are still empty; ExtractSoundFontSamples fills them
    // before any zone is mapped.
    SoundFontConversion conversion{call, frame, *writer, file, layout, table, {}, {}, {file, layout}};
    int result = ResultFailed;
    // Each exit from here on goes through this, so that files already written are reported even
    // after a failure or a cancel.
    const auto finish = [&](int code) {
        frame.ReportWritten(conversion.written);
        return code;
    };
    if (frame.Report(u"; reading SoundFont file...", -1))
        return finish(ResultFailed);
    const std::u16string sampleFolder =
        PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(frame.programName);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);
    FileUtil::CreateFolderTree(sampleFolder, true);

    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    // Must precede the mapping: a zone finds its sample path, name and index in the table row of
    // its sample number.
    result = ExtractSoundFontSamples(call.sourcePath, file, layout, PathUtil::AddTrailingSeparator(sampleFolder),
                                     sampleType, table, *call.written);
    if (result != ResultDone)
        return finish(result);
    if (frame.Report(u"", -1))
        return finish(ResultFailed);
    writer->SetFileTable(table);
    if (StartsWithDigitOrBrace(call.programFolder))
        outputPath = call.programFolder;

    if (call.fileType == SoundFontPresetFileType) {
        // One preset, named by the file offset of its header record.
        const int preset = SoundFontItemAt(file, layout.phdr, PresetRecordSize, *call.position);
        if (preset < 0) {
            WriteLogLine(call.sourcePath + u": the preset item names no preset of the file");
            return finish(ResultFailed);
        }
        const std::u16string name = conversion.PresetName(preset);
        bool added = false;
        if (!conversion.AddPresetZones(preset, name, added))
            return finish(ResultFailed);
        // Without zones no program is added, and the file written below keeps the name taken from
        // the source.
        if (added) {
            writer->AddProgram(outputPath, PathUtil::MakeValidFileName(name), false, conversion.written);
            frame.programName = name;
        }
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
            return finish(ResultFailed);
        writer->WriteFile(outputPath, PathUtil::MakeFileNameComponent(frame.programName), conversion.written);
        return finish(ResultDone);
    }

    // Presets of equal names never overwrite each other's file, nor one that
    // an earlier conversion of the request or its run wrote into the folder.
    UniqueFileNames fileNames{ProgramFileExtensionSize};
    // Names already in use have to be known before the first Take below.
    TakeWrittenProgramNames(call, outputPath, fileNames);
    for (int preset = 0; preset < ItemCount(layout.phdr); ++preset) {
        const std::u16string name = conversion.PresetName(preset);
        bool added = false;
        if (!conversion.AddPresetZones(preset, name, added))
            return finish(ResultFailed);
        // Take is reached only for a preset with zones, so an empty one uses up no name.
        if (added)
            writer->AddProgram(outputPath, fileNames.Take(ProgramFileName(name)), true,
                               conversion.written);
    }
    return finish(ResultDone);
}
