/*
 * Converts bank images made of tagged chunks, E4P1 for presets and E3S1 for samples, into one
 * program per preset. ConvertEmuE4Bank brings a file or medium to one shape, a 512-byte block
 * followed by a FORM with a table of contents, because extraction and the preset walk both depend
 * on that table. It then has the samples written, gives their table to the writer and walks the
 * preset entries. TranslateEmuE4Preset goes through a preset's voices with a stack, descending
 * into linked presets and narrowing the key and velocity window on the way, and hands each
 * remaining zone to the writer.
 */
#include "converter/hardware/emu/EmuE4Driver.h"

#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuE4Mapping.h"
#include "converter/hardware/emu/EmuE4Samples.h"
#include "converter/hardware/emu/EmuRead.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/model/ZoneSteps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t EmuE4SourceKind = 210;

// False for a place that is not wholly inside the image. The offset is 64-bit so that callers can
// pass unchecked sums from the table without narrowing them first.
bool HasText(const ByteBuffer& buffer, int64_t at, std::string_view text)
{
    return at >= 0 && at + static_cast<int64_t>(text.size()) <= buffer.Size() &&
           std::memcmp(buffer.Data() + at, text.data(), text.size()) == 0;
}

int32_t U8(const ByteBuffer& image, int32_t at) { return image.GetIntLE(at, 1); }

// The image offset of the preset chunk of this number; -1 without one.
int32_t FindPreset(const ByteBuffer& image, int32_t number)
{
    // An entry in the table is not enough; the chunk's own tag must stand at the offset it gives.
    const int32_t found = FindE4TocEntry(image, number, "E4P1");
    return found > 0 && HasText(image, found, "E4P1") ? found : -1;
}

// Overlaps the window with the key range (bytes 12 and 15) and velocity range (bytes 16 and 19) of
// a link voice. The result may be empty: keys 36..60 met by 72..96 give 72..60. It is passed on
// like that, and the zone test in TranslateEmuE4Preset then drops what falls under it.
E4ZoneRange Narrowed(const E4ZoneRange& window, const ByteBuffer& image, int32_t voice)
{
    return {std::max(window.lowKey, U8(image, voice + 12)), std::min(window.highKey, U8(image, voice + 15)),
            std::max(window.lowVelocity, U8(image, voice + 16)), std::min(window.highVelocity, U8(image, voice + 19))};
}

} // namespace

