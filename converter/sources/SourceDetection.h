#pragma once
// The kind of a source file: its extension's code, confirmed or replaced by
// the first bytes of the file where several formats share an extension or a
// format needs confirmation. A file whose content contradicts its extension
// is of kind 0. A test that looks at a byte past the end of a short file
// fails.

#include "converter/sources/FileTypes.h"

#include <string_view>

FileType DetectFileType(std::u16string_view path);
// True when the file is accepted under its lower-case extension; the code
// may be replaced.
bool VerifyFileTypeByContent(std::u16string_view path, std::u16string_view extension, FileType& code);
// A WAV file with a "strc" chunk is an ACID loop (229), an AIFF file with a
// "trns" chunk an Apple Loop (369); other codes stay.
FileType RefineLoopFileType(std::u16string_view path, FileType code);
// Whether a file is a program-like source worth offering for conversion:
// a known file kind that is neither a sample, a sliced loop nor one of the
// system's own files.
bool IsConvertibleFile(std::u16string_view path);
