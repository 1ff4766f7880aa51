#pragma once
// Akai-style programs that arrive as loose files, turned into the same
// volume image the disk reader makes (the program in entry 0, then the
// samples found beside the program file): MESA program files, whose program
// travels as nibble-coded SysEx records, and Pulsar/STS programs, which
// hold an S1000/S3000 program as it is.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/CSamplerObject.h"

#include <cstdint>
#include <string_view>

namespace akai {

// Writes one 24-byte directory entry at slot: the name in the Akai code,
// type, 24-bit size, the start block of dataOffset and the signature (0
// gives the type's default).
void WriteAkaiDirectoryEntry(ByteBuffer& image, int32_t slot, std::u16string_view name, int type, int32_t size,
                             int32_t dataOffset, int16_t signature);

// The object a MESA file's records carry: a program (or a multi for a
// "MULTI001" file), decoded no further than the file's end.
ByteBuffer DecodeAkaiMesaFile(std::u16string_view path);

// 2, or 1 when a sample the program names is found nowhere beside it. Each
// sample file found is added to the items.
int ReadAkaiMesaFile(std::u16string_view path, ByteBuffer& image, SamplerObjectList& items);
// 2; a missing sample is logged and the program keeps naming it.
int ReadPulsar(std::u16string_view path, ByteBuffer& image, SamplerObjectList& items);

} // namespace akai