bool TranslateEmuE4Preset(const ByteBuffer& image, const FileTable& table, CSampler& writer, int32_t presetAt,
                          int targetKind)
{
    // One preset under way: the offset of its next voice, the number of voices left and the window
    // its links have left it.
    struct Frame {
        int32_t preset;
        int32_t voice;
        int32_t remaining;
        E4ZoneRange window;
    };
    // The first element stays the number of the preset asked for, which later tells its own voices
    // from linked ones. The list covers the whole walk and not just the current path, so a preset
    // reached by two links is played for the first of them only.
    ShortArray visited{image.GetInt16BE(presetAt + 8)};
    // Byte 29 holds the voice count, and the first voice starts 92 bytes into the preset.
    std::vector<Frame> work{{presetAt, presetAt + 92, U8(image, presetAt + 29), {}}};
    bool produced = false;
    while (!work.empty()) {
        Frame& frame = work.back();
        const int32_t voice = frame.voice;
        const int32_t length = E4VoiceLength(image, voice);
        // The count drops even when it was 0, so -1 marks the normal end, and a value of 0 or more
        // below means that a voice ran past the image. Either way only this preset is given up,
        // and the one that linked to it goes on.
        if (frame.remaining-- <= 0 || voice + length > image.Size()) {
            if (frame.remaining >= 0)
                WriteLogLine(u"EMU: voice runs past the bank");
            work.pop_back();
            continue;
        }
        // The step to the next voice and the copies of window and preset must come before
        // push_back, which may move the frames and leave this reference dangling.
        frame.voice += length;
        const E4ZoneRange window = frame.window;
        const int32_t preset = frame.preset;
        // A 1 in byte 24 makes the voice a link, with the target's preset number in bytes 28 and
        // 29; it has no zones of its own to play.
        if (U8(image, voice + 24) == 1) {
            const int16_t linked = image.GetInt16BE(voice + 28);
            if (std::find(visited.begin(), visited.end(), linked) != visited.end())
                continue;
            GrowShortArray(visited, static_cast<int32_t>(visited.size()) + 1);
            // Noted before the lookup, so a number without a preset chunk is looked up only once.
            visited.back() = linked;
            const int32_t target = FindPreset(image, linked);
            if (target >= 0)
                work.push_back({target, target + 92, U8(image, target + 29), Narrowed(window, image, voice)});
            continue;
        }
        // Zones of the starting preset are not held to a window; those of linked presets are.
        const bool linkedVoice = image.GetInt16BE(preset + 8) != visited.front();
        const int32_t zones = U8(image, voice + 2);
        for (int32_t z = 0; z < zones; ++z) {
            // Zone records of 22 bytes follow the voice's first 284: zone 2 lies at voice + 328.
            const int32_t zoneAt = voice + 284 + 22 * z;
            if (FindE4TocEntry(image, image.GetInt16BE(zoneAt + 8), "E3S1") == 0)
                continue;
            // Counts as soon as the sample is listed, so a preset whose zones all fall outside
            // their windows still gets a program.
            produced = true;
            const E4Ranges ranges = GetE4ZoneRanges(0, image, voice, z);
            E4ZoneRange range{ranges.keyLow, ranges.keyHigh, ranges.velocityLow, ranges.velocityHigh};
            if (linkedVoice)
                range = {std::max(range.lowKey, window.lowKey), std::min(range.highKey, window.highKey),
                         std::max(range.lowVelocity, window.lowVelocity), std::min(range.highVelocity, window.highVelocity)};
            // The lowest velocities play as 0, a window's too; a zone then
            // wholly outside its voice's window or the window of its link
            // plays nothing.
            if (range.lowVelocity <= 3)
                range.lowVelocity = 0;
            if (range.lowKey > range.highKey || range.lowVelocity > range.highVelocity) {
                WriteLogLine(u"EMU: zone outside the window of its voice or link left out");
                continue;
            }
            // The keys move against the signed transposition: +12 turns 48..60 into 36..48. This
            // comes after the window test because windows are given in untransposed keys.
            const int32_t transpose = static_cast<int8_t>(U8(image, voice + 32));
            range.lowKey = std::clamp(range.lowKey - transpose, 0, 127);
            range.highKey = std::clamp(range.highKey - transpose, 0, 127);
            AddZone(
                writer, [&](CVantrelStruct& zone) { return MapEmuE4Zone(zone, image, table, voice, zoneAt, range); },
                ZoneStepRule::EmuE4, targetKind);
        }
    }
    return produced;
}

std::u16string EmuE4BankName(const SamplerObject* request, std::u16string_view sourcePath)
{
    std::u16string name =
        request && request->DisplayName ? std::u16string(request->DisplayName) : ProgramNameOf(sourcePath);
    // Outside .e4b files, a name starting with "b." loses its first six characters: "B.001
    // Strings" becomes "Strings". One of six characters or fewer would be left empty and gives way
    // to the source's file name.
    if (PathUtil::GetExtensionLower(sourcePath) != u".e4b" && TextUtil::ToLower(name).starts_with(u"b."))
        name = name.size() > 6 ? name.substr(6) : u"";
    return name.empty() ? ProgramNameOf(sourcePath) : name;
}

