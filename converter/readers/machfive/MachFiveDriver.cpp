/*
 * Converts a MachFive source into one program that refers to its samples where the search found
 * them. The source yields a list of program files, and these are walked twice: first to collect
 * and locate every distinct sample, then to turn each keygroup that names a sample into a zone.
 * The two passes share a map from the path a keygroup gives to the path that was found, so both
 * must build the sample path in the same way. Problems in the program files are logged in the
 * first pass, and the second stays silent about them.
 */
#include "converter/readers/machfive/MachFiveDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/machfive/MachFiveLayout.h"
#include "converter/readers/machfive/MachFiveMapping.h"

#include <map>

namespace {

constexpr int32_t SamplePoolTarget = 303;

// Holds references to the call and the frame, so it may not outlive the ConvertMachFive run that
// builds it. ReferenceSamples has to finish before AddZones, which reads the map it fills.
struct MachFiveConversion {
    TranslationCall& call;
    DriverFrame& frame;
    std::vector<std::u16string> programs;
    // Where the search settled each referenced sample, by the path its
    // keygroups give: a name in another case than its file, or a file
    // found beside the program, is played from there.
    std::map<std::u16string, std::u16string> located;

    // Every referenced sample settled by the search. 2 when all are, else
    // the search's own code.
    int ReferenceSamples(std::u16string_view sampleFolder, FileType sampleType)
    {
        TextList searchFolders = GetVantrelSearchFolders();
        for (const MachFiveSampleReference& reference : MachFiveSampleReferences(programs)) {
            MissingSampleRequest request;
            request.owner = call.owner;
            request.displayName = PathUtil::GetFileName(PathUtil::RemoveExtension(reference.path));
            request.sampleNumber = reference.number;
            request.outputFolder = std::u16string(sampleFolder);
            request.sourceFolder = PathUtil::GetFolder(call.sourcePath);
            request.programPath = call.sourcePath;
            request.sourceType = MachFiveFileType;
            request.targetType = *call.targetKind;
            request.expectedSampleType = sampleType;
            // The search works on a copy, so the map's key stays the path as the keygroups give
            // it, which is what AddZones looks up.
            std::u16string searched = reference.path, found;
            const int result = LocateMissingSample(request, searched, found, searchFolders);
            if (result != ResultDone)
                return result;
            located[reference.path] = found;
        }
        return ResultDone;
    }

    // Every keygroup that names a sample, program by program. 2, or 3
    // after a cancel.
    int AddZones(CSampler& writer)
    {
        for (const std::u16string& path : programs) {
            if (path.empty())
                continue;
            if (frame.Report(u"; parsing " + TextUtil::Quote(PathUtil::GetFileName(PathUtil::RemoveExtension(path))) +
                                 u"...",
                             0.55))
                return ResultStop;
            ByteBuffer program;
            FileUtil::ReadFileToBuffer(program, path);
            const MachFiveWalk walk = WalkMachFiveKeygroups(program);
            const std::u16string base = MachFiveSampleBase(path);
            for (const MachFiveKeygroup& keygroup : walk.keygroups) {
                if (!keygroup.NamesSample())
                    continue;
                // Keygroups share the span from 0.55 to 0.9: the sixth of ten, index 5, reports
                // 0.55 + 0.35 * 5 / 10 = 0.725. The span starts again with each program.
                if (frame.Report(u"; converting KeyGroup " + TextUtil::IntToString(int64_t(keygroup.index) + 1) +
                                     u" of " + TextUtil::IntToString(walk.count) + u"...",
                                 0.55 + 0.35 * keygroup.index / walk.count))
                    return ResultStop;
                const std::u16string sample = base + MachFiveSampleName(program, keygroup);
                // A path without an entry in the map is used as it was built.
                const auto found = located.find(sample);
                const std::u16string& file = found != located.end() ? found->second : sample;
                AddZone(writer, [&](CVantrelStruct& zone) {
                    return MapMachFiveZone(zone, program, program, file, keygroup, 0);
                });
            }
        }
        return ResultDone;
    }
};

} // namespace

