// The REX library stand-in: loops of the container in loop/RexLoop.h behind
// the calls of RexCalls.h. The calls run on their caller's thread; the
// session and the set of live loops are guarded by one lock.

#include "platform/rex/RexCalls.h"
#include "platform/rex/loop/RexLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

// The calls are bound by name, so they need unmangled C names and must stay visible even when the
// library is built with hidden symbols.
#define REX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Callers pass the size of the struct they hand over; a different size is refused before anything
// is written to it.
constexpr int32_t InfoSize = 36;
constexpr int32_t SliceInfoSize = 8;
constexpr int32_t CreatorInfoSize = 1280;
constexpr int32_t LowestOutputRate = 11025;
constexpr int32_t HighestOutputRate = 1000000;
constexpr int32_t LowestPreviewTempo = 20000;
constexpr int32_t HighestPreviewTempo = 450000;
constexpr int32_t ProgressContinue = 2;

// What a handle points to. REXCreate hands it out only after parsing, with the output rate set to
// the loop's own, and it lives until REXDelete.
struct LoopObject {
    RexLoop loop;
    int32_t outputRate = 0;
    bool previewing = false;
    int32_t previewTempo = 0;
    // Output frames of the preview played so far.
    int64_t previewFrame = 0;
};

// Guards the flag, the set and the loops' contents. Calls that work on a handle hold it to their
// end, so no loop can be deleted while another thread renders it, and renders run one after
// another.
std::mutex sessionMutex;
bool opened = false;
std::set<LoopObject*> loops;

// The loop behind a handle, with the lock held; null with the answer set
// when there is none.
LoopObject* Find(RexHandle handle, int32_t& answer)
{
    // Tested before the handle, so without a session even a live handle answers 200.
    if (!opened) {
        answer = RexNotLoaded;
        return nullptr;
    }
    auto* object = static_cast<LoopObject*>(handle);
    // Only the pointer's value is looked up, so a null, foreign or deleted handle is refused
    // without being read through. On success answer is left alone.
    if (!loops.contains(object)) {
        answer = RexInvalidHandle;
        return nullptr;
    }
    return object;
}

void FillInfo(const RexLoop& loop, RexInfo& info)
{
    info.channels = loop.channels;
    info.sampleRate = loop.sampleRate;
    info.sliceCount = static_cast<int32_t>(loop.slices.size());
    info.tempo = loop.tempo;
    info.originalTempo = loop.originalTempo;
    info.ppqLength = loop.ppqLength;
    info.timeSignatureNumerator = loop.numerator;
    info.timeSignatureDenominator = loop.denominator;
    info.bitDepth = loop.bitDepth;
}

void CopyText(char (&target)[256], const std::string& text)
{
    std::memset(target, 0, sizeof target);
    // Copies at most 255 bytes, so a text of 300 is cut and the last byte stays zero from the
    // memset.
    std::memcpy(target, text.data(), std::min(text.size(), sizeof target - 1));
}

} // namespace

REX_EXPORT const char* GetVersionText() { return "1.0.0.0"; }

REX_EXPORT int32_t Open()
{
    std::lock_guard lock(sessionMutex);
    if (opened)
        return RexAlreadyLoaded;
    opened = true;
    return RexNoError;
}

REX_EXPORT void Close()
{
    std::lock_guard lock(sessionMutex);
    // Only the flag changes. The loops stay in the set, and their handles work again after the
    // next Open.
    opened = false;
}

