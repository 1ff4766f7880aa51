#pragma once
// The names of a sliced loop's slices, one rule for everything that makes
// or seeks them. A listing names slice N of a loop "<loop> Slice N". A slice
// cut from a WAV, AIFF or Zero-X loop is written under that name with the
// extension of its sample kind; a REX loop's slices are rendered as
// "<loop> Slice_NNN.wav" (the number at least three digits wide). A slice
// item is converted from the file its loop's conversion wrote for it.

#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

// The item name of slice number (1-based) of the loop named loopName.
std::u16string SliceItemName(std::u16string_view loopName, int64_t number);

// The file slice number of a WAV, AIFF or Zero-X loop is cut to in folder:
// "<baseName> Slice N" and the extension, baseName cut to fit.
std::u16string SliceFilePath(std::u16string_view folder, std::u16string_view baseName, int64_t number,
                             std::u16string_view extension);

// The prefix of a REX loop's rendered slice files in folder: the loop's
// name, cut so that the widest three-digit file fits, and a closing blank.
std::u16string RexSlicePrefix(std::u16string_view folder, std::u16string_view baseName);

// The file the renderer writes slice number (1-based) of a loop into:
// prefix, "Slice_", the number with at least three digits, ".wav". Where
// that passes the file name limit the prefix's name is cut before its
// closing blank, so that every number of a loop gives a file of its own.
std::u16string RexSliceFilePath(std::u16string_view prefix, int64_t number);

// The files in folder that a slice item of that name may be, the likeliest
// first: the file its loop's conversion wrote (rendered for a REX loop;
// otherwise cut, with each of the extensions in their order, since the
// loop's conversion may have written either sample kind), then the item's
// name with ".wav".
TextList SliceItemFiles(std::u16string_view folder, std::u16string_view itemName, bool rexLoop,
                        const TextList& extensions);
