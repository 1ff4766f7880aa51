/* A stand-in streaming library for the binding's tests: built once per case
   with its version text (none without FAKE_VERSION) and, with
   FAKE_WITHOUT_GET_SEGMENT, without one of its calls. It reads nothing; it
   records the buffer sizes it is given and counts its clients. */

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
EXPORT int32_t LoadSegment(int32_t client, int32_t descriptor, int64_t position, int64_t bytes, int32_t alignment)
{
    (void)client;
    (void)descriptor;
    (void)position;
    (void)bytes;
    (void)alignment;
    return 0;
}
#ifndef FAKE_WITHOUT_GET_SEGMENT
EXPORT void GetSegment(int32_t client, int32_t bigEndian, int32_t bits, void* const* channels, int32_t channelCount,
                       int32_t destination, int32_t frames, int64_t position, int32_t tail)
{
    (void)client;
    (void)bigEndian;
    (void)bits;
    (void)channels;
    (void)channelCount;
    (void)destination;
    (void)frames;
    (void)position;
    (void)tail;
}
#endif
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
