#include "converter/hardware/roland/RolandSamples.h"

#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandImage.h"

#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/text/FileNameCase.h"
#include "converter/text/TextUtil.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t SampleBytes = 48, EntryBytes = 32, SmoothingMinimum = 48;

struct SampleWords {
    ByteBuffer data;
    RolandSampleLoop loop;
};

// The kept words of the record at recordAt whose data lies at dataAt: the
// rebuilt block of an alternating loop, else the image's bytes (zeros past
// its end).
SampleWords ReadSample(ByteBuffer& image, int32_t recordAt, int64_t dataAt)
{
    SampleWords words;
    ByteBuffer rebuilt;
    const int32_t position = static_cast<int32_t>(std::min<int64_t>(dataAt, image.Size()));
    words.loop = PrepareRolandSampleLoop(rebuilt, image, recordAt, position, false);
    const int32_t count = std::max(words.loop.byteLength, 0);
    if (image.GetIntLE(recordAt + 36, 1) == 4) {
        words.data = std::move(rebuilt);
        return words;
    }
    words.data.Allocate(count);
    ByteBuffer::CopyBytes(image, position, count, words.data, 0);
    return words;
}

// A pair's second half under the first half's record, read from a copy of
// its own bytes only: a half shorter than its partner neither takes nor, when
// reversed, moves the words of the sample after it. The record is written
// back, as the first half's read leaves it.
SampleWords ReadPartner(ByteBuffer& image, int32_t recordAt, int64_t dataAt, int64_t ownBytes)
{
    ByteBuffer own;
    own.Allocate(static_cast<int32_t>(SampleBytes + ownBytes));
    ByteBuffer::CopyBytes(image, recordAt, SampleBytes, own, 0);
    ByteBuffer::CopyBytes(image, static_cast<int32_t>(dataAt), static_cast<int32_t>(ownBytes), own, SampleBytes);
    SampleWords words = ReadSample(own, 0, SampleBytes);
    ByteBuffer::CopyBytes(own, 0, SampleBytes, image, recordAt);
    return words;
}

std::vector<int16_t> Words(const ByteBuffer& data)
{
    std::vector<int16_t> words(static_cast<std::size_t>(data.Size() / 2));
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = data.GetInt16LE(static_cast<int32_t>(2 * i));
    return words;
}

// Names that differ only in spaces or case (as the path lookup folds it)
// would share one file: a later sample's stem gets a number, so that each
// sample keeps its own file.
// A stem for which otherSample answers true is passed over too.
std::u16string UniqueStem(std::u16string_view stem, int index, std::unordered_set<std::u16string>& used,
                          const std::function<bool(const std::u16string&)>& otherSample)
{
    const std::u16string component = PathUtil::MakeFileNameComponent(stem);
    std::u16string candidate = component;
    for (int k = index; used.contains(FoldedFileName(candidate)) || otherSample(candidate); ++k)
        candidate = component + u"_" + TextUtil::IntToString(k);
    used.insert(FoldedFileName(candidate));
    return candidate;
}

// The sample records by the partner their names ask for, so that a half
// finds its first partner (the one IsLeftRightNamePair accepts with the
// lowest index) without its name being compared with every other: a name's
// key is its stem and its last character in upper case, which is what that
// comparison looks at. The names are the image's own bytes, which a
// reversal of sample data in place may rewrite: the records it reached are
// keyed again.
class PartnerIndex {
public:
    PartnerIndex(std::function<std::u16string(int)> nameOf, int count) : nameOf_(std::move(nameOf)), keys_(count)
    {
        for (int k = 0; k < count; ++k)
            Enter(k);
    }

    // The first record but the half's own whose name pairs with the half's
    // name (whose last character is an L or an R); -1 when none does.
    int FirstPartner(int self, std::u16string_view half) const
    {
        const std::u16string_view other = TextUtil::ToUpper(half.substr(half.size() - 1)) == u"L" ? u"R" : u"L";
        const auto found = records_.find(Key(half.substr(0, half.size() - 2), other));
        if (found == records_.end())
            return -1;
        for (const int k : found->second)
            if (k != self)
                return k;
        return -1;
    }

    // Keys the records first..last (clamped to the records) again.
    void Rekey(int64_t first, int64_t last)
    {
        for (int64_t k = std::max<int64_t>(first, 0); k <= last && k < int64_t(keys_.size()); ++k) {
            const auto entry = records_.find(keys_[std::size_t(k)]);
            if (entry != records_.end())
                entry->second.erase(int(k));
            Enter(int(k));
        }
    }

private:
    static std::u16string Key(std::u16string_view stem, std::u16string_view last)
    {
        return TextUtil::ToUpper(stem) + u'\x01' + TextUtil::ToUpper(last);
    }

    // An empty name pairs with none.
    void Enter(int k)
    {
        const std::u16string name = nameOf_(k);
        std::u16string& key = keys_[std::size_t(k)];
        key = name.empty() ? std::u16string() : Key(name.substr(0, name.size() < 2 ? 0 : name.size() - 2),
                                                     std::u16string_view(name).substr(name.size() - 1));
        if (!key.empty())
            records_[key].insert(k);
    }

