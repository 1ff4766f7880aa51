/*
 * Runs the request and delivery handshake of a voice's two ring halves. The renderer posts new
 * content with Request, the service finds it with NeedsService and answers through
 * MarkSegmentLoaded or MarkSegmentFailed, and meanwhile ReadableFrames tells how far a half can be
 * read.
 */
#include "voice/DfdStream.h"

namespace {
std::atomic<uint32_t> StreamStartSerials{0};
}

void DfdStream::Reset()
{
    // With requested and loaded both set to this descriptor the two agree, so NeedsService answers
    // false until the first Request.
    const SegmentDescriptor none;
    for (int32_t h = 0; h < 2; ++h) {
        requested[h].Store(none, std::memory_order_relaxed);
        loaded[h].Store(none, std::memory_order_relaxed);
        failed[h].Store(none, std::memory_order_relaxed);
        keepFrom[h].store(0, std::memory_order_relaxed);
        keepTo[h].store(0, std::memory_order_relaxed);
        fadedFrom[h] = fadedTo[h] = 0;
        halfHasWrap[h] = 0;
    }
    // fetch_add answers the old count, so the first reset gets 1 and differs from the initial 0.
    startSerial.store(StreamStartSerials.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    holdRequests = 0;
    holdLoopStart = holdLoopLength = 0;
    releasePass = 0;
    linearReads = 1;
    streamingActive = 0;
    ringOffset = 0;
    serviceFadeLength.store(0, std::memory_order_relaxed);
    servedTime.store(-1.0, std::memory_order_relaxed);
    requestTime.store(-1.0, std::memory_order_relaxed);
    previousServedTime.store(-1.0, std::memory_order_relaxed);
}

bool DfdStream::IsSegmentUnchanged(int32_t half) const
{
    return loaded[half].Load(std::memory_order_acquire).SameAs(requested[half].Load(std::memory_order_relaxed));
}

void DfdStream::MarkSegmentLoaded(int32_t half, const SegmentDescriptor& served)
{
    // The served copy is stored, not the current request: if the request changed during the fill,
    // the two differ and the half stays unread.
    loaded[half].Store(served, std::memory_order_release);
}

void DfdStream::MarkSegmentFailed(int32_t half, const SegmentDescriptor& served)
{
    // The half may hold part of the failed read: it holds nothing usable.
    loaded[half].Store(SegmentDescriptor{}, std::memory_order_release);
    failed[half].Store(served, std::memory_order_relaxed);
}

int32_t DfdStream::ReadableFrames(int32_t half, int32_t halfLength) const
{
    const SegmentDescriptor have = loaded[half].Load(std::memory_order_acquire);
    const SegmentDescriptor want = requested[half].Load(std::memory_order_relaxed);
    if (have.SameAs(want))
        return halfLength;
    // The answer is an end, not a count: keeping [100, 300) gives 300, keeping [0, 0) gives 0.
    const int32_t to = keepTo[half].load(std::memory_order_relaxed);
    return to > keepFrom[half].load(std::memory_order_relaxed) ? to : 0;
}

void DfdStream::Request(int32_t half, const SegmentDescriptor& content, int32_t from, int32_t to)
{
    // The bounds go first, so the descriptor's release store publishes them; stored after it, the
    // service could pair the new request with the old range.
    keepFrom[half].store(from, std::memory_order_relaxed);
    keepTo[half].store(to, std::memory_order_relaxed);
    requested[half].Store(content, std::memory_order_release);
}

bool DfdStream::NeedsService(int32_t half, SegmentDescriptor& request) const
{
    // Acquire, against the renderer's release: its reads of what the half
    // held before happen before the service overwrites the half, and the
    // cross-fade fields it wrote with the request are seen with it.
    request = requested[half].Load(std::memory_order_acquire);
    return !request.SameAs(loaded[half].Load(std::memory_order_relaxed)) &&
           !request.SameAs(failed[half].Load(std::memory_order_relaxed));
}

void DfdStream::StampRequest(double now)
{
    double served = servedTime.load(std::memory_order_relaxed);
    // No delivery since the last stamp: the earlier request time stands. With a delivery at 5.0, a
    // stamp at 7.0 records 5.0 and 7.0, and another at 7.5 changes nothing.
    if (served < 0.0)
        return;
    previousServedTime.store(served, std::memory_order_relaxed);
    requestTime.store(now, std::memory_order_relaxed);
    servedTime.store(-1.0, std::memory_order_relaxed);
}
