#pragma once
// One sample file as one instrument: a sliced loop (REX, ACID WAV, Apple
// Loops AIFF, Zero-X grid) as one zone that plays the loop in slice mode
// or, with the "MapSlices" setting, one zone per slice on successive white
// or black keys beside a zone of the whole loop; any other sample file as
// one zone over the whole keyboard.

#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>

// The driver of the sliced loops and plain sample files: the reference
// path's folder is searched for a source that is not where its path says.
// 2 when the instrument was written; 1 without a writer, for a source that
// exists nowhere, a REX loop the library cannot read or a Zero-X grid
// without usable slices (nothing written, a log line); 0 when the options
// cannot be read.
int ConvertSlices(TranslationCall& call, std::u16string_view referencePath);
// The dispatcher's entry: the call's label is the reference path.
int ConvertSlices(TranslationCall& call);
// In translate mode (word 15 of the options set) the single sample just
// written to path becomes an instrument of its own, the sample file staying
// where it is; the instrument goes into the request's program folder, else
// its sample folder, else the call's program folder.
void ConvertWrittenSample(const TranslationCall& call, const std::u16string& path);
// One slice item (226): the file its loop's conversion wrote for the slice
// the item's display name names (SliceItemFiles), in the item's sample
// folder or else beside the loop, as an instrument.
int ConvertSlice(TranslationCall& call);

// The zone of one sample file: over the whole keyboard with the file's
// root key for a key below 0, else on the key alone with the index as its
// sample number. Always 2.
int MapSliceZone(std::u16string_view slicePath, int index, int key, CVantrelStruct& zone);
