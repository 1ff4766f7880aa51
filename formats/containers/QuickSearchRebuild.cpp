// QuickSearchDatabase::Rebuild: the search locations scanned anew for patch
// and audio files, keeping the favourite bits of folders and files found
// again, with progress and a confirmed cancel that brings the previous tree
// back. The system's pseudo file systems are never scanned.
#include "formats/containers/QuickSearchDatabase.h"

#include "engine/core/ProgressReporter.h"
#include "formats/containers/MonolithContainerReader.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/FileSystem.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"

#include <cstring>
#include <ctime>
#include <string>
#include <sys/vfs.h>

namespace {

// What the system folder stood for: the kernel's view of the processes.
constexpr const char* SystemFolder = "/proc/";

// File systems that show the kernel's state rather than files.
bool IsPseudoFileSystem(const Path& folder)
{
    struct statfs about {};
    if (statfs(folder.ToNativeText().c_str(), &about) != 0)
        return false;
    switch (static_cast<unsigned long>(about.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x1cd1:     // devpts
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0xcafe4a11: // bpf
    case 0x6165676c: // pstore
    case 0x62656570: // configfs
    case 0x42494e4d: // binfmt_misc
        return true;
    default:
        return false;
    }
}

String SizeText(double bytes)
{
    String text;
    text.FormatByteSize(bytes, true);
    return text;
}

bool IsExtension(const String& extension, const char* wanted)
{
    return extension.Text() != nullptr && std::strcmp(extension.Text(), wanted) == 0;
}

// Opens a plain file, or the container a path leads into with the member's
// data found; the file is left at the data.
bool OpenMember(const Path& path, File& file, uint32_t magic, MonolithEntryHeader* header)
{
    if (path.GetKind() != PathKind::ThroughContainer)
        return file.Open(path, false, false, false, NoFileType) == ResultOk;
    Path container, member;
    MonolithEntryHeader found;
    uint32_t offset = 0;
    if (!path.SplitContainerPath(container, member) ||
        file.Open(container, false, false, false, NoFileType) != ResultOk)
        return false;
    offset = HasPatchHeader(file) ? ContainerFileHeader::Size : 0;
    if (!MonolithContainerReader().OpenEntry(file, member, offset, magic, header ? *header : found))
        return false;
    return SeekFileTo(file, offset);
}

} // namespace

uint32_t GetFileSizeOfPath(const Path& path)
{
    File file;
    MonolithEntryHeader header;
    if (!OpenMember(path, file, MonolithSampleMagic, &header))
        return 0;
    if (path.GetKind() == PathKind::ThroughContainer)
        return header.dataSize;
    return file.GetSize();
}

void QuickSearchDatabase::ReadPatchInfo(QuickSearchEntry& record, const Path& path)
{
    record.path = path.GetFileNamePath();
    bool firstGeneration = CheckPatchFileMagic(path);
    File file;
    if (!OpenMember(path, file, MonolithPatchMagic, nullptr))
        return;
    if (!firstGeneration) {
        unsigned char bytes[ContainerFileHeader::Size];
        ContainerFileHeader header;
        if (file.Read(bytes, sizeof bytes) == sizeof bytes && ContainerFileHeader::Recognise(bytes, header)) {
            record.size = header.sampleBytesLow;
            std::memcpy(record.author, header.author, sizeof record.author);
        }
        return;
    }
    unsigned char bytes[PatchFileHeader::Size];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes)
        return;
    String extension = path.GetExtension();
    extension.MakeUpper();
    bool multi = IsExtension(extension, "VQM");
    uint32_t first = multi ? 0xAB85EF01 : 0x7FA89012, second = multi ? 0xA4D6E55A : 0xB36EE55E;
    for (bool reversed : {false, true}) {
        uint32_t kind = LoadU32(bytes, reversed);
        if (kind == first || kind == second) {
            record.size = LoadU32(bytes + 28, reversed);
            return;
        }
    }
}

