#pragma once
// Envelope blocks of two hardware samplers turned into attack, decay,
// sustain and release, and the stages of a shaped envelope that such values
// add up; the E-mu E4 filter cutoff scale; modulation amounts of one
// software sampler in pitch cents.

#include "converter/files/ByteBuffer.h"
#include "converter/model/ZoneModel.h"
#include "converter/text/SmallArrays.h"

#include <cstdint>

struct EnvelopeTimes {
    float attack = 0.0f;  // seconds, start to the highest level
    float decay = 0.0f;   // seconds, highest level to sustain
    int sustain = 0;      // 0..127
    float release = 0.0f; // seconds
};

// The Ensoniq envelope block at offset: levels at 10, 16, 22 and 28 reached
// in the times at 6, 12, 18 and 24, the release time at 30 (time bytes
// above 99 take the table's last entry).
void ConvertEnsoniqEnvelope(const ByteBuffer& source, int32_t offset, EnvelopeTimes& result);
// The stages of a shape whose fourth level after its start is held, as
// the devices' simple values add them up (the Ensoniq block's as
// ConvertEnsoniqEnvelope does): the attack runs through the segments up to
// the first highest of the four levels, the decay through the rest of
// them, the release through the given count of segments after them.
void MarkPeakStages(CEnv& envelope, int releaseSegments);
// The 16-byte Kurzweil envelope record at offset, as ReadKurzweilEnvelopeBytes
// gives it.
void ConvertKurzweilEnvelope(const ByteBuffer& source, int32_t offset, EnvelopeTimes& result);
// The 16 bytes at offset (zeros past the end of the data). A segment whose
// time (byte 5 or 7) is 0 takes the level two bytes before its own (byte
// 4 from 2, 6 from 4); missing goes down by one for each.
ByteBuffer ReadKurzweilEnvelopeBytes(const ByteBuffer& data, int32_t offset, int& missing);

// The 256 cutoffs in hertz of the E-mu E4 filter byte, into an empty
// table; a table that holds entries is left alone.
void BuildEmuE4CutoffTable(IntArray& table);

// A modulation amount (0..1000 and beyond) in cents, 1200 from 1000 on; a
// negative amount gives the cents of its magnitude, negated.
int32_t ConvertModAmountToCents(int32_t amount);
