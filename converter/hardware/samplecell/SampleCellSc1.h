#pragma once
// SampleCell I instruments in SampleCell II form. An SC1 instrument is
// big-endian: an annotation (its length + 1 at 256, its bytes from 261), then
// sections of a 4-byte size s and s bytes whose payload starts 6 bytes after
// the section's first byte: header, general parameters, key ranges, (not
// read), sample records, envelopes, LFOs, ramps, tracking, modulation, (not
// read); a stereo instrument repeats them for its second channel.

#include "converter/files/ByteBuffer.h"

// Replaces the target by an SC2 instrument form ("SCin", or "SCsi" for a
// stereo instrument) made of the SC1 instrument's chunks; answers 2. Nothing
// is read outside the source: a section, record or count reaching past its
// bytes ends the conversion there (logged), keeping the chunks made so far.
int ConvertSC1ToSC2(const ByteBuffer& source, ByteBuffer& target);
