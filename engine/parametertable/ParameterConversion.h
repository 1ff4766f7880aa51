#pragma once
// The three forms of a tag's value and the conversion between them by the
// tag's row: the native value the engine stores (a gain, a frequency ratio,
// a pan position, a time, a position in the row's range), the fader
// position 0..1 that automation, scripts and knobs speak, and the display
// units a user reads.

#include <cstddef>
#include <cstdint>

enum class ValueForm : int32_t {
    Native = 1,
    // A fader position; as an input taken unchanged, not clamped.
    Normalized = 2,
    // Display units as an input (dB, semitones, pan -100..100 for kinds
    // 0..6, the native value for the others), display text as an output.
    Display = 3,
};

// Holds every text a row can produce.
constexpr size_t ParameterTextCapacity = 320;

// Converts a value of tag 1..192 from one form to another. An input form
// other than Normalized and Display is taken as native; an output form
// other than Native and Normalized writes the display text into text (at
// most capacity bytes with the terminating zero; kinds without a text
// leave it as it was) and returns 0. Out-of-range native and display inputs
// are held to the row's range; a normalized input is not, except that NaN
// counts as 0. An id outside 1..192 is not converted: the value comes back
// as given and no text is written.
double ConvertParameterValue(int32_t tag, ValueForm from, ValueForm to, float value, char* text,
                             size_t capacity = ParameterTextCapacity);

// The same conversion under the name the editing operations use.
inline double FormatParameterValue(int32_t tag, ValueForm from, ValueForm to, float value, char* text,
                                   size_t capacity = ParameterTextCapacity)
{
    return ConvertParameterValue(tag, from, to, value, text, capacity);
}
