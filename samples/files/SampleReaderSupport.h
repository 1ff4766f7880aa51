#pragma once
// What the sample file readers share: the file type code they open files
// with, the region of a file that a sample file occupies, and the placing of
// the loops found in a file.

#include <cstdint>
#include <string>

class File;
class Path;
class Sample;

// The type code sample files are opened with for reading ("XXXX").
constexpr uint32_t SampleReadTypeCode = 0x58585858;
// A sample keeps no loops from its file below this many frames.
constexpr int64_t MinFramesForFileLoops = 5;
// Up to this many of a sample's file loops are filled from its file.
constexpr int32_t MaxLoopsFromFile = 8;

// The end of the region of length bytes from offset (-1: to the end of the
// file), cut to the size the file had when it was opened; -1 when the size
// cannot be read.
int64_t SampleFileRegionEnd(File& file, int64_t offset, int64_t length);

// The extension of the path's file name, upper-cased; empty when it has
// none.
std::string UpperCaseExtension(const Path& path);

// Fills the next free file loop (used counts the filled ones; nothing
// beyond MaxLoopsFromFile), with tuning 1.0 and no cross-fade. Start and
// length count stored frames, after any conversion to the target rate; a
// loop that does not hold at least one frame inside the sample (0 <= start,
// 1 <= length, start + length <= frames) is not stored, whatever the reader
// made of its file's fields, and takes no loop slot.
void AddFileLoop(Sample& sample, int32_t& used, int64_t start, int64_t length, int32_t count, bool alternating,
                 uint8_t mode);
