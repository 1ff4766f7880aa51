#pragma once
// The sample headers of other samplers' own sample forms, filled from a
// sample record: the complete headers that precede the frames (Akai S1000
// 201, Korg 217, Akai MPC 240, E-mu 209, 210 and the E5 form 303) and the
// records appended to a container the caller builds (SoundFont 206,
// Kurzweil 212 to 214, FileType 258).

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"
#include "converter/model/ZoneModel.h"

// Builds the form of code into header (appending the container records)
// and answers its length; 0, with header untouched, for a code without a
// form. The E-mu forms first bring the record's points into the sample.
int BuildNativeSampleHeader(ByteBuffer& header, CWAVFileInfo& info, FileType code);
