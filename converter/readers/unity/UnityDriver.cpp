/*
 * Carries a big-endian sampler bank, or one program or sample of it, over to a target sampler's
 * files. ConvertUnity walks the bank once and writes the samples first, noting each in a table
 * whose rows follow the bank's sample order. Only then are programs read, because the mapping of a
 * zone looks up its sample's row and reads the written file. Each program's two layers go zone by
 * zone through MapUnityZone into the writer, which then makes the program. ConvertUnitySample does
 * without the walk and reads one record by its file offset. Both paths write their samples through
 * WriteSample.
 */
#include "converter/readers/unity/UnityDriver.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/model/Numbers.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/readers/slices/SliceConversion.h"
#include "converter/readers/unity/UnityMapping.h"

#include <algorithm>
#include <climits>

namespace {

// A named constant rather than a literal because CreateTargetWriter and ReadConversionOptions take
// its address.
constexpr int32_t SourceKind = UnityFileType;
// Bit 20 of a sample request's flags: the sample file alone, no instrument.
constexpr uint32_t SampleFileOnly = 1u << 20;

// The sample file's description, as the record gives it.
CWAVFileInfo DescribeSample(const UnitySampleHeader& sample)
{
    CWAVFileInfo info;
    info.name = sample.name;
    info.rootKey = sample.rootKey;
    info.sampleRate = TruncateToInt(sample.sampleRate);
    info.channels = sample.channels;
    info.bitsPerSample = sample.bitsPerSample;
    // Fits an int because WriteSample refuses a dataLength above INT32_MAX before it asks for this
    // description.
    info.dataLength = static_cast<int>(sample.dataLength);
    info.sampleStart = 0;
    // The end is the last frame itself, not one past it: 1000 frames give 0 to 999.
    info.sampleEnd = sample.frames - 1;
    info.loopStart = sample.loopStart;
    info.loopEnd = sample.loopEnd;
    // A loop end of 0 is the record's way of having no loop, whatever its loop start says.
    info.loopCount = sample.loopEnd != 0 ? 1 : 0;
    // A loop past the last frame is cut to it; one that still does not lie
    // in the frames (a start before 0 or after its end) is none.
    const int32_t last = sample.frames - 1;
    // With 1000 frames, a loop 200-1200 becomes 200-999 and stays. A loop 1100-1200 is also cut to
    // end at 999, but its start then lies after its end, so it is dropped.
    if (info.loopCount == 1 && (info.loopStart < 0 || info.loopEnd > last || info.loopStart > info.loopEnd)) {
        // Built before loopEnd is cut, so that the log shows the numbers the record holds.
        const std::u16string where = u"Unity sample \"" + sample.name + u"\": loop " +
                                     TextUtil::IntToString(info.loopStart) + u"-" +
                                     TextUtil::IntToString(info.loopEnd) + u" lies outside its " +
                                     TextUtil::IntToString(sample.frames) + u" frames; ";
        info.loopEnd = std::min(info.loopEnd, last);
        const bool cut = info.loopStart >= 0 && info.loopStart <= info.loopEnd;
        WriteLogLine(where + (cut ? u"cut to the last frame" : u"dropped"));
        if (!cut)
            info.loopCount = 0;
    }
    if (info.loopCount == 0)
        info.loopEnd = sample.frames - 2;
    return info;
}

// Reads the record's frames and writes them as a file of sampleType: the
// writer's code, 1 when the frames cannot be read.
int WriteSample(std::u16string_view sourcePath, const UnitySampleHeader& sample, std::u16string_view path,
                FileType sampleType, int mode)
{
    // Tested before anything is read: the description keeps the length in an int, which a larger
    // count would overflow.
    if (sample.dataLength > INT32_MAX) {
        WriteLogLine(u"Unity sample \"" + sample.name + u"\" holds more bytes than a sample file can");
        return ResultFailed;
    }
    ByteBuffer data;
    // A read that comes up short counts as a failure, since the header is built from the record's
    // length and would announce frames the file does not hold.
    if (!FileUtil::ReadFileRange(sourcePath, data, sample.dataOffset, sample.dataLength) ||
        data.Size() != sample.dataLength)
        return ResultFailed;
    // The bank's frames are big-endian and signed; AIFF keeps them, WAV
    // stores them little-endian and 8-bit ones unsigned.
    if (sampleType != 199)
        data.SwapSampleByteOrder(sample.bitsPerSample);
    // Only 8-bit WAV needs the sign changed; wider samples are signed in both formats, and 8-bit
    // AIFF is signed as the bank is.
    if (sampleType == 198 && sample.bitsPerSample == 8)
        ChangeEightBitSign(data);
    CWAVFileInfo info = DescribeSample(sample);
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, mode, info, sampleType, PlainFlavour);
    const int written = WriteSampleFile(path, header, data, trailer, sampleType);
    if (written != ResultDone)
        WriteLogLine(std::u16string(path) + u" could not be written (" + TextUtil::IntToString(written) + u")");
    return written;
}

} // namespace

