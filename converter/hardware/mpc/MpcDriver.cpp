/*
 * Converts an MPC program with its sounds, or a single MPC sound, into the target format.
 * ConvertMPC reads the source into a container, extracts the samples, maps the program's notes to
 * zones and has the writer create the program file. The samples come first because the zones are
 * mapped with the table of extracted files. ConvertMPCSample wraps one sound in a container of its
 * own, so that it passes through the same container-based preparation, and then writes one sample
 * file. Both work on the caller's TranslationCall and record written samples there.
 */
#include "converter/hardware/mpc/MpcDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/model/ZoneSteps.h"
#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/mpc/MpcContainer.h"
#include "converter/hardware/mpc/MpcMapping.h"
#include "converter/hardware/mpc/MpcSamples.h"

#include <algorithm>

namespace {

// A named constant because the writer and the options reader take its address.
constexpr int32_t MpcProgramKind = 239;

// The name without characters of codes 1 to 32.
std::u16string WithoutBlanks(std::u16string_view name)
{
    std::u16string result;
    // Blanks inside the name go too, so "KICK 01" becomes "KICK01"; a character of code 0 is kept.
    for (const char16_t c : name)
        if (c == 0 || c > 32)
            result += c;
    return result;
}

// A file source names its program twice; a medium's source gives its
// device first.
int ReadSource(TranslationCall& call, ByteBuffer& container)
{
    const std::u16string& path = call.sourcePath;
    // A drive path such as "C:\Kits\A.pgm" has ":\" as its second and third characters; any path
    // with a slash counts as a file as well. The length test comes first to keep substr in range.
    const bool file = (path.size() >= 3 && path.substr(1, 2) == u":\\") || path.find(u'/') != std::u16string::npos;
    // Without a request both locations are 0, which on a medium means the root directory and a
    // boot sector at 0.
    const int32_t directory = call.request ? call.request->LocatorP : 0;
    const int32_t boot = call.request ? call.request->LocatorV : 0;
    return ReadMPC(file ? path : PathUtil::GetHead(path), container, path, directory, boot);
}

} // namespace

std::u16string MpcProgramName(std::u16string_view sourcePath) { return WithoutBlanks(ProgramNameOf(sourcePath)); }

// Each stage needs the result of the one before it: container, sample files, file table, zones,
// program file. A failure ends the conversion at once, and files already written stay where they
// are.
int ConvertMPC(TranslationCall& call)
{
    DriverFrame frame(call, MpcProgramName(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &MpcProgramKind) != ResultDone)
        return ResultFailed;
    TextList written;
    // From here on every return goes through this, so the frame also hears what was written when a
    // later stage fails. The return above comes before there is anything to report.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &MpcProgramKind, call.programFolder, u"", switches))
        return finish(ResultFailed);
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    // With subfolders wanted, programs and samples each get a folder named after the program; the
    // sample folder below follows the same rule.
    if (SourceSubfolders(call))
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;
    // A true answer from Report stops the conversion, here and before each later stage.
    if (frame.Report(u"; reading Program and Samples...", 0))
        return finish(ResultFailed);

    ByteBuffer container;
    if (ReadSource(call, container) != ResultDone)
        return finish(ResultFailed);
    const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
    FileUtil::CreateFolderTree(temporary, true);
    // The copy replaces an earlier one of the name.
    const std::u16string copy = temporary + PathUtil::MakeValidFileName(frame.programName) + u".mpc";
    FileUtil::DeleteFile(copy);
    // Appending adds to whatever is there, so without the delete a second run would leave two
    // containers in one file.
    FileUtil::AppendBufferToFile(copy, container);

    const std::u16string sampleFolder = SourceSubfolders(call)
                                            ? PathUtil::AddTrailingSeparator(call.sampleFolder) + folderName
                                            : call.sampleFolder;
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(sampleFolder, true);
    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    // Filled by the extraction, then given to the writer and read again for each zone, so it has
    // to be complete before the mapping starts.
    FileTable table;
    const int extracted = ExtractMPCSamples(container, sampleFolder,
                                            table, GetSampleFileType(*call.targetKind, switches.writeAiff != 0),
                                            *call.written);
    // The extraction's own code is passed on, not replaced by a general failure.
    if (extracted != ResultDone)
        return finish(extracted);
    writer->SetFileTable(table);

    int32_t program = 0, size = 0;
    if (!FindMPCProgram(container, program, size))
        return finish(ResultFailed);
    if (frame.Report(u"; parsing MPC Keys-Pads...", 0.55))
        return finish(ResultFailed);
    // Each place found by the walk is offered to the writer as one zone, with MapMPCZone filling
    // it from the container and the file table.
    for (const MpcZone& place : WalkMPCNotes(container, program, size))
        AddZone(*writer, [&](CVantrelStruct& zone) { return MapMPCZone(zone, container, table, place); });
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    // A program never overwrites one that an earlier item of the request
    // wrote into the folder under the same file name.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    // The names of earlier programs must be loaded before Take, which can only avoid names it
    // already knows.
    TakeWrittenProgramNames(call, programFolder, programFiles);
    const std::u16string fileName = programFiles.Take(PathUtil::MakeFileNameComponent(frame.programName));
    return finish(writer->AddProgram(programFolder, fileName, true, written));
}

