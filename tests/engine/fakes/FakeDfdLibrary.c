/* A stand-in streaming library for the binding's tests: built once per case
   with its version text (none without FAKE_VERSION) and, with
   FAKE_WITHOUT_GET_SEGMENT, without one of its calls. It reads nothing; it
   records the buffer sizes it is given and counts its clients. With
   FAKE_RECORD_SEGMENTS it accepts every load and records the arguments of
   its loads and deliveries (writing nothing into the channels). */

#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

static int32_t clients;
static int64_t sizes[16];
static int32_t sizeClients[16];
static int32_t sizeCount;

#ifdef FAKE_VERSION
EXPORT const char* GetVersionText(void) { return FAKE_VERSION; }
#endif

EXPORT int32_t Initialize(void) { return clients++; }
EXPORT void Terminate(int32_t client)
{
    (void)client;
    --clients;
}
EXPORT void SetBufferSize(int32_t client, int64_t bytes, int32_t lockInRam)
{
    (void)lockInRam;
    if (sizeCount < 16) {
        sizeClients[sizeCount] = client;
        sizes[sizeCount++] = bytes;
    }
}
/* One load or delivery as the fake saw it: kind 0 a load (position, bytes,
   alignment), kind 1 a delivery (position, bits, channel count, destination
   frame, frames, tail). */
typedef struct {
    int32_t kind;
    int64_t position;
    int64_t bytes;
    int32_t alignment;
    int32_t bits;
    int32_t channelCount;
    int32_t destination;
    int32_t frames;
    int32_t tail;
} FakeSegmentCall;

static FakeSegmentCall segmentCalls[64];
static int32_t segmentCallCount;

EXPORT int32_t LoadSegment(int32_t client, int32_t descriptor, int64_t position, int64_t bytes, int32_t alignment)
{
    (void)client;
    (void)descriptor;
#ifdef FAKE_RECORD_SEGMENTS
    if (segmentCallCount < 64) {
        FakeSegmentCall call = {0, position, bytes, alignment, 0, 0, 0, 0, 0};
        segmentCalls[segmentCallCount++] = call;
    }
    return 1;
#else
    (void)position;
    (void)bytes;
    (void)alignment;
    return 0;
#endif
}
#ifndef FAKE_WITHOUT_GET_SEGMENT
EXPORT void GetSegment(int32_t client, int32_t bigEndian, int32_t bits, void* const* channels, int32_t channelCount,
                       int32_t destination, int32_t frames, int64_t position, int32_t tail)
{
    (void)client;
    (void)bigEndian;
    (void)channels;
    if (segmentCallCount < 64) {
        FakeSegmentCall call = {1, position, 0, 0, bits, channelCount, destination, frames, tail};
        segmentCalls[segmentCallCount++] = call;
    }
}
#endif

/* The loads and deliveries recorded since the last call, oldest first (at
   most room); the record starts empty again. */
EXPORT int32_t FakeTakeSegmentCalls(FakeSegmentCall* into, int32_t room)
{
    int32_t i, count = segmentCallCount;
    for (i = 0; i < count && i < room; ++i)
        into[i] = segmentCalls[i];
    segmentCallCount = 0;
    return count;
}
EXPORT int32_t GetNumClients(void) { return clients; }

/* The buffer sizes recorded so far with their clients, oldest first;
   answers their count. */
EXPORT int32_t FakeRecordedSizes(int32_t* clientsInto, int64_t* sizesInto, int32_t room)
{
    int32_t i;
    for (i = 0; i < sizeCount && i < room; ++i) {
        clientsInto[i] = sizeClients[i];
        sizesInto[i] = sizes[i];
    }
    return sizeCount;
}
