#pragma once
// The V2_Bank element (the multi: the rack's settings, the multi scripts,
// the output section and the occupied rack slots) and the Outputs element
// (the output section alone in the output configuration file, and inside
// the multi).

#include <cstdint>

class EngineOutputChannel;
class File;
class InstrumentRack;
class Path;
class XmlAttributeList;

// Writes the multi at the level, every slot that is not empty with all its
// instruments; normalises the slot order first and clears the multi's
// modified flag. Answers 1.
int WriteXml(InstrumentRack& rack, File& file, int level, int32_t pathMode, const Path& baseFolder, bool purged);
// Applies the pairs of the multi's Parameters (per-slot keys numbered
// "%03d"; MIDI channels held to 0..64); an empty name becomes null and the
// slot order is normalised afterwards. Answers the pairs taken.
int32_t ReadXmlParameters(InstrumentRack& rack, const XmlAttributeList& pairs);

// Writes the Outputs element: the host routing, then the outputs in use (up
// to the first without channels) with their insert chains. Answers 1.
int WriteXmlOutputs(const InstrumentRack& rack, File& file, int level, int32_t pathMode, const Path& baseFolder,
                    int32_t libraryId);
// Applies the pairs of the Outputs element's Parameters ("physOutMapping_%d").
int32_t ReadXmlOutputMapping(InstrumentRack& rack, const XmlAttributeList& pairs);
// Applies an Output element's pairs: its parameters, then the head's name
// and version.
int32_t ReadXml(EngineOutputChannel& output, const XmlAttributeList& pairs);
// Makes the outputs read a list the mixer can serve: from the first output
// without channels, with more than 16, or past 64 channels in all, no
// output is in use.
void LimitOutputChannels(InstrumentRack& rack);