    std::function<std::u16string(int)> nameOf_;
    std::vector<std::u16string> keys_;
    std::unordered_map<std::u16string, std::set<int>> records_;
};

} // namespace

int FindRolandSampleRow(const FileTable& table, int index)
{
    const std::u16string text = TextUtil::IntToString(index);
    for (std::size_t row = 0; row < table.size(); ++row)
        if (!table[row][0].empty() && table[row][2] == text)
            return static_cast<int>(row);
    return -1;
}

int ExtractRolandSamples(ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table, FileType sampleType,
                         bool* writeFailed, int64_t wordLimit, WrittenSamples* record)
{
    if (writeFailed)
        *writeFailed = false;
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    table.assign(FileTableRows, FileTableRow{});
    const int32_t count = image.GetUInt16LE(RolandImageCounts + 8);
    const int64_t records = int64_t(image.GetInt32LE(RolandImageSamples)) * 512;
    const int64_t entries = int64_t(image.GetInt32LE(RolandImageSampleDir)) * 512;
    if (records + int64_t(count) * SampleBytes > image.Size() || entries + int64_t(count) * EntryBytes > image.Size()) {
        WriteLogLine(u"Roland: the image's sample sections lie past its end");
        return ResultFailed;
    }
    const auto recordAt = [&](int i) { return static_cast<int32_t>(records + SampleBytes * i); };
    const auto dataAt = [&](int i) {
        return int64_t(image.GetUInt16LE(static_cast<int32_t>(entries + EntryBytes * i + 28))) * RolandClusterBytes;
    };
    // What the image holds of sample i's claimed clusters.
    const auto heldBytes = [&](int i) {
        const int64_t claimed =
            int64_t(image.GetUInt16LE(static_cast<int32_t>(entries + EntryBytes * i + 30))) * RolandClusterBytes;
        return std::clamp<int64_t>(image.Size() - dataAt(i), 0, claimed);
    };
    const auto recordName = [&](int i) { return image.ReadText(1, recordAt(i), 16, false, false); };
    const auto fileName = [&](int i) { return TextUtil::RemoveWhitespace(PathUtil::MakeValidFileName(recordName(i))); };
    std::vector<bool> done(static_cast<std::size_t>(count), false);
    std::unordered_set<std::u16string> stems;
    // Only what earlier images wrote is another patch's file.
    WrittenSamples none;
    const WrittenSamples& written = record ? *record : none;
    const std::size_t earlier = written.Count();
    PartnerIndex partners(recordName, count);
    int row = 0;
    int64_t words = 0;
    for (int i = 0; i < count; ++i) {
        if (done[static_cast<std::size_t>(i)])
            continue;
        if (row == FileTableRows) {
            WriteLogLine(u"Roland: sample " + recordName(i) + u" and those after it find no row of the table; passed over");
            break;
        }
        done[static_cast<std::size_t>(i)] = true;
        const int32_t r = recordAt(i);
        std::u16string name = recordName(i);
        std::u16string stem = fileName(i);
        CWAVFileInfo info;
        info.sampleRate = RolandSampleRateFromCode(image.GetIntLE(r + 44, 1));
        if (info.sampleRate == 0) {
            WriteLogLine(u"Roland: sample " + name + u" has the unknown rate code " +
                         TextUtil::IntToString(image.GetIntLE(r + 44, 1)) + u"; passed over");
            continue;
        }
        const int32_t clusters = image.GetUInt16LE(static_cast<int32_t>(entries + EntryBytes * i + 30));
        // The entry's cluster count is only a claim: a sample keeps no more
        // words than the image holds past its data's start.
        const int64_t held = std::max<int64_t>(image.Size() - dataAt(i), 0) / 2;
        const bool allocated = clusters > 0 && held > 0;
        // Addresses past the sample's words are cut to its last word, so
        // that no loop is built from words the image does not hold. They
        // are unsigned 24-bit word counts, as the loop's preparation reads
        // them: one with its top bit set lies past the words, not before.
        const auto lastWord = static_cast<int32_t>(std::min<int64_t>(int64_t(clusters) * (RolandClusterBytes / 2), held) - 1);
        bool cut = false;
        for (const int32_t at : {17, 21, 25, 29, 33}) {
            if (allocated && (image.GetIntLE(r + at, 3) & 0xFFFFFF) > lastWord) {
                image.Data()[r + at] = static_cast<uint8_t>(lastWord);
                image.Data()[r + at + 1] = static_cast<uint8_t>(lastWord >> 8);
                image.Data()[r + at + 2] = static_cast<uint8_t>(lastWord >> 16);
                cut = true;
            }
        }
        if (cut)
            WriteLogLine(u"Roland: the loop of sample " + name + u" lies past its words; cut to them");
        const int readMode = image.GetIntLE(r + 36, 1);
        const int64_t from = std::min<int64_t>(dataAt(i), image.Size());
        SampleWords first = allocated ? ReadSample(image, r, from) : SampleWords{};
        // A reversed sample's words are turned round in the image itself,
        // and with them the names of any records they lie over.
        if (allocated && (readMode == 5 || readMode == 6)) {
            const int64_t to = from + std::clamp<int64_t>(first.loop.byteLength, 0, image.Size() - from);
            if (to > from && to > records)
                partners.Rekey((std::max(from, records) - records) / SampleBytes, (to - 1 - records) / SampleBytes);
        }
        if (first.data.Size() < 2) {
            WriteLogLine(u"Roland: sample " + name + u" keeps no words; passed over");
            continue;
        }
        const int mode = image.GetIntLE(r + 36, 1);
        info.rootKey = image.GetIntLE(r + 45, 1);
        info.fineTune = 0;
        info.loopCount = mode == 2 || mode == 5 ? 0 : 1;
        info.loopEnd = first.loop.loopEnd;
        info.loopStart = first.loop.loopEnd - first.loop.loopValue +
                         (image.GetIntLE(r + 20, 1) - image.GetIntLE(r + 24, 1) > 128 ? 1 : 0);
        info.channels = 1;
        ByteBuffer data = std::move(first.data);
        const std::u16string mark = TextUtil::ToUpper(TextUtil::Right(2, name));
        if (mark == u"-L" || mark == u"-R") {
            if (const int j = partners.FirstPartner(i, name); j >= 0) {
                // The halves share this record's points; the partner's
                // words come from its own data.
                SampleWords second = ReadPartner(image, r, dataAt(j), heldBytes(j));
                second.data.Resize(data.Size());
                ByteBuffer right = std::move(second.data);
                ConvertSampleData(16, data, right, 0);
                info.channels = 2;
                // The pair's row carries the partner's name without its
                // mark, its file the first half's.
                const std::u16string partner = recordName(j);
                name = TextUtil::Left(static_cast<int>(partner.size()) - 2, partner);
                stem = TextUtil::Left(static_cast<int>(stem.size()) - 2, stem);
                done[static_cast<std::size_t>(j)] = true;
            }
        }
        words += data.Size() / 2;
        if (words > wordLimit) {
            WriteLogLine(u"Roland: sample " + name + u" and those after it would pass " +
                         TextUtil::IntToString(wordLimit) + u" words; passed over");
            break;
        }
        // Loop points past the kept words are pulled back to the last one.
        const int32_t frames = data.Size() / 2 / info.channels;
        if (info.loopCount == 1 &&
            (info.loopEnd >= frames || info.loopStart >= frames || info.loopStart < 0 || info.loopEnd < 0)) {
            WriteLogLine(u"Roland: the loop of sample " + name + u" lies past its words; cut to them");
            info.loopEnd = std::clamp(info.loopEnd, 0, frames - 1);
            info.loopStart = std::clamp(info.loopStart, 0, info.loopEnd);
        }
        info.name = name;
        info.dataLength = data.Size();
        // The start is kept one past the record's; a loop cut to its last
        // word keeps its start no later than its end.
        if (info.loopCount == 1)
            info.loopStart = std::min(info.loopStart + 1, info.loopEnd);
        if (data.Size() / 2 > SmoothingMinimum) {
            std::vector<int16_t> words = Words(data);
            if (info.channels == 2)
                FilterRolandSamplesStereo(words.data(), static_cast<int32_t>(words.size()));
            else
                FilterRolandSamplesMono(words.data(), static_cast<int32_t>(words.size()));
            for (std::size_t k = 0; k < words.size(); ++k)
                data.PutInt16LE(static_cast<int32_t>(2 * k), words[k]);
        }
        if (sampleType == 199)
            data.SwapSampleByteOrder(16);
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 2, info, sampleType, PlainFlavour);
        const std::u16string folder = PathUtil::AddTrailingSeparator(sampleFolder);
        const uint64_t digest = SampleFileDigest(header, data, trailer, sampleType);
        const auto holds = [&](const std::u16string& file) {
            return SampleFileHolds(file, header, data, trailer, sampleType);
        };
        std::u16string path = EarlierFileOfSample(written, earlier, digest,
                                                  folder + PathUtil::MakeFileNameComponent(stem), u"_", extension,
                                                  stems, holds);
        // A file an earlier patch wrote with these very bytes serves as it
        // is; only a sample without one is written.
        const bool heldAlready = !path.empty();
        if (!heldAlready) {
            const auto otherSample = [&](const std::u16string& candidate) {
                const std::u16string file = folder + candidate + extension;
                return written.Holds(file, earlier) && (!written.MayHold(file, digest) || !holds(file));
            };
            path = folder + UniqueStem(stem, i, stems, otherSample) + extension;
        }
        const int result = heldAlready ? ResultDone : WriteSampleFile(path, header, data, trailer, sampleType);
        if (result != ResultDone) {
            WriteLogLine(u"Roland: writing " + path + u" failed");
            if (writeFailed)
                *writeFailed = true;
            return result;
        }
        if (record)
            record->Add(path, digest);
        table[static_cast<std::size_t>(row)] = {path, name, TextUtil::IntToString(i), u""};
        ++row;
    }
    return row > 0 ? ResultDone : ResultFailed;
}
