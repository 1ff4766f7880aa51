// Single values of a sample: from its own data, or for a streamed sample
// (and on request) from a window of its file held by the process-wide
// scratch sample, so that sequential reads load one window per 128,000
// frames.

#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleSegments.h"

#include <algorithm>

namespace {

// The stored bytes of a frame of a channel, within the segment (frames from
// -16 up to the frames held plus 16); null outside it or without data.
const uint8_t* StoredValueAt(const Sample& sample, int32_t frame, int32_t channel)
{
    int32_t held;
    const uint8_t* frames = GetChannelFrames(sample, channel, held);
    frame = std::max(frame, -16);
    if (!frames || frame >= held + 16)
        return nullptr;
    return frames + int64_t(frame) * StoredBytesPerSample(sample.format);
}

// A value read through the process-wide file window is read under the
// sample files' lock; one from the sample's own data needs none.
std::unique_lock<std::recursive_mutex> LockForValue(const Sample& sample, bool fromFile)
{
    if (!sample.streamed && !fromFile)
        return {};
    return std::unique_lock<std::recursive_mutex>(SampleFilesLock());
}

// Where a value comes from: this sample's data, or the file window.
const Sample* ValueSource(const Sample& sample, int32_t& frame, bool fromFile)
{
    if (!sample.streamed && !fromFile)
        return &sample;
    const Sample* window = GetWindowSample();
    if (!window)
        return nullptr;
    sample.EnsureFileWindow(frame);
    frame -= window->windowStart;
    return frame < window->frameCount ? window : nullptr;
}

} // namespace

void Sample::EnsureFileWindow(int32_t frame) const
{
    std::lock_guard<std::recursive_mutex> guard(SampleFilesLock());
    Sample* window = GetWindowSample();
    if (!window)
        return;
    // Frames before the file's first read the window at its start.
    frame = std::max(frame, 0);
    if (window->loadMode == 0 || !window->filePath.Equals(filePath)) {
        window->loadMode = 1;
        // Read as this sample was read, not as the window's last file.
        window->fileTypeHint = fileTypeHint;
    }
    if (window->loadMode == 1 || frame < window->windowStart ||
        int64_t(frame) >= int64_t(window->windowStart) + FileWindowFrames) {
        window->windowStart = frame;
        window->Load(filePath, 0, false, 0);
    }
}

float Sample::GetSampleFloat(int32_t frame, int32_t channel, bool fromFile) const
{
    auto guard = LockForValue(*this, fromFile);
    const Sample* source = ValueSource(*this, frame, fromFile);
    const uint8_t* value = source ? StoredValueAt(*source, frame, channel) : nullptr;
    return value ? DecodeStoredValue(source->format, value) : 0.0f;
}

int16_t Sample::GetSample16(int32_t frame, int32_t channel, bool fromFile) const
{
    auto guard = LockForValue(*this, fromFile);
    const Sample* source = ValueSource(*this, frame, fromFile);
    const uint8_t* value = source ? StoredValueAt(*source, frame, channel) : nullptr;
    if (!value)
        return 0;
    switch (source->format) {
    case SampleFormatInt16:
        return int16_t(uint16_t(value[0] | value[1] << 8));
    case SampleFormatInt24:
        return int16_t(uint16_t(value[1] | value[2] << 8));
    default:
        return int16_t(double(ClampToUnit(DecodeStoredValue(source->format, value))) * 32767.0);
    }
}

void Sample::SetSampleValue(int32_t frame, int32_t channel, float value)
{
    int32_t held;
    uint8_t* frames = GetChannelFrames(*this, channel, held);
    if (!frames || frame < -16 || frame >= held + 16)
        return;
    // Edited data no longer holds the frames the loop's seam was made from.
    loopSeam.Drop();
    EncodeStoredValue(format, frames + int64_t(frame) * StoredBytesPerSample(format), value);
}
