/*
 * Turns one Kurzweil source into sample files and instrument programs. The source is read into a
 * single buffer behind a 512-byte prefix, its samples are extracted into a file table, and each
 * program block is then laid out in a zone table whose rectangles become the writer's zones. The
 * order matters: the file table must be filled before a program is mapped, because both the zone
 * table and the zones are built against it. One zone table serves all programs and is cleared
 * between them.
 */
#include "converter/hardware/kurzweil/KurzweilDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilMapping.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"
#include "converter/hardware/kurzweil/KurzweilZoneTable.h"

#include <memory>

namespace {

// Passed by address as the source kind for whatever Kurzweil source arrives, so the writer and the
// options do not see whether it was a whole file or a single program.
constexpr int32_t KurzweilSourceKind = 212;

bool IsHostFile(std::u16string_view path)
{
    // A path such as "C:\a.krz" has ":\" at index 1. The size test comes first, since substr(1, 2)
    // throws on an empty path. Whatever matches neither form is taken as a path on a medium.
    return (path.size() >= 3 && path.substr(1, 2) == u":\\") || path.starts_with(u'/');
}

// The file into the buffer behind its 512-byte prefix.
int ReadSource(const TranslationCall& call, bool singleProgram, ByteBuffer& buffer)
{
    const std::u16string& path = call.sourcePath;
    // A host path names the file itself even when one program is wanted, so singleProgram only
    // changes how a medium's path is split.
    if (IsHostFile(path)) {
        // An empty file is refused like an unreadable one, before a prefix could make it look like
        // 512 bytes of content.
        if (!FileUtil::ReadFileRange(path, buffer, 0, -1) || buffer.IsEmpty()) {
            WriteLogLine(path + u": the Kurzweil file cannot be read");
            return ResultFailed;
        }
        AddKurzweilPrefix(buffer, PathUtil::RemoveExtension(PathUtil::GetFileName(path)));
        return ResultDone;
    }
    // A program's item names its file as its folder.
    const std::u16string file =
        singleProgram ? PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(path)) : path;
    // LocatorP holds the sector of the directory the file was listed from. Without a request it is
    // 0, which ReadKurzweil takes as the root directory.
    const int32_t directory = call.request ? call.request->LocatorP : 0;
    return ReadKurzweil(PathUtil::GetHead(path), buffer, file, directory);
}

} // namespace

int ConvertKurzweil(TranslationCall& call)
{
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &KurzweilSourceKind) != ResultDone)
        return ResultFailed;
    // The request's display name wins over the file name. The result, without extension, names the
    // frame, the subfolder and the temporary copy.
    const std::u16string requestName = call.request && call.request->DisplayName
                                           ? std::u16string(call.request->DisplayName)
                                           : PathUtil::GetFileName(call.sourcePath);
    DriverFrame frame(call, TextUtil::Trim(PathUtil::RemoveExtension(requestName)));
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &KurzweilSourceKind, call.programFolder, u"", switches))
        return 0;
    const bool subfolders = SourceSubfolders(call);
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;

    TextList written;
    // Every exit below goes through finish, so the programs written so far are reported even when
    // a later step fails or is stopped.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A true answer from Report ends the conversion with ResultFailed, here and at the later
    // progress steps.
    if (frame.Report(u"; reading Kurzweil file...", 0))
        return finish(ResultFailed);
    const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
    FileUtil::CreateFolderTree(temporary, true);
    // Position 0 or none means the whole file. It cannot be mistaken for a program, since the
    // first block lies at offset 32.
    const int32_t singleProgram = call.position ? *call.position : 0;
    ByteBuffer buffer;
    if (const int read = ReadSource(call, singleProgram > 0, buffer); read != ResultDone)
        return finish(read);
    if (!IsHostFile(call.sourcePath)) {
        // The copy of the medium's file replaces an earlier one of the name.
        const std::u16string copy = temporary + PathUtil::MakePathComponent(frame.programName) + u".krz";
        // The buffer is appended, so without this delete a second run would add its bytes behind
        // the old copy. The copy still carries the 512-byte prefix.
        FileUtil::DeleteFile(copy);
        FileUtil::AppendBufferToFile(copy, buffer);
    }

    const std::u16string sampleFolder = DriverSampleFolder(call, programFolder, folderName, subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);
    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable table;
    const int extracted = ExtractKurzweilSamples(buffer, sampleFolder, table,
                                                 GetSampleFileType(*call.targetKind, switches.writeAiff != 0),
                                                 *call.written);
    // Zones are mapped against this table further down, so the writer gets it before the first
    // AddZone.
    writer->SetFileTable(table);
    if (extracted != ResultDone)
        return finish(extracted);
    const ByteBuffer& file = buffer;

    std::vector<int32_t> programs;
    if (singleProgram > 0) {
        // The position is checked by the type byte found there. If it is no program, the list
        // stays empty and the call ends with ResultDone: samples extracted, no instrument, one log
        // line.
        if (KurzweilObjectType(file, singleProgram) == KurzweilProgramType)
            programs.push_back(singleProgram);
        else
            WriteLogLine(call.sourcePath + u": no Kurzweil program at " + TextUtil::IntToString(singleProgram));
    } else {
        // The offsets are collected before any conversion, in file order, and the visitor never
        // stops the walk early.
        ForEachKurzweilBlock(file, [&](int32_t block) {
            if (KurzweilObjectType(file, block) == KurzweilProgramType)
                programs.push_back(block);
            return true;
        });
    }
    // Built once, as all programs refer to the same sample objects of the file.
    const KurzweilSampleIndex samples = IndexKurzweilSamples(file);
    auto zones = std::make_unique<KurzweilZoneTable>();
    // Tells whether the last fill wrote cells. The table starts out empty and is cleared only
    // after such a fill, so programs that write nothing cost no clearing.
    bool dirty = false;
    int result = ResultDone;
    // Programs whose names meet as file names never overwrite each other's file,
    // nor one that an earlier item of the request wrote into the folder.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, programFolder, programFiles);
    for (const int32_t block : programs) {
        const std::u16string name = TextUtil::TrimRight(KurzweilObjectName(file, block));
        if (frame.Report(u"; parsing " + TextUtil::Quote(name) + u"...", 0.55))
            return finish(ResultFailed);
        if (dirty)
            zones->Clear();
        const KurzweilTableFill fill = BuildKurzweilZoneTable(file, block, *zones, table, samples);
        dirty = fill.written;
        if (!fill.written)
            continue;
        int added = 0;
        for (const KurzweilRectangle& r : FindKurzweilRectangles(*zones)) {
            // The cell at the low key and low velocity stands for the whole rectangle; the
            // rectangle's own bounds give the zone its key and velocity range.
            const KurzweilCell& cell = zones->At(r.plane, r.lowKey, r.lowVelocity);
            const int step = AddZone(*writer, [&](CVantrelStruct& zone) {
                return MapKurzweilZone(zone, file, cell, table, r.lowKey, r.highKey, r.lowVelocity, r.highVelocity);
            });
            added += step == ResultDone ? 1 : 0;
        }
        // A program without one mapped zone gets no file. Leaving before Take also keeps its name
        // free for a later program.
        if (added == 0)
            continue;
        const int closed = writer->AddProgram(programFolder, programFiles.Take(ProgramFileName(name)), true, written);
        // The first failing code is kept and the loop goes on, so one program that cannot be
        // written does not hold back those after it.
        if (closed != ResultDone && result == ResultDone)
            result = closed;
    }
    return finish(result);
}
