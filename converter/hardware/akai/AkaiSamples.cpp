#include "converter/hardware/akai/AkaiSamples.h"

#include "converter/samples/AkaiNames.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/model/ZoneModel.h"
#include "converter/hardware/akai/AkaiDisk.h"

#include <algorithm>
#include <unordered_set>
#include <cmath>

namespace akai {

namespace {

using TextUtil::IntToString;

int32_t Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

bool IsSample(int type) { return type == S1000Sample || type == S3000Sample; }
bool IsLeftSuffix(std::u16string_view suffix) { return suffix == u" L" || suffix == u"-L"; }

std::u16string Suffix(std::u16string_view name) { return TextUtil::Right(2, name); }
std::u16string Stem(std::u16string_view name) { return TextUtil::Left(std::max(0, int(name.size()) - 2), name); }

bool SampleLoops(const ByteBuffer& volume, int32_t header)
{
    return Byte(volume, header + 16) != 0 && Byte(volume, header + 19) < 2 && volume.GetUInt16LE(header + 48) != 0;
}

// The sample words of a header, never more than the image could hold.
int32_t Words(const ByteBuffer& volume, int32_t header)
{
    return std::clamp(volume.GetInt32LE(header + 26), 0, volume.Size() / 2);
}

// Where a sample's words begin: they fill the end of its object.
int32_t DataStart(const ByteBuffer& volume, int32_t entry, int32_t header)
{
    const int64_t start = int64_t(header) + volume.GetIntLE(entry + 17, 3) - 2 * int64_t(Words(volume, header));
    return static_cast<int32_t>(std::clamp<int64_t>(start, 0, volume.Size()));
}

// Copies count 16-bit words from the volume at start into every second word
// of the data from word slot, as far as both reach.
void Interleave(const ByteBuffer& volume, int32_t start, int32_t count, ByteBuffer& data, int slot, int channels)
{
    for (int32_t i = 0; i < count; ++i) {
        const int64_t from = int64_t(start) + 2 * int64_t(i);
        const int64_t to = (int64_t(i) * channels + slot) * 2;
        if (from + 2 > volume.Size() || to + 2 > data.Size())
            return;
        data.Data()[to] = volume.Data()[from];
        data.Data()[to + 1] = volume.Data()[from + 1];
    }
}

// A header whose second byte is ":" names a file outside the image.
bool HoldsOutsidePath(const ByteBuffer& volume, int32_t header) { return Byte(volume, header + 1) == ':'; }

} // namespace

SampleTuning GetAkaiSampleTuning(const ByteBuffer& volume, int32_t header)
{
    const int bandwidth = Byte(volume, header + 1);
    const int cents = AkaiTuneToCents(volume, header + 20);
    int rate = volume.GetUInt16LE(header + 138);
    if (rate < 500)
        rate = (bandwidth + 1) * 22050;
    const int nominal = bandwidth != 0 ? 44100 : 22050;
    const float semitones = RateRatioToSemitones(nominal, rate);
    const int correction = std::isfinite(semitones) ? static_cast<int>(std::trunc(100.0f * semitones)) : 0;
    const int c = cents + correction;
    SampleTuning tuning;
    tuning.rootKey = std::clamp(Byte(volume, header + 2) - c / 100, 0, 127);
    tuning.sampleRate = rate;
    return tuning;
}

SampleLoop GetAkaiSampleLoop(const ByteBuffer& volume, int32_t header, int quantisationKind)
{
    const int32_t endMarker = volume.GetInt32LE(header + 34);
    const int32_t marker = volume.GetInt32LE(header + 38);
    const int32_t length = volume.GetInt32LE(header + 44);
    const int32_t step = quantisationKind == 0x70 ? 64 : quantisationKind == 0xE8 ? 8 : 16;
    const int32_t end = std::min(marker / step * step, endMarker);
    SampleLoop loop;
    if (!SampleLoops(volume, header))
        return loop;
    loop.loops = true;
    loop.start = length <= end ? end - length : 0;
    loop.end = end - 1;
    return loop;
}

int ExtractAkaiSamples(ByteBuffer& volume, std::u16string_view folder, FileTable& table, FileType sampleType,
                       WrittenSamples* record)
{
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    const int32_t directorySize = AkaiDirectorySize(volume);
    const int32_t walkEnd = directorySize - 1;
    ByteBuffer backup;
    backup.Allocate(walkEnd);
    ByteBuffer::CopyBytes(volume, 0, walkEnd, backup, 0);

    int samples = 0;
    for (int32_t entry = 0; entry + EntrySize <= directorySize; entry += EntrySize)
        if (IsSample(Byte(volume, entry + 16)))
            ++samples;
    if (samples == 0)
        return 1;

    TextList used;
    UniqueFileNames files;
    WrittenSamples none;
    const WrittenSamples& written = record ? *record : none;
    const std::size_t earlier = written.Count();
    std::unordered_set<std::u16string> reused;
    // The record's files count as taken as they stood before this image.
    files.CountAsTaken([&written, earlier](const std::u16string& folded) { return written.Holds(folded, earlier); });
    int index = 0;
    int result = 2;
    for (int32_t entry = 0; entry < walkEnd && result == 2; entry += EntrySize) {
        const int type = Byte(volume, entry + 16);
        if (!IsSample(type))
            continue;
        const int32_t header = volume.GetUInt16LE(entry + 20) * BlockSize;
        const std::u16string name = AkaiNameToString(volume, entry);
        WriteLogLine(u"");
        WriteLogLine(u"Got Sample " + TextUtil::Quote(name));
        if (HoldsOutsidePath(volume, header)) {
            WriteLogLine(u"Sample " + TextUtil::Quote(name) + u" names an outside file; skipped");
            continue;
        }
        StereoPartner partner;
        if (!FindStereoPartner(volume, name, {}, entry, header, used, partner, AkaiVolumeContainer))
            continue;
        WriteLogLine(u"Checking for partner; Channels: " + IntToString(partner.status) + u"\t...done");
        const bool pair = partner.status == 2;

        std::u16string fileName = pair ? TextUtil::RemoveWhitespace(Stem(name)) : name;
        std::u16string tableName = name;
        std::u16string partnerField;
        // The left-suffixed half of a pair is channel 0 and describes the
        // file, and the pair's record is named after the common name, in
        // whichever order the halves lie in the directory: the zone lookup
        // finds the pair by that name and splits channel 0 for the left.
        int32_t left = entry, leftHeader = header;
        int32_t right = partner.entry, rightHeader = partner.position;
        if (pair) {
            volume.Data()[entry + 16] = 0;
            if (partner.entry + 16 < volume.Size())
                volume.Data()[partner.entry + 16] = 0;
            WriteLogLine(u"Found Partner Sample " + TextUtil::Quote(partner.name));
            tableName = TextUtil::Trim(Stem(name));
            partnerField = name + Suffix(partner.name);
            if (!IsLeftSuffix(Suffix(name))) {
                std::swap(left, right);
                std::swap(leftHeader, rightHeader);
            }
        }
        // A second sample whose file name comes out the same gets a numbered
        // name of its own instead of replacing the first one's file. The
        // numbers count this call's files and those taken only, so that
        // converting the same volume again into the same folder replaces its
        // own files instead of adding more numbered copies.
        const std::u16string base =
            std::u16string(folder) + PathUtil::RemoveExtension(PathUtil::MakeFileName(fileName, extension));

        const int32_t words = Words(volume, leftHeader);
        const int32_t start = DataStart(volume, left, leftHeader);
        WriteLogLine(u"DataStart " + IntToString(start));
        int32_t partnerWords = 0, partnerStart = 0;
        if (pair) {
            partnerWords = Words(volume, rightHeader);
            partnerStart = DataStart(volume, right, rightHeader);
            WriteLogLine(u"DataStart2 " + IntToString(partnerStart));
            WriteLogLine(u"DataSize1 " + IntToString(words));
            WriteLogLine(u"DataSize2 " + IntToString(partnerWords));
        }
        const int64_t dataSize = pair ? int64_t(std::max(words, partnerWords)) * 4 : int64_t(words) * 2;
        WriteLogLine(u"Pre DataSize " + IntToString(dataSize));

        CWAVFileInfo info;
        info.name = tableName;
        const SampleTuning tuning = GetAkaiSampleTuning(volume, leftHeader);
        info.rootKey = tuning.rootKey;
        info.sampleRate = tuning.sampleRate;
        WriteLogLine(u"Ready DataSize " + IntToString(dataSize));
        const SampleLoop loop = GetAkaiSampleLoop(volume, leftHeader, type - 3);
        info.sampleStart = std::max(0, volume.GetInt32LE(leftHeader + 30));
        WriteLogLine(u"Ready DataSize " + IntToString(dataSize));
        if (loop.loops) {
            info.loopCount = 1;
            info.loopOn = 1;
            info.loopStart = loop.start;
            info.loopEnd = loop.end;
        }
        if (dataSize < 1) {
            WriteLogLine(u"Data Size was zero, skipping");
            continue;
        }
        if (dataSize > INT32_MAX - 4096) {
            WriteLogLine(u"Data Size too large for one file, skipping " + TextUtil::Quote(name));
            continue;
        }
        if (index >= FileTableRows) {
            WriteLogLine(u"The written-files table is full; " + TextUtil::Quote(name) + u" is not written");
            break;
        }
        info.channels = pair ? 2 : 1;
        info.bitsPerSample = 16;
        info.frameSize = 2 * info.channels;
        info.dataLength = static_cast<int32_t>(dataSize);
        ByteBuffer outHeader, trailer;
        BuildOutputSample(outHeader, trailer, 2, info, sampleType, PlainFlavour);

        ByteBuffer data;
        data.Allocate(static_cast<int32_t>(dataSize));
        if (pair) {
            Interleave(volume, start, words, data, 0, 2);
            Interleave(volume, partnerStart, partnerWords, data, 1, 2);
        } else {
            ByteBuffer::CopyBytes(volume, start, static_cast<int32_t>(dataSize), data, 0);
        }

        if (sampleType == 199)
            data.SwapSampleByteOrder(16);
        // A file an earlier item wrote with these very bytes serves as it
        // is; only a sample without one is written.
        const uint64_t digest = SampleFileDigest(outHeader, data, trailer, sampleType);
        const std::u16string earlierFile =
            EarlierFileOfSample(written, earlier, digest, base, u" ", extension, reused,
                                [&](const std::u16string& candidate) {
                                    return SampleFileHolds(candidate, outHeader, data, trailer, sampleType);
                                });
        // Only a sample that is written takes a name, so that the next
        // sample of its name gets the next number.
        const std::u16string path = earlierFile.empty() ? files.Take(base, extension) : earlierFile;
        WriteLogLine(u"\t#R#C#S# FileName = " + path);
        if (!earlierFile.empty())
            WriteLogLine(u"\tWritten before as " + path);

        if (int(table.size()) <= index)
            table.resize(index + 1);
        table[index] = {path, tableName, IntToString(index), partnerField};
        WriteLogLine(u"Writing WaveMap FileName" + path);
        WriteLogLine(u"Writing WaveMap Smp Name" + tableName);
        WriteLogLine(u"Writing WaveMap Smpl Ctr" + IntToString(index));
        WriteLogLine(u"");
        ++index;
        if (record)
            record->Add(path, digest);
        if (earlierFile.empty())
            result = WriteSampleFile(path, outHeader, data, trailer, sampleType);
    }
    ByteBuffer::CopyBytes(backup, 0, walkEnd, volume, 0);
    return result;
}

} // namespace akai
