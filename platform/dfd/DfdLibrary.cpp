// The disk-streaming library: every client reads byte ranges of open sample
// files into a buffer of its own with pread and hands them out converted
// into one buffer per channel. One copy of the library serves every module
// of the process, so its client table counts the clients of all of them.
// Files are read through descriptors of the library's own, opened anew on
// the caller's: a caller's descriptor may carry a random-access hint that
// turns the system's read-ahead off, while the segments of a playing voice
// follow one another through the file, which read-ahead serves best.

#include "platform/dfd/DfdCalls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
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
    // The buffer is locked at the first load that fills it: a client that
    // never streams keeps it unbacked.
    bool lockWanted = false;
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
    client.lockWanted = false;
    client.locked = false;
    client.bytes = 0;
    client.position = -1;
}

// The library's own descriptor of a caller's descriptor, by the caller's
// number; device and inode tell a number reused for another file. In use
// by reads, an entry is never closed or replaced.
struct OwnDescriptor {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int32_t uses = 0;
};
constexpr int OwnDescriptorLimit = 4096;
std::mutex ownMutex;
OwnDescriptor ownDescriptors[OwnDescriptorLimit];

// A descriptor to read the caller's file through, released with
// ReleaseOwnDescriptor: the library's own one when it can be had, else the
// caller's.
int AcquireOwnDescriptor(int descriptor)
{
    struct stat status;
    if (descriptor >= OwnDescriptorLimit || fstat(descriptor, &status) != 0)
        return descriptor;
    std::lock_guard<std::mutex> guard(ownMutex);
    OwnDescriptor& own = ownDescriptors[descriptor];
    const bool same = own.descriptor >= 0 && own.device == status.st_dev && own.inode == status.st_ino;
    if (!same) {
        if (own.uses > 0)
            return descriptor;
        if (own.descriptor >= 0)
            close(own.descriptor);
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
        own.descriptor = open(path, O_RDONLY | O_CLOEXEC);
        struct stat opened;
        if (own.descriptor >= 0 && (fstat(own.descriptor, &opened) != 0 || opened.st_dev != status.st_dev ||
                                    opened.st_ino != status.st_ino)) {
            close(own.descriptor);
            own.descriptor = -1;
        }
        if (own.descriptor < 0)
            return descriptor;
        own.device = status.st_dev;
        own.inode = status.st_ino;
    }
    ++own.uses;
    return own.descriptor;
}

void ReleaseOwnDescriptor(int callers, int used)
{
    if (used == callers)
        return;
    std::lock_guard<std::mutex> guard(ownMutex);
    --ownDescriptors[callers].uses;
}

// With the last client gone no read is running: every own descriptor closes.
void CloseOwnDescriptors()
{
    std::lock_guard<std::mutex> guard(ownMutex);
    for (OwnDescriptor& own : ownDescriptors) {
        if (own.descriptor >= 0)
            close(own.descriptor);
        own = OwnDescriptor{};
    }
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

template <int Bytes>
struct SampleWord {
    using Type = std::conditional_t<Bytes == 2, uint16_t, uint32_t>;
};

// One Bytes-byte sample moved into native (little-endian) order.
template <int Bytes, bool Swap>
void MoveSample(const uint8_t* in, uint8_t* out)
{
    if constexpr (Bytes == 3) {
        for (int k = 0; k < 3; ++k)
            out[k] = in[Swap ? 2 - k : k];
    } else {
        typename SampleWord<Bytes>::Type v;
        std::memcpy(&v, in, Bytes);
        if constexpr (Swap)
            v = Bytes == 2 ? __builtin_bswap16(uint16_t(v)) : __builtin_bswap32(uint32_t(v));
        std::memcpy(out, &v, Bytes);
    }
}

// Interleaved frames of Bytes-byte samples into one buffer per channel, in
// native order: big-endian data has its bytes reversed.
template <int Bytes, bool Swap>
void SplitChannels(const uint8_t* data, void* const* channels, int32_t channelCount, int32_t destinationFrame,
                   int32_t frames)
{
    const int64_t frameBytes = int64_t(Bytes) * channelCount;
    const int64_t first = int64_t(destinationFrame) * Bytes;
    if (channelCount == 2 && channels[0] != nullptr && channels[1] != nullptr) {
        // Stereo in one pass over the data, its stride a constant so that
        // the loop vectorises.
        auto* left = static_cast<uint8_t*>(channels[0]) + first;
        auto* right = static_cast<uint8_t*>(channels[1]) + first;
        for (int32_t f = 0; f < frames; ++f) {
            MoveSample<Bytes, Swap>(data + int64_t(f) * 2 * Bytes, left + int64_t(f) * Bytes);
            MoveSample<Bytes, Swap>(data + int64_t(f) * 2 * Bytes + Bytes, right + int64_t(f) * Bytes);
        }
        return;
    }
    for (int32_t c = 0; c < channelCount; ++c) {
        if (channels[c] == nullptr)
            continue;
        auto* out = static_cast<uint8_t*>(channels[c]) + first;
        const uint8_t* in = data + int64_t(c) * Bytes;
        for (int32_t f = 0; f < frames; ++f)
            MoveSample<Bytes, Swap>(in + f * frameBytes, out + int64_t(f) * Bytes);
    }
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
    if (--openClients == 0)
        CloseOwnDescriptors();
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
    client->lockWanted = lockInRam != 0;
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
    // Locking is best-effort: a refusal leaves the buffer pageable.
    if (std::exchange(client->lockWanted, false))
        client->locked = mlock(client->buffer, size_t(client->capacity + AlignmentSlack)) == 0;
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
    // Reads past the system's cache go through the caller's descriptor.
    const int from = alignment > 1 ? descriptor : AcquireOwnDescriptor(descriptor);
    int64_t got = 0;
    bool whole = ReadFully(from, client->buffer, length, start, got);
    ReleaseOwnDescriptor(descriptor, from);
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
    if (bitsPerSample == 16)
        (swap ? SplitChannels<2, true> : SplitChannels<2, false>)(data, channels, channelCount, destinationFrame, frames);
    else if (bitsPerSample == 24)
        (swap ? SplitChannels<3, true> : SplitChannels<3, false>)(data, channels, channelCount, destinationFrame, frames);
    else
        (swap ? SplitChannels<4, true> : SplitChannels<4, false>)(data, channels, channelCount, destinationFrame, frames);
}

DFD_EXPORT int32_t GetNumClients()
{
    std::lock_guard<std::mutex> guard(tableMutex);
    return openClients;
}