QuickSearchFolder* QuickSearchDatabase::FindPreviousFolder(const Path& path)
{
    if (!previousRoots || path.GetComponentCount() == 0)
        return nullptr;
    Path volume = path.GetLeadingComponents(1);
    QuickSearchFolder* record = nullptr;
    for (QuickSearchFolder& root : *previousRoots)
        if (root.path.GetLeadingComponents(1).Equals(volume)) {
            record = &root;
            break;
        }
    // Down one component at a time from the first previous root on the volume.
    while (record != nullptr && !record->path.Equals(path)) {
        int k = record->path.GetComponentCount() + 1;
        if (path.GetComponentCount() < k)
            return nullptr;
        Path leading = path.GetLeadingComponents(k);
        QuickSearchFolder* next = nullptr;
        for (QuickSearchFolder& sub : record->subfolders)
            if (next == nullptr && sub.path.Equals(leading))
                next = &sub;
        record = next;
    }
    return record;
}

void QuickSearchDatabase::ReportScanned()
{
    if (progress == nullptr)
        return;
    scannedText = SizeText(bytesScanned);
    statusText = String((std::string("scanning drive (") + (scannedText.Text() ? scannedText.Text() : "") + " / " +
                         (totalText.Text() ? totalText.Text() : "") + ")")
                            .c_str());
    meterTexts[1] = statusText.Text();
    meters[1] = bytesTotal > 0 ? float(bytesScanned / bytesTotal) : 0.0f;
    progress->SetMeters(meters, meterTexts, -1);
}

bool QuickSearchDatabase::ScanFolder(QuickSearchFolder& record, uint32_t formats)
{
    if (record.path.Equals(systemFolder) || IsPseudoFileSystem(record.path))
        return false;
    DirectoryScanner scan;
    if (scan.Open(record.path, false, false, false, false) != ResultOk)
        return false;
    bool plain = record.path.GetKind() == PathKind::FileSystem;
    QuickSearchFolder* previous = FindPreviousFolder(record.path);
    if (record.path.GetKind() != PathKind::ThroughContainer && previous != nullptr)
        record.attributes |= previous->attributes & ~uint32_t(1);
    while (scan.Next() == ResultOk) {
        const Path& entry = scan.GetCurrentPath();
        if (entry.IsEmpty())
            continue;
        if (cancelled)
            return true;
        if (plain) {
            bytesScanned += scan.GetSizeAsDouble();
            ReportScanned();
        }
        if (scan.IsFolder()) {
            ScanSubfolder(record, entry, formats);
            continue;
        }
        Path name = entry.GetFileNamePath();
        QuickSearchEntry* previousFile = previous != nullptr ? previous->FindFile(name) : nullptr;
        String extension = entry.GetExtension();
        extension.MakeUpper();
        if (!GetAudioFileType(entry, false)) {
            uint32_t kind = (formats >> QuickSearchInstrumentBit & 1) && IsExtension(extension, "VQI") ? 26
                            : (formats >> QuickSearchBankBit & 1) && IsExtension(extension, "VQB")     ? 25
                            : (formats >> QuickSearchMultiBit & 1) && IsExtension(extension, "VQM")    ? 24
                                                                                                       : 0;
            if (kind == 0)
                continue;
            QuickSearchEntry found;
            ReadPatchInfo(found, entry);
            found.attributes |= uint32_t(1) << kind;
            record.attributes |= uint32_t(1) << kind;
            if (previousFile != nullptr)
                found.attributes = previousFile->attributes;
            record.files.push_back(std::move(found));
            continue;
        }
        record.attributes |= uint32_t(1) << QuickSearchSampleBit;
        if ((formats >> QuickSearchSampleBit & 1) == 0)
            continue;
        QuickSearchEntry found;
        found.path = name;
        found.size = GetFileSizeOfPath(entry);
        if (found.size != 0) {
            Sample sample;
            if (sample.Load(entry, 0, true, 0) == 0) {
                found.sampleRate = uint32_t(sample.sampleRate);
                found.bitsPerSample = uint32_t(sample.bitsPerSample);
                found.channels = uint32_t(sample.channelCount);
            }
        }
        found.attributes = (previousFile != nullptr ? previousFile->attributes : 0) |
                           uint32_t(1) << QuickSearchSampleBit;
        record.files.push_back(std::move(found));
    }
    return true;
}

