/*
 * Writes one channel of a stereo sample file as a mono file in the same folder, and removes the
 * extracted files of samples that stay in their container. ExtractStereoChannelFile reads the
 * whole file into memory, lets one of two helpers cut it down to the chosen channel and correct
 * its size fields, then writes the image under a new name. The helpers answer false for data they
 * cannot split, in which case nothing is written. The name table row is filled in afterwards,
 * whatever the outcome.
 */
#include "converter/samples/StereoChannelFiles.h"

#include "converter/files/ByteBuffer.h"
#include "converter/files/ChunkFinder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneModel.h"

#include <algorithm>

namespace {

constexpr FileType E5SampleType = 309;
// The E5 sample form: a 292-byte header, then the left channel's bytes and
// the right channel's.
constexpr int32_t E5HeaderSize = 292;

// The text padded with spaces, or cut, to exactly length characters.
std::u16string FitToLength(std::u16string_view text, std::size_t length)
{
    std::u16string fitted(text.substr(0, length));
    fitted.resize(length, u' ');
    return fitted;
}

// The E5 image with one channel: false when its size field does not fit
// the image.
bool MakeE5ChannelImage(const ByteBuffer& image, bool right, ByteBuffer& result)
{
    const int64_t size = image.GetUInt32BE(4);
    if (image.Size() < E5HeaderSize + 4 || size < E5HeaderSize || size > image.Size())
        return false;
    // The bytes after the header are two equal halves: a size of 1292 leaves 500 per channel, and
    // the mono image takes 792.
    const int32_t length = static_cast<int32_t>((size - E5HeaderSize) / 2);
    result.Allocate(E5HeaderSize + length);
    std::copy_n(image.Data(), E5HeaderSize, result.Data());
    std::copy_n(image.Data() + E5HeaderSize + (right ? length : 0), length, result.Data() + E5HeaderSize);
    // Each of these fields loses one channel's length; the size at offset 4 goes from 1292 to 792
    // in that example. The subtraction is unsigned, so a field smaller than the length wraps
    // instead of overflowing.
    for (const int32_t offset : {4, 24, 104})
        result.PutInt32BE(offset, static_cast<int32_t>(result.GetUInt32BE(offset) - static_cast<uint32_t>(length)));
    // Both points of each pair now lie in the one channel.
    for (const int32_t offset : {182, 190, 198, 206})
        std::copy_n(result.Data() + offset, 4, result.Data() + offset + 4);
    result.Data()[224] = 1;
    return true;
}

// The WAV or AIFF image with one channel: false unless the image holds
// stereo data wholly inside it.
bool MakeWaveChannelImage(ByteBuffer& image, FileType kind, bool right)
{
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(image, info, kind);
    const int bytesPerSample = info.bitsPerSample / 8;
    // The offset test keeps the size fields written below, up to 12 bytes before the data, inside
    // the image. Subtracting the offset from the image size avoids an addition that could
    // overflow.
    if (info.channels != 2 || bytesPerSample <= 0 || info.dataOffset <= 12 || info.dataLength <= 0 ||
        info.dataLength > image.Size() - info.dataOffset)
        return false;
    ByteBuffer data, rightChannel;
    data.Allocate(info.dataLength);
    std::copy_n(image.Data() + info.dataOffset, info.dataLength, data.Data());
    SplitStereoBuffer(data, rightChannel, info.bitsPerSample, SplitSwapNone);
    ByteBuffer& channel = right ? rightChannel : data;
    // Taken before the padding, because the chunk size and frame count cover sample bytes only:
    // 101 mono frames of 24 bits are 303 bytes, padded to 304.
    const int32_t length = channel.Size();
    // A chunk of odd length is followed by its pad byte.
    channel.PadToMultiple(2);
    // The image changes size here and chunks after the data move, so the total size and the format
    // chunk are looked up only after this step.
    image.Replace(channel, info.dataOffset, info.dataLength);
    const int32_t frames = length / bytesPerSample;
    if (kind == 199) {
        // In an AIFF sound chunk, two 4-byte fields stand between the chunk size and the samples.
        // The size therefore lies 12 bytes before the data and counts those 8 bytes too.
        image.PutInt32BE(info.dataOffset - 12, length + 8);
        image.PutInt32BE(4, image.Size() - 8);
        const int64_t comm = FindChunkFrom(image, u"COMM", 12, true);
        if (comm >= 0) {
            // The channel count follows the 8-byte chunk header, and the frame count follows the
            // channel count.
            image.PutInt16BE(static_cast<int32_t>(comm) + 8, 1);
            image.PutInt32BE(static_cast<int32_t>(comm) + 10, frames);
        }
        return true;
    }
    // In a WAV file the data chunk's size directly precedes the samples.
    image.PutInt32LE(info.dataOffset - 4, length);
    image.PutInt32LE(4, image.Size() - 8);
    const int64_t format = FindChunkFrom(image, u"fmt", 12, false);
    if (format >= 0) {
        const auto at = static_cast<int32_t>(format);
        // Channel count, block size and byte rate must agree for one channel: 16 bits at 44100 Hz
        // gives 1, 2 and 88200. The sample width does not change.
        image.PutInt16LE(at + 10, 1);
        image.PutInt16LE(at + 20, static_cast<int16_t>(bytesPerSample));
        image.PutInt32LE(at + 16, info.sampleRate * bytesPerSample);
    }
    return true;
}

} // namespace

