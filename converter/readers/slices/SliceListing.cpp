/*
 * Turns a sliced loop into list items that point at the loop's own file, each with a zero-based
 * slice index. For a REX loop the sizes come from rendering the slices to temporary files, which
 * are measured and deleted; for a Zero-X grid they are computed from the unmasked positions and
 * the sample file's header, and nothing is written. Item names count from 1, one above the stored
 * index.
 */
#include "converter/readers/slices/SliceListing.h"

#include "converter/readers/slices/RexRendering.h"
#include "converter/readers/slices/SliceNames.h"
#include "converter/readers/slices/ZeroXGrid.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"

#include <algorithm>

namespace {

constexpr int32_t SliceFileType = 226;

void AddSliceItem(SamplerObjectList& result, std::u16string_view name, std::u16string_view path, int32_t location,
                  int64_t size)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, path);
    item->FileType = SliceFileType;
    item->LocatorL = location;
    // The field has 32 bits: a negative size is stored as 0, one above 2147483647 as that number.
    item->LocatorS = static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
    result.push_back(std::move(item));
}

std::u16string LoopName(std::u16string_view path) { return PathUtil::RemoveExtension(PathUtil::GetFileName(path)); }

} // namespace

void EnumerateRexSlices(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    // The quick answer skips the rendering, so the item gets no size here and appears even for a
    // loop that cannot be read.
    if (firstOnly) {
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(u"This Slice", path);
        item->FileType = SliceFileType;
        item->FlagH = 0;
        item->IsFolder = 0;
        result.push_back(std::move(item));
        return;
    }
    // A name of its own in the temporary folder keeps listings apart.
    const std::u16string stem = FileUtil::MakeTempFileName();
    if (stem.empty())
        return;
    RexInfo info{};
    std::vector<RexSliceInfo> slices;
    std::string failure;
    const int count = RenderREXFile(path, stem + u" ", false, info, slices, failure);
    for (int i = 1; i <= count; ++i) {
        // Must use the prefix RenderREXFile was given, or the rendered files are neither measured
        // nor deleted; slice 1 is the stem followed by " Slice_001.wav".
        const std::u16string file = RexSliceFilePath(stem + u" ", i);
        const int64_t size = FileUtil::GetFileSize64(file);
        FileUtil::DeleteFile(file);
        AddSliceItem(result, SliceItemName(LoopName(path), i), path, i - 1, size);
    }
    FileUtil::DeleteFile(stem);
}

void EnumerateBeatCreatorSlices(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer grid;
    if (!FileUtil::ReadFileToBuffer(grid, path))
        return;
    int32_t tag = 0;
    const int32_t stored = ReadZeroXPositions(grid, tag);
    const uint32_t key = ReadZeroXGrid(grid);
    if (stored == 0 || key == 0)
        return;
    const std::u16string samplePath = ReadZeroXWavPath(path, grid);
    if (samplePath.empty())
        return;
    ByteBuffer sample;
    if (!FileUtil::ReadFileToBuffer(sample, samplePath))
        return;
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(sample, info, DetectFileType(samplePath));
    const int64_t frameBytes = int64_t(info.bitsPerSample / 8) * info.channels;
    std::vector<int64_t> starts;
    const int32_t count = std::min(stored, ZeroXPositionsAvailable(grid, tag));
    // A stored 1009 under the mask 25 (key 5) is frame 1000. The result is taken as signed, so a
    // value with the top bit set turns negative and is skipped below.
    for (int32_t i = 0; i < count; ++i)
        starts.push_back(static_cast<int32_t>(uint32_t(ReadZeroXStoredPosition(grid, tag, i)) ^ key));
    std::sort(starts.begin(), starts.end());
    if (starts.empty() || frameBytes <= 0)
        return;
    // As the conversion cuts them: the last position ends the slices; a
    // start before the data bounds none, one at or past its end stops them,
    // a slice ends at the data's end at the latest, equal neighbours bound
    // none, and the items are numbered as the slice files are.
    const int64_t frames = info.dataLength / frameBytes;
    const int64_t lastEnd = starts.back();
    starts.pop_back();
    int32_t listed = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int64_t start = starts[i];
        if (start < 0)
            continue;
        // The starts are sorted, so each later one lies past the data too.
        if (start >= frames)
            return;
        // With positions 0, 1000, 1000, 5000 and 4000 frames of 4 bytes, the items are 0 to 1000
        // (4000 bytes) and 1000 to 4000 (12000 bytes); the empty one between them takes no number.
        const int64_t next = std::min(i + 1 < starts.size() ? starts[i + 1] : lastEnd, frames);
        if (next <= start)
            continue;
        AddSliceItem(result, SliceItemName(LoopName(path), int64_t(listed) + 1), path, listed,
                     (next - start) * frameBytes);
        ++listed;
        if (firstOnly)
            return;
    }
}
