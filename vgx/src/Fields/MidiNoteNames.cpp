#include "vgx/src/Fields/MidiNoteNames.h"

#include "gp/src/Text/TextCompare.h"

#include <array>
#include <cstdio>

namespace OV::VGX {

namespace {

constexpr int32_t NoteCount = 128;
// The longest name is a sharp of octave -2 ("C#-2"); room for any octave
// number keeps the formatting free of cut-off warnings.
constexpr int NameCapacity = 16;

using NameTable = std::array<std::array<char, NameCapacity>, NoteCount>;

NameTable MakeNames()
{
    static const char* const pitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    NameTable names{};
    for (int32_t note = 0; note < NoteCount; ++note)
        std::snprintf(names[note].data(), NameCapacity, "%s%d", pitchClasses[note % 12], note / 12 - 2);
    return names;
}

const NameTable& Names()
{
    static const NameTable names = MakeNames();
    return names;
}

} // namespace

const char* MidiNoteName(int32_t note)
{
    if (note < 0 || note >= NoteCount)
        return nullptr;
    return Names()[note].data();
}

int32_t FindMidiNoteName(std::string_view text)
{
    for (int32_t note = 0; note < NoteCount; ++note)
        if (OV::GP::CompareText(text, Names()[note].data(), false) == 0)
            return note;
    return -1;
}

} // namespace OV::VGX
