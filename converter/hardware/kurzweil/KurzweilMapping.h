#pragma once
// One rectangle of the Kurzweil zone table as a zone record: the sample and
// its file, the stereo pairing, the loop, the pitch from the sample header,
// the calibration segment and the keymap entry, the pan, the voice mode and
// the amplitude and auxiliary envelopes. Offsets are into the file image;
// a segment the layer lacks is never read from the file header.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

// One cell of the zone table: the sample, the layer segment, the keymap
// entry, the keymap's method, the keymap slot (1 first, 0 second) and the
// program's data.
struct KurzweilCell {
    int32_t sample = -1;
    int32_t layer = 0;
    int32_t entry = 0;
    int32_t method = 0;
    int32_t slot = 0;
    int32_t program = 0;
};

// Over every header of every sample object, the larger of its alternative
// start and end words; with fewer than two, 0. With limit below 0: the
// largest of them below word, plus 1 (word itself when none is below it,
// and never below 0); with a limit of 0 or more, 0.
int64_t FindSampleDataStart(const ByteBuffer& file, int64_t word, int32_t limit);

// The rate of the sample whose data starts at data, from the period in
// nanoseconds of its first header; rates near 44,100 and 48,000 snap to
// them, a period of 0 gives 44,100.
int32_t GetKurzweilSampleRate(const ByteBuffer& file, int32_t data);

// The tune in cents of the zone; root key and rate out; fixed pitch when
// the calibration's key tracking is within -10..10. calibration -1: none.
int32_t GetKurzweilZoneTune(const ByteBuffer& file, int32_t calibration, int32_t entry, int32_t method,
                            int32_t data, int& rootKey, int32_t& rate, bool& fixedPitch, int32_t extraCents);

// The pan step -7..8 of the keymap slot from the pan segment.
int GetKurzweilPan(const ByteBuffer& file, int32_t slot, int32_t pan, int32_t calibration);

// The zone of the rectangle whose first cell is given; 2 to add it, 0 for
// the right half of a stereo pair the extraction combined (or a cell
// without a sample object).
int MapKurzweilZone(CVantrelStruct& zone, const ByteBuffer& file, const KurzweilCell& cell, const FileTable& table,
                    int lowKey, int highKey, int lowVelocity, int highVelocity);
