#pragma once
// One object of a batch import: the converter's request built from the
// object's location and the destination folders, and the job that hands it
// to the converter on the progress window's thread, whose callbacks report
// the converter's texts and meters to the window.

#include "converter/interface/SamplerObject.h"
#include "gp/src/Paths/ConverterLocation.h"

#include <cstdint>

class Path;
class ProgressReporter;

namespace BatchImport {

// The progress window shows this many meters.
constexpr int32_t ShownEntries = 4;

struct ImportContext {
    // Filled in when the job starts.
    ProgressReporter* reporter = nullptr;
    ConverterLocation request;
};

// The location copied with its texts, to be translated into the two
// folders (their file-system texts; an empty folder gives an empty text).
void BuildRequest(const ConverterLocation& location, const Path& programs, const Path& samples,
                  ConverterLocation& request);

// The progress job: the converter run on the request with the options of
// the preferences (word 14 set).
void ImportJob(ProgressReporter* reporter, void* context);
// The converter's texts as lines of the window, its caption (when not
// empty) as the title. Answers 1.
int OnConverterStrings(const StringList* list, void* context);
// The first four entries as the meters, each entry's cancel request the
// window's for its meter. Answers 1.
int OnConverterProgress(ProgressEntry* entries, int32_t count, int32_t flag, void* context);
// The list of converted objects is not looked at. Answers 1.
int OnConverterObjects(const SamplerObject* items, int32_t count, void* context);

} // namespace BatchImport
