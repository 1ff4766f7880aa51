#pragma once
// The conversion drivers of Akai MPC sources: a program (239) becomes an
// instrument with its sounds as sample files, and a single sound (240)
// becomes the WAV file the result reports.

#include "converter/drivers/Translation.h"

int ConvertMPC(TranslationCall& call);
int ConvertMPCSample(TranslationCall& call);