// Walks the programs in order and returns each distinct sample once, at its first mention. An
// empty program path is passed over, and a program that cannot be read is skipped without ending
// the run.
std::vector<MachFiveSampleReference> MachFiveSampleReferences(const std::vector<std::u16string>& programs)
{
    std::vector<MachFiveSampleReference> references;
    TextList referenced;
    for (const std::u16string& path : programs) {
        if (path.empty())
            continue;
        ByteBuffer program;
        // An unreadable file has been logged by the read.
        if (!FileUtil::ReadFileToBuffer(program, path))
            continue;
        const MachFiveWalk walk = WalkMachFiveKeygroups(program);
        // A fault does not stop the program: the keygroups the walk did deliver are still used
        // below. For a file that does not exist, the log says so instead of giving the walk's
        // fault.
        if (!walk.fault.empty())
            WriteLogLine(path + u": " + (FileUtil::FileExists(path) ? walk.fault : u"no such file"));
        const std::u16string base = MachFiveSampleBase(path);
        for (const MachFiveKeygroup& keygroup : walk.keygroups) {
            if (keygroup.nameless)
                WriteLogLine(path + u": keygroup " + TextUtil::IntToString(int64_t(keygroup.index) + 1) + u" of " +
                             TextUtil::IntToString(walk.count) + u" names no sample file; it gives no zone");
            if (!keygroup.NamesSample())
                continue;
            const std::u16string sample = base + MachFiveSampleName(program, keygroup);
            // Numbers continue after the programs. The new path is already in the list when its
            // size is taken, so with three programs the first sample gets 4 and the second 5.
            if (FindOrAddString(true, sample, referenced) < 0)
                references.push_back({sample, static_cast<int>(programs.size() + referenced.size())});
        }
    }
    return references;
}

// Prepares folders and writer, then runs the two passes and writes the program. Failures and
// cancels up to the sample search return 1 or the search's own code, and a cancel after it returns
// 3.
int ConvertMachFive(TranslationCall& call)
{
    // Has to run before ReferenceSamples, which fetches the search folders this call reads.
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    DriverFrame frame(call, ProgramNameOf(call.sourcePath));
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &MachFiveFileType, call.programFolder, u"", switches))
        return 0;
    const bool ownFolder = SourceSubfolders(call);
    // The output path is extended before the sample folder is chosen, so a sample pool lands
    // inside the source's own subfolder.
    if (ownFolder)
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakeFolderComponent(frame.programName);
    std::u16string sampleFolder = call.sampleFolder;
    if (*call.targetKind == SamplePoolTarget)
        sampleFolder = PathUtil::AddTrailingSeparator(outputPath) + u"SamplePool";
    else if (ownFolder)
        sampleFolder =
            PathUtil::AddTrailingSeparator(call.sampleFolder) + PathUtil::MakeFolderComponent(frame.programName);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &MachFiveFileType) != ResultDone)
        return ResultFailed;

    TextList written;
    const auto finish = [&](int code) {
        // Runs after the argument has been evaluated, so on the last line AddProgram has already
        // filled the list when it is reported.
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading MachFive file...", 0))
        return finish(ResultFailed);
    ByteBuffer source;
    FileUtil::ReadFileToBuffer(source, call.sourcePath);
    MachFiveConversion conversion{call, frame, MachFiveProgramList(source, call.sourcePath)};

    if (frame.Report(u"; referencing samples from source...", 0.35))
        return finish(ResultFailed);
    const int referenced =
        conversion.ReferenceSamples(sampleFolder, GetSampleFileType(*call.targetKind, switches.writeAiff != 0));
    if (referenced != ResultDone)
        return finish(referenced);
    // The table stays empty because each zone is handed its file's path directly by AddZones.
    writer->SetFileTable(FileTable{});

    if (conversion.AddZones(*writer) != ResultDone)
        return finish(ResultStop);
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultStop);
    // The writer's own result becomes the result of the conversion, so a failed write is not
    // reported as done.
    return finish(writer->AddProgram(outputPath, PathUtil::MakeFileNameComponent(frame.programName), true, written));
}
