#pragma once
// Note names, stereo suffixes, key walks over the keyboard and names made
// unique within a list. Key 0 is "C-1", key 60 "C4"; sharps use "#".

#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

// The name of a key from -12 ("C-2") to 131 ("B9"); empty for any other key.
std::u16string MidiNoteToName(int key);
// The length of the note name (letter, optional "#", octave -2..9) that a
// name ends with; 0 when it ends with none.
int NoteSuffixLength(std::u16string_view name);
// "-L" for 0, "-R" for 1, else empty.
std::u16string StereoSuffix(int side);
// The next white (or black) key of a walk from start; past a positive
// limit the walk wraps to start.
int NextWhiteKey(int key, int start, int limit);
int NextBlackKey(int key, int start, int limit);
// With mode -1: while the name equals an entry ignoring case, it becomes
// the given name followed by the next counter value. Other modes change
// nothing.
std::u16string MakeUniqueName(std::u16string_view name, TextList list, int mode);
// Makes name unique in the list (exact comparison) with counters 1, 2, ...:
// width 0 appends " n"; a positive width cuts the name so that the changed
// name has width + 1 characters, keeping a "-L" or "-R" suffix at the end.
void MakeUniqueFixedName(std::u16string& name, const TextList& list, int width);
