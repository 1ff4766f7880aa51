/*
 * Writes SoundFont samples to sample files, either for a whole bank or for one listed item. Both
 * paths first split the file, locate its chunks and open a SoundFontSampleSource, whose lowBytes_
 * then decides between 16-bit and 24-bit frames. A sample record goes through the playability
 * check, DescribeSample for format and loop, Read for the frames and WriteSample for the file. The
 * bank path also joins stereo halves and carries the list of used partners from one sample to the
 * next. The single path instead compares the item's locators with the file before it reads frames.
 */
#include "converter/readers/soundfont/SoundFontSamples.h"

#include "converter/readers/slices/SliceConversion.h"
#include "converter/drivers/DriverSetup.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/ChunkFinder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/soundfont/SoundFontListing.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace {

// Names made unique ignoring case, each against the ones before it: the
// first free number is appended.
class UniqueNames {
public:
    // The number is added to the name as given, not to the last attempt: "Kick", "kick" and "Kick"
    // come out as "Kick", "kick1" and "Kick2". A numbered name is itself tested, so it cannot
    // collide with a sample that already bears it.
    std::u16string Add(const std::u16string& name)
    {
        std::u16string unique = name;
        for (int counter = 1; taken_.contains(TextUtil::ToLower(unique)); ++counter)
            unique = name + TextUtil::IntToString(counter);
        taken_.insert(TextUtil::ToLower(unique));
        return unique;
    }

private:
    // The lower-case forms of the names handed out, which is what makes the comparison ignore
    // case.
    std::unordered_set<std::u16string> taken_;
};

// A stereo pair's name: the sample's without its side mark.
std::u16string CommonStereoName(std::u16string_view name)
{
    // The suffix is cut only after a match, so the name is known to be long enough for
    // remove_suffix. The trim then takes the space left in front of the mark: "Bass (L)" becomes
    // "Bass".
    const std::u16string last2 = TextUtil::Right(2, name);
    const std::u16string last3 = TextUtil::Right(3, name);
    if (last2 == u"-L" || last2 == u"-R" || last2 == u" L" || last2 == u" R")
        name.remove_suffix(2);
    else if (last3 == u"(L)" || last3 == u"(R)")
        name.remove_suffix(3);
    return TextUtil::TrimRight(name);
}

// Whether the sample is the right half of its pair: by its type when that
// says, else by its name.
bool IsRightHalf(const SoundFontSampleRecord& sample, std::u16string_view name)
{
    // Type 2 is a right sample and type 4 a left one. With another type the name decides, and a
    // name without a right mark counts as the left half.
    if (sample.type == 2 || sample.type == 4)
        return sample.type == 2;
    const std::u16string last2 = TextUtil::Right(2, name);
    return last2 == u" R" || last2 == u"-R";
}

// A free path in the folder for the name: a taken one gets a number.
std::u16string FreeSamplePath(std::u16string_view folder, std::u16string_view name, const std::u16string& extension)
{
    // MakeOutputFileName gets the path by reference and may change it, so the path returned here
    // is the one to write to and to list.
    std::u16string path = PathUtil::AddTrailingSeparator(folder) + PathUtil::MakeFileName(name, extension);
    MakeOutputFileName(path, extension, OutputNameUnique, 0);
    return path;
}

// Values outside the int range are held to its ends instead of wrapping round to a wrong sign.
int ToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The sample file's description: frames from 0, loop relative to the
// sample's start (a loop ending at its first frame runs to the last one).
CWAVFileInfo DescribeSample(const SoundFontSampleRecord& sample, std::u16string_view name, int channels, int bits)
{
    // The points are absolute in the bank's sample data, so the sample's start is taken off each.
    // With start 1000, end 5000 and a stored loop of 2000 to 4000, the loop end arrives as 3999,
    // and the result is sampleEnd 4000, loopStart 1000 and loopEnd 2999. sampleEnd is thus a frame
    // count, while loopEnd is the last frame inside the loop.
    const SoundFontLoopPoints points = ReadSoundFontLoopPoints(sample);
    CWAVFileInfo info;
    info.name = name;
    info.channels = channels;
    info.bitsPerSample = bits;
    info.sampleRate = ToInt(sample.sampleRate);
    // 255 marks an unpitched sample.
    info.rootKey = sample.originalPitch > 127 ? 60 : sample.originalPitch;
    info.fineTune = sample.pitchCorrection;
    info.loopCount = 1;
    info.sampleEnd = ToInt(points.end - points.start);
    info.loopStart = ToInt(points.loopStart - points.start);
    info.loopEnd = ToInt(points.loopEnd - points.start);
    // Uses the last frame, one less than the count: 4000 frames give a loop end of 3999.
    // ConvertSoundFontSample sets the loop end again to undo this.
    if (info.loopEnd == 0)
        info.loopEnd = info.sampleEnd - 1;
    return info;
}

