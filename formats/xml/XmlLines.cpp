#include "formats/xml/XmlLines.h"

#include "formats/xml/XmlValueArena.h"
#include "gp/src/Files/File.h"
#include "gp/src/Paths/Path.h"

#include <charconv>
#include <cmath>
#include <cstring>

String EscapeXmlText(const char* text)
{
    if (text == nullptr || std::strlen(text) > XmlValueArena::ValueLimit)
        return String("");
    String escaped(text);
    escaped.EscapeXml();
    return escaped;
}

namespace {

// A value line put together from its texts; the same bytes as the printf
// forms ("%lld", "%.23g", "%s") give.
void WriteValueLine(File& file, int level, const char* key, std::string_view value)
{
    Stream::WriteIndentedPieces(file, level,
                                {"<V name=\"", key != nullptr ? key : "(null)", "\" value=\"", value, "\"/>"});
}

} // namespace

void WriteXmlInteger(File& file, int level, const char* key, int64_t value)
{
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
    WriteValueLine(file, level, key, std::string_view(digits, std::size_t(end - digits)));
}

void WriteXmlReal(File& file, int level, const char* key, double value)
{
    // Shortest form is not asked for: 23 significant digits as "%.23g"
    // gives them ("C" conventions, whatever the locale).
    if (!std::isfinite(value)) {
        Stream::WriteIndentedLine(file, level, "<V name=\"%s\" value=\"%.23g\"/>", key, value);
        return;
    }
    char digits[64];
    char* end;
    // Most stored reals are whole numbers (0, 1, a key, a frequency);
    // below 2^63 such a value's "%.23g" text is its integer digits, which
    // the integer conversion gives for a fraction of the cost. Only -0
    // keeps its sign there.
    if (value == std::trunc(value) && std::fabs(value) < 0x1p63 && !(value == 0.0 && std::signbit(value)))
        end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
    else
        end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 23).ptr;
    WriteValueLine(file, level, key, std::string_view(digits, std::size_t(end - digits)));
}

void WriteXmlBool(File& file, int level, const char* key, bool value)
{
    WriteXmlKeyword(file, level, key, value ? "yes" : "no");
}

void WriteXmlText(File& file, int level, const char* key, const char* text)
{
    String escaped = EscapeXmlText(text);
    WriteXmlKeyword(file, level, key, escaped.Text());
}

void WriteXmlKeyword(File& file, int level, const char* key, const char* keyword)
{
    WriteValueLine(file, level, key, keyword != nullptr ? keyword : "(null)");
}

void WriteXmlPath(File& file, int level, const char* key, const Path& path)
{
    String stored = path.ToStoredText();
    WriteXmlText(file, level, key, stored.Text());
}

XmlVersionText::XmlVersionText(uint16_t version)
{
    char* end = std::to_chars(text, text + 2, unsigned(version >> 8), 16).ptr;
    *end++ = '.';
    end = std::to_chars(end, end + 2, unsigned(version & 0xff), 16).ptr;
    *end = '\0';
}
