#pragma once
// The V2_Group element: one group of an instrument with its parameters,
// automation, offsets, start criteria, playback mode, insert effects and
// modulators.

#include <cstdint>

class File;
class Group;
class XmlAttributeList;

// Writes the element at the level with its position in the instrument as
// index; answers 1.
int WriteXml(const Group& group, File& file, int32_t index, int level);
// Applies the pairs of the group's Parameters, its volume, pan and tune held
// to their ranges; answers the pairs taken.
int32_t ReadXmlParameters(Group& group, const XmlAttributeList& pairs);
