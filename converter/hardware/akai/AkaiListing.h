#pragma once
// What Akai S1000/S3000 media and Akai files hold, for the source
// enumerator: the partitions of a medium, the volumes of a partition, the
// objects of a volume, the samples a program names, the programs of a multi,
// the entries of a volume file, and the samples of S5000 programs and multis
// and of programs stored beside their samples.

#include "converter/sources/CSamplerObject.h"

// A request on an Akai medium (code 10), by its FileType: 0 or 10 the
// medium, 32 a partition, 33 a volume, 34/35 a program, 38 a multi.
void AkaiMediumListing(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
// Volume files (207, 208), S5000 programs (232) and multis (233).
void AkaiFileListing(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
// The samples of a program inside a volume file (34, 35) or of a program
// file stored beside its samples (Pulsar/STS, MESA).
void AkaiProgramListing(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
