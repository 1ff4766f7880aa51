/*
 * Manages the memory and the stream file behind a sample and reads single values back. The
 * recorded format tells which of the three buffer sets is live, so allocation records format,
 * frames and channels only once every segment exists, and value reads choose their set by that
 * format. Allocating and freeing both raise one process-wide counter. Stream files are shared by
 * path through a counted table, which opening and closing use under the same lock.
 */
#include "samples/core/Sample.h"

#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SharedStreamFile.h"

namespace {

// The type code files are opened with for reading.
constexpr uint32_t ReadTypeCode = 0x58585858;

template <typename Set>
bool SetHoldsChannels(const Set& set, int32_t channels)
{
    if (!set.IsAllocated() || set.GetCount() < uint32_t(channels))
        return false;
    for (int32_t c = 0; c < channels; ++c)
        if (!set.GetElement(uint32_t(c))->IsAllocated())
            return false;
    return true;
}

// Stops at the first segment that cannot be had and leaves the earlier ones allocated;
// AllocateData clears the sets after such a failure.
template <typename Set>
int32_t AllocateSet(Set& set, int32_t channels, int32_t frames, SegmentClear clear)
{
    if (set.Create(uint32_t(channels)) != ResultOk)
        return SampleLoadOutOfMemory;
    for (int32_t c = 0; c < channels; ++c)
        if (set.GetElement(uint32_t(c))->AllocateFrames(frames, clear) != ResultOk)
            return SampleLoadOutOfMemory;
    return SampleLoadOk;
}

// A value of channel 0 of a set, read only within the segment's memory:
// a streamed sample keeps fewer frames than it has.
template <typename Set>
float ChannelValue(const Set& set, int32_t channel, int32_t frame)
{
    if (!set.IsAllocated() || channel < 0 || uint32_t(channel) >= set.GetCount())
        return 0.0f;
    const auto* segment = set.GetElement(uint32_t(channel));
    if (frame >= segment->FrameCount() + segment->GuardSamples)
        return 0.0f;
    return segment->GetValue(frame);
}

} // namespace

// Raised with relaxed order: no increment is lost, but the counter orders no other memory, so
// seeing a new value does not tell a thread that the data is ready.
std::atomic<uint32_t> SampleDataGeneration{0};

Sample::Sample()
{
    buffers16.SetHeap(SampleHeap);
    buffers24.SetHeap(SampleHeap);
    buffersFloat.SetHeap(SampleHeap);
    for (SampleLoop& loop : fileLoops)
        loop.SetDefaults();
}

Sample::~Sample()
{
    // A shared table entry is no member of the sample, so destroying the members would not lower
    // its use count.
    CloseStreamFile();
    FreeBuffers();
}

void Sample::FreeBuffers()
{
    SampleDataGeneration.fetch_add(1, std::memory_order_relaxed);
    buffers16.Clear();
    buffers24.Clear();
    buffersFloat.Clear();
    format = SampleFormatNone;
    frameCount = 0;
    channelCount = 0;
    isVolatile = 0;
    fileFramesPerStoredFrame = 1.0;
    playbackRatio = 1.0;
    tuneRatio = 1.0;
    zeroCrossings.Discard();
    grains.Discard();
    slices.Discard();
    overview.Clear();
    loopSeam.Release();
}

// The old data goes before the arguments are checked, so a refused call also leaves the sample
// empty, and Create finds sets without records. Ratios, analyses and overview stay as they were,
// unlike in FreeBuffers.
int32_t Sample::AllocateData(int32_t formatCode, int32_t channels, int32_t frames, SegmentClear clear)
{
    SampleDataGeneration.fetch_add(1, std::memory_order_relaxed);
    buffers16.Clear();
    buffers24.Clear();
    buffersFloat.Clear();
    loopSeam.Release();
    format = SampleFormatNone;
    frameCount = 0;
    channelCount = 0;
    if (channels < 1 || channels > MaxChannels)
        return SampleLoadWrongChannelCount;
    if (frames < 0)
        return SampleLoadBadFile;
    int32_t result = WithStoredFormat(
        formatCode, [&](auto traits) { return AllocateSet(BufferSetOf(traits), channels, frames, clear); },
        int32_t(SampleLoadUnsupportedFormat));
    if (result == SampleLoadUnsupportedFormat)
        return result;
    // Allocation may have failed partway, say at the second of two channels, so the segments
    // already made are released here.
    if (result != SampleLoadOk) {
        buffers16.Clear();
        buffers24.Clear();
        buffersFloat.Clear();
        return result;
    }
    format = formatCode;
    frameCount = frames;
    channelCount = channels;
    return SampleLoadOk;
}