int ConvertEmuE4Bank(TranslationCall& call)
{
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &EmuE4SourceKind) != ResultDone)
        return ResultFailed;
    std::u16string programFolder;
    DriverSwitches switches;
    // Leaves with 0 before any folder has been made.
    if (!ReadConversionOptions(programFolder, *call.options, &EmuE4SourceKind, call.programFolder, u"", switches))
        return 0;
    const std::u16string extension = PathUtil::GetExtensionLower(call.sourcePath);
    std::u16string baseName = EmuE4BankName(call.request, call.sourcePath);
    DriverFrame frame(call, baseName);
    const std::u16string folderName = PathUtil::MakePathComponent(baseName);
    const bool subfolders = SourceSubfolders(call);
    // Must precede the choice of the sample folder, which is worked out from the finished program
    // folder.
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;
    const std::u16string sampleFolder = DriverSampleFolder(call, programFolder, folderName, subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);

    TextList written;
    // Reports the programs written so far at each exit from here on, failures included.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Bank...", 0))
        return finish(ResultFailed);
    ByteBuffer image;
    const bool file = extension == u".eos" || extension == u".e4b";
    // Listings locate a preset of a bank file by its offset in the file,
    // which is its table's offset plus the file's own 512-byte block, if any.
    int64_t fileShift = 0;
    if (file) {
        FileUtil::ReadFileRange(call.sourcePath, image, 0, -1);
        // Offsets below count a 512-byte block ahead of the FORM. A file that begins with the FORM
        // itself has none and gets a prefix here; its listed offsets then equal the table's, so
        // fileShift stays 0.
        if (HasText(image, 0, "FORM"))
            AddKurzweilPrefix(image, baseName);
        else
            fileShift = EmuImageHeader;
    } else {
        if (ReadEmu(PathUtil::GetHead(call.sourcePath), image, call.request ? call.request->LocatorL : 0,
                    call.request ? call.request->LocatorP : 0, call.fileType) != ResultDone)
            return finish(ResultFailed);
        // A copy of what the medium held, for a look at the bank as read.
        const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
        FileUtil::CreateFolderTree(temporary, true);
        FileUtil::AppendBufferToFile(temporary + PathUtil::MakeValidFileName(baseName) + u".eos", image);
    }
    // A bank file stored without a table of contents gets one, as a bank
    // read from a medium does: extraction and the preset walk find chunks
    // only through the table.
    if (file && HasText(image, 512, "FORM") && !HasText(image, 524, "TOC1"))
        InsertE4Toc(image);
    if (frame.Report(u"; extracting samples from source...", 0.5))
        return finish(ResultFailed);
    FileTable table;
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    const int extracted = ExtractEmuE4Samples(image, sampleFolder, table, sampleType);
    if (extracted != ResultDone)
        return finish(extracted);
    // The zones find their sample files through this table, so it has to be set before the first
    // preset is translated.
    writer->SetFileTable(table);
    const int32_t requested = call.request ? call.request->LocatorL : 0;
    // The locator is taken as a preset's offset only for a path that does not start with a digit
    // or brace; otherwise all presets are converted.
    const bool onePreset = !StartsWithDigitOrBrace(call.sourcePath) && requested >= 1;
    bool matched = false;
    // Programs whose names meet as file names never overwrite each other's file,
    // nor one that an earlier item of the request wrote into the folder.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, programFolder, programFiles);
    // Entries of 32 bytes start at 532, and the value at 528 is their total length: 96 gives
    // entries at 532, 564 and 596. The second condition stops the walk where the image ends before
    // that length does.
    for (int64_t k = 0; k < int64_t(image.GetUInt32BE(528)) && 532 + k + 32 <= image.Size(); k += 32) {
        const int32_t entry = static_cast<int32_t>(532 + k);
        if (!HasText(image, entry, "E4P1"))
            continue;
        const int64_t offset = image.GetUInt32BE(entry + 8);
        // With a shift of 512, a request for 1536 matches the entry whose table offset is 1024.
        if (onePreset && offset + fileShift != requested)
            continue;
        const int64_t presetAt = offset + 512;
        // TranslateEmuE4Preset reads the 92-byte head of the preset without testing it, so the
        // offset must be proved here.
        if (presetAt + 92 > image.Size() || !HasText(image, presetAt, "E4P1")) {
            WriteLogLine(u"EMU: preset entry at " + TextUtil::IntToString(offset) + u" names no preset chunk");
            continue;
        }
        // Set before translating, so a preset that exists but has no samples is not reported as a
        // missing offset.
        matched = true;
        const std::u16string name = image.GetText(1, entry + 14, 16);
        if (frame.Report(u"; parsing " + TextUtil::Quote(name) + u"...", 0.5))
            return finish(ResultFailed);
        if (TranslateEmuE4Preset(image, table, *writer, static_cast<int32_t>(presetAt), *call.targetKind)) {
            writer->AddProgram(programFolder, programFiles.Take(ProgramFileName(name)), true, written);
            // Reached only when a program was added; a matching preset without samples lets the
            // walk go on.
            if (onePreset)
                break;
        }
    }
    // A preset asked for by an offset that names none is not converted.
    if (onePreset && !matched) {
        WriteLogLine(call.sourcePath + u": no preset at offset " + TextUtil::IntToString(requested));
        return finish(ResultFailed);
    }
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    if (frame.Report(u"...", 0))
        return finish(ResultFailed);
    return finish(ResultDone);
}
