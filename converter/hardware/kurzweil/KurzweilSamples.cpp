#include "converter/hardware/kurzweil/KurzweilSamples.h"

#include "converter/samples/AkaiNames.h"
#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/text/NoteNames.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilMapping.h"
#include "converter/readers/slices/SliceConversion.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t HeaderOffset = 12;
constexpr int32_t HeaderSize = 32;
constexpr int32_t SecondHeaderOffset = 44;
constexpr FileType WaveKind = 198;

int64_t Word(const ByteBuffer& file, int64_t header, int index)
{
    return file.GetUInt32BE(static_cast<int32_t>(header + index));
}

bool HeaderInside(const ByteBuffer& file, int64_t header) { return header >= 0 && header + HeaderSize <= file.Size(); }

// count bytes of the file from offset; zeros where it holds none.
ByteBuffer BytesAt(const ByteBuffer& file, int64_t offset, int32_t count)
{
    ByteBuffer bytes;
    bytes.Allocate(count);
    std::memset(bytes.Data(), 0, static_cast<std::size_t>(count));
    const int64_t from = std::max<int64_t>(offset, 0);
    const int64_t to = std::min<int64_t>(offset + count, file.Size());
    if (to > from)
        std::memcpy(bytes.Data() + (from - offset), file.Data() + from, static_cast<std::size_t>(to - from));
    return bytes;
}

// The first word of the header's data: the sample area's word after the
// end of the data below it.
int64_t FirstWord(const ByteBuffer& file, int64_t header)
{
    const int64_t w = std::min({Word(file, header, 8), Word(file, header, 12), Word(file, header, 20)});
    return FindSampleDataStart(file, w, -1);
}

// The name loses a trailing "-L"/"-R" and the spaces before it.
std::u16string WithoutSideMark(const std::u16string& name)
{
    const std::u16string mark = TextUtil::Right(2, name);
    if (mark == u"-L" || mark == u"-R")
        return TextUtil::TrimRight(TextUtil::Left(static_cast<int>(name.size()) - 2, name));
    return name;
}

// Characters of codes 1 to 32 never reach the file name.
std::u16string WithoutBlanks(std::u16string_view name)
{
    std::u16string result;
    for (const char16_t c : name)
        if (c == 0 || c > 32)
            result += c;
    return result;
}

// Header byte 1 bits 0-1 give the loop's kind; kind 2 plays forward and
// back, so the written file's loop says so as the zone's loop mode does: the
// smpl loop type 1, the AIFF sustain loop's play mode 2. The other kinds
// loop forward.
constexpr int AlternatingLoopKind = 2;
constexpr int AlternatingLoopMode = 6;

void MarkAlternatingLoop(const CWAVFileInfo& info, FileType kind, ByteBuffer& header, ByteBuffer& trailer)
{
    if (info.loopCount <= 0 || info.loopMode != AlternatingLoopMode)
        return;
    if (kind == WaveKind) {
        if (trailer.GetText(1, 0, 4) == u"smpl" && trailer.Size() >= 52)
            trailer.PutInt32LE(48, 1);
        return;
    }
    for (int64_t at = 12; at + 18 <= header.Size();) {
        const auto chunk = static_cast<int32_t>(at);
        if (header.GetText(1, chunk, 4) == u"INST") {
            header.PutInt16BE(chunk + 16, 2);
            return;
        }
        const int64_t size = header.GetUInt32BE(chunk + 4);
        at += 8 + size + (size & 1);
    }
}

void SetRow(FileTable& table, int32_t id, FileTableRow row)
{
    if (id >= 0 && id < static_cast<int32_t>(table.size()))
        table[static_cast<std::size_t>(id)] = std::move(row);
}

} // namespace