// Needs a request, which is used without a test. The sample is added to the written list only
// after its file has been written successfully.
int ConvertMPCSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    // The display name takes precedence over the one from the source path. Only its file name
    // without extension is kept, and the extension of the output type is added.
    const std::u16string name = request.DisplayName ? request.DisplayName : ProgramNameOf(call.sourcePath);
    const std::u16string stem = PathUtil::RemoveExtension(PathUtil::GetFileName(name));
    const std::u16string path = PathUtil::AddTrailingSeparator(SingleSampleFolder(call)) +
                                PathUtil::MakeFileName(stem, GetFileTypeExtension(type));
    // The sound alone makes a container of one sound.
    ByteBuffer sound;
    const bool onMedium = StartsWithDigitOrBrace(call.sourcePath);
    if (onMedium) {
        // Along the sound's cluster chain: a file may be fragmented.
        const std::u16string device = PathUtil::GetHead(call.sourcePath);
        FatVolumeLayout layout;
        // A single sound is located by its start sector and byte count from the request, not by a
        // directory entry as the sounds of a program are.
        if (ReadFatBootSector(device, request.LocatorV, layout) != ResultDone ||
            ReadFatFileAtSector(device, layout, request.LocatorL, static_cast<uint32_t>(request.LocatorS), sound) !=
                FatFileRead::Done) {
            WriteLogLine(call.sourcePath + u": the MPC sound cannot be read");
            return ResultFailed;
        }
        // Cuts off anything read beyond the sound's length; the minimum keeps a shorter read from
        // being extended.
        sound.Resize(std::min(sound.Size(), request.LocatorS));
    } else if (!FileUtil::FileExists(call.sourcePath) || !FileUtil::ReadFileToBuffer(sound, call.sourcePath)) {
        WriteLogLine(call.sourcePath + u": the MPC sound cannot be read");
        return ResultFailed;
    }
    ByteBuffer container;
    ByteBuffer header;
    // The header already ends with that of the "MPCD" chunk, so the sound's bytes have to follow
    // it directly. No program chunks are needed, since sounds are found by their "MPCS" chunk
    // alone.
    MakeMPCChunkHeader(header, u"MPCS", PathUtil::GetFileName(call.sourcePath), sound.Size());
    header.AppendTo(container);
    sound.AppendPaddedTo(container, true);
    CWAVFileInfo info;
    ByteBuffer frames;
    // Index 0 is the one sound just wrapped. A sound without usable frames ends here, before any
    // output file is created.
    if (!PrepareMPCSound(container, 0, type, info, frames)) {
        WriteLogLine(call.sourcePath + u": the MPC sound holds no frames");
        return ResultFailed;
    }
    ByteBuffer trailer;
    // The sample is named after the output file, so this must be set before the header and trailer
    // are built from info.
    info.name = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    // The chunk header has been copied into the container by now, so its buffer is free to serve
    // for the output file.
    BuildOutputSample(header, trailer, 0, info, type, PlainFlavour);
    const int result = WriteSampleFile(path, header, frames, trailer, type);
    // The writer's code is logged and returned as it is, and the sample does not enter the written
    // list.
    if (result != ResultDone) {
        WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(result) + u")");
        return result;
    }
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(PathUtil::RemoveExtension(PathUtil::GetFileName(path)), path);
    item->FileType = type;
    call.written->push_back(std::move(item));
    return ResultDone;
}
