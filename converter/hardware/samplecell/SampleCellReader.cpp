#include "converter/hardware/samplecell/SampleCellReader.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/samplecell/HfsVolume.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellSc1.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t SectorBytes = 512;
// No SampleCell file comes near this; a larger length read from a medium is
// damage, and reading it would only exhaust memory.
constexpr int64_t MostFileBytes = int64_t(1) << 30;
constexpr int32_t FilpEntryBytes = 68;

struct FileName {
    std::u16string name;
    std::u16string type;
    int32_t number = 0;
};

// Reads length bytes from the sector into bytes (whole sectors when
// wholeSectors): the read's result, or 1 for a length no file has.
int ReadBytes(std::u16string_view device, int64_t sector, int64_t length, ByteBuffer& bytes, bool wholeSectors)
{
    bytes.Free();
    if (length <= 0 || length > MostFileBytes)
        return 1;
    const int result = ReadDiskSectors(device, sector, static_cast<int32_t>((length + SectorBytes - 1) / SectorBytes),
                                       bytes);
    if (!wholeSectors)
        bytes.Resize(static_cast<int32_t>(length));
    return result;
}

// The name, type and number of a FILP entry.
FileName EntryAt(const ByteBuffer& buffer, int32_t entry)
{
    const int length = entry >= 0 && entry + 32 < buffer.Size() ? std::min<int>(buffer.Data()[entry + 32], 31) : 0;
    return {buffer.ReadText(1, entry + 33, length, true, false), buffer.ReadText(1, entry + 64, 4, true, false),
            static_cast<int32_t>(buffer.GetUInt32BE(entry + 28))};
}

struct FilpChunk {
    int32_t first = 0; // the first entry
    int32_t count = 0;
    int32_t stride = 0;
};

// The FILP chunk found from start; its count cut to the entries that lie
// wholly inside the buffer (logged).
FilpChunk FindFilp(const ByteBuffer& buffer, int64_t start, std::u16string_view what)
{
    const int64_t at = FindChunkFrom(buffer, u"FILP", start, true);
    if (at < 0 || at + 16 > buffer.Size())
        return {};
    FilpChunk filp{static_cast<int32_t>(at + 16), static_cast<int32_t>(buffer.GetUInt32BE(static_cast<int32_t>(at) + 8)),
                   static_cast<int32_t>(buffer.GetUInt32BE(static_cast<int32_t>(at) + 12))};
    const int64_t room = buffer.Size() - filp.first;
    if (filp.stride < FilpEntryBytes) {
        WriteLogLine(u"SampleCell: " + std::u16string(what) + u" file list entry size " +
                     TextUtil::IntToString(filp.stride) + u" refused");
        return {};
    }
    const int64_t fits = room / filp.stride;
    if (filp.count < 0 || filp.count > fits) {
        WriteLogLine(u"SampleCell: " + std::u16string(what) + u" file list of " + TextUtil::IntToString(filp.count) +
                     u" entries cut to " + TextUtil::IntToString(fits));
        filp.count = static_cast<int32_t>(std::clamp<int64_t>(filp.count, 0, fits));
    }
    return filp;
}

// A sample's bytes as its big-endian form size says: the data fork cut to
// it, or the empty form when the size runs past the fork.
void FitSampleBytes(ByteBuffer& bytes, const std::u16string& name)
{
    const int64_t wanted = int64_t(bytes.GetUInt32BE(4)) + 8;
    if (bytes.Size() >= 8 && wanted <= bytes.Size()) {
        bytes.Resize(static_cast<int32_t>(wanted));
        return;
    }
    if (bytes.Size() > 0)
        WriteLogLine(u"SampleCell: sample " + name + u" claims " + TextUtil::IntToString(wanted) +
                     u" bytes, its data fork holds " + TextUtil::IntToString(bytes.Size()) + u"; held as empty");
    bytes.Allocate(8);
    bytes.PutTextAtOffset("FORM", 0);
}

