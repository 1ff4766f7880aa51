#pragma once
// The walks that convert a whole medium, or one partition of it, in one
// request: each lists the medium level by level, mirrors its levels as
// folders below the destination folders where its kind asks for them and
// hands every convertible item to its format's driver. A partition without
// anything to convert is passed over; the walk stops at the first item
// whose conversion fails or is cancelled and answers that item's result, 2
// when it ran to the end.
//
// The walks themselves sit in converter/dispatch, since each lists its
// medium through the source enumeration and hands every item back to the
// dispatch. They are declared here, below the drivers, because the Roland
// driver walks an S-7xx disk held in a file as the medium it is.

#include "converter/drivers/Translation.h"

// Akai S1000/S3000 CDs (10) and partitions (32), volume by volume; with
// "WriteFlat" on in "vconvert.ini" every volume writes into the
// destination folders themselves.
int ConvertAkaiCD(TranslationCall& call);
// E-mu CDs (11), by partition and bank or bank by bank, and partitions (43).
int ConvertEmuCD(TranslationCall& call);
// Akai MPC CDs (8), program by program of each partition, and one
// partition (326).
int ConvertMPCCD(TranslationCall& call);
// Roland S-7xx media (14) and their "Performances" (66) and "Patches" (67)
// folders: the performances of a "Performances" request, the patches
// otherwise.
int ConvertRolandCD(TranslationCall& call);
