// The disk-streaming library: every client reads byte ranges of open sample
// files into a buffer of its own with pread and hands them out converted
// into one buffer per channel. One copy of the library serves every module
// of the process, so its client table counts the clients of all of them.

#include "platform/dfd/DfdCalls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#define DFD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t ClientLimit = 1024;
// Room for rounding an aligned read out to whole blocks at both ends.
constexpr int64_t AlignmentSlack = 2 * 65536;
constexpr int64_t BufferAlignment = 4096;

struct Client {
    std::mutex mutex;
    bool open = false;
    uint8_t* buffer = nullptr;
    int64_t capacity = 0;
    bool locked = false;
    // The last accepted load: its file position, where it lies in the
    // buffer and its length; bytes 0 when there is none.
    int64_t position = -1;
    int64_t offset = 0;
    int64_t bytes = 0;
};

std::mutex tableMutex;
Client clients[ClientLimit];
int32_t openClients = 0;

Client* Find(int32_t id)
{
    if (id < 0 || id >= ClientLimit)
        return nullptr;
    return &clients[id];
}

void FreeBuffer(Client& client)
{
    if (client.buffer != nullptr && client.locked)
        munlock(client.buffer, size_t(client.capacity + AlignmentSlack));
    std::free(client.buffer);
    client.buffer = nullptr;
    client.capacity = 0;
    client.locked = false;
    client.bytes = 0;
    client.position = -1;
}

// Reads all n bytes at position; false at the end of the file or on an error.
bool ReadFully(int descriptor, uint8_t* to, int64_t n, int64_t position, int64_t& got)
{
    got = 0;
    while (got < n) {
        ssize_t r = pread(descriptor, to + got, size_t(n - got), off_t(position + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

int32_t Decode16(const uint8_t* p, bool bigEndian)
{
    return int16_t(bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]));
}

} // namespace

DFD_EXPORT const char* GetVersionText() { return "1.4.0.0"; }

DFD_EXPORT int32_t Initialize()
{
    std::lock_guard<std::mutex> guard(tableMutex);
    for (int32_t i = 0; i < ClientLimit; ++i) {
        std::lock_guard<std::mutex> clientGuard(clients[i].mutex);
        if (!clients[i].open) {
            clients[i].open = true;
            ++openClients;
            return i;
        }
    }
    return -1;
}

DFD_EXPORT void Terminate(int32_t id)
{
    std::lock_guard<std::mutex> guard(tableMutex);
    Client* client = Find(id);
    if (client == nullptr)
        return;
    std::lock_guard<std::mutex> clientGuard(client->mutex);
    if (!client->open)
        return;
    FreeBuffer(*client);
    client->open = false;
    --openClients;
}

DFD_EXPORT void SetBufferSize(int32_t id, int64_t bytes, int32_t lockInRam)
{
    Client* client = Find(id);
    if (client == nullptr)
        return;
    std::lock_guard<std::mutex> guard(client->mutex);
    if (!client->open)
        return;
    FreeBuffer(*client);
    if (bytes <= 0)
        return;
    int64_t total = bytes + AlignmentSlack;
    total += (BufferAlignment - total % BufferAlignment) % BufferAlignment;
    client->buffer = static_cast<uint8_t*>(std::aligned_alloc(size_t(BufferAlignment), size_t(total)));
    if (client->buffer == nullptr)
        return;
    client->capacity = bytes;
    // Locking is best-effort: a refusal leaves the buffer pageable.
    client->locked = lockInRam != 0 && mlock(client->buffer, size_t(bytes + AlignmentSlack)) == 0;
}

DFD_EXPORT int32_t LoadSegment(int32_t id, int32_t descriptor, int64_t position, int64_t bytes, int32_t alignment)
{
    Client* client = Find(id);
    if (client == nullptr || descriptor < 0 || position < 0 || bytes <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(client->mutex);
    client->bytes = 0;
    client->position = -1;
    if (!client->open || client->buffer == nullptr || bytes > client->capacity)
        return 0;
    int64_t start = position;
    int64_t length = bytes;
    if (alignment > 1) {
        // A file opened past the system's cache is read in whole blocks.
        start = position - position % alignment;
        int64_t end = position + bytes;
        end += (alignment - end % alignment) % alignment;
        length = end - start;
        if (length > client->capacity + AlignmentSlack)
            return 0;
    }
    int64_t got = 0;
    bool whole = ReadFully(descriptor, client->buffer, length, start, got);
    // An aligned read may stop at the end of the file after the range.
    if (!whole && got < position - start + bytes)
        return 0;
    client->position = position;
    client->offset = position - start;
    client->bytes = bytes;
    return 1;
}

DFD_EXPORT void GetSegment(int32_t id, int32_t bigEndian, int32_t bitsPerSample, void* const* channels,
                           int32_t channelCount, int32_t destinationFrame, int32_t frames, int64_t position,
                           int32_t /*tail*/)
{
    Client* client = Find(id);
    if (client == nullptr || channels == nullptr || channelCount <= 0 || frames <= 0 || destinationFrame < 0)
        return;
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return;
    std::lock_guard<std::mutex> guard(client->mutex);
    const int64_t sampleBytes = bitsPerSample / 8;
    const int64_t frameBytes = sampleBytes * channelCount;
    if (!client->open || client->bytes <= 0 || position != client->position ||
        int64_t(frames) * frameBytes > client->bytes)
        return;
    const uint8_t* data = client->buffer + client->offset;
    const bool swap = bigEndian != 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (channels[c] == nullptr)
            continue;
        auto* out = static_cast<uint8_t*>(channels[c]) + int64_t(destinationFrame) * sampleBytes;
        const uint8_t* in = data + int64_t(c) * sampleBytes;
        for (int32_t f = 0; f < frames; ++f, in += frameBytes, out += sampleBytes) {
            if (bitsPerSample == 16) {
                int16_t v = int16_t(Decode16(in, swap));
                std::memcpy(out, &v, 2);
            } else if (bitsPerSample == 24) {
                out[0] = swap ? in[2] : in[0];
                out[1] = in[1];
                out[2] = swap ? in[0] : in[2];
            } else {
                uint8_t b[4] = {in[0], in[1], in[2], in[3]};
                if (swap) {
                    std::swap(b[0], b[3]);
                    std::swap(b[1], b[2]);
                }
                std::memcpy(out, b, 4);
            }
        }
    }
}

DFD_EXPORT int32_t GetNumClients()
{
    std::lock_guard<std::mutex> guard(tableMutex);
    return openClients;
}
