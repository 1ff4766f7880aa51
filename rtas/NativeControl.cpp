/*
 * Turns typed text into control values and values into on or off text, and holds the record that
 * describes the control. Text is read by LeadingNumber, which takes no sign, so a value made from
 * text is 0 or more. The constructor fills the record through SetControlInfo, as later changes do.
 */
#include "rtas/NativeControl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace OV::RTAS {

namespace {

constexpr int32_t KeyBackspace = 8;
constexpr int32_t KeyLeftArrow = 28;
constexpr int32_t KeyRightArrow = 29;
constexpr int32_t KeyPoint = 46;

std::unique_ptr<char[]> CopyBuffer(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // The whole buffer is copied, not just up to a terminator, so the source must have
    // ControlTextBytes readable bytes.
    auto copy = std::make_unique<char[]>(ControlTextBytes);
    std::memcpy(copy.get(), text, ControlTextBytes);
    return copy;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text: digits, an optional point and
// fraction, an optional exponent; 0 when there is none. Independent of the
// locale.
double LeadingNumber(const char* text)
{
    const char* p = text;
    double value = 0.0;
    bool any = false;
    for (; IsDigit(*p); ++p, any = true)
        value = value * 10.0 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; IsDigit(*p); ++p, scale *= 0.1, any = true)
            value += (*p - '0') * scale;
    }
    // An exponent scales what the digits gave: zero stays zero, whatever
    // the exponent (0 × 10^999 would be no number at all).
    if (any && value != 0.0 && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        int sign = 1;
        if (*e == '+' || *e == '-')
            sign = *e++ == '-' ? -1 : 1;
        if (IsDigit(*e)) {
            int exponent = 0;
            // Stopping once the exponent reaches 400 keeps it at 3999 at most, so the int cannot
            // overflow however many digits follow.
            for (; IsDigit(*e) && exponent < 400; ++e)
                exponent = exponent * 10 + (*e - '0');
            value *= std::pow(10.0, sign * exponent);
        }
    }
    return value;
}

} // namespace

NativeControl::NativeControl(const ControlInfo& info, NativeProcess* process) : process_(process)
{
    NativeControl::SetControlInfo(info);
}

int32_t NativeControl::ConvertStringToValue(const char* text)
{
    if (text == nullptr)
        return 0;
    double scaled = std::trunc(LeadingNumber(text) * 2147483648.0);
    // "0.5" gives 1073741824; "1" gives 2147483648, one more than an int32_t holds, and becomes
    // INT32_MAX here, before the cast.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    return int32_t(scaled);
}

bool NativeControl::IsKeyValid(int32_t key)
{
    return (key >= '0' && key <= '9') || key == KeyPoint || key == KeyBackspace || key == KeyLeftArrow ||
           key == KeyRightArrow;
}

void NativeControl::ConvertValueToString(char* text, int32_t size, int32_t value)
{
    if (text == nullptr || size <= 0)
        return;
    const char* source = value >= 0 ? info_.onText : info_.offText;
    // One byte is kept for the terminator, so a longer text is cut to size - 1 characters.
    size_t n = source != nullptr ? std::min(std::strlen(source), size_t(size - 1)) : 0;
    std::memcpy(text, source, n);
    text[n] = '\0';
}

void NativeControl::SetControlInfo(const ControlInfo& info)
{
    names_ = CopyBuffer(info.names);
    unit_ = CopyBuffer(info.secondText);
    // This brings in the caller's text pointers too; the next two lines must follow it, since the
    // caller's buffers may be gone after the call.
    info_ = info;
    info_.names = names_.get();
    info_.secondText = unit_.get();
    value_ = info_.defaultValue;
}

} // namespace OV::RTAS
