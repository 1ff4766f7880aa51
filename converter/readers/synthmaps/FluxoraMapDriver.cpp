/*
 * Converts one sample map into sample files and an instrument. ConvertFluxoraMap reads the
 * options, the header and the records, then hands them to a MapConversion, which works in two
 * passes. The first pass settles a sample for each record, writing embedded frames to a new file
 * or looking up an external one, and notes the file in a table. The second pass offers a zone per
 * record to the writer, so it depends on the rows the first has filled. The program is written
 * last, and the exits from the reading of the map onwards report the files listed so far.
 */
#include "converter/readers/synthmaps/FluxoraMapDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/text/FileNameCase.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/synthmaps/FluxoraMap.h"
#include "converter/readers/synthmaps/FluxoraMapping.h"
#include "converter/readers/synthmaps/FluxoraSamples.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

std::u16string SampleNameOf(std::u16string_view path)
{
    return PathUtil::RemoveExtension(PathUtil::GetFileName(path));
}

// Holds references to the caller's map, layout and records, which must outlive it. ExtractSamples
// has to run before AddZones, because it sizes and fills rows, which AddZones indexes by record
// number.
struct MapConversion {
    TranslationCall& call;
    DriverFrame& frame;
    const ByteBuffer& map;
    const FluxoraMapLayout& layout;
    const std::vector<FluxoraRecord>& records;
    std::u16string sampleFolder;
    // ConvertFluxoraMap replaces this before the first sample is handled, as the type depends on
    // the target and on the AIFF switch.
    FileType sampleType = 198;
    FileTable table;
    // Each record's own row of the table; -1 for a record without a sample.
    std::vector<int> rows;
    // The sample files written so far, folded as the path lookup folds
    // names, and per folded name the number its next namesake tries first: a map of thousands of
    // same-named entries names each in a step or two.
    std::unordered_set<std::u16string> takenPaths;
    std::unordered_map<std::u16string, int> nextNumber;

    // Rows in record order: one per written sample, one per distinct
    // external file. 2 when every sample is settled, 1 after a cancel, else
    // the code of the failed search or write (files written until then
    // stay and are reported).
    int ExtractSamples()
    {
        TextList searchFolders = GetVantrelSearchFolders();
        TextList externals;
        // Runs parallel to externals: the row at index k belongs to the path at index k. A failed
        // search leaves a path without a row, but it also ends the extraction, so that gap is not
        // looked up.
        std::vector<int> externalRows;
        CWAVFileInfo info;
        rows.assign(records.size(), -1);
        const double count = static_cast<double>(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FluxoraRecord& record = records[i];
            if (frame.Report(u"", -1))
                return ResultFailed;
            const std::u16string name = SampleNameOf(record.path);
            if (frame.Report(u"; extracting sample " + TextUtil::Quote(name) + u"...", i / count / 2))
                return ResultFailed;
            // A stored size of 0 is what marks an external entry; ListFluxoraRecords lets it
            // through unchanged for this choice.
            const int result = record.blockSize == 0 ? Locate(i, name, externals, externalRows, searchFolders)
                                                      : Extract(i, info);
            if (result != ResultDone)
                return result;
        }
        return ResultDone;
    }

    int Locate(std::size_t i, const std::u16string& name, TextList& externals, std::vector<int>& externalRows,
               TextList& searchFolders)
    {
        const std::u16string& path = records[i].path;
        // The row stays -1 and the answer is still ResultDone, so one nameless entry does not stop
        // the other records from being converted.
        if (path.empty()) {
            WriteLogLine(u"Sample map entry " + TextUtil::IntToString(int64_t(i)) + u" names no file: no zone");
            return ResultDone;
        }
        // A path met before shares its row and is not searched for again. If records 0 and 2 name
        // the same file and record 1 is embedded, the rows come out as 0, 1 and 0, and the table
        // has two entries.
        const int known = FindOrAddString(true, path, externals);
        if (known >= 0) {
            rows[i] = externalRows[static_cast<std::size_t>(known)];
            return ResultDone;
        }
        MissingSampleRequest request;
        request.owner = call.owner;
        request.displayName = name;
        request.sampleNumber = static_cast<int>(i) + 1;
        request.outputFolder = sampleFolder;
        request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
        request.programPath = call.sourcePath;
        request.sourceType = FluxoraMapFileType;
        request.targetType = *call.targetKind;
        request.expectedSampleType = sampleType;
        std::u16string searched = path, located;
        const int result = LocateMissingSample(request, searched, located, searchFolders);
        if (result != ResultDone)
            return result;
        externalRows.push_back(AddRow(located, name, i));
        rows[i] = externalRows.back();
        return ResultDone;
    }

