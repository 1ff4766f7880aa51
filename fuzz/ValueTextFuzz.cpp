// Format strings and typed texts for value fields of every type, foreign
// types included. The first byte picks the type, the second the blank-zero
// and undefined flags, the next eight are the value as a double; the rest is
// a format and a typed text separated by the first zero byte. Nothing may
// read beyond the one number given to a format or past any text; shown texts
// stay within 255 characters; a checked format checks to itself; a typed
// text that reads gives a finite value of the field's type.

#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Fields/ValueFormatCheck.h"
#include "vgx/src/Fields/ValueText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using namespace OV::VGX;

namespace {

void Show(const ValueTextStyle& style, const ControlValue& value)
{
    char text[ValueTextCapacity];
    FormatValueText(text, style, value);
    if (strnlen(text, sizeof text) >= sizeof text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 10)
        return 0;
    const int32_t type = int32_t(data[0] % 8) - 1;
    const bool blankZero = (data[1] & 1) != 0;
    const bool undefined = (data[1] & 2) != 0;
    double number;
    std::memcpy(&number, data + 2, sizeof number);
    const std::string_view rest(reinterpret_cast<const char*>(data + 10), size - 10);
    const std::size_t split = rest.find('\0');
    const std::string_view format = rest.substr(0, split);
    const std::string_view typed = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    const std::string checked = CheckValueFormat(format, type);
    if (CheckValueFormat(checked, type) != checked)
        std::abort();

    // Infinities and not-a-number stay as floats too (their conversion is
    // defined); finite doubles are narrowed as a float field takes them.
    const float single = std::isfinite(number) ? NarrowToFloat(number) : float(number);
    ControlValue values[] = {ControlValue(number), ControlValue(single),
                             ControlValue(RoundToInt32(number), ValueInteger), ControlValue(0, type)};
    values[3].Assign(values[0]);
    for (const ControlValue& value : values) {
        Show(ValueTextStyle{type, format, blankZero, undefined}, value);
        Show(ValueTextStyle{type, checked, blankZero, undefined}, value);
    }

    std::optional<ControlValue> read = ParseValueText(typed, type);
    if (read) {
        if (read->Tag() != type || !std::isfinite(read->ToDouble()))
            std::abort();
        if (type == ValueMidiNote && (read->ToInt() < 0 || read->ToInt() > 127))
            std::abort();
        if (type == ValueMidiChannel && (read->ToInt() < 0 || read->ToInt() > 16))
            std::abort();
        Show(ValueTextStyle{type, checked, blankZero, undefined}, *read);
    }
    return 0;
}