bool PrepareKurzweilSample(const ByteBuffer& file, int32_t block, int32_t partner, FileType sampleType,
                           CWAVFileInfo& info, ByteBuffer& frames)
{
    frames.Free();
    const int32_t data = KurzweilDataStart(file, block);
    if (data < 0)
        return false;
    const int64_t first = int64_t(data) + HeaderOffset;
    const int extraHeaders = file.GetInt16BE(data + 2);
    if (extraHeaders >= 2 || !HeaderInside(file, first))
        return false;
    const int64_t start = Word(file, first, 8), alternative = Word(file, first, 12);
    const int64_t loop = Word(file, first, 16), end = Word(file, first, 20);
    const int64_t a = FirstWord(file, first);
    const int64_t bytes = (std::max(end, alternative) - a) * 2;
    const int64_t area = file.GetUInt32BE(4);
    const int64_t offset = area + 2 * a;
    if (!(offset < file.Size() && offset + bytes < file.Size() && bytes > 0))
        return false;

    int64_t second = -1;
    if (extraHeaders == 1)
        second = int64_t(data) + SecondHeaderOffset;
    else if (partner > 0 && KurzweilDataStart(file, partner) >= 0)
        second = int64_t(KurzweilDataStart(file, partner)) + HeaderOffset;
    if (second >= 0 && !HeaderInside(file, second))
        return false;
    const int channels = second >= 0 ? 2 : 1;

    info = CWAVFileInfo{};
    info.channels = channels;
    info.bitsPerSample = 16;
    info.sampleRate = GetKurzweilSampleRate(file, data);
    // The file states the sample's own pitch: the header's root key moved by
    // its correction, the whole semitones into the root and the rest into
    // the fine tune. Its rate is stated too, so no octave of the 48 kHz
    // playback rate belongs here; the zone's tune carries that.
    const int correction = file.GetInt16BE(static_cast<int32_t>(first + 4));
    info.rootKey = std::clamp(file.Data()[first] + correction / 100, 0, 127);
    info.fineTune = correction % 100;

    const int64_t frameCount = bytes / 2;
    const int64_t loopStart = loop - start - 1, loopEnd = end - start - 1;
    const int loopFlags = file.Data()[first + 1];
    const bool noLoop = (loopFlags & 0x80) != 0;
    if (noLoop || loopStart >= frameCount || loopEnd > frameCount || loopStart == loopEnd) {
        info.loopCount = info.loopOn = 0;
        info.loopStart = 0;
        info.loopEnd = static_cast<int32_t>(frameCount - 1);
    } else {
        info.loopCount = info.loopOn = 1;
        info.loopMode = (loopFlags & 3) == AlternatingLoopKind ? AlternatingLoopMode : 2;
        info.loopStart = static_cast<int32_t>(std::clamp<int64_t>(loopStart, 0, frameCount - 1));
        info.loopEnd = static_cast<int32_t>(std::clamp<int64_t>(loopEnd, 0, frameCount - 1));
    }

    frames = BytesAt(file, offset, static_cast<int32_t>(bytes));
    if (channels == 2) {
        const int64_t otherStart =
            area + 2 * FindSampleDataStart(file, std::min(Word(file, second, 8), Word(file, second, 12)), -1);
        ByteBuffer right = BytesAt(file, otherStart, static_cast<int32_t>(bytes));
        ConvertSampleData(16, frames, right, sampleType == WaveKind ? SwapFirst | SwapSecond : 0);
    } else if (sampleType == WaveKind) {
        frames.SwapSampleByteOrder(16);
    }
    info.dataLength = frames.Size();
    return true;
}

