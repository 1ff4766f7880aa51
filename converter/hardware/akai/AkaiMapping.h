#pragma once
// One velocity zone of an Akai program made a zone record: S1000/S3000
// programs of a volume image (device codes 0x70 and 0xF0, the program type
// bytes) and S5000/S6000 ".akp" chunks (device code 232). The sample
// reference, ranges, loop, pan, tuning, volume, bend and glide, filter,
// envelopes and LFOs come from here; the modulation routings and crossfades
// from MapAkaiModulations.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

namespace akai {

constexpr int S1000Device = 0x70;
constexpr int S3000Device = 0xF0;
constexpr int S5000Device = 232;

// Program loudness 0..99 in decibels; values above 99 count as 99.
int AkaiLoudness(int value);

// The converter's LFO waveform index of an Akai waveform value.
int MapAkaiLfoWaveform(int value, int device);

// What locates one zone in the buffer. S1000/S3000: the program header, the
// keygroup, the zone number 0..3 and the header of the zone's sample in the
// image. S5000: the "kgrp" chunk and the zone's number among its "zone"
// chunks; the program and sample header are not used.
struct AkaiZonePlace {
    int32_t program = 0;
    int32_t keygroup = 0;
    int zone = 0;
    int device = S1000Device;
    int32_t sampleHeader = 0;
    int sampleIndex = 0;
};

// Fills the zone from row sampleIndex of the table: text 0 the written
// sample file, 1 the sample's name, 3 (S5000) the file whose header
// describes the sample. Always 2; what cannot be read keeps its default.
int MapAkaiZone(CVantrelStruct& zone, const ByteBuffer& buffer, const AkaiZonePlace& place, const FileTable& table);

// The modulation routings, crossfades and velocity-to-start offset of the
// zone, added last. program is the "prg" chunk for S5000, zoneRecord the
// zone's 24-byte record (S1000/S3000) or its "zone" chunk. Always 2.
int MapAkaiModulations(const ByteBuffer& buffer, CVantrelStruct& zone, int device, int32_t program,
                       int32_t keygroup, int32_t zoneRecord, int zoneNumber);

} // namespace akai