    int Extract(std::size_t i, CWAVFileInfo& info)
    {
        const FluxoraRecord& record = records[i];
        FluxoraFrames frames;
        // Frames that cannot be read cost this record its sample, not the whole conversion: its
        // row stays -1 and the loop goes on.
        if (!ReadFluxoraFrames(map, layout, record, frames))
            return ResultDone;
        const FluxoraMapBytes bytes(map, layout.bigEndian);
        // The root key and loop come from the parameter block, not from the embedded block's own
        // copies, so the sample file and the zone agree.
        const FluxoraParameters fields = FluxoraParametersOf(map, layout, record);
        info.channels = frames.channels;
        info.sampleRate = frames.rate;
        info.sampleEnd = frames.frames;
        info.sampleStart = 0;
        info.dataLength = frames.data.Size();
        info.rootKey = bytes.Int32(fields.RootKey());
        // An entry has one loop at most.
        info.loopCount = std::clamp(bytes.Int32(fields.LoopCount()), 0, 1);
        info.loopStart = bytes.Int32(fields.LoopStart());
        info.loopEnd = bytes.Int32(fields.LoopEnd());

        const std::u16string fileName = PathUtil::GetFileName(record.path);
        // A record without a file name is named after the program and its number counted from 1,
        // so record index 2 gives "Entry 3".
        const std::u16string path =
            fileName.empty() ? OutputPath(frame.programName, u"Entry " + TextUtil::IntToString(int64_t(i) + 1))
                             : OutputPath(PathUtil::RemoveExtension(fileName));
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 1, info, sampleType, PlainFlavour);
        if (sampleType == 199)
            frames.data.SwapSampleByteOrder(16);
        FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(path)), true);
        // A failed write, unlike unreadable frames, ends the extraction with the writer's code.
        // The table row and the entry in call.written are added after this check, so neither names
        // a file that failed to be written.
        const int written = WriteSampleFile(path, header, frames.data, trailer, sampleType);
        if (written != ResultDone) {
            WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
            return written;
        }
        rows[i] = AddRow(path, PathUtil::GetFileName(PathUtil::RemoveExtension(path)), i);
        AddSourceObject(*call.written, path, -1);
        return ResultDone;
    }

    // The sample file for a stem and the entry's number (kept whole when
    // the name is cut to fit): named as one component inside the sample
    // folder; a second entry of the same name in this map gets a number
    // rather than overwriting the first one's file.
    std::u16string OutputPath(const std::u16string& stem, const std::u16string& entry = {})
    {
        const std::u16string folder = PathUtil::AddTrailingSeparator(sampleFolder);
        const std::u16string extension = GetFileTypeExtension(sampleType);
        std::u16string path = folder + PathUtil::MakeFileName(stem, extension, entry);
        // The set covers the names given out in this conversion; files already on disk are not
        // looked at. Names are compared folded, so two that differ just in a way the folding
        // removes also count as the same.
        if (!takenPaths.insert(FoldedFileName(path)).second) {
            // A numbered name an entry already holds is passed over.
            const std::u16string base = PathUtil::RemoveExtension(path);
            // The first repeat starts at 2 and the counter lives on in the map. Three entries
            // named Piano become Piano, Piano 2 and Piano 3. If an entry itself named Piano 2 came
            // before the repeats, the loop finds that name taken and moves on to 3.
            int& n = nextNumber.try_emplace(FoldedFileName(base), 2).first->second;
            do
                path = FitFileName(base, u" " + TextUtil::IntToString(n++) + extension);
            while (!takenPaths.insert(FoldedFileName(path)).second);
        }
        return path;
    }

    // The row number is the table's size before the push, so it stays right as long as rows are
    // only appended. The last column keeps the index of the record that first brought the file in,
    // even when later records share the row.
    int AddRow(const std::u16string& file, const std::u16string& name, std::size_t record)
    {
        const int row = static_cast<int>(table.size());
        table.push_back({file, name, TextUtil::IntToString(row), TextUtil::IntToString(int64_t(record))});
        return row;
    }

    // 2 with zones handed to the writer, 0 with none, 1 after a cancel.
    int AddZones(CSampler& writer)
    {
        bool added = false;
        const double count = static_cast<double>(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            int low = 0, high = 127;
            FluxoraRecordKeys(map, layout, records, i, low, high);
            if (frame.Report(u"; reading paramters from sample " + TextUtil::Quote(SampleNameOf(records[i].path)) +
                                 u"...",
                             i / count / 3 + 0.5))
                return ResultFailed;
            // A record without a sample still goes to the mapping, with an empty path in place of
            // a file.
            const std::u16string settled =
                rows[i] >= 0 ? table[static_cast<std::size_t>(rows[i])][0] : std::u16string();
            // The AddZone call stands before "|| added" on purpose: the other way round, the short
            // circuit would skip the remaining records as soon as one zone had been accepted.
            added = AddZone(writer, [&](CVantrelStruct& zone) {
                        return MapFluxoraMapZone(zone, map, layout, records[i], settled, low, high);
                    }) == ResultDone || added;
            if (frame.Report(u"", -1))
                return ResultFailed;
        }
        return added ? ResultDone : 0;
    }
};

} // namespace