// Where the files a bank names come from: bytes of the named instrument or
// sample (its type may change to the one found), false when it is not there.
struct FileSource {
    std::function<bool(FileName&, ByteBuffer&)> instrument;
    std::function<bool(FileName&, ByteBuffer&)> sample;
};

// Makes the file in target (its name, the volume and name text of a lone
// instrument's bank) a bank buffer with every file it names.
int GatherBank(ByteBuffer& target, std::u16string_view fileName, std::u16string_view volume,
               std::u16string_view loneName, const FileSource& source)
{
    const std::u16string kind = target.ReadText(1, 8, 4, true, false);
    std::vector<FileName> fetched;
    const auto enter = [&](const FileName& file) {
        if (static_cast<int>(fetched.size()) >= SampleCellFetchedFiles)
            return false;
        fetched.push_back(file);
        return true;
    };
    if (kind != u"AIFF") {
        const bool lone = kind != u"MixD";
        if (lone) {
            target.Replace(LoneInstrumentBank(volume, loneName, kind), 0, 0);
        }
        const FilpChunk bankFiles = FindFilp(target, 12, u"bank");
        std::vector<int64_t> instruments;
        for (int32_t i = 0; i < bankFiles.count; ++i) {
            FileName file = EntryAt(target, bankFiles.first + bankFiles.stride * i);
            if (!enter(file))
                continue;
            if (lone) {
                instruments.push_back(FindDfIDEntry(target, file.type, file.number, file.name));
                continue;
            }
            ByteBuffer instrument;
            if (!source.instrument(file, instrument)) {
                WriteLogLine(u"SampleCell: instrument " + file.name + u" is not there");
                return 1;
            }
            if (instrument.IsEmpty()) {
                WriteLogLine(u"SampleCell: instrument " + file.name + u" cannot be read; left out");
                continue;
            }
            const int32_t forkBytes = instrument.Size();
            PrependDfIDChunk(file.number, file.type, instrument, file.name);
            instruments.push_back(int64_t(target.Size()) + instrument.Size() - forkBytes);
            instrument.AppendTo(target);
        }
        for (const int64_t instrument : instruments) {
            if (instrument < 0)
                continue;
            const FilpChunk samples = FindFilp(target, instrument + 12, u"instrument");
            WriteLogLine(u"SampleCount:" + TextUtil::IntToString(samples.count));
            WriteLogLine(u"EntrySize:" + TextUtil::IntToString(samples.stride));
            // The entries are read before any sample is appended behind
            // them, so that growing the buffer moves nothing being read.
            std::vector<FileName> entries;
            for (int32_t k = 0; k < samples.count; ++k)
                entries.push_back(EntryAt(target, samples.first + samples.stride * k));
            for (FileName& file : entries) {
                if (!enter(file))
                    continue;
                ByteBuffer bytes;
                if (source.sample(file, bytes) &&
                    (file.type == u"Sd2f" || file.type == u"Sd2a" || file.type == u"SFIL")) {
                    file.type = u"AIFF";
                    fetched.back().type = file.type;
                }
                FitSampleBytes(bytes, file.name);
                PrependDfIDChunk(file.number, file.type, bytes, file.name);
                bytes.AppendTo(target);
            }
        }
    }
    ByteBuffer header;
    header.Allocate(SampleCellNameHeader);
    header.PutAnsiTextFixed(PathUtil::MakeValidFileName(fileName).substr(0, SampleCellNameHeader), 0,
                            SampleCellNameHeader);
    target.Replace(header, 0, 0);
    return 2;
}

// A file list keeps a Mac name's trailing spaces; the volume's catalog, as
// read, does not.
std::u16string CatalogName(const std::u16string& name)
{
    return TextUtil::TrimRight(name);
}

// The file of the name in the folder, also with ".aif" or ".aiff" behind it.
std::u16string FindBeside(std::u16string_view folder, const std::u16string& name)
{
    if (name.empty())
        return {};
    const std::u16string stem = PathUtil::AddTrailingSeparator(folder) + PathUtil::MakePathComponent(name);
    for (std::u16string_view ending : {u"", u".aif", u".aiff"})
        if (FileUtil::FileExists(stem + std::u16string(ending)))
            return stem + std::u16string(ending);
    return {};
}

} // namespace

