#pragma once
// The lines the element writers write, each one indented line of the
// document: parameters in their four value forms, and texts escaped for a
// quoted value. A text longer than a value may be (4 MB) is refused and
// written as the empty text, so that every document written can be read.

#include "gp/src/Text/String.h"

#include <cstdint>

class File;
class Path;

// The text escaped for a quoted value; the empty text for a null or too long
// text.
String EscapeXmlText(const char* text);

// <V name="key" value="..."/> at the level.
void WriteXmlInteger(File& file, int level, const char* key, int64_t value);
void WriteXmlReal(File& file, int level, const char* key, double value);
void WriteXmlBool(File& file, int level, const char* key, bool value);
// A text escaped; a keyword (enumeration name, version) as it is.
void WriteXmlText(File& file, int level, const char* key, const char* text);
void WriteXmlKeyword(File& file, int level, const char* key, const char* keyword);
// A path in its stored form, escaped.
void WriteXmlPath(File& file, int level, const char* key, const Path& path);

// The "%x.%x" text of a version's major and minor byte.
struct XmlVersionText {
    explicit XmlVersionText(uint16_t version);
    char text[8];
};
