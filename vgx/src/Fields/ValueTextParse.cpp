#include "gp/src/Text/ClassicLocale.h"
#include "gp/src/Text/TextCompare.h"
#include "vgx/src/Fields/MidiNoteNames.h"
#include "vgx/src/Fields/ValueText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace OV::VGX {

namespace {

// White space as the C library knows it in the "C" locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

std::size_t SkipSign(std::string_view text, std::size_t i)
{
    return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

// The number in the text when the text holds one number of the syntax and
// white space around it; empty otherwise. The syntax is checked here, not
// left to the C library, whose readers also take "inf", "nan", hexadecimal
// numbers and, for integers, stop where the text stops being a number.
std::string NumberText(std::string_view text, bool withFraction)
{
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start]))
        ++start;
    std::size_t i = SkipSign(text, start);
    std::size_t digits = SkipDigits(text, i);
    bool anyDigit = digits > i;
    i = digits;
    if (withFraction) {
        if (i < text.size() && text[i] == '.') {
            std::size_t fraction = SkipDigits(text, i + 1);
            anyDigit = anyDigit || fraction > i + 1;
            i = fraction;
        }
        if (anyDigit && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            std::size_t exponentDigits = SkipSign(text, i + 1);
            std::size_t end = SkipDigits(text, exponentDigits);
            if (end > exponentDigits)
                i = end;
        }
    }
    if (!anyDigit)
        return {};
    for (std::size_t rest = i; rest < text.size(); ++rest)
        if (!IsSpace(text[rest]))
            return {};
    return std::string(text.substr(start, i - start));
}

std::optional<int32_t> ReadInteger(std::string_view text)
{
    std::string number = NumberText(text, false);
    if (number.empty())
        return std::nullopt;
    errno = 0;
    long long read;
    {
        OV::GP::ScopedClassicLocale classic;
        read = std::strtoll(number.c_str(), nullptr, 10);
    }
    if (errno == ERANGE || read < INT32_MIN || read > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(read);
}

// A number too large for the type is no number; one too small to be told
// from zero reads as the nearest the type holds.
template <typename T, T (*Read)(const char*, char**)>
std::optional<T> ReadFloating(std::string_view text)
{
    std::string number = NumberText(text, true);
    if (number.empty())
        return std::nullopt;
    T read;
    {
        OV::GP::ScopedClassicLocale classic;
        read = Read(number.c_str(), nullptr);
    }
    if (!std::isfinite(read))
        return std::nullopt;
    return read;
}

float ReadFloat(const char* text, char** end) { return std::strtof(text, end); }
double ReadDouble(const char* text, char** end) { return std::strtod(text, end); }

} // namespace

std::optional<ControlValue> ParseValueText(std::string_view text, int32_t valueType)
{
    if (text.empty())
        return std::nullopt;
    ControlValue value;
    switch (valueType) {
    case ValueMidiNote: {
        int32_t note = FindMidiNoteName(text);
        if (note >= 0) {
            value.SetMidiValue(note);
            return value;
        }
        std::optional<int32_t> number = ReadInteger(text);
        if (!number)
            return std::nullopt;
        value.SetMidiValue(*number);
        return value;
    }
    case ValueMidiChannel: {
        if (OV::GP::CompareText(text, "OMNI", false) == 0) {
            value.SetSmallInt(0);
            return value;
        }
        std::optional<int32_t> number = ReadInteger(text);
        if (!number)
            return std::nullopt;
        value.SetSmallInt(*number);
        return value;
    }
    case ValueInteger: {
        std::optional<int32_t> number = ReadInteger(text);
        if (!number)
            return std::nullopt;
        value.SetInt(*number);
        return value;
    }
    case ValueFloat: {
        std::optional<float> number = ReadFloating<float, ReadFloat>(text);
        if (!number)
            return std::nullopt;
        value.SetFloat(*number);
        return value;
    }
    case ValueDouble: {
        std::optional<double> number = ReadFloating<double, ReadDouble>(text);
        if (!number)
            return std::nullopt;
        value.SetDouble(*number);
        return value;
    }
    default: return std::nullopt;
    }
}

} // namespace OV::VGX
