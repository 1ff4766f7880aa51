#pragma once
// The length file systems allow one file or folder name: counted in bytes of
// its UTF-8 text, the form names take on disk, extension included.

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t FileNameLimit = 255;

// The bytes of the text in UTF-8; an unpaired surrogate counts as the three
// bytes of the replacement character it is written as.
std::size_t Utf8Size(std::u16string_view text);

// stem + tail, the last component of stem (what follows its last "\" or
// "/") cut at a character boundary, never inside a surrogate pair, so that
// it and tail together take at most limit bytes. A stem that fits is kept
// whole; tail is never cut.
std::u16string FitFileName(std::u16string_view stem, std::u16string_view tail = {},
                           std::size_t limit = FileNameLimit);
