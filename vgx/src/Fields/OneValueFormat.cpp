#include "vgx/src/Fields/OneValueFormat.h"

#include "gp/src/Text/ClassicLocale.h"
#include "vgx/src/Fields/ControlValue.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace OV::VGX {

namespace {

// Wider fields would only pad past the longest text a field can show, and
// an unbounded one would have the C library count padding for a long time.
constexpr int MaxFieldSize = 1000;

using Number = std::variant<double, int32_t>;

// Text that grows up to its capacity less the terminator, and is cut there.
class BoundedText {
public:
    BoundedText(char* text, std::size_t capacity) : text_(text), capacity_(capacity) { text_[0] = 0; }

    void Append(std::string_view part)
    {
        std::size_t count = std::min(part.size(), Room());
        std::copy_n(part.data(), count, text_ + used_);
        used_ += count;
        text_[used_] = 0;
    }

    // One conversion of the C library, given one number in the "C" locale.
    template <typename T>
    void AppendFormatted(const std::string& conversion, T number)
    {
        int written;
        {
            OV::GP::ScopedClassicLocale classic;
            written = std::snprintf(text_ + used_, Room() + 1, conversion.c_str(), number);
        }
        if (written > 0)
            used_ += std::min(static_cast<std::size_t>(written), Room());
        text_[used_] = 0;
    }

private:
    std::size_t Room() const { return capacity_ - 1 - used_; }

    char* text_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Conversion {
    std::size_t end = 0; // just after the conversion character
    std::string text;    // the conversion as it is given to the C library
    bool floating = false;
};

// Reads a decimal field; false when it is larger than MaxFieldSize.
bool ReadField(std::string_view format, std::size_t& i, std::string& out)
{
    int value = 0;
    for (; i < format.size() && IsDigit(format[i]); ++i) {
        value = value * 10 + (format[i] - '0');
        if (value > MaxFieldSize)
            return false;
        out += format[i];
    }
    return true;
}

// The number conversion that begins at the "%" at percent, rebuilt from
// its parts so that only the parts the C library reads with one number of
// the conversion's type reach it; nothing when there is none.
std::optional<Conversion> ReadConversion(std::string_view format, std::size_t percent)
{
    Conversion conversion;
    std::string& out = conversion.text;
    out = "%";
    std::size_t i = percent + 1;
    for (; i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos; ++i)
        out += format[i];
    if (!ReadField(format, i, out))
        return std::nullopt;
    if (i < format.size() && format[i] == '.') {
        out += '.';
        ++i;
        if (!ReadField(format, i, out))
            return std::nullopt;
    }
    // The length modifiers the format check knows (one of h, l and L) are
    // dropped: the number is passed as an int or a double whatever they
    // say, and shown whole. Any other (hh, ll, j, z, t, q) leaves the
    // conversion text, as the check reads it.
    if (i < format.size() && std::string_view("hlL").find(format[i]) != std::string_view::npos)
        ++i;
    if (i >= format.size())
        return std::nullopt;
    char type = format[i];
    if (std::string_view("eEfFgGaA").find(type) != std::string_view::npos)
        conversion.floating = true;
    else if (std::string_view("diouxX").find(type) == std::string_view::npos)
        return std::nullopt;
    out += type;
    conversion.end = i + 1;
    return conversion;
}

void Apply(char* text, std::size_t capacity, std::string_view format, Number number)
{
    if (text == nullptr || capacity == 0)
        return;
    BoundedText out(text, capacity);
    bool numberUsed = false;
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        out.Append(format.substr(literalStart, i - literalStart));
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.Append("%");
            i += 2;
        } else if (std::optional<Conversion> conversion = numberUsed ? std::nullopt : ReadConversion(format, i)) {
            if (conversion->floating)
                out.AppendFormatted(conversion->text, std::visit([](auto n) { return double(n); }, number));
            else
                out.AppendFormatted(conversion->text, std::visit([](auto n) { return int(RoundToInt32(n)); }, number));
            numberUsed = true;
            i = conversion->end;
        } else {
            out.Append("%");
            ++i;
        }
        literalStart = i;
    }
    out.Append(format.substr(literalStart));
}

} // namespace

void ApplyOneValueFormat(char* text, std::size_t capacity, std::string_view format, double number)
{
    Apply(text, capacity, format, number);
}

void ApplyOneValueFormat(char* text, std::size_t capacity, std::string_view format, int32_t number)
{
    Apply(text, capacity, format, number);
}

} // namespace OV::VGX