void QuickSearchDatabase::ScanSubfolder(QuickSearchFolder& parent, const Path& path, uint32_t formats)
{
    QuickSearchFolder record;
    record.path = path;
    ScanFolder(record, formats);
    if (cancelled)
        return;
    if (record.HasAttribute(QuickSearchSampleBit) || !record.files.empty() || !record.subfolders.empty()) {
        String shown = record.path.GetDisplayText();
        parent.subfolders.push_back(std::move(record));
        if (progress != nullptr)
            progress->SetStatusText(shown.Text() != nullptr ? shown.Text() : "");
    }
    if (progress != nullptr && progress->TakeFlag(0) && progress->Ask("really cancel scan process?"))
        cancelled = true;
}

void QuickSearchDatabase::Rebuild(uint32_t formats, ProgressReporter* reporter)
{
    if (formats == 0)
        return;
    std::vector<Path> locations = SearchLocationsSource != nullptr ? SearchLocationsSource() : std::vector<Path>();
    int n = int(locations.size());
    progress = reporter;
    progress->SetStep(2, 1);
    progress->SetTitle("rebuilding quicksearch DB");
    std::fill(std::begin(meters), std::end(meters), 0.0f);
    std::fill(std::begin(meterTexts), std::end(meterTexts), nullptr);
    meterTexts[0] = "Preparing...";
    progress->SetMeters(meters, meterTexts, -1);
    LoadSampleEntries();
    bytesScanned = bytesTotal = 0;
    previousRoots.reset();
    if (!roots.empty())
        previousRoots = std::make_unique<std::vector<QuickSearchFolder>>(std::move(roots));
    systemFolder.SetFromNativeText(SystemFolder);
    roots.clear();
    cancelled = false;
    bool scanned = false;
    // The tree the rebuild began with goes back unless the scan is kept; a
    // scan given up without such a tree leaves none.
    const auto endScan = [this](bool keep, bool givenUp) {
        if (previousRoots) {
            if (keep)
                roots = std::move(*previousRoots);
            previousRoots.reset();
        } else if (givenUp) {
            roots.clear();
        }
        progress = nullptr;
    };
    // A scan that throws halfway (memory, a file system fault) leaves a
    // partial tree that the save at shut-down would write over the user's
    // database and favourites: it is given up as a cancelled one is.
    try {
        for (int i = 0; i < n; ++i) {
            const Path& location = locations[std::size_t(i)];
            if (location.IsEmpty())
                continue;
            double total = 0, free = 0;
            GetDiskSpace(location, total, free);
            bytesTotal = total - free;
            bytesScanned = 0;
            totalText = SizeText(bytesTotal);
            meters[0] = (1.0f / float(n)) * float(i + 1);
            String shown = location.GetDisplayText();
            locationText = std::string("scanning ") + (shown.Text() != nullptr ? shown.Text() : "") + " (" +
                           std::to_string(i + 1) + " / " + std::to_string(n) + ")";
            meterTexts[0] = locationText.c_str();
            meterTexts[1] = "scanning drive...";
            roots.emplace_back();
            roots.back().path = location;
            cancelled = false;
            scanned = ScanFolder(roots.back(), formats) || scanned;
            if (cancelled)
                break;
            if (roots.back().subfolders.empty() && roots.back().files.empty())
                roots.pop_back();
        }
    } catch (...) {
        endScan(true, true);
        throw;
    }
    // A rebuild that could scan nothing (no search location, or none that
    // can be read now, as a drive that is not there) keeps the database as
    // it was, as a cancelled one does: the user's favourites are not thrown
    // away for an empty tree that the save at shut-down would write over
    // the file.
    const bool keep = cancelled || !scanned;
    endScan(keep, cancelled);
    if (keep)
        return;
    sampleEntriesLoaded = true;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t time = os::FileTimeFromUnix(now.tv_sec, now.tv_nsec);
    rebuildTimeHigh = uint32_t(time >> 32);
    rebuildTimeLow = uint32_t(time);
    rebuildFormats = formats;
    // The new file replaces the old one only once it is complete.
    if (!roots.empty())
        Save();
}
