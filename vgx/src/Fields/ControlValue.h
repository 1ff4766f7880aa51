#pragma once
// The small tagged number that value controls exchange with the program. A
// control keeps its value in the type the program gave it and converts
// whatever it is given into that type.

#include <cstdint>

namespace OV::VGX {

// The kinds of number a value holds; the value field's value types are the
// same five numbers. Other tags are foreign: they convert to 0 and take no
// assignment.
enum ValueType : int32_t {
    ValueFloat = 0,
    ValueInteger = 1,
    ValueMidiNote = 2,    // integer 0..127
    ValueMidiChannel = 3, // integer 0..16, 0 standing for all channels
    ValueDouble = 4,
};

// Whether the number is one of the five value types.
bool IsValueType(int64_t type);

// The nearest 32-bit integer under the processor's default rounding (halves
// to even), held at the ends of the range; not-a-number gives 0. The plain
// conversion of an out-of-range number would give the lowest integer, which
// turns a huge value into the bottom of every range.
int32_t RoundToInt32(double number);

// The nearest float, held at the largest floats (infinities too);
// not-a-number gives 0, as it does for RoundToInt32. The plain conversion
// of a double beyond the float range is undefined.
float NarrowToFloat(double number);

class ControlValue {
public:
    // A float 0.
    ControlValue();
    explicit ControlValue(float number);
    explicit ControlValue(double number);
    // Both stored as given, without clamping, whatever the tag.
    ControlValue(int32_t number, int32_t tag);

    void SetFloat(float number);
    void SetInt(int32_t number);
    // A MIDI note value, held to 0..127.
    void SetMidiValue(int32_t number);
    // A MIDI channel value, held to 0..16.
    void SetSmallInt(int32_t number);
    void SetDouble(double number);

    int32_t Tag() const { return tag_; }
    // The number as a double; 0.0 for a foreign tag.
    double ToDouble() const;
    // The number as an integer, floating values rounded by RoundToInt32; 0
    // for a foreign tag.
    int32_t ToInt() const;
    // Takes the other value converted into this value's own type; a value of
    // a foreign tag stays as it is.
    void Assign(const ControlValue& other);

private:
    int32_t tag_ = ValueFloat;
    union {
        float f;
        int32_t i;
        double d;
    } payload_{};
};

// Listener records carry the value as 16 bytes.
static_assert(sizeof(ControlValue) == 16);

} // namespace OV::VGX
