/*
 * Formats single settings as indented V elements with a name and a value attribute. Text passes
 * through EscapeXmlText before it is written, and paths go through the text writer; numbers,
 * keywords and key names are written unescaped, so a key must already be valid inside an
 * attribute.
 */
#include "formats/XmlLines.h"

#include "formats/XmlValueArena.h"
#include "gp/src/Common/File.h"
#include "gp/src/Common/Path.h"

#include <cstdio>
#include <cstring>

String EscapeXmlText(const char* text)
{
    // The limit is measured before escaping; null and overlong text both become an empty value.
    if (text == nullptr || std::strlen(text) > XmlValueArena::ValueLimit)
        return String("");
    String escaped(text);
    escaped.EscapeXml();
    return escaped;
}

void WriteXmlInteger(File& file, int level, const char* key, int64_t value)
{
    Stream::WriteIndentedLine(file, level, "<V name=\"%s\" value=\"%lld\"/>", key, static_cast<long long>(value));
}

void WriteXmlReal(File& file, int level, const char* key, double value)
{
    Stream::WriteIndentedLine(file, level, "<V name=\"%s\" value=\"%.23g\"/>", key, value);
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
    Stream::WriteIndentedLine(file, level, "<V name=\"%s\" value=\"%s\"/>", key, keyword);
}

void WriteXmlPath(File& file, int level, const char* key, const Path& path)
{
    String stored = path.ToStoredText();
    WriteXmlText(file, level, key, stored.Text());
}

XmlVersionText::XmlVersionText(uint16_t version)
{
    // Both halves print as hexadecimal without padding: 0x0123 gives "1.23", 0x0105 gives "1.5".
    std::snprintf(text, sizeof text, "%x.%x", unsigned(version >> 8), unsigned(version & 0xff));
}