// Builds header and trailer for the frames and writes the file; the
// writer's answer.
int WriteSample(std::u16string_view path, CWAVFileInfo& info, const ByteBuffer& data, FileType sampleType, int mode)
{
    ByteBuffer header, trailer;
    // The length has to be in info before the header is built from it. It is the size of the data
    // as they will be written, after any joining of channels.
    info.dataLength = data.Size();
    BuildOutputSample(header, trailer, mode, info, sampleType, PlainFlavour);
    const int written = WriteSampleFile(path, header, data, trailer, sampleType);
    // The failure is logged here with its code, so callers only pass the code on.
    if (written != ResultDone)
        WriteLogLine(std::u16string(path) + u" could not be written (" + TextUtil::IntToString(written) + u")");
    return written;
}

std::u16string SampleLabel(int index) { return u"SoundFont sample " + TextUtil::IntToString(index); }

} // namespace

bool SoundFontSampleSource::Open(std::u16string_view path, const SoundFontFile& file)
{
    file_ = FileUtil::OpenForRead(path);
    if (!file_ || !file_->IsOpen()) {
        WriteLogLine(std::u16string(path) + u" could not be read!");
        return false;
    }
    sampleData_ = file.sampleData;
    // Cleared before the search, so that a source opened again does not keep the offset of the
    // previous bank.
    lowBytes_ = -1;
    // The search starts after the 12 bytes of the RIFF header. A bank without the chunk is a plain
    // 16-bit one, which is no failure.
    const int64_t chunk = FindChunkInFile(path, u"sm24", 12);
    if (chunk <= 0)
        return true;
    int32_t stated = 0;
    FileUtil::ReadInt32LEAt(*file_, chunk + 4, stated);
    // The size is unsigned in the file, so the cast keeps one of 2 GiB or more from turning
    // negative. It is then cut to what follows the 8-byte chunk header in the file. A bank with
    // 200,000 sample bytes has 100,000 points and needs as many low bytes here.
    const int64_t present = std::min<int64_t>(static_cast<uint32_t>(stated), FileUtil::GetFileSize64(path) - chunk - 8);
    // One low byte per sample point, or none at all.
    if (present >= file.sampleBytes / 2)
        lowBytes_ = chunk + 8;
    else
        WriteLogLine(std::u16string(path) + u": the \"sm24\" chunk holds fewer bytes than there are sample points; "
                                            u"the samples stay 16-bit");
    return true;
}

// Open must have succeeded first, since file_ is used without a test. The start counts sample
// points: it is doubled for the 16-bit data and taken as it is for the low bytes.
bool SoundFontSampleSource::Read(int64_t start, int64_t count, ByteBuffer& data) const
{
    // A third of INT32_MAX is the limit because the largest buffer below takes three bytes a point
    // and its size must fit 32 bits.
    if (count < 0 || count > INT32_MAX / 3)
        return false;
    ByteBuffer points;
    points.Allocate(static_cast<int32_t>(2 * count));
    if (!FileUtil::ReadBufferAt(*file_, sampleData_ + 2 * start, points))
        return false;
    if (lowBytes_ < 0) {
        data = std::move(points);
        return true;
    }
    ByteBuffer low;
    low.Allocate(static_cast<int32_t>(count));
    if (!FileUtil::ReadBufferAt(*file_, lowBytes_ + start, low))
        return false;
    data.Allocate(static_cast<int32_t>(3 * count));
    uint8_t* out = data.Data();
    const uint8_t* high = points.Data();
    // Little-endian order puts the extra low byte first. The point 0x1234 with low byte 0x56
    // becomes the bytes 56 34 12, which is 0x123456.
    for (int64_t i = 0; i < count; ++i) {
        out[3 * i] = low.Data()[i];
        out[3 * i + 1] = high[2 * i];
        out[3 * i + 2] = high[2 * i + 1];
    }
    return true;
}

