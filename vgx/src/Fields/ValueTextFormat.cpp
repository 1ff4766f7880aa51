/*
 * Renders a control value as display text by first settling the cases that need no format, then
 * passing the number on. The undefined flag is tested before anything else, so it wins over zero
 * blanking. Numeric types read the value as the C type their format's conversion expects and fall
 * back to a default when the style has none.
 */
#include "vgx/src/Fields/MidiNoteNames.h"
#include "vgx/src/Fields/OneValueFormat.h"
#include "vgx/src/Fields/ValueText.h"

#include <cstdio>

namespace OV::VGX {

namespace {

// Copying through "%s" keeps a "%" in the text from acting as a conversion and cuts long text to
// the buffer, terminator included.
void SetText(char (&text)[ValueTextCapacity], const char* shown)
{
    std::snprintf(text, ValueTextCapacity, "%s", shown);
}

std::string_view FormatOrDefault(std::string_view format, std::string_view fallback)
{
    return format.empty() ? fallback : format;
}

} // namespace

void FormatValueText(char (&text)[ValueTextCapacity], const ValueTextStyle& style, const ControlValue& value)
{
    if (style.undefined) {
        SetText(text, "???");
        return;
    }
    switch (style.valueType) {
    case ValueFloat:
    case ValueDouble: {
        double number = value.ToDouble();
        // The number is tested, not its printed form: 0.001 under "%.1f" still shows "0.0", while
        // negative zero compares equal and is blanked.
        if (style.blankZero && number == 0.0) {
            SetText(text, "");
            return;
        }
        std::string_view fallback = style.valueType == ValueFloat ? "%G" : "%lG";
        ApplyOneValueFormat(text, ValueTextCapacity, FormatOrDefault(style.format, fallback), number);
        return;
    }
    case ValueInteger: {
        int32_t number = value.ToInt();
        if (style.blankZero && number == 0) {
            SetText(text, "");
            return;
        }
        ApplyOneValueFormat(text, ValueTextCapacity, FormatOrDefault(style.format, "%d"), number);
        return;
    }
    case ValueMidiNote: {
        const char* name = MidiNoteName(value.ToInt());
        SetText(text, name != nullptr ? name : "???");
        return;
    }
    case ValueMidiChannel: {
        int32_t channel = value.ToInt();
        if (channel == 0)
            SetText(text, "omni");
        else if (channel >= 1 && channel <= 16)
            std::snprintf(text, ValueTextCapacity, "%d", int(channel));
        else
            SetText(text, "???");
        return;
    }
    default: SetText(text, "???"); return;
    }
}

} // namespace OV::VGX
