#pragma once
// Akai MPC programs (".pgm", little-endian) and the one buffer, the MPC
// container, that gathers a program with the sounds it names: chunks of a
// 4-character id, a 32-bit little-endian size and the data padded to even
// length. "MPCP" (the program's name) and "MPCD" (its bytes) come first,
// then per sound of the program's list "MPCS" (its name) and "MPCD" (its
// file's bytes). A sound that is not found keeps its place with an empty
// "MPCD", so the sound numbers of the program's note records still meet
// their own sounds.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t MpcSoundRecordSize = 17;
constexpr int32_t MpcProgramNameOffset = 567;

// Reads the program at the full source path with its sounds into the
// container: from a FAT medium (the source starts with a digit or "{"; its
// device is the first path, the volume's boot routine starts at
// bootSector, and the folder is the 32 directory sectors at
// directoryLocation as the listings give it, the root directory for 0) or
// from the program file's folder. Answers 2, or 1 with a log line when the
// program itself cannot be read.
int ReadMPC(std::u16string_view devicePath, ByteBuffer& container, std::u16string_view fullSourcePath,
            int32_t directoryLocation, int32_t bootSector = 0);

// Bytes 0-7 and 12-19 of an MPC directory entry, upper case and trimmed,
// ".", and bytes 8-10 in lower case; empty when both parts are.
std::u16string GetMPCEntryName(const ByteBuffer& directory, int32_t offset);

// Replaces the buffer by the chunk header of id with the name as its data,
// then the header of the "MPCD" chunk of dataSize bytes that follows it.
int MakeMPCChunkHeader(ByteBuffer& buffer, std::u16string_view id, std::u16string_view name, int32_t dataSize);

struct MpcSound {
    std::u16string name;
    int32_t chunk = -1;       // the "MPCS" chunk's offset
    int32_t data = -1;        // the sound file's bytes in the container
    int32_t size = 0;         // their count; 0 for a sound not found
    FileType type = 240;      // 198 for a RIFF file
};

// The first sound whose "MPCS" chunk lies at or after the chunk offset at,
// which then moves past it, so that walking every sound reads each chunk
// once; false after the last one. The walk ends at a chunk whose size runs
// past the container and at an "MPCS" chunk that no "MPCD" chunk follows.
bool NextMPCSound(const ByteBuffer& container, int64_t& at, MpcSound& sound);

// The sound of index (from 0) among the "MPCS" chunks; false past the last
// one.
bool FindMPCSound(const ByteBuffer& container, int32_t index, MpcSound& sound);

// The offset of the program's bytes (the first "MPCD" chunk's data) and
// their count; false without them.
bool FindMPCProgram(const ByteBuffer& container, int32_t& offset, int32_t& size);
