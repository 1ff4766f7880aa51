/*
 * Gathers one volume, performance, patch or sample of a Roland disk, together with the objects
 * below it, into a self-contained image. ReadRoland turns the object's address into a number and
 * hands it to an ImageBuilder, whose Place methods descend from volume to performance, patch,
 * partial and sample. On the way, references change from disk numbers to image numbers, given in
 * order of first use. KeepSampleData then cuts the samples to the words they need, and Join lays
 * out header, directories, records and data. The three steps depend on each other and must run in
 * this order.
 */
#include "converter/hardware/roland/RolandImage.h"

#include "converter/hardware/roland/RolandDisk.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t Sector = 512;
// Sixteen entries fill a sector, which the divisions by 16 below rely on.
constexpr int32_t EntryBytes = 32;
// A sample record of 48 bytes can cross from one sector into the next, so these records are cut
// from their area read as a whole.
constexpr int32_t VolumeBytes = 256, PerformanceBytes = 512, PatchBytes = 512, PartialBytes = 128, SampleBytes = 48;
// Put in place of a loop or release start that lies beyond the sample's bytes.
constexpr int64_t LoopStartMark = 444444, ReleaseStartMark = 44444;

using Bytes = std::vector<uint8_t>;

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
void PutLe16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void PutLe32(uint8_t* at, uint32_t value)
{
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}
// Extends the sign, so that FF FF FF reads as -1 and not as 16777215.
int32_t Get24(const uint8_t* at)
{
    const int32_t value = at[0] | at[1] << 8 | at[2] << 16;
    return value & 0x800000 ? value - 0x1000000 : value;
}
// Keeps the low 24 bits; a small negative difference is stored in two's complement and comes back
// through Get24 unchanged.
void Put24(uint8_t* at, int64_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
}

