#pragma once
// The V2_Program element: one instrument with its parameters, scripts,
// automation, voice groups, insert and send effects, groups and zones.

#include <cstdint>

class File;
class Instrument;
class Path;
class XmlAttributeList;

// Writes the element at the level with the index (the program number), the
// paths of wallpaper and samples under the path mode against the base
// folder, and the purged option for the zones; clears the instrument's
// modified flag. Answers 1.
int WriteXml(Instrument& instrument, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             bool purged);
// Applies the pairs of the instrument's Parameters: every key written and a
// few older ones; the wallpaper is resolved against the library or the base
// folder, and cleared when the list names none. Answers the pairs taken.
int32_t ReadXmlParameters(Instrument& instrument, const XmlAttributeList& pairs, const Path& baseFolder);
