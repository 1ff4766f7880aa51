#pragma once
// A SampleCell bank or instrument on a Mac HFS CD or disk image, gathered
// with every instrument and sample file it names into one bank buffer.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

// The most entries (instruments and samples together) one read fetches.
constexpr int SampleCellFetchedFiles = 998;

// Reads the file whose data fork starts at firstSector of the device and
// makes the target a bank buffer: 2 when assembled, 1 when an instrument the
// bank names is not on the volume (the target is then not usable). A plain
// AIFF file stays a plain file behind the name header. A sample whose form
// size runs past its data fork, or that cannot be found or read, is held as
// the 8-byte empty form (logged).
int ReadSampleCell(std::u16string_view device, std::u16string_view sourcePath, int64_t firstSector,
                   ByteBuffer& target);

// The same for a SampleCell file on disk: the instruments and samples it
// names are taken from its folder (a sample also under its name with ".aif"
// or ".aiff"); a lone instrument's bank names the path's first component as
// volume and the file name without extension.
int ReadSampleCellFile(std::u16string_view path, ByteBuffer& target);
