#pragma once
// Where the slices of a loop begin, and the sample files the slice driver
// maps: ACID WAV files ("strc" slices, "acid" tempo), Apple Loops AIFF files
// ("trns" transients, "basc" beats), Zero-X grids and REX loops. With
// mapSlices set every slice becomes a sample file of its own; otherwise the
// slices are start frames of the whole loop.

#include "converter/sources/FileTypes.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reader results.
enum SliceReadResult : int {
    SliceKindUnknown = 0,
    SliceInfoAbsent = 1,
    SlicesFound = 2,
    SliceGridUnusable = 3,
};

// What a reading gives; the caller sets the defaults (tempo 120, 4/4).
struct SliceReading {
    // The files that become zones, in order.
    TextList sliceFiles;
    // Start frames of the slices in the whole loop, and the frame the last
    // of them ends at (0 when no slice was cut from the data).
    std::vector<int32_t> sliceStarts;
    int32_t slicesEnd = 0;
    float tempo = 120.0f;
    int32_t rootKey = 60;
    int32_t numerator = 4;
    int32_t denominator = 4;
    // The header of the loop's sample data.
    CWAVFileInfo loopInfo;
    // The text printed about a REX loop that could not be read.
    std::string failure;
};

// Reads the source (its kind detected when sourceType is -1, and set);
// slice files are written into the sample folder as sampleType (198 WAV,
// 199 AIFF). A slice is cut at the end of the sample data; a start past it
// or a start below the one before ends the slices, a length below one frame
// gives no slice (each with a log line); a count reaching past its chunk is
// cut there.
int ReadSliceFile(std::u16string_view sourcePath, std::u16string_view sampleFolder, FileType& sourceType,
                  FileType sampleType, bool mapSlices, SliceReading& reading);

// Whether the "RecycleReference" setting asks for REX sources to be
// referenced rather than rendered.
bool ReferencesRexSources();
