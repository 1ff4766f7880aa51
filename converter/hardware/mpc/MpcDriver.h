#pragma once
// The conversion drivers of Akai MPC sources: a program (239) becomes an
// instrument with its sounds as sample files, and a single sound (240)
// becomes the WAV file the result reports.

#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>

int ConvertMPC(TranslationCall& call);
// The name a program's conversion goes by, and makes its folder of: the
// source's file name without extension and blanks.
std::u16string MpcProgramName(std::u16string_view sourcePath);
int ConvertMPCSample(TranslationCall& call);
