#include "converter/hardware/ensoniq/EnsoniqSamples.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"

#include "converter/samples/ExtractedSamples.h"
#include "converter/text/NoteNames.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/text/FileNameCase.h"
#include "converter/text/TextUtil.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr int NameLength = 12;

int Byte(const ByteBuffer& buffer, int64_t at) { return at >= 0 && at < buffer.Size() ? buffer.Data()[at] : 0; }

// The stored name, or for an "UNNAMED" one the base name (no blanks) cut so
// that the wavesample's number fits behind it in the name length.
std::u16string WavesampleName(const ByteBuffer& buffer, int32_t record, int n, std::u16string_view baseName)
{
    std::u16string name = buffer.GetText(1, record + 10, NameLength);
    if (!name.starts_with(u"UNNAMED"))
        return name;
    const std::u16string number = TextUtil::IntToString(n);
    const std::u16string base = TextUtil::RemoveWhitespace(PathUtil::MakeValidFileName(baseName));
    return TextUtil::Left(NameLength - static_cast<int>(number.size()), base) + number;
}

// A wavesample without data becomes silence as long as its layer's delay
// (signed, in ms), in words. The silence is held to the instrument's own
// length in words, so that a few bytes of a file cannot make gigabytes of
// sample files; a negative delay gives none.
int32_t SilencePadding(const ByteBuffer& buffer, int32_t layerRecord, int32_t rate, int n)
{
    const int64_t wanted = int64_t(rate) * buffer.GetInt16BE(layerRecord + 46) / 1000;
    const int64_t most = buffer.Size() / 2;
    if (wanted <= most)
        return static_cast<int32_t>(std::max<int64_t>(wanted, 0));
    WriteLogLine(u"Ensoniq: wavesample " + TextUtil::IntToString(n) + u": a delay of " +
                 TextUtil::IntToString(wanted) + u" words cut to " + TextUtil::IntToString(most));
    return static_cast<int32_t>(most);
}

} // namespace

ByteBuffer EnsoniqSampleWords(const ByteBuffer& buffer, int32_t owner)
{
    ByteBuffer words;
    const int64_t from = int64_t(owner) + EnsoniqWavesampleHeader;
    const int64_t length = int64_t(GetEnsoniqSize(buffer, owner)) - EnsoniqWavesampleHeader;
    const int64_t kept = std::clamp<int64_t>(length, 0, std::max<int64_t>(buffer.Size() - from, 0));
    if (kept < length)
        WriteLogLine(u"Ensoniq: sample data of " + TextUtil::IntToString(length) + u" bytes at " +
                     TextUtil::IntToString(from) + u" cut to the instrument");
    words.Allocate(static_cast<int32_t>(kept));
    ByteBuffer::CopyBytes(buffer, static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX)), static_cast<int32_t>(kept),
                          words, 0);
    return words;
}

bool KeepEnsoniqLoopInData(CWAVFileInfo& info, int32_t frames, std::u16string_view what)
{
    if (info.loopCount < 1 || (info.loopStart >= 0 && info.loopStart <= info.loopEnd && info.loopEnd < frames))
        return true;
    WriteLogLine(u"Ensoniq: " + std::u16string(what) + u": loop " + TextUtil::IntToString(info.loopStart) + u"-" +
                 TextUtil::IntToString(info.loopEnd) + u" lies outside its " + TextUtil::IntToString(frames) +
                 u" frames; loop dropped");
    info.loopStart = 0;
    info.loopEnd = frames;
    info.loopCount = 0;
    return false;
}

