// Building a sample's waveform overview from its file: the cache beside the
// file when it is current, otherwise a scan of every channel through the
// process-wide file window, so that samples of any length (streamed ones
// too) are scanned with one window in memory.
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"

#include <mutex>

void Sample::BuildWaveformOverview()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    // The file may have changed since the window last held it.
    if (Sample* window = GetWindowSample())
        window->loadMode = 1;
    if (overview.Read(filePath, 0))
        return;
    // The overview is of the file's frames, whatever rate the data was
    // converted to on load.
    const uint32_t total = uint32_t(double(uint32_t(frameCount)) * fileFramesPerStoredFrame);
    CursorScope wait(CursorWait);
    WaveformOverview& o = overview;
    o.Clear();
    o.framesPerBlock = WaveformOverview::BlockFrames;
    o.valueSize = WaveformOverview::ValueBits;
    o.channelCount = channelCount;
    // A remainder of half a block or more gives one block more than needed,
    // which keeps its start values; readers of older caches expect it.
    o.blockCount = int32_t(double(total) / double(WaveformOverview::BlockFrames) + 0.5) +
                   (total % WaveformOverview::BlockFrames != 0 ? 1 : 0);
    o.rate = float(targetRate);
    const uint32_t count = uint32_t(o.blockCount) * uint32_t(channelCount);
    if (count == 0 || o.entries.AllocateCount(count) != ResultOk) {
        o.Clear();
        return;
    }
    for (int32_t c = 0; c < channelCount; ++c) {
        uint32_t i = 0;
        for (int32_t b = 0; b < o.blockCount; ++b) {
            int16_t minimum = 32767, maximum = -32768;
            for (int32_t n = 0; n < WaveformOverview::BlockFrames && i < total; ++n, ++i) {
                int16_t value = GetSample16(int32_t(i), c, true);
                minimum = value < minimum ? value : minimum;
                maximum = value > maximum ? value : maximum;
            }
            *o.entries.GetElement(uint32_t(b) * uint32_t(channelCount) + uint32_t(c)) =
                WaveformOverview::Pack(minimum, maximum);
        }
    }
    o.Write(filePath);
}

bool Sample::StoreWaveformOverview() const { return overview.Write(filePath); }

namespace {

// The cache file of a plain sample file is dropped; only those have one, and
// no other kind of path leads to a file that could be deleted.
void DeleteCacheFile(const Path& samplePath)
{
    Path cache = samplePath;
    if (cache.GetKind() != PathKind::FileSystem || !cache.ReplaceExtension(String("vqo"), -1) || cache.IsEmpty())
        return;
    DeleteFileAtPath(cache);
}

} // namespace

void Sample::RebuildWaveformOverview()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    DeleteCacheFile(filePath);
    overview.Clear();
    BuildWaveformOverview();
}

void Sample::ResetWaveformOverview()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    overview.Clear();
    DeleteCacheFile(filePath);
}
