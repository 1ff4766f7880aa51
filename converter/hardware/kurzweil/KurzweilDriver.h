#pragma once
// The conversion driver of Kurzweil files (212, 213, 214), whole or one
// program of them (241), from the host's files or from FAT16 media: the
// samples become sample files, every program an instrument.

#include "converter/drivers/Translation.h"

int ConvertKurzweil(TranslationCall& call);
