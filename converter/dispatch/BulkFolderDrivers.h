#pragma once
// Whole media whose folders nest (Ensoniq discs, Kurzweil FAT volumes, Mac
// HFS volumes): the medium is walked folder by folder, each folder mirrored
// as an output folder of its name below the destinations, and every
// instrument handed to its format's own driver. And plain folders of
// files, each file translated on its own.

#include "converter/drivers/Translation.h"

int ConvertEnsoniqCD(TranslationCall& call);
int ConvertKurzweilCD(TranslationCall& call);
int ConvertMacHFSCD(TranslationCall& call);

// Converts every file of a known kind below the request's folder, one
// translation each, mirroring the folders below the destinations.
int ConvertFolderBulk(TranslationCall& call);
