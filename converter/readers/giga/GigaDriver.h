#pragma once
// GigaStudio conversions: a whole ".gig" file, or one instrument of it
// (the call's position names its LIST "ins " by file offset), becomes one
// instrument file per instrument with every sample it needs extracted (or
// referenced inside the file); one wave pool entry becomes a WAV file.

#include "converter/drivers/Translation.h"

int ConvertGiga(TranslationCall& call);

// One sample item as the listing gives it: the path of the file that holds
// the entry, the entry's pool index as its location and its byte size.
int ConvertGigaSample(TranslationCall& call);