REX_EXPORT int32_t REXCreate(RexHandle* handle, const char* bytes, int32_t size, RexProgressCallback progress,
                             void* userData)
{
    {
        // The lock is held just for this test. Parsing can take long and needs no shared state,
        // and the mutex is not recursive, so a progress callback that calls back into the library
        // would otherwise block itself.
        std::lock_guard lock(sessionMutex);
        if (!opened)
            return RexNotLoaded;
    }
    if (!handle || !bytes || size < 0)
        return RexInvalidArgument;
    *handle = nullptr;
    // Until the release at the end the object belongs to this pointer, so the early returns below
    // free it.
    auto object = std::unique_ptr<LoopObject>(new (std::nothrow) LoopObject);
    if (!object)
        return RexNotEnoughMemory;
    // An exception must not pass through the C interface, so running out of memory while parsing
    // becomes an answer code.
    try {
        if (!ParseRexLoop(reinterpret_cast<const uint8_t*>(bytes), size, object->loop))
            return RexFileCorrupt;
    } catch (const std::bad_alloc&) {
        return RexNotEnoughMemory;
    }
    // Runs after parsing but before the loop is registered, so an abort leaves no live handle
    // behind.
    if (progress && progress(100, userData) != ProgressContinue)
        return RexAborted;
    object->outputRate = object->loop.sampleRate;
    // Taken again to register the finished loop; from here on Find accepts its address as a
    // handle.
    std::lock_guard lock(sessionMutex);
    loops.insert(object.get());
    *handle = object.release();
    return RexNoError;
}

REX_EXPORT void REXDelete(RexHandle* handle)
{
    if (!handle)
        return;
    std::lock_guard lock(sessionMutex);
    auto* object = static_cast<LoopObject*>(*handle);
    // There is no test for an open session, so loops can still be deleted after Close. Only an
    // address found in the set is freed, which makes a foreign handle harmless; the caller's
    // handle becomes null either way.
    if (loops.erase(object) > 0)
        delete object;
    *handle = nullptr;
}

REX_EXPORT int32_t REXGetInfo(RexHandle handle, int32_t size, RexInfo* info)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    // The handle is judged first, then the size, then the pointer, so with several wrong arguments
    // the answer is the code of the first.
    if (size != InfoSize)
        return RexInvalidSize;
    if (!info)
        return RexInvalidArgument;
    FillInfo(object->loop, *info);
    return RexNoError;
}

REX_EXPORT int32_t REXGetInfoFromBuffer(int32_t bufferSize, const char* bytes, int32_t size, RexInfo* info)
{
    {
        std::lock_guard lock(sessionMutex);
        if (!opened)
            return RexNotLoaded;
    }
    // Here size is that of the info struct and bufferSize that of the container, while the size
    // given to REXCreate is the container's.
    if (size != InfoSize)
        return RexInvalidSize;
    if (!bytes || bufferSize < 0 || !info)
        return RexInvalidArgument;
    // The loop lives only for this call and is never put in the set, so the lock is not needed
    // while it is parsed.
    RexLoop loop;
    try {
        if (!ParseRexLoop(reinterpret_cast<const uint8_t*>(bytes), bufferSize, loop))
            return RexFileCorrupt;
    } catch (const std::bad_alloc&) {
        return RexNotEnoughMemory;
    }
    FillInfo(loop, *info);
    return RexNoError;
}

REX_EXPORT int32_t REXGetCreatorInfo(RexHandle handle, int32_t size, RexCreatorInfo* info)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (size != CreatorInfoSize)
        return RexInvalidSize;
    if (!info)
        return RexInvalidArgument;
    // A loop without creator texts leaves the caller's struct untouched.
    if (!object->loop.hasCreator)
        return RexNoCreatorInfo;
    const auto& texts = object->loop.creator;
    CopyText(info->name, texts[0]);
    CopyText(info->copyright, texts[1]);
    CopyText(info->url, texts[2]);
    CopyText(info->email, texts[3]);
    CopyText(info->comments, texts[4]);
    return RexNoError;
}

REX_EXPORT int32_t REXGetSliceInfo(RexHandle handle, int32_t slice, int32_t size, RexSliceInfo* info)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (size != SliceInfoSize)
        return RexInvalidSize;
    if (slice < 0 || slice >= static_cast<int32_t>(object->loop.slices.size()))
        return RexInvalidSlice;
    if (!info)
        return RexInvalidArgument;
    const RexLoopSlice& record = object->loop.slices[static_cast<std::size_t>(slice)];
    info->position = record.position;
    // Depends on the output rate in force, so callers must ask again after changing it: 1000
    // frames of a 44100 Hz loop are 500 at 22050 Hz. The position is in ticks and stays the same.
    info->length = RexSliceLength(object->loop, record, object->outputRate);
    return RexNoError;
}