int ExtractKurzweilSamples(ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                           FileType sampleType, SamplerObjectList& items)
{
    if (buffer.GetText(1, 0, 4) != u"PRAM" && buffer.Size() >= KurzweilPrefixSize)
        buffer.RemoveRange(0, KurzweilPrefixSize);
    const ByteBuffer& file = buffer;
    table.assign(FileTableRows, FileTableRow{});
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    TextList usedNames, fileNames;
    int running = 0;
    int failure = ResultDone;
    ForEachKurzweilBlock(file, [&](int32_t block) {
        if (KurzweilObjectType(file, block) != KurzweilSampleType)
            return true;
        const std::u16string name = TextUtil::TrimRight(KurzweilObjectName(file, block));
        const int32_t data = KurzweilDataStart(file, block);
        const bool ownStereo = data >= 0 && file.GetInt16BE(data + 2) == 1;
        StereoPartner partner;
        // A half taken by its partner was written with it. A sample stereo by
        // its own headers takes no partner, so an object named as its other
        // half stays a file of its own.
        if (ownStereo ? IsNameInList(usedNames, name)
                      : !FindStereoPartner(file, name, {}, 0, block, usedNames, partner, KurzweilContainer))
            return true;
        const int32_t pairedWith = !ownStereo && partner.status == 2 ? partner.position : 0;
        // The left half plays the first channel and carries the row.
        int32_t left = block, right = pairedWith;
        if (pairedWith > 0 && TextUtil::Right(2, name) == u"-R")
            std::swap(left, right);
        CWAVFileInfo info;
        ByteBuffer frames;
        if (!PrepareKurzweilSample(file, left, right, sampleType, info, frames)) {
            WriteLogLine(u"  Kurzweil sample skipped, its words lie outside the file: " + name);
            return true;
        }
        const std::u16string shown = info.channels == 2 ? WithoutSideMark(name) : name;
        const std::u16string unique = MakeUniqueName(shown, fileNames, -1);
        FindOrAddString(false, unique, fileNames);
        std::u16string path = PathUtil::AddTrailingSeparator(sampleFolder) +
                              PathUtil::MakeFileName(WithoutBlanks(unique), extension);
        MakeOutputFileName(path, extension, OutputNameUnique, 0);
        info.name = shown;
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 0, info, sampleType, PlainFlavour);
        MarkAlternatingLoop(info, sampleType, header, trailer);
        const int written = WriteSampleFile(path, header, frames, trailer, sampleType);
        if (written != ResultDone) {
            WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
            failure = written;
            return false;
        }
        SetRow(table, KurzweilObjectId(file, left), {path, shown, TextUtil::IntToString(++running), u""});
        if (right > 0)
            SetRow(table, KurzweilObjectId(file, right), {u"", shown, u"", u""});
        AddSourceObject(items, path, -1);
        return true;
    });
    if (failure != ResultDone)
        return failure;
    return running > 0 ? ResultDone : ResultFailed;
}

int ConvertKurzweilSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    // The caller's sample folder already holds the request's own sample
    // folder with the source's subfolder; the request's bare folder would put
    // the file one level above where the other single samples go.
    const std::u16string name = request.DisplayName ? request.DisplayName : ProgramNameOf(call.sourcePath);
    const std::u16string path = PathUtil::AddTrailingSeparator(SingleSampleFolder(call)) +
                                PathUtil::MakeFileName(TextUtil::TrimRight(name), GetFileTypeExtension(type));
    ByteBuffer file;
    if (StartsWithDigitOrBrace(call.sourcePath)) {
        // The object's file is the item's folder on the medium, read along
        // its cluster chain.
        const std::u16string filePath = PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(call.sourcePath));
        if (ReadKurzweil(PathUtil::GetHead(call.sourcePath), file, filePath, request.LocatorP) != ResultDone)
            return ResultFailed;
        file.RemoveRange(0, KurzweilPrefixSize);
    } else if (!FileUtil::ReadFileRange(call.sourcePath, file, 0, -1)) {
        WriteLogLine(call.sourcePath + u": the Kurzweil file cannot be read");
        return ResultFailed;
    }
    const int32_t block = request.LocatorL;
    CWAVFileInfo info;
    ByteBuffer frames;
    if (KurzweilObjectType(file, block) != KurzweilSampleType ||
        !PrepareKurzweilSample(file, block, 0, type, info, frames)) {
        WriteLogLine(call.sourcePath + u": no Kurzweil sample at " + TextUtil::IntToString(block));
        return ResultFailed;
    }
    info.name = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, 0, info, type, PlainFlavour);
    MarkAlternatingLoop(info, type, header, trailer);
    const int result = WriteSampleFile(path, header, frames, trailer, type);
    if (result != ResultDone) {
        WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(result) + u")");
        return result;
    }
    ConvertWrittenSample(call, path);
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
