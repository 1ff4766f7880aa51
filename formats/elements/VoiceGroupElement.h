#pragma once
// The VoiceGroup element: one voice group record, written inside a
// Polyphony list with its number as index.

#include <cstdint>

class File;
class VoiceGroup;
class XmlAttributeList;

// Writes the element at the level; answers 1.
int WriteXml(const VoiceGroup& voiceGroup, File& file, int32_t index, int level);
// Applies the element's pairs (its parameters and the head's version);
// answers the pairs taken. Unknown mode names are not taken; numbers are
// stored without a range check.
int32_t ReadXml(VoiceGroup& voiceGroup, const XmlAttributeList& pairs);
// Holds exactly the values of a record that nobody changed (its exclusion
// group aside), so that an instrument need not write it.
bool IsUntouched(const VoiceGroup& voiceGroup);
