/*
 * Turns real-number text into clamped integers and writes the opening and closing lines of a kind
 * element.
 */
#include "formats/elements/EffectKeys.h"

#include "formats/xml/XmlLines.h"
#include "formats/xml/XmlValues.h"
#include "gp/src/Files/File.h"

#include <climits>
#include <cmath>

void StoreXmlTruncatedReal(int32_t& field, const char* text)
{
    double value;
    if (!ParseXmlReal(text, value))
        return;
    value = std::trunc(value);
    // The limits are tested before the cast, since casting a double outside int32_t is undefined:
    // -2.7 gives -2, 3e9 gives INT32_MAX.
    field = value <= double(INT32_MIN) ? INT32_MIN : value >= double(INT32_MAX) ? INT32_MAX : int32_t(value);
}

void WriteXmlKindHead(File& file, int level, const char* name, uint16_t version)
{
    Stream::WriteIndentedLine(file, level, "<%s version=\"%s\">", name, XmlVersionText(version).text);
}

void WriteXmlKindEnd(File& file, int level, const char* name) { Stream::WriteIndentedLine(file, level, "</%s>", name); }
