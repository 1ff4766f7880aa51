#include "converter/readers/slices/SliceConversion.h"

#include "converter/readers/slices/SliceFiles.h"
#include "converter/readers/slices/SliceNames.h"

#include "converter/drivers/DriverSetup.h"
#include "converter/drivers/OutputNames.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/text/NoteNames.h"
#include "converter/model/Numbers.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/files/Settings.h"
#include "converter/sources/SourceDetection.h"
#include "converter/model/ZoneSteps.h"

#include "platform/os/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t SlicesSourceKind = 198;

// The keys the slice zones walk over.
struct SliceKeys {
    bool mapSlices = false;
    bool black = false;
    int low = 36;
    int high = 96;
};

bool IsSet(const std::u16string& value) { return value != IniSentinel; }

SliceKeys ReadSliceKeys()
{
    SliceKeys keys;
    const std::u16string map = GetIniSetting(u"MapSlices");
    keys.mapSlices = IsSet(map) && map != u"0";
    if (!keys.mapSlices)
        return keys;
    const std::u16string low = GetIniSetting(u"MapSlicesLoKey");
    const std::u16string high = GetIniSetting(u"MapSlicesHiKey");
    const std::u16string mode = GetIniSetting(u"MapSlicesMode");
    keys.low = IsSet(low) ? std::clamp(TruncateToInt(TextUtil::ToFloat(low)), -1, 128) : 35;
    // Without a high key the slices keep the keyboard's upper part: up to
    // key 96, or to its top for a low key above that.
    keys.high = IsSet(high) ? std::clamp(TruncateToInt(TextUtil::ToFloat(high)), -1, 128) : keys.low > 96 ? 127 : 96;
    const std::u16string lower = IsSet(mode) ? TextUtil::ToLower(mode) : u"";
    keys.black = lower.find(u"white") == std::u16string::npos && lower.find(u"black") != std::u16string::npos;
    const auto next = keys.black ? NextBlackKey : NextWhiteKey;
    keys.low = next(keys.low - 1, -1, -1);
    keys.high = next(keys.high - 1, -1, -1);
    return keys;
}

bool SliceTracking()
{
    const std::u16string value = GetIniSetting(u"SliceTracking");
    return value == u"1" || value == u"yes";
}

// A sample kind the module does not play as it is, written as a WAV file
// into the output folder; the new path, or empty when it could not be.
std::u16string WriteAsWave(std::u16string_view sourcePath, FileType sourceType, std::u16string_view outputPath)
{
    ByteBuffer bytes;
    if (!FileUtil::ReadFileToBuffer(bytes, sourcePath) || bytes.IsEmpty())
        return {};
    const std::u16string path =
        PathUtil::AddTrailingSeparator(outputPath) +
        PathUtil::MakeFileName(PathUtil::GetFileName(PathUtil::RemoveExtension(sourcePath)), u".wav");
    int written = 0;
    if (sourceType == 198) {
        written = WriteSampleImage(path, bytes);
    } else {
        CWAVFileInfo info;
        GetWAVInfoFromBuffer(bytes, info, sourceType);
        const int64_t from = std::clamp<int64_t>(info.dataOffset, 0, bytes.Size());
        const auto length = static_cast<int32_t>(std::min<int64_t>(std::max(info.dataLength, 0), bytes.Size() - from));
        ByteBuffer data;
        if (length > 0)
            data.AllocateFilled(length, [&](uint8_t* target) {
                std::memcpy(target, bytes.Data() + from, static_cast<std::size_t>(length));
            });
        if (sourceType == 217 || sourceType == 199)
            data.SwapSampleByteOrder(info.bitsPerSample);
        info.dataLength = data.Size();
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 1, info, 198, PlainFlavour);
        written = WriteSampleFile(path, header, data, trailer, 198);
    }
    if (written != ResultDone) {
        WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
        return {};
    }
    return path;
}

std::u16string JoinStarts(const std::vector<int32_t>& starts)
{
    std::u16string text;
    for (std::size_t i = 0; i < starts.size(); ++i)
        text += (i ? u"|" : u"") + TextUtil::IntToString(starts[i]);
    return text;
}

