/*
 * Turns an Emulator III-family bank image into one program per preset that has a sample.
 * ConvertEmuE3Bank reads the image from a file or a medium, has the samples written out, and gives
 * the writer the resulting file table before it walks the preset slots. For each filled slot,
 * TranslateEmuE3Preset follows preset links to the preset that holds the zones, joins neighbouring
 * keys with the same zone entry into runs, and passes up to two voices per run to the writer. Only
 * then is the program added. Image, layout and table are just read during the walk; the writer
 * gathers the state.
 */
#include "converter/hardware/emu/EmuE3Driver.h"

#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuE3Mapping.h"
#include "converter/hardware/emu/EmuE3Samples.h"
#include "converter/hardware/emu/EmuRead.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t EmuE3SourceKind = 209;
// Key index 0 is MIDI key 21, since MapEmuE3Zone adds 21, so the 88 indexes cover keys 21 to 108.
constexpr int32_t KeyIndexes = 88;

// The bank offsets [start, end) of preset slot k; empty when the table
// says so or reaches outside the image.
struct PresetRange {
    int64_t start = 0, end = 0;
};

// A slot ends where the next one starts, so two neighbouring table entries give its range. The
// table is addressed from four bytes ahead of presetTable: with presetTable at 1000, slot 0 lies
// between the values at 996 and 1000. An entry past the image counts as 0 before presetBase is
// taken off.
PresetRange PresetSlot(const ByteBuffer& image, const E3BankLayout& layout, int32_t k)
{
    const auto value = [&](int32_t slot) -> int64_t {
        const int64_t at = int64_t(layout.presetTable) - 4 + 4 * int64_t(slot);
        return at + 4 <= image.Size() ? image.GetInt32LE(static_cast<int32_t>(at)) : 0;
    };
    return {value(k) - layout.presetBase, value(k + 1) - layout.presetBase};
}

// Holds references only, so an object must not outlive the caller's image, layout, table and
// writer.
struct E3Conversion {
    const ByteBuffer& image;
    const E3BankLayout& layout;
    const FileTable& table;
    CSampler& writer;

    // The preset whose zones slot k plays: itself, or the end of its chain
    // of links (byte 49 = b names slot b - 1), each slot visited once.
    // -1 when a link leads nowhere.
    int64_t ZonesPreset(int32_t k, int64_t presetAt) const
    {
        // Starting with k itself makes a link back to the first slot end the chain too. The link
        // is one byte, so at most 255 different slots can be named and the loop must end.
        std::vector<int32_t> visited{k};
        for (int depth = 0;; ++depth) {
            // The sum is 64-bit and the reader takes 32 bits; capping it keeps a large offset from
            // wrapping to a negative one.
            const int32_t b = image.GetIntLE(static_cast<int32_t>(std::min<int64_t>(presetAt + E3PresetLinkByte, INT32_MAX)), 1);
            if (b == 0)
                return presetAt;
            const int32_t linked = b - 1;
            if (std::find(visited.begin(), visited.end(), linked) != visited.end())
                return -1;
            visited.push_back(linked);
            const PresetRange range = PresetSlot(image, layout, linked);
            if (range.end <= range.start || range.start < 0)
                return -1;
            presetAt = layout.presetArea + range.start;
            WriteLogLine(u"EMU: preset link of depth " + TextUtil::IntToString(depth + 1));
        }
    }

    // Hands every (key run, voice) pair of the preset to the writer; true
    // when one of them had a sample.
    bool Translate(int64_t presetAt64)
    {
        // A negative offset is how ZonesPreset reports a dead link, so it ends quietly here and
        // only an offset past the end is logged. The 142 bytes are the fixed part of a preset,
        // ahead of its zone entries.
        if (presetAt64 < 0 || presetAt64 + 142 > image.Size()) {
            if (presetAt64 >= 0)
                WriteLogLine(u"EMU: preset at " + TextUtil::IntToString(presetAt64) + u" past the bank");
            return false;
        }
        const int32_t p = static_cast<int32_t>(presetAt64);
        const int32_t n = image.GetIntLE(p + 53, 1);
        // Voices follow n zone entries of four bytes each: with n = 3 the first voice lies at p +
        // 154.
        const int32_t voiceArea = p + 142 + 4 * n;
        bool produced = false;
        for (int32_t i = 0; i < KeyIndexes; ++i) {
            const int32_t c = image.GetIntLE(p + 54 + i, 1);
            if (c == 255)
                continue;
            const int32_t s = i;
            // Offset 55 + i is the byte of the next key. Afterwards i rests on the last key of the
            // run, so the outer loop goes on behind it: bytes 5, 5, 5, 255 give one run with s = 0
            // and i = 2.
            while (i + 1 < KeyIndexes && image.GetIntLE(p + 55 + i, 1) == c)
                ++i;
            for (int32_t j = 0; j < 2; ++j) {
                // Zone entry c starts at p + 142 + 4 * c. Its byte 3 names the voice of slot 0 and
                // its byte 2 that of slot 1; byte 0 is left to GetE3VelocityRange. 255 means no
                // voice in that slot.
                const int32_t f = image.GetIntLE(p + (j == 0 ? 145 : 144) + 4 * c, 1);
                if (f == 255)
                    continue;
                const int32_t number = GetE3VoiceSampleNumber(image, voiceArea + 48 * f, layout.kind);
                const int64_t entry = int64_t(layout.sampleTable) + 4 * int64_t(number);
                if (entry + 4 > image.Size()) {
                    WriteLogLine(u"EMU: sample " + TextUtil::IntToString(number) + u" outside the bank's sample table");
                    continue;
                }
                // Values up to 0x3FFFFF mark a sample slot as unused; such a voice does not count
                // towards the answer.
                if (image.GetInt32LE(static_cast<int32_t>(entry)) <= 0x3FFFFF)
                    continue;
                // Set ahead of the velocity test, so a preset whose voices have samples but no
                // velocity left still counts as one with samples.
                produced = true;
                E3ZonePlace place{p, voiceArea, f, s, i, 0, 127};
                if (!GetE3VelocityRange(p, image, c, j, place.lowVelocity, place.highVelocity)) {
                    WriteLogLine(u"EMU: voice " + TextUtil::IntToString(f) + u" is left no velocity by its split");
                    continue;
                }
                AddZone(writer, [&](CVantrelStruct& zone) { return MapEmuE3Zone(zone, image, table, layout, place); });
            }
        }
        return produced;
    }
};

} // namespace

