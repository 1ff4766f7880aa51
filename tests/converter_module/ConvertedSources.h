#pragma once
// Small sources of the formats the converter reads, written at test time by
// the formats' own python fixture generators, and the instruments the built
// converter library makes of them.

#include "converter/writer/TextBuffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CVantrelStruct;
class Instrument;

struct ConvertedSource {
    const char* format;
    // Python that writes the source into the folder f (a path ending in
    // "/"), with tests/support and the readers' test folders importable.
    std::string writer;
    const char* file;
    int32_t type;
    // The part of its full range that the source's velocity-to-level depth
    // takes, where the source states one that way (0 otherwise).
    double depth = 0.0;
};

// One source of every kind that maps a velocity to the volume.
const std::vector<ConvertedSource>& VelocityMappedSources();

// Writes the source into the folder root and converts it there; answers the
// instrument files written, its samples extracted as AIFF files when
// aiffSamples is set.
std::vector<std::string> ConvertWrittenSource(const ConvertedSource& source, const std::string& root,
                                              PatchDialect dialect = CurrentDialect, bool aiffSamples = false);

// A key that every zone playing it plays at every velocity, so that the
// velocity changes the level of one set of zones only; -1 when none.
int FullVelocityKey(const Instrument& instrument);

// One zone over the whole keyboard playing a 441 Hz sine of the frames given
// at the root key, shaped by shape and written by the patch writer in the
// dialect given into the folder as the instrument name; answers its file
// (empty, with a failure, when none was written).
std::string WrittenSineZone(const std::string& folder, int dialect, const std::string& name, int rootKey,
                            int64_t frames, const std::function<void(CVantrelStruct&)>& shape);