REX_EXPORT int32_t REXSetOutputSampleRate(RexHandle handle, int32_t rate)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (rate < LowestOutputRate || rate > HighestOutputRate)
        return RexInvalidSampleRate;
    // The preview counts its position in output frames, so another rate in the middle would make
    // it jump to a different place in the loop.
    if (object->previewing)
        return RexIsBeingPreviewed;
    object->outputRate = rate;
    return RexNoError;
}

REX_EXPORT int32_t REXRenderSlice(RexHandle handle, int32_t slice, int32_t frames, float* channels[2])
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    const RexLoop& loop = object->loop;
    if (slice < 0 || slice >= static_cast<int32_t>(loop.slices.size()))
        return RexInvalidSlice;
    if (!channels || !channels[0] || frames < 0)
        return RexInvalidArgument;
    const RexLoopSlice& record = loop.slices[static_cast<std::size_t>(slice)];
    // The same length REXGetSliceInfo reports. The frames argument is only the room in the
    // buffers: a larger value is accepted, and just this many frames are rendered.
    const int32_t length = RexSliceLength(loop, record, object->outputRate);
    if (frames < length)
        return RexBufferTooSmall;
    // For a mono loop the second entry of channels is not even read.
    RenderRexSlice(loop, record, object->outputRate, 0, length, channels[0], loop.channels == 2 ? channels[1] : nullptr);
    return RexNoError;
}

REX_EXPORT int32_t REXStartPreview(RexHandle handle)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (object->previewing)
        return RexIsBeingPreviewed;
    object->previewing = true;
    // A new preview begins at the start of the loop, wherever the last one stopped.
    object->previewFrame = 0;
    return RexNoError;
}

REX_EXPORT int32_t REXStopPreview(RexHandle handle)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (!object->previewing)
        return RexNotBeingPreviewed;
    object->previewing = false;
    return RexNoError;
}

REX_EXPORT int32_t REXRenderPreviewBatch(RexHandle handle, int32_t frames, float* channels[2])
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    if (!object->previewing)
        return RexNotBeingPreviewed;
    if (!channels || !channels[0] || frames < 0)
        return RexInvalidArgument;
    const RexLoop& loop = object->loop;
    // Treats all stored frames as one slice, so the preview shares the slice renderer and its rate
    // conversion. The count is capped because the slice's field has 32 bits.
    const RexLoopSlice whole{0, 0, static_cast<int32_t>(std::min<int64_t>(loop.FrameCount(), INT32_MAX))};
    float* right = loop.channels == 2 ? channels[1] : nullptr;
    // A loop without frames plays as silence, and the position does not advance.
    if (whole.frameCount == 0) {
        std::fill(channels[0], channels[0] + frames, 0.0f);
        if (right)
            std::fill(right, right + frames, 0.0f);
        return RexNoError;
    }
    // The loop's length in output frames. It is at least 1, so the remainder below never divides
    // by zero.
    const int32_t period = RexSliceLength(loop, whole, object->outputRate);
    // Each pass renders up to the end of the loop at most, then wraps. With a period of 1000, a
    // position of 900 and 300 frames wanted, the first pass renders 100 frames from 900 and the
    // second 200 from 0, which leaves the position at 1200.
    for (int32_t done = 0; done < frames;) {
        const int64_t at = object->previewFrame % period;
        const auto count = static_cast<int32_t>(std::min<int64_t>(frames - done, period - at));
        RenderRexSlice(loop, whole, object->outputRate, at, count, channels[0] + done, right ? right + done : nullptr);
        done += count;
        // The position is kept between batches, so the next one goes on where this one ended; 64
        // bits keep it from overflowing in a long preview.
        object->previewFrame += count;
    }
    return RexNoError;
}

REX_EXPORT int32_t REXSetPreviewTempo(RexHandle handle, int32_t tempo)
{
    std::lock_guard lock(sessionMutex);
    int32_t answer = RexNoError;
    LoopObject* object = Find(handle, answer);
    if (!object)
        return answer;
    // Both bounds are allowed: 20000, which is 20 beats per minute, passes and 19999 answers 210.
    // No preview has to be running.
    if (tempo < LowestPreviewTempo || tempo > HighestPreviewTempo)
        return RexInvalidTempo;
    object->previewTempo = tempo;
    return RexNoError;
}