int Sample::OpenStreamFile(const Path& path)
{
    // CloseStreamFile takes this lock again on the same thread, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    CloseStreamFile();
    streamPath = path;
    for (int32_t i = 0; i < SharedStreamFile::TableSize; ++i) {
        SharedStreamFile& entry = GetSharedStreamFile(i);
        if (!entry.path.IsEmpty() && entry.path.Equals(path)) {
            ++entry.useCount;
            sharedFileIndex = i;
            return ResultOk;
        }
    }
    // The whole table has been searched for the path by now; taking a free entry during that
    // search could give one file two entries.
    for (int32_t i = 0; i < SharedStreamFile::TableSize; ++i) {
        SharedStreamFile& entry = GetSharedStreamFile(i);
        if (!entry.path.IsEmpty())
            continue;
        int result = entry.file.Open(path, false, false, true, ReadTypeCode);
        if (result != ResultOk)
            return result;
        // An empty path marks an entry as free, so it is filled in only after the open succeeded;
        // a failed open leaves the entry free.
        entry.path = path;
        entry.useCount = 1;
        sharedFileIndex = i;
        return ResultOk;
    }
    return ownStreamFile.Open(path, false, false, true, ReadTypeCode);
}

void Sample::CloseStreamFile()
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    if (sharedFileIndex < 0) {
        ownStreamFile.Close();
        return;
    }
    SharedStreamFile& entry = GetSharedStreamFile(sharedFileIndex);
    // With two users the first close takes the count from 2 to 1 and the file stays open; the
    // second reaches 0 and frees the entry.
    if (entry.useCount > 0 && --entry.useCount == 0) {
        entry.path.Clear();
        entry.file.Close();
    }
    sharedFileIndex = -1;
}

int64_t Sample::GetDataSize(bool skipHeaderOnly, bool streamedPart) const
{
    if (skipHeaderOnly && headerOnly)
        return 0;
    // 24 bits, 1000 frames and 2 channels give 3.0 × 1000 × 2 = 6000 bytes; a preload of 2000
    // bytes per channel lowers that to 4000 for the streamed part.
    int64_t full = int64_t(double(bitsPerSample) / 8.0 * double(frameCount) * double(channelCount));
    if (streamedPart && preloadBytes > 0) {
        int64_t preload = int64_t(preloadBytes) * channelCount;
        if (preload < full)
            return preload;
    }
    return full;
}

bool Sample::HasData() const
{
    // With 0 channels an allocated set would pass the segment check, so the count is tested first.
    return channelCount > 0 &&
           WithBufferSet([this](const auto& set) { return SetHoldsChannels(set, channelCount); }, false);
}

float Sample::GetChannel0Value(int32_t frame) const { return GetChannelValue(0, frame); }

float Sample::GetChannelValue(int32_t channel, int32_t frame) const
{
    return WithBufferSet([channel, frame](const auto& set) { return ChannelValue(set, channel, frame); }, 0.0f);
}

int32_t Sample::FindCrossing(int32_t start, int32_t direction, bool rising, int32_t referenceFrame) const
{
    if (start > frameCount - 1)
        start = frameCount - 1;
    if (start < 0)
        start = 0;
    float level = 0.0f;
    if (referenceFrame >= 0) {
        if (referenceFrame >= frameCount)
            return start;
        level = GetChannel0Value(referenceFrame);
        // Replaces the caller's rising with the slope at the reference, taken in walking order: a
        // backward walk arrives from the following frame, a forward one from the preceding frame.
        rising = direction < 0 ? GetChannel0Value(referenceFrame + 1) < level
                               : level > GetChannel0Value(referenceFrame - 1);
    }
    if (direction == 0)
        return start;
    int32_t step = direction > 0 ? 1 : -1;
    // The walk must first meet a value on the near side of the level, or on it, and a later frame
    // then completes the crossing. Rising through 0.0 from frame 0 with values 0.2, -0.1, 0.3:
    // frame 0 does not arm, frame 1 arms, frame 2 is returned.
    bool armed = false;
    for (int32_t frame = start; frame >= 0 && frame < frameCount; frame += step) {
        float v = GetChannel0Value(frame);
        if (!armed)
            armed = rising ? v <= level : v >= level;
        else if (rising ? v >= level : v <= level)
            return frame;
    }
    return -1;
}
