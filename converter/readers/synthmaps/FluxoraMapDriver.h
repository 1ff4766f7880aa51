#pragma once
// The conversion of one sample map of the maker's modular synthesizer (221)
// into one instrument: embedded samples are written as WAV or AIFF files
// into the sample folder, external ones are located where they lie, and
// each entry becomes one zone.

#include "converter/drivers/Translation.h"

int ConvertFluxoraMap(TranslationCall& call);