// Steps over the variable parts in turn: 8 bytes, the padded name, the kind's fixed block, then a
// block with its own length word, after which the body starts. A name of 5 bytes is padded to 6,
// so the fixed block starts at 14. A length with its top bit set turns negative in the cast and is
// refused.
bool ReadUnityProgram(std::u16string_view path, int32_t offset, int32_t kind, UnityProgram& program)
{
    ByteBuffer bytes;
    FileUtil::ReadFileRange(path, bytes, offset, UnityProgramBytes);
    const int32_t nameLength = static_cast<int32_t>(bytes.GetUInt32BE(4));
    if (bytes.Size() < 8 || nameLength < 0 || 8 + UnityPad(nameLength) > bytes.Size())
        return false;
    program.name = TextUtil::TrimRight(bytes.GetText(1, 8, nameLength));
    const int64_t fixed = 8 + UnityPad(nameLength);
    // 600 bytes are taken whatever the kind, so for a shorter fixed block the tail belongs to what
    // follows it. LayerReader::Has keeps fields from being read out of that tail.
    program.fixed.Allocate(600);
    ByteBuffer::CopyBytes(bytes, static_cast<int32_t>(fixed), 600, program.fixed, 0);
    const int64_t block = fixed + (kind >= 1 && kind <= 4 ? GetUnityRecordSizes(kind).programFixed : 0);
    if (block + 4 > bytes.Size())
        return false;
    const int32_t blockLength = static_cast<int32_t>(bytes.GetUInt32BE(static_cast<int32_t>(block)));
    if (blockLength < 0 || block + 4 + UnityPad(blockLength) > bytes.Size())
        return false;
    // Read from the file again rather than cut out of bytes, so that the body gets a full 64 KB
    // counted from its own start. Otherwise a long name or block would shorten what the searches
    // can see.
    FileUtil::ReadFileRange(path, program.body, offset + block + 4 + UnityPad(blockLength), UnityProgramBytes);
    return true;
}

// Follows the layer to its keymap number, the number to the keymap record, and the record to its
// zones. Each step that finds nothing simply returns, so a program may lack one or both layers and
// still be converted with what it has.
void AddUnityLayerZones(CSampler& writer, std::u16string_view sourcePath, const UnityBankLayout& bank,
                        const UnityProgram& program, int32_t layer, const FileTable& table)
{
    const ByteBuffer& body = program.body;
    // The layer number serves as the locator because UnityLayer0 and UnityLayer1 are 0 and 1. The
    // empty path keeps the search inside the body.
    const int32_t o = ReadUnity(body, layer, UnityFileType, bank.kind, u"");
    if (o < 0 || o + 12 > body.Size() || body.GetUInt32BE(o + 4) != 0)
        return;
    const int32_t r = static_cast<int32_t>(body.GetUInt32BE(o + 8));
    // The layer's parameters start after 12 bytes and a padded block of r bytes: with o = 100 and
    // r = 7 they start at 120. This offset is also what the mapping gets as layerParameters.
    const int64_t u = o + 12 + UnityPad(r);
    if (r < 0 || u + 4 > body.Size())
        return;
    // The layer's parameters begin with a keymap number counted from 1. 0 means no keymap and is
    // passed over without a log line, unlike a number the bank cannot answer.
    const int32_t k = static_cast<int32_t>(body.GetUInt32BE(static_cast<int32_t>(u)));
    if (k == 0)
        return;
    if (k < 0 || k > static_cast<int64_t>(bank.keymaps.size())) {
        WriteLogLine(u"Unity program \"" + program.name + u"\" layer " + TextUtil::IntToString(layer) +
                     u" names keymap " + TextUtil::IntToString(k) + u", which the bank does not hold");
        return;
    }
    const int32_t record = bank.keymaps[static_cast<std::size_t>(k - 1)];
    // Takes the position of the name length, 4 bytes into the record, and answers the length less
    // 4, which is why 4 is added back for the read. A record that does not fit the file gives -1
    // and the layer is left out; the zone loop below relies on that test for its count and
    // lengths.
    const int32_t size = GetUnityKeymapSize(sourcePath, record + 4, UnityFileType, bank.kind);
    ByteBuffer keymap;
    if (size < 0 || !FileUtil::ReadFileRange(sourcePath, keymap, record, int64_t(size) + 4))
        return;
    const UnityRecordSizes sizes = GetUnityRecordSizes(bank.kind);
    const int64_t n = UnityPad(static_cast<int32_t>(keymap.GetUInt32BE(4)));
    const int64_t countAt = 8 + n + sizes.keymapGap + 4;
    const int32_t count = static_cast<int32_t>(keymap.GetUInt32BE(static_cast<int32_t>(countAt)));
    // One zone record for all zones, each starting from the layer's values.
    const auto zone = MakeZoneRecord();
    UnityLayerTemplate layerTemplate;
    ByteBuffer copy;
    // Built once, while copy is still empty. Each turn of the loop refills copy before
    // MapUnityZone reads the zone through source, so that order must stay.
    const UnityZoneSource source{program.fixed, body, copy, bank.kind, static_cast<int32_t>(u), layer, bank, table};
    int64_t at = countAt + 4;
    for (int32_t z = 0; z < count; ++z) {
        // The name length stands 8 bytes into the zone. A name of 5 bytes and a keymapZone of 72
        // give 6 + 72 + 12 = 90 bytes, which is also the step to the next zone.
        const int64_t length =
            UnityPad(static_cast<int32_t>(keymap.GetUInt32BE(static_cast<int32_t>(at + 8)))) + sizes.keymapZone + 12;
        copy.Allocate(static_cast<int32_t>(length));
        ByteBuffer::CopyBytes(keymap, static_cast<int32_t>(at), static_cast<int32_t>(length), copy, 0);
        MapUnityZone(*zone, source, layerTemplate);
        // MapUnityZone answers the same code either way and marks a zone without a sample record
        // by an index of -1, so the index is what has to be tested.
        if (zone->sample.sampleIndex >= 0)
            writer.AddSample(*zone);
        at += length;
    }
}