int ConvertFluxoraMap(TranslationCall& call)
{
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &FluxoraMapFileType) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    // The exits up to here return directly instead of through finish, since no sample or
    // instrument has been written yet.
    if (!ReadConversionOptions(outputPath, *call.options, &FluxoraMapFileType, call.programFolder, u"", switches))
        return 0;
    const bool ownFolder = SourceSubfolders(call);
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    // The instrument folder and, further down, the sample folder get the same subfolder name, so
    // both outputs of one map stay together under the program's name.
    if (ownFolder)
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + folderName;

    TextList written;
    // Captures the list by reference, so paths that AddProgram appends later are reported as well.
    // Exits from here on must go through it, or the files already written would go unreported.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Fluxora File...", 0))
        return finish(ResultFailed);
    ByteBuffer map;
    if (!FileUtil::ReadFileToBuffer(map, call.sourcePath)) {
        WriteLogLine(call.sourcePath + u": the sample map cannot be read");
        return finish(ResultFailed);
    }
    const std::u16string defaultFolder = PathUtil::GetFolder(call.sourcePath);
    FluxoraMapLayout layout;
    if (!ReadFluxoraMapLayout(map, defaultFolder, layout)) {
        WriteLogLine(call.sourcePath + u": not converted");
        return finish(ResultFailed);
    }
    const std::vector<FluxoraRecord> records = ListFluxoraRecords(map, layout, defaultFolder);
    // The braces fill the members in the order they are declared, so the five references must stay
    // first in the struct and in this order. The remaining members start from their defaults.
    MapConversion conversion{call, frame, map, layout, records};
    conversion.sampleFolder =
        ownFolder ? PathUtil::AddTrailingSeparator(call.sampleFolder) + folderName : call.sampleFolder;
    conversion.sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);

    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    // A cancel, a failed search and a failed write all stop here with their own code, before the
    // writer has been given a table or a zone.
    const int extracted = conversion.ExtractSamples();
    if (extracted != ResultDone)
        return finish(extracted);
    // The table is complete at this point, since AddZones adds no rows to it.
    writer->SetFileTable(conversion.table);

    if (frame.Report(u"; parsing Fluxora map entries...", 0.55))
        return finish(ResultFailed);
    const int zones = conversion.AddZones(*writer);
    if (zones == ResultFailed)
        return finish(ResultFailed);
    // A map with no records meets neither this condition nor the next one: it ends as done,
    // without an instrument.
    if (zones != ResultDone && !records.empty()) {
        // Entries the writer turned away are a failed conversion, not a
        // kind that cannot be converted.
        WriteLogLine(call.sourcePath + u": no zone accepted; no instrument written");
        return finish(0);
    }
    if (zones == ResultDone) {
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9) || frame.Report(u"", -1))
            return finish(ResultFailed);
        // The count is taken before the call because AddProgram appends to the same list that
        // finish reports; an unchanged size afterwards means no instrument path was added.
        const std::size_t before = written.size();
        const int program =
            writer->AddProgram(call.programFolder, PathUtil::MakeFileNameComponent(frame.programName), true, written);
        if (program != ResultDone)
            return finish(program);
        // The writer answers 2 even when the file could not be made; only
        // the instrument's path in the list shows that it was.
        if (written.size() == before) {
            WriteLogLine(call.sourcePath + u": the instrument could not be written");
            return finish(0);
        }
    }
    return finish(ResultDone);
}