bool TranslateEmuE3Preset(const ByteBuffer& image, const E3BankLayout& layout, const FileTable& table,
                          CSampler& writer, int32_t k)
{
    const PresetRange range = PresetSlot(image, layout, k);
    E3Conversion conversion{image, layout, table, writer};
    // The offset at the end of the chain replaces the slot's own, so velocity split and pitch bend
    // also come from the linked preset. The slot's start goes in unchecked; Translate tests the
    // result against the image.
    return conversion.Translate(conversion.ZonesPreset(k, layout.presetArea + range.start));
}

std::u16string EmuE3BankName(const SamplerObject* request, std::u16string_view sourcePath)
{
    return request && request->DisplayName ? std::u16string(request->DisplayName) : ProgramNameOf(sourcePath);
}

int ConvertEmuE3Bank(TranslationCall& call)
{
    std::unique_ptr<CSampler> writer;
    // The writer comes first, so an unsuitable target fails before any folder has been made.
    if (CreateTargetWriter(writer, call.targetKind, &EmuE3SourceKind) != ResultDone)
        return ResultFailed;
    DriverFrame frame(call, EmuE3BankName(call.request, call.sourcePath));
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &EmuE3SourceKind, call.programFolder, u"", switches))
        return 0;
    const bool subfolders = SourceSubfolders(call);
    // Taken while programName still holds the display or file name; after extraction it is
    // replaced by the name stored in the bank.
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;
    const std::u16string sampleFolder = DriverSampleFolder(call, programFolder, folderName, subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);

    TextList written;
    // Each return from here on goes through finish, so that programs already written are reported
    // even when a later step fails.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Bank...", 0))
        return finish(ResultFailed);
    ByteBuffer image;
    const std::u16string extension = PathUtil::GetExtensionLower(call.sourcePath);
    if (extension == u".esi" || extension == u".e3b" || extension == u".e3x") {
        if (!FileUtil::ReadFileRange(call.sourcePath, image, 0, -1) || image.IsEmpty())
            return finish(ResultFailed);
    } else {
        const int32_t object = call.request ? call.request->LocatorL : 0;
        const int32_t parent = call.request ? call.request->LocatorP : 0;
        if (ReadEmu(PathUtil::GetHead(call.sourcePath), image, object, parent, call.fileType) != ResultDone)
            return finish(ResultFailed);
        // A copy of what the medium held, for a look at the bank as read.
        const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
        FileUtil::CreateFolderTree(temporary, true);
        FileUtil::AppendBufferToFile(temporary + PathUtil::MakeValidFileName(frame.programName) + u".esi", image);
    }
    // Tested ahead of extraction, so a bank of another family leaves no sample files behind.
    if (GetEmuBankKind(image) >= 4) {
        WriteLogLine(call.sourcePath + u": not a bank of the Emulator III family");
        return finish(ResultFailed);
    }
    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable table;
    std::u16string baseName;
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    const int extracted = ExtractEmuE3Samples(image, sampleFolder, table, sampleType, baseName);
    if (extracted != ResultDone)
        return finish(extracted);
    frame.programName = baseName;
    // Rows are indexed by sample slot number, which is how MapEmuE3Zone looks a voice's file up;
    // the table therefore has to be complete before the first preset is translated.
    writer->SetFileTable(table);
    const E3BankLayout layout = MakeE3BankLayout(image);
    // Slots of a table that reaches past the bank read as empty.
    if (int64_t(layout.presetTable) + 4 * int64_t(layout.presetSlots) > image.Size())
        WriteLogLine(u"EMU: preset table past the bank, its slots beyond it empty");
    // Stays 0 when no preset had a sample; otherwise it ends as the answer of the last AddProgram
    // call.
    int result = 0;
    // Programs whose names meet as file names never overwrite each other's file,
    // nor one that an earlier item of the request wrote into the folder.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, programFolder, programFiles);
    for (int32_t k = 0; k < layout.presetSlots; ++k) {
        const PresetRange range = PresetSlot(image, layout, k);
        if (!(range.end > 0 && range.end > range.start))
            continue;
        const int64_t presetAt = layout.presetArea + range.start;
        // The name belongs to slot k even when its zones come from a linked preset. An offset that
        // cannot be read as 32 bits gives an empty name, and Translate then decides whether there
        // is anything to play.
        const std::u16string name =
            presetAt >= 0 && presetAt <= INT32_MAX ? TextUtil::TrimRight(image.GetText(1, static_cast<int32_t>(presetAt), 16)) : u"";
        if (frame.Report(u"; parsing " + TextUtil::Quote(name) + u"...", 0.55))
            return finish(ResultFailed);
        const bool produced = TranslateEmuE3Preset(image, layout, table, *writer, k);
        if (frame.Report(u"", -1))
            return finish(ResultFailed);
        if (produced) {
            result = writer->AddProgram(programFolder, programFiles.Take(ProgramFileName(name)), true, written);
            if (frame.Report(u"", -1))
                return finish(ResultFailed);
        }
    }
    return finish(result);
}
