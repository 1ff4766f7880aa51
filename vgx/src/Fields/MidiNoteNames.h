#pragma once
// The names of the 128 MIDI notes as value fields show and read them: the
// pitch class ("C", "C#", ... "B") followed by the octave, note 0 being "C-2",
// note 60 "C3" and note 127 "G8".

#include <cstdint>
#include <string_view>

namespace OV::VGX {

// The name of a note 0..127; null for any other number.
const char* MidiNoteName(int32_t note);

// The first note whose name equals the text ignoring the case of ASCII
// letters; -1 when none does.
int32_t FindMidiNoteName(std::string_view text);

} // namespace OV::VGX
