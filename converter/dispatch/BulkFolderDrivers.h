#pragma once
// Whole media whose folders nest (Ensoniq discs, Kurzweil FAT volumes, Mac
// HFS volumes): the medium is walked folder by folder, each folder mirrored
// as an output folder of its name below the destinations, and every
// instrument handed to its format's own driver.

#include "converter/Translation.h"

int ConvertEnsoniqCD(TranslationCall& call);
int ConvertKurzweilCD(TranslationCall& call);
int ConvertMacHFSCD(TranslationCall& call);