int ExtractUnitySamples(std::u16string_view sourcePath, const UnityBankLayout& bank, std::u16string_view folder,
                        FileType sampleType, FileTable& table, SamplerObjectList& items)
{
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    // All rows exist from the start, one per bank sample, because a zone finds its row by its
    // sample number less 1. Appending rows as files are written would tie that lookup to the
    // writes.
    table.assign(bank.samples.size(), FileTableRow{});
    for (std::size_t j = 0; j < bank.samples.size(); ++j) {
        const UnitySampleHeader& sample = bank.samples[j];
        std::u16string path =
            PathUtil::AddTrailingSeparator(folder) + PathUtil::MakeFileName(sample.name, extension);
        // The name is settled before the write, so that the file, the table row and the listed
        // item carry one path even when two samples share a name.
        MakeOutputFileName(path, extension, OutputNameUnique, 0);
        const int written = WriteSample(sourcePath, sample, path, sampleType, 2);
        if (written != ResultDone)
            return written;
        if (sample.tuneDropped)
            WriteLogLine(u"Unity sample \"" + sample.name +
                         u"\" gives no tune of at most an octave in the bytes from its root key; its zones take none");
        table[j] = {path, sample.name, TextUtil::IntToString(static_cast<int64_t>(j)), u""};
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(sample.name, path);
        item->FileType = UnitySampleFileType;
        // The record's offset, not its index, since ConvertUnitySample goes straight to the record
        // at that offset.
        item->LocatorL = sample.offset;
        item->FlagH = 0;
        item->IsFolder = 0;
        items.push_back(std::move(item));
    }
    return ResultDone;
}

