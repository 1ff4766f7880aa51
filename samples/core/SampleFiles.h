#pragma once
// The process-wide objects of the sample unit: the scratch buffer that
// sample data is decoded through, and the scratch Sample that holds one
// window of a file for windowed reading. Every module instance uses them, on
// its own threads: they, the shared stream-file table and the DC-removal
// filter are used only under SampleFilesLock.

#include "platform/dfd/DfdCalls.h"

#include <cstdint>
#include <mutex>

class Sample;

// Bytes of file data decoded per channel and chunk, and the bytes per
// channel kept from the previous chunk so that interpolation runs on across
// chunk borders.
constexpr int32_t DecodeChunkBytesPerChannel = 98304;
constexpr int32_t DecodeOverlapBytesPerChannel = 96;
constexpr int32_t DecodeScratchBytes = 16 * (DecodeChunkBytesPerChannel + DecodeOverlapBytesPerChannel);
// Frames of a file that one window of windowed reading holds.
constexpr int32_t FileWindowFrames = 128000;

// Called once by the module start-up, after the memory system: takes the
// decode scratch buffer from the sample heap, locked in RAM, makes the
// scratch sample and frees the shared stream files.
void SampleFilesStartup();
// Called once by the module shut-down, before the memory system goes: frees
// the shared stream files, the scratch sample and the decode scratch buffer.
void SampleFilesShutdown();

// The decode scratch buffer of DecodeScratchBytes bytes; null outside
// start-up and shut-down.
uint8_t* GetDecodeScratch();
// The scratch sample of windowed reading; null outside start-up and
// shut-down.
Sample* GetWindowSample();
// Frees the data the scratch sample holds; the next read through the file
// window loads its window again.
void ReleaseWindowSample();

// The module-wide lock of the objects above: loading (which decodes, and may
// load the window), reading values through the file window, opening and
// closing stream files and DC removal hold it. A thread may take it again.
std::recursive_mutex& SampleFilesLock();

// Whether a sample larger than its preload stays on disk and streams. Only
// the streaming binding sets it, while the streaming extension is bound;
// until then every sample is held in memory whole.
extern bool SampleStreamingAvailable;
// The streaming library's calls while it is bound (the preload read of a
// streamed sample uses them), all null otherwise.
extern DfdEntryPoints SampleStreamingCalls;
