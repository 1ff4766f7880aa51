#pragma once
// One E-mu sample item (an "E3S1" chunk of an E4 bank, or a sample of an
// Emulator III bank) written straight to a WAV or AIFF file.

#include "converter/drivers/Translation.h"

int ConvertEmuSample(TranslationCall& call);