int ExtractEnsoniqSamples(const ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                          FileType sampleType, std::u16string_view baseName, WrittenSamples* record)
{
    if (sampleType == 229)
        sampleType = 198;
    else if (sampleType == 228)
        sampleType = 199;
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    table.assign(FileTableRows, FileTableRow{});
    TextList names;
    const std::u16string folder = PathUtil::AddTrailingSeparator(sampleFolder);
    WrittenSamples none;
    const WrittenSamples& written = record ? *record : none;
    const std::size_t earlier = written.Count();
    std::unordered_set<std::u16string> reused, own; // own: this call's files, folded
    // A file name this call wrote, or the record held before it.
    const auto taken = [&](const std::u16string& path) {
        return own.contains(FoldedFileName(path)) || written.Holds(path, earlier);
    };
    int serial = 0;
    for (int n = 1; n <= EnsoniqWavesamples; ++n) {
        EnsoniqWavesampleInfo info;
        DescribeEnsoniqWavesample(n, info, buffer);
        if (IsEnsoniqWavesampleShared(info, buffer)) {
            if (info.record > EnsoniqHeaderBlock && info.layerRecord > EnsoniqHeaderBlock && info.ownerRecord == 0)
                WriteLogLine(u"Ensoniq: wavesample " + TextUtil::IntToString(n) + u" plays the data of wavesample " +
                             TextUtil::IntToString(info.owner) + u", which is missing");
            continue;
        }
        const std::u16string name = WavesampleName(buffer, info.record, n, baseName);
        std::u16string rowName = name;
        MakeUniqueFixedName(rowName, names, NameLength - 1);
        rowName = TextUtil::TrimRight(rowName);
        names.push_back(rowName);
        // Each file is named by its unique row name, so that two wavesamples
        // of one name keep a file each; names the path lookup takes for one
        // ignoring case are numbered too, by the wavesample's number and on
        // from it while an earlier file already holds the numbered name.
        const std::u16string stem = PathUtil::MakeFileNameComponent(rowName);
        std::u16string path = folder + stem + extension;
        for (int k = n; taken(path); ++k)
            path = folder + stem + u" " + TextUtil::IntToString(k) + extension;

        const int64_t w = info.record;
        CWAVFileInfo description;
        description.channels = 1;
        description.rootKey = Byte(buffer, w + 170);
        description.fineTune = 0;
        description.name = name;
        description.sampleRate = EnsoniqRateHz(Byte(buffer, w + 272));
        description.sampleStart = GetEnsoniqAddress(buffer, info.record + 240);

        ByteBuffer words = EnsoniqSampleWords(buffer, info.ownerRecord);
        int32_t padding = 0;
        if (words.Size() < 1)
            padding = SilencePadding(buffer, info.layerRecord, description.sampleRate, n);
        if (padding > 0)
            words.Allocate(2 * padding);
        if (words.Size() < 2) {
            // No sample file can hold no frames; its zones are dropped with it.
            WriteLogLine(u"Ensoniq: wavesample " + TextUtil::IntToString(n) + u" has no words and no delay; no file written");
            continue;
        }
        const int32_t length = words.Size();
        if (description.sampleStart >= length / 2) {
            // A start marker past the last frame would make a broken file.
            WriteLogLine(u"Ensoniq: wavesample " + TextUtil::IntToString(n) + u": start " +
                         TextUtil::IntToString(description.sampleStart) + u" lies outside its " +
                         TextUtil::IntToString(length / 2) + u" frames; the file starts at 0");
            description.sampleStart = 0;
        }
        if (Byte(buffer, w + 238) < 2) {
            description.loopStart = 0;
            description.loopEnd = length / 2;
            description.loopCount = 0;
        } else {
            description.loopStart = GetEnsoniqAddress(buffer, info.record + 256) + padding;
            description.loopEnd = GetEnsoniqAddress(buffer, info.record + 264) + padding;
            description.loopCount = 1;
        }
        const bool looped = KeepEnsoniqLoopInData(description, length / 2, u"wavesample " + TextUtil::IntToString(n));
        if (looped && Byte(buffer, w + 238) == 3) {
            UnrollBackwardLoop(description.loopStart, words, description.loopEnd, 1);
            description.sampleEnd = words.Size() / 2;
        }
        if (sampleType == 198)
            words.SwapSampleByteOrder(16);
        ByteBuffer header, trailer;
        description.dataLength = words.Size();
        BuildOutputSample(header, trailer, 2, description, sampleType, PlainFlavour);
        // A file an earlier instrument wrote with these very bytes serves as
        // it is; only a wavesample without one is written.
        const uint64_t digest = SampleFileDigest(header, words, trailer, sampleType);
        const std::u16string earlierFile =
            EarlierFileOfSample(written, earlier, digest, folder + stem, u" ", extension, reused,
                                [&](const std::u16string& candidate) {
                                    return SampleFileHolds(candidate, header, words, trailer, sampleType);
                                });
        // Only a wavesample that is written takes its name, so that the next
        // one of its name gets the next number.
        if (!earlierFile.empty()) {
            path = earlierFile;
        } else {
            own.insert(FoldedFileName(path));
            if (const int result = WriteSampleFile(path, header, words, trailer, sampleType); result != ResultDone) {
                WriteLogLine(u"Ensoniq: writing " + path + u" failed");
                return result;
            }
        }
        if (record)
            record->Add(path, digest);
        FileTableRow& row = table[static_cast<std::size_t>(n)];
        row[0] = path;
        row[1] = rowName;
        row[2] = TextUtil::IntToString(serial++);
        row[3] = TextUtil::IntToString(words.Size() / 2);
    }
    return serial > 0 ? ResultDone : ResultFailed;
}