// The zone that plays the whole loop in slice mode.
void AddSliceModeZone(CSampler& writer, std::u16string_view sourcePath, FileType sourceType, const SliceReading& reading)
{
    auto zone = MakeZoneRecord();
    CWAVFileInfo& s = zone->sample;
    const bool rex = sourceType == 228 || sourceType == 234;
    if (rex && ReferencesRexSources()) {
        zone->samplePath = sourcePath;
        s = reading.loopInfo;
    } else {
        zone->samplePath = sourceType == 198 || sourceType == 199 ? std::u16string(sourcePath) : reading.sliceFiles[0];
        const FileType kind = sourceType == 198 || sourceType == 199 ? sourceType : DetectFileType(zone->samplePath);
        GetWAVInfoFromFile(zone->samplePath, s, kind);
        // An AIFF loop ends before its end marker; the zone's loop names its
        // last frame.
        if (kind == 199 && s.loopCount > 0 && s.loopEnd > s.loopStart)
            --s.loopEnd;
    }
    zone->isSlice = 1;
    zone->slicePositions = JoinStarts(reading.sliceStarts);
    // Slices that end before the sample does (a grid's last position) keep
    // their end as a boundary; otherwise the sample's end is the last one.
    if (!reading.sliceStarts.empty() && reading.slicesEnd > reading.sliceStarts.back() &&
        reading.slicesEnd < s.sampleEnd)
        zone->slicePositions += u"|" + TextUtil::IntToString(reading.slicesEnd);
    zone->tempo = reading.tempo;
    zone->beatsPerBar = reading.numerator;
    zone->beatUnit = reading.denominator;
    s.rootKey = reading.rootKey;
    const bool tracking = SliceTracking();
    zone->keyTracking = tracking ? 1 : 0;
    zone->keyTrackingAmount = tracking ? 100 : 0;
    s.sampleIndex = 0;
    if (s.loopCount == 0) {
        s.loopCount = 1;
        s.loopOn = 1;
        s.loopMode = 2;
        s.loopStart = 0;
        s.loopEnd = s.sampleEnd - 1;
    }
    writer.AddSample(*zone);
}

int AddSliceZone(CSampler& writer, std::u16string_view path, int index, int key)
{
    return AddZone(writer, [&](CVantrelStruct& zone) { return MapSliceZone(path, index, key, zone); });
}

// The folder a conversion of the source writes into below its folders when
// it makes one of the source's name: its file name without extension.
std::u16string SourceFolderName(std::u16string_view sourcePath)
{
    return PathUtil::MakeFolderComponent(TextUtil::Trim(PathUtil::RemoveExtension(PathUtil::GetFileName(sourcePath))));
}

} // namespace

int MapSliceZone(std::u16string_view slicePath, int index, int key, CVantrelStruct& zone)
{
    GetWAVInfoFromFile(slicePath, zone.sample, DetectFileType(slicePath));
    zone.samplePath = slicePath;
    CWAVFileInfo& s = zone.sample;
    if (key < 0) {
        s.lowKey = 0;
        s.highKey = 127;
        s.sampleIndex = 0;
    } else {
        s.lowKey = s.highKey = s.rootKey = key;
        s.sampleIndex = index;
    }
    return 2;
}

int ConvertSlices(TranslationCall& call, std::u16string_view referencePath)
{
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &SlicesSourceKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &SlicesSourceKind, call.programFolder, u"", switches))
        return 0;
    std::u16string sourcePath = call.sourcePath;
    std::u16string sampleFolder = call.sampleFolder;
    if (SourceSubfolders(call)) {
        outputPath = PathUtil::AddTrailingSeparator(outputPath) + SourceFolderName(sourcePath);
        sampleFolder = PathUtil::AddTrailingSeparator(sampleFolder) + SourceFolderName(sourcePath);
    }
    FileUtil::CreateFolderTree(outputPath, true);
    FileUtil::CreateFolderTree(sampleFolder, true);
    const std::u16string instrumentName = PathUtil::GetFileName(PathUtil::RemoveExtension(sourcePath));

    if (!FileUtil::FileExists(sourcePath)) {
        const std::u16string beside = PathUtil::GetFolder(referencePath) + PathUtil::GetFileName(sourcePath);
        if (!FileUtil::FileExists(beside)) {
            WriteLogLine(sourcePath + u": the sample file exists nowhere, no instrument written");
            return ResultFailed;
        }
        sourcePath = beside;
    }

    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    FileType sourceType = DetectFileType(sourcePath);
    const uint8_t notCancelled = 0;
    writer->SetCancelFlag(&notCancelled);
    const SliceKeys keys = ReadSliceKeys();

    // An ACID file under its own extension reads as WAV, an Apple Loops one
    // as AIFF.
    FileType readAs = sourceType == 229 ? 198 : sourceType == 369 ? 199 : sourceType;
    SliceReading reading;
    const int result = ReadSliceFile(sourcePath, sampleFolder, readAs, sampleType, keys.mapSlices, reading);
    const bool rex = sourceType == 228 || sourceType == 234;
    if (rex && result != SlicesFound) {
        std::string text = reading.failure;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        WriteLogLine(sourcePath + u": " + (text.empty() ? u"the loop could not be read" : os::Utf8ToUtf16(text)));
        return ResultFailed;
    }
    if (result == SliceGridUnusable) {
        WriteLogLine(sourcePath + u": the grid names no positions, key or sample file; no instrument written");
        return ResultFailed;
    }
    if (result == SliceKindUnknown)
        reading.sliceFiles = {sourcePath};

    TextList written;
    const bool noExtension = PathUtil::GetExtensionLower(sourcePath).empty();
    if (sourceType == 240 || sourceType == 217 || sourceType == 201 ||
        (noExtension && sourceType != 218)) {
        const std::u16string wave = WriteAsWave(sourcePath, sourceType, outputPath);
        if (wave.empty())
            return ResultFailed;
        // The zone plays the WAV file, which the module reads.
        if (!reading.sliceFiles.empty() && reading.sliceFiles[0] == sourcePath)
            reading.sliceFiles[0] = wave;
        sourcePath = wave;
        AddSourceObject(*call.written, wave, -1);
    }

    FileTable table;
    if (keys.mapSlices || result == SlicesFound) {
        for (std::size_t i = 0; i < reading.sliceFiles.size(); ++i)
            table.push_back({reading.sliceFiles[i], PathUtil::GetFileName(PathUtil::RemoveExtension(reading.sliceFiles[i])),
                             TextUtil::IntToString(int64_t(i)), u""});
    } else {
        table.push_back({sourcePath, PathUtil::GetFileName(PathUtil::RemoveExtension(sourcePath)), u"0", u""});
    }
    writer->SetFileTable(table);

    if (result == SlicesFound && keys.mapSlices) {
        int key = 0;
        const auto next = keys.black ? NextBlackKey : NextWhiteKey;
        for (std::size_t i = 0; i < reading.sliceFiles.size(); ++i) {
            AddSliceZone(*writer, reading.sliceFiles[i], static_cast<int>(i), key);
            key = next(key, keys.low, keys.high);
        }
    } else if (result == SlicesFound) {
        AddSliceModeZone(*writer, sourcePath, readAs, reading);
    } else {
        AddSliceZone(*writer, reading.sliceFiles[0], -1, -1);
    }
    writer->AddProgram(outputPath, PathUtil::MakeFileNameComponent(instrumentName), true, written);

    if (!written.empty() && rex) {
        AddSourceObject(*call.written, written[0], -1);
        if (call.options->words[15] > 0)
            AddSourceObject(*call.written, sourcePath, -1);
    } else {
        for (std::size_t i = 0; i < written.size(); ++i)
            AddSourceObject(*call.written, written[i], static_cast<int>(i));
    }
    return ResultDone;
}