int ExtractStereoChannelFile(const ChannelFileRequest& request)
{
    const FileType kind = DetectFileType(request.path);
    const std::u16string folder = PathUtil::GetFolder(request.path);
    const std::u16string fileName = PathUtil::GetFileName(request.path);
    // The 11th character is reused, so "PIANO C3  -L" gives "-R" for the right channel; a shorter
    // name gets a space.
    const char16_t separator = request.displayName.size() > 10 ? request.displayName[10] : u' ';
    const std::u16string suffix = std::u16string(1, separator) + (request.right ? u"R" : u"L");
    const bool e5 = kind == E5SampleType || PathUtil::GetExtensionLower(request.path) == u".ebl";

    std::u16string newPath;
    // Stays 2 for kinds that are not handled and for files without stereo data to split.
    int result = 2;
    ByteBuffer image;
    if ((e5 || kind == 198 || kind == 199) && !(FileUtil::ReadFileToBuffer(image, request.path) && !image.IsEmpty()))
        result = 1;
    else if (e5 || kind == 198 || kind == 199) {
        bool made = false;
        if (e5) {
            // Only the last three digits are kept: row 4 gives 005, and row 1233 gives 234.
            const std::u16string number = u"000" + NarrowToWide(std::to_string(request.row + 1));
            // The nine characters cut off are the old ending, such as SL001.ebl, so the base name
            // stays and only the number changes.
            newPath = folder + fileName.substr(0, fileName.size() > 9 ? fileName.size() - 9 : 0) + u"SL" +
                      number.substr(number.size() - 3) + u".ebl";
            ByteBuffer channel;
            made = MakeE5ChannelImage(image, request.right, channel);
            image = std::move(channel);
        } else {
            newPath = folder + FitToLength(PathUtil::RemoveExtension(fileName), 10) + suffix +
                      PathUtil::GetExtensionLower(request.path);
            made = MakeWaveChannelImage(image, kind, request.right);
        }
        if (made) {
            result = WriteSampleImage(newPath, image);
        } else {
            WriteLogLine(request.path + u" holds no stereo sample data to split");
            newPath.clear();
        }
    }
    if (request.names && request.row >= 0 && static_cast<std::size_t>(request.row) < request.names->size()) {
        FileTableRow& row = (*request.names)[static_cast<std::size_t>(request.row)];
        // The path is empty when nothing could be read or split, but it is entered even when the
        // write failed, so the result has to be checked as well.
        row[0] = newPath;
        row[1] = FitToLength(request.displayName, 10) + suffix;
    }
    return result;
}

void RemoveEmbeddedSampleFile(std::u16string_view folder, std::u16string& path, std::u16string& firstName,
                              std::u16string& secondName, SampleNamePair& pair, FileType sampleType, int& result)
{
    // Other kinds return before anything is set, so result keeps the value it came with.
    if (sampleType != 206 && sampleType != 212 && sampleType != 213 && sampleType != 214 && sampleType != 258)
        return;
    result = 0;
    if (sampleType != 206)
        firstName = pair.first;
    // Must be built before the pair is emptied below, since the file name comes from its first
    // name.
    path = PathUtil::AddTrailingSeparator(folder) + PathUtil::MakeValidFileName(pair.first) +
           GetFileTypeExtension(sampleType);
    FileUtil::DeleteFile(path);
    pair.first.clear();
    secondName = pair.second;
    pair.second.clear();
}