int ExtractSoundFontSamples(std::u16string_view sourcePath, SoundFontFile& file, SoundFontLayout& layout,
                            std::u16string_view sampleFolder, FileType sampleType, FileTable& table,
                            SamplerObjectList& items)
{
    if (!ReadSoundFontParts(sourcePath, file) || !LocateSoundFontChunks(file.structure, layout))
        return ResultFailed;
    SoundFontSampleSource source;
    if (!source.Open(sourcePath, file))
        return ResultFailed;
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    const bool aiff = sampleType == 199;

    // The terminal record is not counted, so indexes below count name real samples.
    const int count = ItemCount(layout.shdr);
    table.assign(static_cast<std::size_t>(count), FileTableRow{});
    TextList names;
    UniqueNames unique;
    // All names are made before the first sample is written, because the partner search looks
    // through the whole list. Unusable samples get a name too, which keeps names[n] in step with
    // record n.
    for (int n = 0; n < count; ++n)
        names.push_back(unique.Add(ReadSampleRecord(file.structure, SampleRecordOffset(layout, n)).name));

    // Kept across the whole loop: it is how the search knows that a sample has already gone out as
    // the second half of a pair.
    TextList partners;
    int filled = 0;
    bool produced = false;
    for (int n = 0; n < count; ++n) {
        const int32_t record = SampleRecordOffset(layout, n);
        const SoundFontSampleRecord sample = ReadSampleRecord(file.structure, record);
        if (const char16_t* reason = UnusableSampleReason(sample, file.sampleBytes)) {
            WriteLogLine(SampleLabel(n) + u" is " + reason + u": not written");
            continue;
        }
        // Listed before the partner search, so both halves of a pair get an item of their own
        // although they share one file.
        AddSoundFontSampleItem(items, sourcePath, file, record, sample);
        if (sample.sampleRate != sample.statedRate)
            WriteLogLine(SampleLabel(n) + u" states a rate of " + TextUtil::IntToString(int64_t(sample.statedRate)) +
                         u" Hz: written at " + TextUtil::IntToString(int64_t(sample.sampleRate)) + u" Hz");

        StereoPartner partner;
        // The records begin 8 bytes after their chunk's identifier and size, so the search is
        // given the start of the chunk header.
        if (!FindStereoPartner(file.structure, names[n], names, layout.shdr.data - 8, record, partners, partner,
                               SoundFontContainer))
            continue; // written already, as a partner
        int partnerIndex = -1;
        SoundFontSampleRecord other;
        if (partner.status == 2) {
            // The partner's position counts only if it falls on the start of a record. With
            // 46-byte records an offset of 138 is sample 3, while 140 leaves a remainder of 2 and
            // is refused. The record is read only once these tests hold.
            const int32_t offset = partner.position - layout.shdr.data;
            partnerIndex = offset / SampleRecordSize;
            if (offset >= 0 && offset % SampleRecordSize == 0 && partnerIndex < count)
                other = ReadSampleRecord(file.structure, partner.position);
            if (offset < 0 || offset % SampleRecordSize != 0 || partnerIndex >= count ||
                UnusableSampleReason(other, file.sampleBytes)) {
                WriteLogLine(SampleLabel(n) + u" pairs with a sample that cannot be played: written alone");
                // Withdraws the entry of the pairing just refused, so that the other sample is not
                // passed over later as already written.
                partners.pop_back();
                partnerIndex = -1;
            }
        }
        const bool stereo = partnerIndex >= 0;

        const std::u16string name = stereo ? CommonStereoName(names[n]) : names[n];
        const std::u16string path = FreeSamplePath(sampleFolder, name, extension);
        // filled counts rows, not samples: if samples 0, 2 and 5 get files, their running numbers
        // are 0, 1 and 2.
        table[static_cast<std::size_t>(n)] = {path, name, TextUtil::IntToString(filled++),
                                              stereo ? TextUtil::IntToString(partnerIndex) : u""};

        CWAVFileInfo info = DescribeSample(sample, name, stereo ? 2 : 1, source.BitsPerSample());
        const int64_t frames = int64_t(sample.end) - sample.start;
        ByteBuffer data, second;
        // Unlike an unplayable sample, which is skipped, a failed read ends the whole extraction.
        if (!source.Read(sample.start, frames, data) || (stereo && !source.Read(other.start, frames, second))) {
            WriteLogLine(SampleLabel(n) + u" could not be read");
            return ResultFailed;
        }
        if (stereo) {
            // The left half is the first channel, whichever came first.
            if (IsRightHalf(sample, names[n]))
                std::swap(data, second);
            // Joins the second channel into data. AIFF holds big-endian samples, so both inputs
            // are swapped on the way; a mono sample does not come through here and is swapped
            // below.
            ConvertSampleData(info.bitsPerSample, data, second, aiff ? SwapFirst | SwapSecond : 0);
        } else if (aiff) {
            data.SwapSampleByteOrder(info.bitsPerSample);
        }
        const int written = WriteSample(path, info, data, sampleType, 2);
        if (written != ResultDone)
            return written;
        produced = true;
    }
    // A bank whose samples were all skipped counts as failed.
    return produced ? ResultDone : ResultFailed;
}

int ConvertSoundFontSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    SoundFontFile file;
    SoundFontLayout layout;
    if (!ReadSoundFontParts(call.sourcePath, file) || !LocateSoundFontChunks(file.structure, layout))
        return ResultFailed;
    // Stored patches carry the locators: they must name a playable sample
    // of this very file.
    const int32_t offset = request.LocatorL - layout.shdr.data;
    // An offset between two records gives -1, for which SampleRecordOffset finds no record, so the
    // refusal below covers it as well.
    const int index = offset >= 0 && offset % SampleRecordSize == 0 ? offset / SampleRecordSize : -1;
    const int32_t record = SampleRecordOffset(layout, index);
    const SoundFontSampleRecord sample = record >= 0 ? ReadSampleRecord(file.structure, record)
                                                     : SoundFontSampleRecord{};
    // Each locator is worked out again from the file. With sample data at byte 300 and a sample
    // from point 500 to 1500, LocatorV must be 1300 and LocatorS 2000. The missing record is
    // tested first, as the sample is then only a default one.
    if (record < 0 || UnusableSampleReason(sample, file.sampleBytes) || request.LocatorP != file.pdtaOffset ||
        request.LocatorV != file.sampleData + 2 * int64_t(sample.start) ||
        request.LocatorS != 2 * (int64_t(sample.end) - sample.start)) {
        WriteLogLine(call.sourcePath + u": the sample item names no playable sample of the file");
        return ResultFailed;
    }
    SoundFontSampleSource source;
    if (!source.Open(call.sourcePath, file))
        return ResultFailed;

    const FileType type = SingleSampleFileType(call.options);
    // The item's display name goes into the sample's description, while the output path is built
    // from the name in the bank.
    const std::u16string name = request.DisplayName ? request.DisplayName : sample.name;
    const std::u16string path = SingleSampleOutputPath(call, sample.name, type);
    // One channel whatever the sample's type: no partner is looked for on this path.
    CWAVFileInfo info = DescribeSample(sample, name, 1, source.BitsPerSample());
    // A single sample is looped only where its loop holds frames.
    const SoundFontLoopPoints points = ReadSoundFontLoopPoints(sample);
    // Replaces the end set by DescribeSample, which turns a loop ending at frame 0 into one over
    // the whole sample. Here a loop of 0 to 0 stays empty and gets a count of 0.
    info.loopEnd = ToInt(points.loopEnd - points.start);
    info.loopCount = info.loopEnd > info.loopStart ? 1 : 0;
    ByteBuffer data;
    if (!source.Read(sample.start, int64_t(sample.end) - sample.start, data)) {
        WriteLogLine(SampleLabel(index) + u" could not be read");
        return ResultFailed;
    }
    if (type == 199)
        data.SwapSampleByteOrder(info.bitsPerSample);
    const int written = WriteSample(path, info, data, type, 1);
    if (written != ResultDone)
        return written;
    // These steps work on the file at the path, so they follow the write and are not reached when
    // it fails.
    ConvertWrittenSample(call, path);
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
