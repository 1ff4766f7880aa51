#include "formats/xml/XmlValues.h"

#include "gp/src/Text/HexDigit.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One "%hx" conversion at text: white space, an optional sign, an optional
// 0x and hexadecimal digits, taken as the C library's unsigned conversion
// does (saturated, a minus sign negating) and cut to 16 bits. False without
// digits.
bool ScanHex16(const char*& text, uint16_t& out)
{
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigitValue(p[2]) >= 0)
        p += 2;
    if (HexDigitValue(*p) < 0)
        return false;
    uint64_t value = 0;
    bool saturated = false;
    for (; HexDigitValue(*p) >= 0; ++p) {
        if (value > (UINT64_MAX >> 4))
            saturated = true;
        value = value << 4 | uint64_t(HexDigitValue(*p));
    }
    if (saturated)
        value = UINT64_MAX;
    else if (negative)
        value = 0 - value;
    out = uint16_t(value);
    text = p;
    return true;
}

locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

int64_t ParseXmlInteger(const char* text)
{
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Accumulated negatively, so that INT64_MIN is reached exactly.
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        if (value < (INT64_MIN + digit) / 10) {
            value = INT64_MIN;
            while (*p >= '0' && *p <= '9')
                ++p;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == INT64_MIN ? INT64_MAX : -value;
}

int32_t ParseXmlIndex(const char* text)
{
    int64_t value = ParseXmlInteger(text);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int32_t(value);
}

bool ParseXmlReal(const char* text, double& value)
{
    // A plain decimal number (what the writer writes) converts without the
    // locale: both conversions round correctly, so they give the same
    // double. Blanks, a plus sign, hexadecimal and the texts of infinities
    // and NaN, and numbers out of range, take the C library's conversion.
    const char* digits = text + (*text == '-' ? 1 : 0);
    if ((*digits >= '0' && *digits <= '9') || *digits == '.') {
        const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
        if (error == std::errc() && *end != 'x' && *end != 'X')
            return std::isfinite(value);
    }
    value = strtod_l(text, nullptr, ClassicLocale());
    return std::isfinite(value);
}

void StoreXmlReal(float& field, const char* text)
{
    double value;
    if (ParseXmlReal(text, value) && std::fabs(value) <= FLT_MAX)
        field = float(value);
}

bool IsXmlYes(const char* text) { return std::strcmp(text, "yes") == 0; }

bool ParseXmlVersion(const char* text, uint16_t& version)
{
    uint16_t major, minor;
    const char* p = text;
    if (!ScanHex16(p, major) || *p != '.')
        return false;
    ++p;
    if (!ScanHex16(p, minor))
        return false;
    // major × 256 + minor: a minor beyond 0xff carries into the major byte.
    int32_t combined = int32_t(major) * 256 + minor;
    if (combined == 0)
        return false;
    version = uint16_t(combined);
    return true;
}