// count bytes at offset of a buffer read from the medium; zeros where it
// holds none.
Bytes Slice(const ByteBuffer& buffer, int64_t offset, int32_t count)
{
    Bytes bytes(static_cast<std::size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        if (offset + i >= 0 && offset + i < buffer.Size())
            bytes[static_cast<std::size_t>(i)] = buffer.Data()[offset + i];
    return bytes;
}

void Append(Bytes& section, const Bytes& bytes) { section.insert(section.end(), bytes.begin(), bytes.end()); }

// Builds a single image: one Place call for the top object, then KeepSampleData once, then Join.
// Objects lower down are added to growing sections, and the counters give the number the next one
// will have.
class ImageBuilder {
public:
    explicit ImageBuilder(std::u16string_view source) : source_(source)
    {
        header_.assign(Sector, 0);
        // RolandEmptySlot in these tables means that the partial or sample has no place in the
        // image yet.
        partialNumbers_.fill(RolandEmptySlot);
        sampleNumbers_.fill(RolandEmptySlot);
        ReadDiskSectors(source_, RolandFatSector, RolandFatSectors, fat_);
    }

    // Looks from entry v on for the first one whose type byte at 16 is 0x40 and makes it the
    // header's entry. If there is none, the image gets no volume and no performances.
    void PlaceVolume(int32_t v, int64_t address)
    {
        ByteBuffer entry;
        for (;; ++v) {
            if (v >= RolandMaxVolumes) {
                WriteLogLine(u"Roland: no volume entry from the requested volume on");
                return;
            }
            ReadDiskSectors(source_, RolandVolumeDirSector + v / 16, 1, entry);
            if (entry.GetIntLE((v % 16) * EntryBytes + 16, 1) == 0x40)
                break;
        }
        const Bytes dir = Slice(entry, (v % 16) * EntryBytes, EntryBytes);
        std::copy(dir.begin(), dir.end(), header_.begin());
        ByteBuffer record;
        ReadDiskSectors(source_, address / Sector, 1, record);
        volume_ = Slice(record, address % Sector, VolumeBytes);
        // The volume's 64 performance slots start at byte 32. A performance named by two slots is
        // stored twice, each slot with its own number, while the patches below are shared.
        for (int slot = 0; slot < 64; ++slot) {
            uint8_t* at = volume_.data() + 32 + 2 * slot;
            const uint16_t p = Le16(at);
            if (p == RolandEmptySlot)
                continue;
            if (p >= RolandMaxPerformances) {
                WriteLogLine(u"Roland: performance " + TextUtil::IntToString(p) + u" of the volume is past the directory");
                PutLe16(at, RolandEmptySlot);
                continue;
            }
            // Written before the call, because PlacePerformance raises the counter: its value now
            // is the number the performance is about to get.
            PutLe16(at, performances_);
            PlacePerformance(p, false, -1);
        }
        PutLe16(header_.data() + RolandImageCounts, 1);
    }

    // A top performance is read from its address and its entry goes to the header; one below a
    // volume is found by its number and its entry goes to the directory section. The record is
    // appended first and its patch slots are then rewritten in place.
    void PlacePerformance(int32_t p, bool top, int64_t address)
    {
        ByteBuffer sector;
        ReadDiskSectors(source_, top ? address / Sector : RolandPerformanceSector + p, 1, sector);
        Bytes record = Slice(sector, top ? address % Sector : 0, PerformanceBytes);
        PlaceEntry(RolandPerformanceDirSector, p, top, performanceDir_);
        ++performances_;
        const std::size_t at = performanceRecords_.size();
        Append(performanceRecords_, record);
        // Marks slots that already hold an image number. With nothing placed before, slots naming
        // patches 40, 7, 40 become 0, 1, 0, and the mark keeps the third from being read as patch
        // 0 of the disk.
        std::array<bool, 32> done{};
        for (int slot = 0; slot < 32; ++slot) {
            if (done[static_cast<std::size_t>(slot)])
                continue;
            uint8_t* field = performanceRecords_.data() + at + 256 + 2 * slot;
            const uint16_t q = Le16(field);
            if (q == RolandEmptySlot)
                continue;
            done[static_cast<std::size_t>(slot)] = true;
            if (q >= RolandMaxPatches) {
                WriteLogLine(u"Roland: patch " + TextUtil::IntToString(q) + u" of a performance is past the directory");
                PutLe16(field, RolandEmptySlot);
                continue;
            }
            // A patch placed for an earlier performance is used again; its position in patchList_
            // is its number in the image.
            const auto placed = std::find(patchList_.begin(), patchList_.end(), q);
            if (placed != patchList_.end()) {
                PutLe16(field, static_cast<uint32_t>(placed - patchList_.begin()));
                continue;
            }
            const auto index = static_cast<uint32_t>(patchList_.size());
            patchList_.push_back(q);
            PutLe16(field, index);
            // Later slots of this part list naming the same patch take its
            // index now, before any index written could be mistaken for a
            // patch number.
            for (int later = slot + 1; later < 32; ++later) {
                uint8_t* other = performanceRecords_.data() + at + 256 + 2 * later;
                if (!done[static_cast<std::size_t>(later)] && Le16(other) == q) {
                    PutLe16(other, index);
                    done[static_cast<std::size_t>(later)] = true;
                }
            }
            PlacePatch(q, false, -1);
        }
    }

    // Appends the patch and renumbers the partials of its 88 keys. The partial numbers are kept
    // across patches, so a partial that several keys or patches use is stored once.
    void PlacePatch(int32_t q, bool top, int64_t address)
    {
        ByteBuffer sector;
        ReadDiskSectors(source_, top ? address / Sector : RolandPatchSector + q, 1, sector);
        const Bytes record = Slice(sector, top ? address % Sector : 0, PatchBytes);
        PlaceEntry(RolandPatchDirSector, q, top, patchDir_);
        ++patches_;
        const std::size_t at = patchRecords_.size();
        Append(patchRecords_, record);
        for (int key = 0; key < 88; ++key) {
            uint8_t* field = patchRecords_.data() + at + 256 + 2 * key;
            const uint16_t r = Le16(field);
            if (r == RolandEmptySlot)
                continue;
            if (r >= RolandMaxPartials) {
                WriteLogLine(u"Roland: partial " + TextUtil::IntToString(r) + u" of a patch is past the directory");
                PutLe16(field, RolandEmptySlot);
                continue;
            }
            if (partialNumbers_[r] == RolandEmptySlot) {
                // Must be set before PlacePartial, which raises the counter.
                partialNumbers_[r] = static_cast<uint16_t>(partials_);
                PlacePartial(r);
            }
            PutLe16(patchRecords_.data() + at + 256 + 2 * key, partialNumbers_[r]);
        }
    }

    void PlacePartial(int32_t r)
    {
        // The whole partial area and its directory are read at the first partial and kept, so that
        // later ones need no further disk access.
        if (partialArea_.IsEmpty())
            ReadDiskSectors(source_, RolandPartialSector, RolandMaxPartials * PartialBytes / Sector, partialArea_);
        if (partialDir_.IsEmpty())
            ReadDiskSectors(source_, RolandPartialDirSector, 256, partialDir_);
        ++partials_;
        const std::size_t at = partialRecords_.size();
        Append(partialRecords_, Slice(partialArea_, int64_t(r) * PartialBytes, PartialBytes));
        Append(partialDirSection_, Slice(partialDir_, int64_t(r) * EntryBytes, EntryBytes));
        for (const int offset : {16, 32, 48, 64}) {
            const uint16_t t = Le16(partialRecords_.data() + at + offset);
            // Such a slot keeps its value. It cannot be taken for a sample of the image, as each
            // sample is numbered once and those numbers stay below RolandMaxSamples.
            if (t >= RolandMaxSamples) {
                if (t != RolandEmptySlot)
                    WriteLogLine(u"Roland: sample " + TextUtil::IntToString(t) + u" of a partial is past the directory");
                continue;
            }
            if (sampleNumbers_[t] == RolandEmptySlot) {
                sampleNumbers_[t] = static_cast<uint16_t>(samples_);
                PlaceSample(t);
            }
            PutLe16(partialRecords_.data() + at + offset, sampleNumbers_[t]);
        }
    }

    // Appends record and directory entry together, so that the i-th of one belongs to the i-th of
    // the other; KeepSampleData pairs them by that index.
    void PlaceSample(int32_t t)
    {
        if (sampleArea_.IsEmpty())
            ReadDiskSectors(source_, RolandSampleSector, RolandMaxSamples * SampleBytes / Sector, sampleArea_);
        if (sampleDir_.IsEmpty())
            ReadDiskSectors(source_, RolandSampleDirSector, 512, sampleDir_);
        ++samples_;
        Append(sampleRecords_, Slice(sampleArea_, int64_t(t) * SampleBytes, SampleBytes));
        Append(sampleDirSection_, Slice(sampleDir_, int64_t(t) * EntryBytes, EntryBytes));
    }

    // The header's entry is the sample's own once its data is placed (see
    // Join), so that both name the image's clusters.
    void PlaceTopSample(int32_t t)
    {
        PlaceSample(t);
        topSample_ = true;
    }

    // Runs once, after the last sample is placed: it rewrites the records' points in place, and a
    // second pass would shift them again.
    void KeepSampleData()
    {
        for (int32_t i = 0; i < samples_; ++i)
            KeepSample(sampleRecords_.data() + SampleBytes * i, sampleDirSection_.data() + EntryBytes * i, i);
    }

    void Join(ByteBuffer& image)
    {
        // The counts go into the header before it is copied to out; the section pointers below are
        // written to the copy.
        PutLe16(header_.data() + 78, static_cast<uint32_t>(performances_));
        PutLe16(header_.data() + 80, static_cast<uint32_t>(patches_));
        PutLe16(header_.data() + 82, static_cast<uint32_t>(partials_));
        PutLe16(header_.data() + 84, static_cast<uint32_t>(samples_));
        Bytes out = header_;
        // Writes the section's first sector into the header, then pads the section to full
        // sectors. Three sample records, 144 bytes, thus take one sector. An empty section takes
        // no room and leaves its pointer at 0.
        const auto add = [&](const Bytes& section, int32_t headerAt) {
            if (section.empty())
                return;
            PutLe32(out.data() + headerAt, static_cast<uint32_t>(out.size() / Sector));
            Append(out, section);
            out.resize((out.size() + Sector - 1) / Sector * Sector, 0);
        };
        add(performanceDir_, RolandImagePerformanceDir);
        add(patchDir_, RolandImagePatchDir);
        add(partialDirSection_, RolandImagePartialDir);
        // The byte where the sample directory begins, needed below to correct its entries.
        const std::size_t entries = out.size();
        add(sampleDirSection_, RolandImageSampleDir);
        add(volume_, RolandImageVolumes);
        add(performanceRecords_, RolandImagePerformances);
        add(patchRecords_, RolandImagePatches);
        add(partialRecords_, RolandImagePartials);
        add(sampleRecords_, RolandImageSamples);
        // Sample data has to begin on a cluster boundary, as the directory entries count in
        // clusters.
        out.resize((out.size() + RolandClusterBytes - 1) / RolandClusterBytes * RolandClusterBytes, 0);
        const auto clusters = static_cast<uint32_t>(out.size() / RolandClusterBytes);
        // KeepSample counted start clusters from the beginning of the data. With 2 clusters in
        // front of it, a sample at data cluster 3 now starts at cluster 5.
        for (int32_t i = 0; i < samples_; ++i) {
            uint8_t* entry = out.data() + entries + EntryBytes * i + 28;
            PutLe16(entry, (Le16(entry) + clusters) & 0xFFFF);
        }
        // Comes after the correction, so that the header's copy of the entry has the final cluster
        // number too.
        if (topSample_)
            std::copy(out.begin() + static_cast<std::ptrdiff_t>(entries),
                      out.begin() + static_cast<std::ptrdiff_t>(entries) + EntryBytes, out.begin());
        PutLe32(out.data() + RolandImageData, static_cast<uint32_t>(out.size() / Sector));
        image.AllocateFilled(static_cast<int32_t>(out.size() + data_.size()), [&](uint8_t* bytes) {
            std::copy(out.begin(), out.end(), bytes);
            std::copy(data_.begin(), data_.end(), bytes + out.size());
        });
    }

private:
    // The object's directory entry goes to the header (the top object) or
    // to its section.
    void PlaceEntry(int32_t dirSector, int32_t n, bool top, Bytes& section)
    {
        ByteBuffer sector;
        ReadDiskSectors(source_, dirSector + n / 16, 1, sector);
        const Bytes entry = Slice(sector, (n % 16) * EntryBytes, EntryBytes);
        if (top)
            std::copy(entry.begin(), entry.end(), header_.begin());
        else
            Append(section, entry);
    }

    // Cuts the sample to the stretch it needs, appends that to data_ and makes the record's points
    // count from the new first word. Points are in 16-bit words, while L, K and allocated are in
    // bytes, hence the factors of 2.
    void KeepSample(uint8_t* record, uint8_t* entry, int32_t index)
    {
        const int64_t S = Get24(record + 17);
        int64_t LS = Get24(record + 21), LE = Get24(record + 25), RS = Get24(record + 29), RE = Get24(record + 33);
        const int M = record[36];
        const bool release = M == 1 || M == 3;
        const int64_t allocated = int64_t(Le16(entry + 30)) * RolandClusterBytes;
        // The word after the last one needed: the release end counts when M is 1 or 3, otherwise
        // the loop end.
        int64_t E = (release ? RE : LE) + 1;
        int64_t L = allocated;
        if (2 * E <= allocated)
            L = 2 * E + 2;
        if (2 * LS > L)
            LS = LoopStartMark;
        // An end past the limit is pulled back: with L at 2000 bytes, an LE of 1200 becomes 999
        // and E becomes 1000.
        if (2 * LE > L) {
            E = L / 2;
            LE = E - 1;
        } else if (!release) {
            L = 2 * LE + 2;
            E = LE + 1;
        }
        if (release) {
            if (2 * RS > L)
                RS = ReleaseStartMark;
            if (2 * RE > L) {
                E = L / 2;
                RE = E - 1;
            } else {
                L = 2 * RE + 2;
            }
        }
        if (2 * E > L)
            E = L / 2;
        // When the start lies after the loop start, the loop still needs the words before S, so
        // keeping begins at LS. With M = 0, S = 500, LS = 100, LE = 999 and enough allocated, F is
        // 100, K is 2 * (1000 - 100) + 2 = 1802 bytes, and the record gets 400, 0 and 899.
        const bool fromLoop = S > LS && M != 2 && M != 5 && M != 6;
        const int64_t F = fromLoop ? LS : S;
        const int64_t K = 2 * (E - F) + 2;
        if (fromLoop) {
            Put24(record + 17, S - LS);
            Put24(record + 21, 0);
            Put24(record + 25, LE - LS);
        } else {
            Put24(record + 17, 0);
            Put24(record + 21, LS - S);
            Put24(record + 25, E - S);
        }
        if (release) {
            // The release points move by the same F, whichever of the two starts was taken.
            Put24(record + 29, RS - F);
            Put24(record + 33, RE - F);
        }
        // data_ grows by whole clusters, so this is a multiple of RolandClusterBytes and the
        // divisions of it below are exact.
        const int64_t position = static_cast<int64_t>(data_.size());
        // Nothing can be kept when the end lies before the start, the start is negative or the
        // first cluster is below 2. The entry then gets a length of 0 clusters but stays in the
        // directory, so the numbers of the other samples hold.
        if (K <= 0 || 2 * F < 0 || Le16(entry + 28) < 2) {
            WriteLogLine(u"Roland: sample " + TextUtil::IntToString(index) + u" keeps no data");
            PutLe16(entry + 28, static_cast<uint32_t>(position / RolandClusterBytes));
            PutLe16(entry + 30, 0);
            return;
        }
        // The limit counts words, hence the doubling. Only this sample loses its data; a shorter
        // one after it may still fit.
        if (position + K > 2 * RolandImageWordLimit) {
            WriteLogLine(u"Roland: sample " + TextUtil::IntToString(index) + u" would pass " +
                         TextUtil::IntToString(RolandImageWordLimit) + u" words; its data is left out");
            PutLe16(entry + 28, static_cast<uint32_t>(position / RolandClusterBytes));
            PutLe16(entry + 30, 0);
            return;
        }
        // Clusters are numbered from 2, so cluster 2 begins at RolandDataSector itself.
        const int64_t chainStart = RolandDataSector + int64_t(RolandClusterSectors) * (int64_t(Le16(entry + 28)) - 2);
        // For F = 300 the data starts at byte 600, which is the chain's second sector with o = 88.
        const int64_t first = chainStart + (2 * F) / Sector;
        const int64_t o = (2 * F) % Sector;
        // The kept bytes lie in the chain's lead-th cluster on, from skip
        // inside it: the chain is walked from its start, as a scattered
        // chain's lead-th cluster is not the lead-th one on the disk.
        const int64_t lead = (2 * F) / RolandClusterBytes;
        const int64_t skip = (2 * F) % RolandClusterBytes;
        // Counts from the start of the chain, the skipped lead clusters included, because the
        // check below begins there too.
        const auto n = static_cast<int32_t>(lead + (skip + K + RolandClusterBytes - 1) / RolandClusterBytes);
        const int64_t rounded = (K + RolandClusterBytes - 1) / RolandClusterBytes * RolandClusterBytes;
        // The room is filled with zeros before reading, so a short read leaves silence and the
        // following samples keep their positions.
        data_.resize(static_cast<std::size_t>(position + rounded), 0);
        std::vector<int32_t> clusters;
        ByteBuffer read;
        // On true, one straight read from first is enough. Otherwise the clusters listed are read
        // after the lead ones are dropped; the minimum keeps the erase within a chain shorter than
        // lead.
        if (CheckRolandClusterChain(n, chainStart, fat_, clusters)) {
            ReadDiskSectors(source_, first, static_cast<int32_t>((o + K + Sector - 1) / Sector), read);
            CopyKept(read, o, K, position);
        } else {
            clusters.erase(clusters.begin(), clusters.begin() + std::min<int64_t>(lead, int64_t(clusters.size())));
            ReadRolandClusterChain(source_, clusters, read);
            CopyKept(read, skip, K, position);
        }
        // From here on the entry describes the sample's place in the data being built and no
        // longer its chain on the disk.
        PutLe16(entry + 28, static_cast<uint32_t>(position / RolandClusterBytes));
        PutLe16(entry + 30, static_cast<uint32_t>(rounded / RolandClusterBytes));
    }

    // K bytes of what was read, from offset on, to the data at position;
    // what the read does not hold stays zero.
    void CopyKept(const ByteBuffer& read, int64_t offset, int64_t K, int64_t position)
    {
        // A read that ends before offset would give a negative count, which the clamp turns into
        // 0.
        const int64_t count = std::clamp<int64_t>(read.Size() - offset, 0, K);
        // An empty read has no bytes to point into.
        if (count > 0)
            std::copy_n(read.Data() + offset, count, data_.begin() + position);
    }

    std::u16string source_;
    // Apart from fat_, these stay empty until the first partial or sample needs them.
    ByteBuffer fat_, partialArea_, partialDir_, sampleArea_, sampleDir_;
    Bytes header_, volume_, performanceDir_, patchDir_, partialDirSection_, sampleDirSection_;
    Bytes performanceRecords_, patchRecords_, partialRecords_, sampleRecords_, data_;
    // Each is both the number of objects placed so far and the number of the next one.
    int32_t performances_ = 0, patches_ = 0, partials_ = 0, samples_ = 0;
    bool topSample_ = false;
    // Disk numbers of the patches placed through performances; the index is the number in the
    // image.
    std::vector<uint16_t> patchList_;
    std::array<uint16_t, RolandMaxPartials> partialNumbers_{};
    std::array<uint16_t, RolandMaxSamples> sampleNumbers_{};
};

// The object's number from its address, or -1 outside its area.
int32_t ObjectNumber(const CRolandDiskLocations& d, int64_t address, int kind)
{
    const auto number = [&](int64_t start, int32_t bytes, int32_t count) -> int32_t {
        if (address < start || address >= start + int64_t(bytes) * count)
            return -1;
        return static_cast<int32_t>((address - start) / bytes);
    };
    switch (kind) {
    case RolandVolumeKind: return number(d.VolumeParamsStart, VolumeBytes, RolandMaxVolumes);
    case RolandPerformanceKind: return number(d.PerformanceParamsStart, PerformanceBytes, RolandMaxPerformances);
    case RolandPatchKind: return number(d.PatchParamsStart, PatchBytes, RolandMaxPatches);
    case RolandSampleKind: return number(d.SampleParamsStart, SampleBytes, RolandMaxSamples);
    // Other kinds, partials included, cannot be the top object.
    default: return -1;
    }
}

} // namespace

// The result is 2 in each case. When the address lies outside its area, the image is still built,
// with a header whose counts are 0 and no sections.
int ReadRoland(std::u16string_view source, ByteBuffer& image, int64_t address, int kind)
{
    WriteLogLine(u"Entering ReadRoland");
    WriteLogLine(u"  DirLoc: " + TextUtil::IntToString(address));
    CRolandDiskLocations locations;
    ReadRolandDiskLocations(source, locations);
    ImageBuilder builder(source);
    const int32_t number = ObjectNumber(locations, address, kind);
    if (number < 0) {
        WriteLogLine(u"Roland: the object at " + TextUtil::IntToString(address) + u" lies outside its area");
    } else if (kind == RolandVolumeKind) {
        builder.PlaceVolume(number, address);
    } else if (kind == RolandSampleKind) {
        builder.PlaceTopSample(number);
    } else if (kind == RolandPerformanceKind) {
        // True makes the object the top one, read from its address and with its directory entry in
        // the header.
        builder.PlacePerformance(number, true, address);
    } else {
        builder.PlacePatch(number, true, address);
    }
    builder.KeepSampleData();
    builder.Join(image);
    return 2;
}
