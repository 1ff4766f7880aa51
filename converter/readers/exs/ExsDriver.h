#pragma once
// The conversion of one EXS24 instrument (225) into one instrument whose
// zones refer to the instrument's sample files where they are found, or,
// with the split option, into one program per key-switch group.

#include "converter/drivers/Translation.h"

#include <string_view>

int ConvertEXS(TranslationCall& call);

// Whether a file lies in the converter's own "VConvert Temp" folder (or
// below it): only such a file may be removed as a temporary copy.
bool IsConverterTemporaryFile(std::u16string_view path);
