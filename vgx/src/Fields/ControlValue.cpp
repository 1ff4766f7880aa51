#include "vgx/src/Fields/ControlValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::VGX {

namespace {

constexpr int32_t MidiNoteMaximum = 127;
constexpr int32_t MidiChannelMaximum = 16;

} // namespace

bool IsValueType(int64_t type) { return type >= ValueFloat && type <= ValueDouble; }

// NaN becomes 0 and numbers out of range stop at the nearest limit. The limits are tested before
// the cast, which would be undefined for such numbers. In the default rounding mode ties go to the
// even number: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundToInt32(double number)
{
    if (std::isnan(number))
        return 0;
    double rounded = std::nearbyint(number);
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

float NarrowToFloat(double number)
{
    if (std::isnan(number))
        return 0.0f;
    constexpr double largest = std::numeric_limits<float>::max();
    // Clamping comes before the cast, so 1e39 or an infinity becomes the largest finite float.
    return static_cast<float>(std::clamp(number, -largest, largest));
}

ControlValue::ControlValue() { payload_.i = 0; }

ControlValue::ControlValue(float number) { SetFloat(number); }

ControlValue::ControlValue(double number) { SetDouble(number); }

// Stores the number as given, without the clamping that SetMidiValue and SetSmallInt apply.
ControlValue::ControlValue(int32_t number, int32_t tag) : tag_(tag) { payload_.i = number; }

void ControlValue::SetFloat(float number)
{
    tag_ = ValueFloat;
    payload_.f = number;
}

void ControlValue::SetInt(int32_t number)
{
    tag_ = ValueInteger;
    payload_.i = number;
}

void ControlValue::SetMidiValue(int32_t number)
{
    tag_ = ValueMidiNote;
    payload_.i = std::clamp(number, 0, MidiNoteMaximum);
}

void ControlValue::SetSmallInt(int32_t number)
{
    tag_ = ValueMidiChannel;
    payload_.i = std::clamp(number, 0, MidiChannelMaximum);
}

void ControlValue::SetDouble(double number)
{
    tag_ = ValueDouble;
    payload_.d = number;
}

double ControlValue::ToDouble() const
{
    switch (tag_) {
    case ValueFloat: return payload_.f;
    case ValueInteger:
    case ValueMidiNote:
    case ValueMidiChannel: return payload_.i;
    case ValueDouble: return payload_.d;
    default: return 0.0;
    }
}

int32_t ControlValue::ToInt() const
{
    switch (tag_) {
    case ValueFloat: return RoundToInt32(payload_.f);
    case ValueInteger:
    case ValueMidiNote:
    case ValueMidiChannel: return payload_.i;
    case ValueDouble: return RoundToInt32(payload_.d);
    default: return 0;
    }
}

// A double of 130.6 assigned to a ValueMidiNote is rounded to 131, then clamped to 127. A receiver
// with an unknown tag stays as it is.
void ControlValue::Assign(const ControlValue& other)
{
    switch (tag_) {
    case ValueFloat: SetFloat(NarrowToFloat(other.ToDouble())); break;
    case ValueInteger: SetInt(other.ToInt()); break;
    case ValueMidiNote: SetMidiValue(other.ToInt()); break;
    case ValueMidiChannel: SetSmallInt(other.ToInt()); break;
    case ValueDouble: SetDouble(other.ToDouble()); break;
    default: break;
    }
}

} // namespace OV::VGX