int ReadSampleCell(std::u16string_view device, std::u16string_view sourcePath, int64_t firstSector,
                   ByteBuffer& target)
{
    ByteBuffer first;
    ReadDiskSectors(device, firstSector, 1, first);
    int64_t fileBytes = int64_t(first.GetUInt32BE(4)) + 8;
    int status = 1;
    if (first.Size() >= 4 && std::equal(first.Data(), first.Data() + 4, "FORM")) {
        status = ReadBytes(device, firstSector, fileBytes, target, false);
    } else if (IsSoundDesignerIFile(first)) {
        fileBytes = SoundDesignerIFileBytes(first);
        status = ReadBytes(device, firstSector, fileBytes, target, true);
    } else {
        ByteBuffer sc1;
        status = ReadBytes(device, firstSector, fileBytes, sc1, false);
        ConvertSC1ToSC2(sc1, target);
    }
    WriteLogLine(u"SampleCell Read");
    WriteLogLine(u"Instrument");
    WriteLogLine(u"FileSize:  " + TextUtil::IntToString(fileBytes));
    WriteLogLine(u"Status:    " + TextUtil::IntToString(status));

    const std::u16string fileName = PathUtil::GetFileName(sourcePath);
    HfsVolume volume;
    if (target.ReadText(1, 8, 4, true, false) != u"AIFF")
        volume = BuildHFSCatalogListing(device);
    int sampleIndex = 0;
    FileSource source;
    source.instrument = [&](FileName& file, ByteBuffer& bytes) {
        HfsFileForks forks;
        const int64_t sector = volume.name.empty() ? 0
                                                   : LocateHFSFile(device, volume, CatalogName(file.name), file.type,
                                                                   file.number, fileName, u"", forks);
        if (sector == 0)
            return false;
        // A fork at sector 1 is no file: the entry is left out with its samples.
        if (sector > 1)
            ReadBytes(device, sector, forks.dataLength, bytes, false);
        return true;
    };
    source.sample = [&](FileName& file, ByteBuffer& bytes) {
        HfsFileForks forks;
        const int64_t sector = volume.name.empty() ? 0
                                                   : LocateHFSFile(device, volume, CatalogName(file.name), file.type,
                                                                   file.number, sourcePath, u"", forks);
        WriteLogLine(u"SampleCell Read");
        WriteLogLine(u"Sample: " + file.name);
        WriteLogLine(u"FileLoc: " + TextUtil::IntToString(sector));
        WriteLogLine(u"FileSize: " + TextUtil::IntToString(int64_t(forks.dataLength)));
        WriteLogLine(u"NameID: " + file.type);
        WriteLogLine(u"SampleCount: " + TextUtil::IntToString(sampleIndex++));
        if (sector <= 1)
            return false;
        ReadBytes(device, sector, forks.dataLength, bytes, false);
        return true;
    };
    return GatherBank(target, fileName, u"MacintoshHD", fileName, source);
}

int ReadSampleCellFile(std::u16string_view path, ByteBuffer& target)
{
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path) || file.Size() < 12)
        return 1;
    if (std::equal(file.Data(), file.Data() + 4, "FORM"))
        target = std::move(file);
    else if (IsSoundDesignerIFile(file))
        target = std::move(file);
    else
        ConvertSC1ToSC2(file, target);
    const std::u16string folder = PathUtil::GetFolder(path);
    const auto fromFolder = [&](FileName& file, ByteBuffer& bytes) {
        const std::u16string found = FindBeside(folder, file.name);
        if (found.empty())
            return false;
        FileUtil::ReadFileRange(found, bytes, 0, MostFileBytes);
        return true;
    };
    TextList components;
    PathUtil::SplitComponents(path, components);
    std::u16string volume;
    for (const std::u16string& component : components)
        if (volume.empty())
            volume = component;
    const std::u16string name = PathUtil::GetFileName(path);
    return GatherBank(target, name, volume, PathUtil::RemoveExtension(name), FileSource{fromFolder, fromFolder});
}
