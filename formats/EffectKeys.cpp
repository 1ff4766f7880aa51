/*
 * Parses effect values from XML text into their fields and writes note values and element tags
 * back, leaving a field untouched when its text does not parse.
 */
#include "formats/EffectKeys.h"

#include "formats/XmlLines.h"
#include "formats/XmlValues.h"
#include "gp/src/Common/File.h"

#include <cfloat>
#include <climits>
#include <cmath>

void StoreXmlTruncatedReal(int32_t& field, const char* text)
{
    double value;
    if (!ParseXmlReal(text, value))
        return;
    value = std::trunc(value);
    // The limits are compared as doubles before the cast, because casting an out-of-range double
    // is undefined: 3e9 gives INT32_MAX, and -2.9 gives -2.
    field = value <= double(INT32_MIN) ? INT32_MIN : value >= double(INT32_MAX) ? INT32_MAX : int32_t(value);
}

void StoreXmlNoteValue(TempoSync& sync, const char* text)
{
    double value;
    if (!ParseXmlReal(text, value) || std::fabs(value) > FLT_MAX)
        return;
    sync.noteValue = float(value);
    // A value of 0 is still stored, but turns sync off.
    sync.enabled = value > 1e-9 ? 1 : 0;
}

void WriteXmlNoteValue(File& file, int level, const char* key, const TempoSync& sync)
{
    if (sync.enabled != 0)
        WriteXmlReal(file, level, key, sync.noteValue);
}

void WriteXmlKindHead(File& file, int level, const char* name, uint16_t version)
{
    Stream::WriteIndentedLine(file, level, "<%s version=\"%s\">", name, XmlVersionText(version).text);
}

void WriteXmlKindEnd(File& file, int level, const char* name) { Stream::WriteIndentedLine(file, level, "</%s>", name); }