int ConvertSlices(TranslationCall& call) { return ConvertSlices(call, call.label); }

void ConvertWrittenSample(const TranslationCall& call, const std::u16string& path)
{
    if (!call.options || call.options->words[15] <= 0)
        return;
    const SamplerObject& request = *call.request;
    TranslationCall instrument = call;
    instrument.sourcePath = path;
    instrument.programFolder = request.DestProgramPath ? std::u16string(request.DestProgramPath)
                               : request.DestSamplePath ? std::u16string(request.DestSamplePath)
                                                        : call.programFolder;
    instrument.sampleFolder = PathUtil::GetFolder(path);
    // The request's own folders carry no folder of the source's name.
    instrument.foldersNamed = false;
    ConvertSlices(instrument, u"");
}

int ConvertSlice(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const std::u16string sampleFolder = request.DestSamplePath ? request.DestSamplePath : call.sampleFolder;
    const std::u16string name = request.DisplayName ? request.DisplayName : u"";
    TranslationCall slice = call;
    // The item names the file its loop's conversion wrote for it, in the
    // item's sample folder or else beside the loop; a file made under the
    // item's name itself serves as well. The item names the slice's WAV
    // file, whatever kind its own conversion writes; a loop whose
    // conversion cut AIFF files only has its slices found in that kind.
    const bool rex = IsRecycleFileType(DetectFileType(call.sourcePath));
    const FileType wave = GetSampleFileType(*call.targetKind, false);
    const FileType aiff = GetSampleFileType(*call.targetKind, true);
    TextList extensions = {GetFileTypeExtension(wave)};
    if (aiff != wave)
        extensions.push_back(GetFileTypeExtension(aiff));
    // A loop converted into the same destination with its folders named
    // after it has cut its slices into the folder of its name there: the
    // one the dispatcher names after its file's name, which keeps an
    // extension such as ".acd", or the one its own conversion names. The
    // dispatcher's goes first: "x.acd"'s own name "x" may be the folder of
    // a loop "x.wav" beside it, whose slices have the same names.
    const std::u16string destination = PathUtil::AddTrailingSeparator(sampleFolder);
    TextList files;
    for (const std::u16string& folder :
         {sampleFolder, destination + RequestFolderName(PathUtil::GetFileName(call.sourcePath)),
          destination + SourceFolderName(call.sourcePath), PathUtil::GetFolder(call.sourcePath)}) {
        const TextList candidates = SliceItemFiles(folder, name, rex, extensions);
        files.insert(files.end(), candidates.begin(), candidates.end());
    }
    const auto found = std::find_if(files.begin(), files.end(), [](const std::u16string& file) {
        return FileUtil::FileExists(file);
    });
    slice.sourcePath = found != files.end() ? *found : files.front();
    slice.programFolder = request.DestProgramPath ? request.DestProgramPath : sampleFolder;
    slice.sampleFolder = sampleFolder;
    slice.foldersNamed = call.foldersNamed && !request.DestProgramPath && !request.DestSamplePath;
    return ConvertSlices(slice, call.sourcePath);
}
