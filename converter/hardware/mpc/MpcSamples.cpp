/*
 * Takes the sounds out of an MPC container and writes them as sample files. ExtractMPCSamples
 * walks the container, has PrepareMPCSound check each sound and put its frames in the order the
 * target format wants, then writes the file and records it under the sound's number. The overload
 * of PrepareMPCSound that takes an index serves callers that know a sound only by its position.
 * Frames are handled as 16-bit words throughout.
 */
#include "converter/hardware/mpc/MpcSamples.h"

#include "converter/samples/ExtractedSamples.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/text/FileNameCase.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/mpc/MpcContainer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

constexpr FileType WaveKind = 198;
constexpr FileType AiffKind = 199;
constexpr FileType MpcSoundKind = 240;

// The kind a sound's name says: its extension's, an MPC sound without one.
FileType SoundKind(std::u16string_view name)
{
    const std::u16string extension = PathUtil::GetExtensionLower(name);
    const FileType kind = extension.empty() ? MpcSoundKind : FileTypeFromExtension(extension);
    // Whatever is not a WAV by its extension is read as an MPC sound, unknown extensions included.
    return kind == WaveKind ? WaveKind : MpcSoundKind;
}

} // namespace

// When this returns false the frames are empty, because they are freed first and filled only after
// the last check. The description may already be partly filled by then.
bool PrepareMPCSound(const ByteBuffer& container, const MpcSound& sound, FileType sampleType, CWAVFileInfo& info,
                     ByteBuffer& frames)
{
    frames.Free();
    if (sound.data < 0 || sound.size <= 0 || int64_t(sound.data) + sound.size > container.Size())
        return false;
    // The sound's own bytes, so every offset its header gives is checked
    // against them alone.
    ByteBuffer file;
    file.Allocate(sound.size);
    std::memcpy(file.Data(), container.Data() + sound.data, static_cast<std::size_t>(sound.size));
    const FileType kind = SoundKind(sound.name);
    info = CWAVFileInfo{};
    // The 12 is the length of the RIFF header that precedes a WAV's first chunk.
    GetWAVInfoMEM(file, info, kind, kind == WaveKind ? 12 : 0);
    // Lengths, ends and byte swaps all count 16-bit words.
    if (kind == WaveKind && info.bitsPerSample != 16) {
        WriteLogLine(u"  MPC sound of " + TextUtil::IntToString(info.bitsPerSample) + u" bits not read: " +
                     sound.name);
        return false;
    }
    const int64_t start = info.dataOffset;
    // Cuts a length that runs past the sound's end: with data at byte 44 of 1044 and a stated
    // length of 2000, 1000 bytes remain.
    const int64_t length = std::min<int64_t>(info.dataLength, int64_t(file.Size()) - start);
    // Frames cannot start at byte 0, where the header stands. Callers divide by the channel count,
    // so it must not be 0 either.
    if (start <= 0 || length <= 0 || info.channels <= 0)
        return false;
    info.dataLength = static_cast<int32_t>(length);
    frames.Allocate(info.dataLength);
    std::memcpy(frames.Data(), file.Data() + start, static_cast<std::size_t>(length));
    if (kind == MpcSoundKind && info.channels == 2) {
        // Left channel, then right channel: the halves are interleaved.
        const int32_t half = info.dataLength / 4 * 2;
        ByteBuffer left, right;
        left.Allocate(half);
        right.Allocate(half);
        std::memcpy(left.Data(), frames.Data(), static_cast<std::size_t>(half));
        std::memcpy(right.Data(), frames.Data() + half, static_cast<std::size_t>(half));
        // The interleaved result comes back in left. AIFF stores its words high byte first, so for
        // that format both channels are swapped in the same step.
        ConvertSampleData(16, left, right, sampleType == AiffKind ? SwapFirst | SwapSecond : 0);
        frames = std::move(left);
        // Can be less than before, as the incomplete frame is gone.
        info.dataLength = frames.Size();
    } else if (sampleType == AiffKind && (info.channels == 1 || (info.channels == 2 && kind == WaveKind))) {
        // Mono sounds and stereo WAV data are already in frame order, so only the bytes of each
        // word change places.
        frames.SwapSampleByteOrder(16);
    }
    return true;
}

bool PrepareMPCSound(const ByteBuffer& container, int32_t index, FileType sampleType, CWAVFileInfo& info,
                     ByteBuffer& frames)
{
    MpcSound sound;
    // Done here too, so that the caller's old frames do not survive when the sound is not found.
    frames.Free();
    return FindMPCSound(container, index, sound) && PrepareMPCSound(container, sound, sampleType, info, frames);
}

int ExtractMPCSamples(const ByteBuffer& container, std::u16string_view sampleFolder, FileTable& table,
                      FileType sampleType, SamplerObjectList& items)
{
    // Clears rows from an earlier run. Row 0 stays empty, as sound numbers start at 1.
    table.assign(FileTableRows, FileTableRow{});
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    std::unordered_set<std::u16string> taken;
    MpcSound sound;
    int64_t at = 0;
    // The index also advances over sounds that are skipped, since the note records refer to sounds
    // by this count: if the second of three has no frames, rows 1 and 3 are filled. The limit
    // keeps index + 1 inside the table.
    for (int32_t index = 0; index + 1 < FileTableRows && NextMPCSound(container, at, sound); ++index) {
        const std::u16string name = PathUtil::RemoveExtension(TextUtil::TrimRight(sound.name));
        CWAVFileInfo info;
        ByteBuffer frames;
        if (!PrepareMPCSound(container, sound, sampleType, info, frames)) {
            WriteLogLine(u"  MPC sound " + TextUtil::IntToString(index + 1) + u" has no frames: " + name);
            continue;
        }
        std::u16string path = PathUtil::AddTrailingSeparator(sampleFolder) + PathUtil::MakeFileName(name, extension);
        // A second sound of the same file name, ignoring case as the path
        // lookup does, gets a numbered one.
        if (taken.contains(FoldedFileName(path)))
            MakeOutputFileName(path, extension, OutputNameUnique, 0);
        // Taken after any renaming, so a later sound whose own name equals a numbered one is
        // caught as well.
        taken.insert(FoldedFileName(path));
        info.name = name;
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 0, info, sampleType, PlainFlavour);
        const int written = WriteSampleFile(path, header, frames, trailer, sampleType);
        if (written != 2) {
            WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
            // The rows and items of the sounds written so far stay in place.
            return written;
        }
        const std::u16string number = TextUtil::IntToString(index + 1);
        // MapMPCZone reads the third column back as the zone's sample index.
        table[static_cast<std::size_t>(index + 1)] = {path, name, number, number};
        AddSourceObject(items, path, -1);
    }
    return 2;
}