// A position above 0 asks for one program, anything else for the whole bank. The samples of the
// whole bank are written in both cases, before the position is checked against the program list.
int ConvertUnity(TranslationCall& call)
{
    DriverFrame frame(call,
                      TextUtil::RemoveWhitespace(PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath))));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &SourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &SourceKind, call.programFolder, u"", switches))
        return 0;
    if (SourceSubfolders(call))
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + PathUtil::MakePathComponent(frame.programName);

    TextList written;
    // Exits from here on go through finish, so that files already written are reported even when a
    // later stage fails or is stopped.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A true answer from Report ends the conversion, here and at the later stages.
    if (frame.Report(u"; reading Unity file...", 0.0))
        return finish(ResultFailed);
    // The writer's own flag stays 0 for the whole call; stopping is handled between the stages by
    // the answers of frame.Report.
    const uint8_t notCancelled = 0;
    writer->SetCancelFlag(&notCancelled);
    const int32_t targetKind = *call.targetKind;
    const std::u16string sampleFolder =
        targetKind == 303 ? PathUtil::AddTrailingSeparator(outputPath) + u"SamplePool"
                          : PathUtil::AddTrailingSeparator(call.sampleFolder) +
                                PathUtil::MakePathComponent(frame.programName);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(outputPath), true);
    FileUtil::CreateFolderTree(sampleFolder, true);

    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    // The one walk that the extraction and the program loop share. A problem is logged and does
    // not by itself end the conversion, as the lists still hold what came before it.
    const UnityBankLayout bank = ReadUnityLayout(call.sourcePath);
    if (!bank.problem.empty())
        WriteLogLine(call.sourcePath + u": " + bank.problem + u"; the bank is read up to there");
    // Nothing to convert: not a bank, or damaged before anything in it. A
    // bank whose walk found samples but no program still writes them.
    if (bank.fileType != UnityFileType || (bank.programs.empty() && bank.samples.empty() && !bank.problem.empty()))
        return finish(ResultFailed);
    FileTable table;
    const int extracted = ExtractUnitySamples(call.sourcePath, bank, sampleFolder,
                                              GetSampleFileType(targetKind, switches.writeAiff != 0), table,
                                              *call.written);
    if (extracted != ResultDone)
        return finish(extracted);
    if (frame.Report(u"", -1))
        return finish(ResultFailed);
    // Has to follow the extraction, which resizes the table and fills its rows.
    writer->SetFileTable(table);

    std::size_t first = 0, last = bank.programs.size();
    if (*call.position > 0) {
        if (*call.position > static_cast<int64_t>(bank.programs.size())) {
            WriteLogLine(call.sourcePath + u": program " + TextUtil::IntToString(*call.position) +
                         u" is not in the bank");
            return finish(ResultFailed);
        }
        // Position 3 gives first = 2 and last = 3, so the loop runs once. The number counts the
        // programs the walk kept, the same list the bank's listing numbers.
        first = static_cast<std::size_t>(*call.position - 1);
        last = first + 1;
    }
    // Programs of equal names never overwrite each other's file, nor one
    // that an earlier conversion of the request or its run wrote into the
    // folder.
    UniqueFileNames fileNames{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, outputPath, fileNames);
    for (std::size_t p = first; p < last; ++p) {
        UnityProgram program;
        // One unreadable program is logged and passed over; the others are still converted.
        if (!ReadUnityProgram(call.sourcePath, bank.programs[p], bank.kind, program)) {
            WriteLogLine(call.sourcePath + u": program " + TextUtil::IntToString(static_cast<int64_t>(p + 1)) +
                         u" cannot be read");
            continue;
        }
        if (frame.Report(u"; parsing " + TextUtil::Quote(program.name) + u"...", 0.55))
            return finish(ResultFailed);
        // Both layers are handed over before AddProgram, as together they make one instrument.
        AddUnityLayerZones(*writer, call.sourcePath, bank, program, 0, table);
        AddUnityLayerZones(*writer, call.sourcePath, bank, program, 1, table);
        if (targetKind == 303) {
            writer->AddProgram(outputPath, fileNames.Take(PathUtil::MakePathComponent(program.name)), false, written);
        } else if (IsVantrelFileType(targetKind)) {
            if (frame.Report(u"", -1))
                return finish(ResultFailed);
            writer->AddProgram(outputPath, fileNames.Take(ProgramFileName(program.name)), true, written);
        }
    }
    // This target gets a single file for all programs, written once after the loop; the Vantrel
    // file types get theirs inside the loop, one for each program.
    if (targetKind == 303) {
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
            return finish(ResultFailed);
        writer->WriteFile(outputPath, PathUtil::MakeFileNameComponent(frame.programName), written);
    }
    return finish(ResultDone);
}

int ConvertUnitySample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    // Only the item's own record is read: items of one bank are converted
    // one by one, and the records before it have no say in it.
    const int32_t offset = *call.position;
    UnitySampleHeader sample;
    std::u16string problem;
    if (!ReadUnitySampleAt(call.sourcePath, offset, sample, problem)) {
        WriteLogLine(call.sourcePath + u": offset " + TextUtil::IntToString(offset) +
                     u" holds no sample record of the bank (" + problem + u")");
        return ResultFailed;
    }
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string path = SingleSampleOutputPath(call, sample.name, type);
    const int written = WriteSample(call.sourcePath, sample, path, type, 1);
    if (written != ResultDone)
        return written;
    // FlagR starts at bit 16, so SampleFileOnly, bit 20, is bit 4 of FlagR, the value 16.
    const uint32_t flags = request.FlagH | uint32_t(request.IsFolder) << 8 | uint32_t(request.FlagR) << 16;
    if (!(flags & SampleFileOnly)) {
        // A copy, so that the caller's request keeps its source path and folder while the
        // instrument is made from the sample file just written. That is why the write has to come
        // first.
        TranslationCall instrument = call;
        instrument.sourcePath = path;
        instrument.sampleFolder = PathUtil::GetFolder(path);
        ConvertSlices(instrument, u"");
    }
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
