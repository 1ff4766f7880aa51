#pragma once
// The calls of the disk-streaming library, as the module binds them by name.
// Positions and sizes in bytes are 64-bit throughout.

#include <cstdint>

extern "C" {
// A new client id, negative when no client can be opened.
using DfdInitializeCall = int32_t (*)();
// The id is dead afterwards.
using DfdTerminateCall = void (*)(int32_t client);
// Sizes the client's read buffer for segments of up to bytes bytes.
using DfdSetBufferSizeCall = void (*)(int32_t client, int64_t bytes, int32_t lockInRam);
// Reads bytes bytes at position of the open file descriptor (aligned to
// alignment bytes when it is above 1). Nonzero: the whole range was read and
// a following GetSegment of the same position delivers it; 0: refused.
using DfdLoadSegmentCall = int32_t (*)(int32_t client, int32_t descriptor, int64_t position, int64_t bytes,
                                       int32_t alignment);
// Converts frames frames of the loaded range (interleaved file data of
// bitsPerSample bits, big-endian when bigEndian is set) into one buffer per
// channel in the sample's stored format (16-bit integers, 24-bit integers as
// three bytes low byte first, 32-bit floats), from frame destinationFrame.
// Nothing is written unless position is that of the last accepted load and
// the frames lie within it.
using DfdGetSegmentCall = void (*)(int32_t client, int32_t bigEndian, int32_t bitsPerSample, void* const* channels,
                                   int32_t channelCount, int32_t destinationFrame, int32_t frames, int64_t position,
                                   int32_t tail);
// The clients open in the process, from every module that uses the library.
using DfdGetNumClientsCall = int32_t (*)();
// The library's file version, "major.minor.release.build".
using DfdGetVersionTextCall = const char* (*)();
}

// The library's calls; each is null when the library lacks it.
struct DfdEntryPoints {
    DfdInitializeCall Initialize = nullptr;
    DfdTerminateCall Terminate = nullptr;
    DfdSetBufferSizeCall SetBufferSize = nullptr;
    DfdLoadSegmentCall LoadSegment = nullptr;
    DfdGetSegmentCall GetSegment = nullptr;
    DfdGetNumClientsCall GetNumClients = nullptr;
};
