#include "converter/hardware/akai/AkaiDrivers.h"

#include "converter/samples/AkaiNames.h"
#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/drivers/Progress.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiMapping.h"
#include "converter/hardware/akai/AkaiProgramFiles.h"
#include "converter/hardware/akai/AkaiSamples.h"
#include "converter/hardware/akai/AkaiZoneLookup.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace akai {

namespace {

constexpr int OmniChannel = 255;

bool IsProgramType(int type) { return type == S1000Program || type == S3000Program; }
bool IsSampleType(int type) { return type == S1000Sample || type == S3000Sample; }

int TypeAt(const ByteBuffer& image, int32_t entry) { return entry + 16 < image.Size() ? image.Data()[entry + 16] : 0; }
int32_t DataOffsetAt(const ByteBuffer& image, int32_t entry) { return image.GetUInt16LE(entry + 20) * BlockSize; }

// A program entry of the directory with the header bytes the grouping reads.
struct ProgramEntry {
    int32_t offset;
    std::u16string name;
    int number;
    int channel;
    int keygroups;
};

std::vector<ProgramEntry> ListPrograms(const ByteBuffer& image, int32_t directorySize)
{
    std::vector<ProgramEntry> programs;
    for (int32_t entry = 0; entry + EntrySize <= directorySize; entry += EntrySize) {
        if (!IsProgramType(TypeAt(image, entry)))
            continue;
        const int32_t at = DataOffsetAt(image, entry);
        // An entry whose data lies past the image has no program header.
        if (at >= image.Size())
            continue;
        programs.push_back({at, AkaiNameToString(image, entry), image.GetIntLE(at + 15, 1), image.GetIntLE(at + 16, 1),
                            image.GetIntLE(at + 42, 1)});
    }
    return programs;
}

// The names and data offsets of the directory's sample entries.
struct SampleEntries {
    TextList names;
    std::vector<int32_t> offsets;
};

SampleEntries ListSamples(const ByteBuffer& image, int32_t directorySize)
{
    SampleEntries samples;
    for (int32_t entry = 0; entry + EntrySize <= directorySize; entry += EntrySize)
        if (IsSampleType(TypeAt(image, entry))) {
            samples.names.push_back(AkaiNameToString(image, entry));
            samples.offsets.push_back(DataOffsetAt(image, entry));
        }
    return samples;
}

// Every sample entry listed for the caller, as a volume file's listing
// would give it, the locating integers as byte offsets in the image.
void ListSampleItems(const ByteBuffer& image, int32_t directorySize, std::u16string_view path,
                     SamplerObjectList& items)
{
    for (int32_t entry = 0; entry + EntrySize <= directorySize; entry += EntrySize) {
        const int type = TypeAt(image, entry);
        if (!IsSampleType(type))
            continue;
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(AkaiNameToString(image, entry), path);
        item->FileType = type == S1000Sample ? 37 : 36;
        const int32_t start = DataOffsetAt(image, entry);
        const int32_t size = image.GetIntLE(entry + 17, 3);
        // 0 when the object's data would end beyond the image: the entry
        // itself always lies inside the directory area.
        item->LocatorS = int64_t(start) + size <= image.Size() ? size : 0;
        item->LocatorV = item->LocatorL = start;
        item->LocatorP = entry;
        item->FlagH = 0;
        item->IsFolder = 0;
        items.push_back(std::move(item));
    }
}

// A medium given as a disk image in a regular file, not a drive or a
// device.
bool IsImageFile(std::u16string_view sourcePath)
{
    if (StartsWithDigit(sourcePath))
        return false;
    struct stat status;
    const std::string path = ToOsPath(TextUtil::BraceContent(DeviceOfPath(sourcePath)));
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Reads the source into the image: 2, or the reader's code.
int ReadSource(TranslationCall& call, ByteBuffer& image, std::u16string& name, SamplerObjectList& items)
{
    const std::u16string extension = PathUtil::GetExtensionLower(call.sourcePath);
    const int32_t location = call.request ? call.request->LocatorV : 0;
    if (extension == u".ak1" || extension == u".ak3") {
        if (!FileUtil::ReadFileToBuffer(image, call.sourcePath) || image.IsEmpty()) {
            WriteLogLine(call.sourcePath + u": the volume file cannot be read");
            return ResultFailed;
        }
        if (location > 0)
            PruneAkaiImageToProgram(image, location, name);
        return ResultDone;
    }
    int result;
    bool keepCopy = true;
    if (extension == u".p" || extension == u".sts") {
        result = ReadPulsar(call.sourcePath, image, items);
    } else if (extension == u".prg" || extension == u".s3p" || extension == u".sp" ||
               !StartsWithDigitOrBrace(call.sourcePath)) {
        result = ReadAkaiMesaFile(call.sourcePath, image, items);
    } else {
        result = ReadAkai(call.sourcePath, image, location, 0, items);
        keepCopy = !IsImageFile(call.sourcePath);
    }
    // The copy lets the user convert the image again as a volume file
    // without the medium; it is appended, so an image of the same name read
    // again in one session follows the first (the volume-file reader takes
    // the first). A volume read from an image file needs no copy: the file
    // stays where it is, and copying it would write the volume's bytes a
    // second time beside its samples. A copy that cannot be written costs
    // the conversion nothing.
    if (result == ResultDone && keepCopy) {
        const std::u16string copy = GetModuleFolder() + u"VConvert Temp\\" + PathUtil::MakePathComponent(name) + u".ak1";
        if (FileUtil::AppendBufferToFile(copy, image) != ResultDone)
            WriteLogLine(copy + u": the temporary copy could not be written");
    }
    return result;
}

// The 2048 passes over MIDI channels and program numbers.
class ProgramPasses {
public:
    ProgramPasses(const ByteBuffer& image, FileTable& table, CSampler& writer, const SampleEntries& samples)
        : image_(image), table_(table), writer_(writer), samples_(samples),
          device_(TypeAt(image, 0) & 0xF0), stride_(TypeAt(image, 0) & 0x80 ? 192 : 150)
    {
    }

    // Adds the zones of the program; true when one was added.
    bool AddProgramZones(const ProgramEntry& program) { return WalkZones(program, true); }

    // True when the program has a zone that would be added.
    bool HasZones(const ProgramEntry& program) { return WalkZones(program, false); }

private:
    bool WalkZones(const ProgramEntry& program, bool add)
    {
        bool found = false;
        for (int k = 1; k <= program.keygroups; ++k) {
            const int64_t keygroup64 = int64_t(program.offset) + int64_t(stride_) * k;
            if (keygroup64 + stride_ > image_.Size())
                break;
            const int32_t keygroup = static_cast<int32_t>(keygroup64);
            for (int z = 0; z < 4; ++z) {
                int listed = 0;
                const int row = ZoneRow(keygroup, z, listed);
                if (row < 0)
                    continue;
                if (!add)
                    return true;
                AddKeygroupZone(program, keygroup, z, listed, row);
                found = true;
            }
        }
        return found;
    }

    // A zone takes part when its sample was written and its high velocity
    // is not 0: its row of the written-files table, else -1.
    int ZoneRow(int32_t keygroup, int z, int& listed)
    {
        const std::u16string name = AkaiNameToString(image_, keygroup + 34 + 24 * z);
        if (!FindNameIndex(samples_.names, name, listed) || image_.GetIntLE(keygroup + 47 + 24 * z, 1) == 0)
            return -1;
        return FindZoneSampleRecord(table_, name, true, image_, z, keygroup);
    }

    void AddKeygroupZone(const ProgramEntry& program, int32_t keygroup, int z, int listed, int row)
    {
        const std::u16string name = AkaiNameToString(image_, keygroup + 34 + 24 * z);
        if (row >= writer_.GetFileEntryCount()) {
            const FileTableRow& r = table_[static_cast<std::size_t>(row)];
            writer_.AddFileEntry(r[0], r[1], r[2]);
        }
        const int32_t header = samples_.offsets[static_cast<std::size_t>(listed)];
        WriteLogLine(u"Writing Reference to " + name);
        const AkaiZonePlace place{program.offset, keygroup, z, device_, header, row};
        AddZone(writer_, [&](CVantrelStruct& zone) { return MapAkaiZone(zone, image_, place, table_); });
    }

    const ByteBuffer& image_;
    FileTable& table_;
    CSampler& writer_;
    const SampleEntries& samples_;
    int device_;
    int32_t stride_;
};

// The table's files but those an earlier item of the request wrote (the
// first `earlier` paths of its record), which its instruments still play.
// The record forgets the rest, so that the names of the files deleted are
// free again for what follows.
void DeleteWrittenSamples(const FileTable& table, WrittenSamples* record, std::size_t earlier)
{
    for (std::size_t i = 0; i < table.size() && i < FileTableRows && !table[i][0].empty(); ++i)
        if (!(record && record->Holds(table[i][0], earlier)) && FileUtil::FileExists(table[i][0]))
            FileUtil::DeleteFile(table[i][0]);
    if (record)
        record->Forget(earlier);
}

} // namespace

std::u16string InstrumentNameOf(std::u16string_view sourcePath)
{
    std::u16string result;
    for (const char16_t c : PathUtil::RemoveExtension(PathUtil::GetFileName(sourcePath)))
        if (c == 0 || c > 32)
            result += c;
    return result;
}

void PruneAkaiImageToProgram(ByteBuffer& image, int32_t programOffset, std::u16string& name)
{
    const int32_t size = std::min(image.GetUInt16LE(20) < 2 ? S1000DirectoryBytes : 12240, image.Size());
    ByteBuffer directory;
    directory.Allocate(std::max(size, 0));
    for (int32_t entry = 0; entry + EntrySize <= size; entry += EntrySize) {
        if (!IsProgramType(TypeAt(image, entry)) || DataOffsetAt(image, entry) != programOffset)
            continue;
        name = AkaiNameToString(image, entry);
        ByteBuffer::CopyBytes(image, entry, EntrySize, directory, 0);
        const int32_t stride = image.GetIntLE(programOffset + 150, 1) == 2 ? 150 : 192;
        TextList wanted;
        const int keygroups = image.GetIntLE(programOffset + 42, 1);
        for (int k = 1; k <= keygroups; ++k) {
            const int64_t keygroup = int64_t(programOffset) + int64_t(stride) * k;
            if (keygroup + stride > image.Size())
                break;
            for (int z = 0; z < 4; ++z)
                wanted.push_back(AkaiNameToString(image, static_cast<int32_t>(keygroup) + 34 + 24 * z));
        }
        int32_t slot = EntrySize;
        for (int32_t other = 0; other + EntrySize <= size && slot + EntrySize <= size; other += EntrySize)
            if (IsSampleType(TypeAt(image, other)) && IsNameInList(wanted, AkaiNameToString(image, other))) {
                ByteBuffer::CopyBytes(image, other, EntrySize, directory, slot);
                slot += EntrySize;
            }
        break;
    }
    ByteBuffer::CopyBytes(directory, 0, size, image, 0);
}

int ConvertAkai(TranslationCall& call)
{
    const int32_t sourceKind = call.fileType;
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &sourceKind) != ResultDone)
        return ResultFailed;
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &sourceKind, call.programFolder, u"", switches))
        return ResultFailed;
    DriverFrame frame(call, InstrumentNameOf(call.sourcePath));
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    if (SourceSubfolders(call))
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;
    FileUtil::CreateFolderTree(GetModuleFolder() + u"VConvert Temp", true);

    TextList written;
    FileTable table;
    bool samplesWritten = false;
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A confirmed cancel takes back the sample files already written, and
    // with them the instruments already written that name them: no
    // instrument is left pointing at a sample that is gone. Every confirmed
    // cancel does so, not only one the writer was told of: the writer's own
    // cancel flag is never set on this path.
    const std::size_t earlierSamples = call.writtenSamples ? call.writtenSamples->Count() : 0;
    const auto cancelled = [&]() {
        if (samplesWritten)
            DeleteWrittenSamples(table, call.writtenSamples, earlierSamples);
        for (const std::u16string& instrument : written)
            if (FileUtil::FileExists(instrument))
                FileUtil::DeleteFile(instrument);
        written.clear();
        return finish(ResultFailed);
    };
    if (frame.ReportName(0))
        return finish(ResultFailed);
    ByteBuffer image;
    std::u16string instrument = frame.programName;
    SamplerObjectList ownItems;
    SamplerObjectList& items = call.written ? *call.written : ownItems;
    const int read = ReadSource(call, image, instrument, items);
    frame.programName = instrument;
    if (frame.ReportName(0.5))
        return finish(ResultFailed);
    if (read != ResultDone)
        return finish(read);

    const int32_t directorySize = std::min(AkaiDirectorySize(image), image.Size());
    if (items.empty())
        ListSampleItems(image, directorySize, call.sourcePath, items);
    const std::u16string sampleFolder = SourceSubfolders(call)
                                            ? PathUtil::AddTrailingSeparator(call.sampleFolder) + folderName
                                            : call.sampleFolder;
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    // Program files too have their samples extracted into it from the
    // image their reader made.
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);

    const std::vector<ProgramEntry> programs = ListPrograms(image, directorySize);
    if (!programs.empty()) {
        const SampleEntries samples = ListSamples(image, directorySize);
        const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
        WriteLogLine(u"Before converting to .ebl files");
        const int extracted = ExtractAkaiSamples(image, PathUtil::AddTrailingSeparator(sampleFolder), table,
                                                 sampleType, call.writtenSamples);
        samplesWritten = true;
        uint8_t cancel = ReportProgress(*call.sink, 0.75, u"Converting Programs", 0) ? 1 : 0;
        if (AskCancelOperation(cancel, call.owner))
            return cancelled();
        WriteLogLine(u"Out of converting to .ebl files");
        if (extracted != ResultDone)
            return finish(extracted);
        writer->SetFileTable(table);

        ProgramPasses passes(image, table, *writer, samples);
        bool channelInstrument = false;
        int combined = 0;
        // Programs whose names meet as file names never overwrite each other's file,
        // nor one that an earlier item of the request wrote into the folder.
        UniqueFileNames programFiles{ProgramFileExtensionSize};
        TakeWrittenProgramNames(call, programFolder, programFiles);
        for (int k = 1; k <= 16; ++k)
            for (int p = 1; p <= 128; ++p) {
                const bool last = k == 16 && p == 128;
                const auto inPass = [&](const ProgramEntry& e) { return e.number == p - 1 && e.channel == k - 1; };
                // An instrument is ended by a channel program that adds a
                // zone; omni programs join each such instrument, and make
                // one of their own at the last pass only when no channel
                // program ended one. A pass whose channel programs add no
                // zone is passed over, so that its omni zones do not wait
                // in the writer for the next instrument.
                const bool channelZones = std::any_of(programs.begin(), programs.end(), [&](const ProgramEntry& e) {
                    return inPass(e) && passes.HasZones(e);
                });
                if (!channelZones && !(last && !channelInstrument))
                    continue;
                channelInstrument = channelInstrument || channelZones;
                bool added = false;
                std::vector<const ProgramEntry*> group;
                for (const ProgramEntry& program : programs) {
                    if (!inPass(program) && program.channel != OmniChannel)
                        continue;
                    WriteLogLine(u"Got Program " + program.name);
                    frame.programName = program.name;
                    if (frame.ReportName(0.75))
                        return cancelled();
                    group.push_back(&program);
                    added = passes.AddProgramZones(program) || added;
                }
                if (!added)
                    continue;
                WriteLogLine(u"Returning object without writing files 2");
                const std::u16string name = group.size() == 1
                                                ? group.front()->name
                                                : instrument + u" Cmbd " + TextUtil::IntToString(++combined);
                writer->AddProgram(programFolder, programFiles.Take(ProgramFileName(name)), true, written);
            }
    }
    frame.programName = instrument;
    uint8_t cancel = ReportProgress(*call.sink, 0.9, u"Cleaning up...", 0) ? 1 : 0;
    if (AskCancelOperation(cancel, call.owner))
        return cancelled();
    WriteLogLine(u"Writing .vqi file");
    return finish(ResultDone);
}

} // namespace akai
