#pragma once
// The elements of a group's plain settings records: PlaybackMode, the four
// StartCriteria inside GroupStart, PlayPosOffset and LoopOffset. Each writer
// answers 1 for the full element and 0 for the empty form or nothing.

#include <cstdint>

class File;
class XmlAttributeList;
struct LoopOffset;
struct PlaybackMode;
struct PlayPosOffset;
struct StartCriteria;

int WriteXml(const PlaybackMode& mode, File& file, int level);
int WriteXml(const StartCriteria& criteria, File& file, int32_t index, int level);
int WriteXml(const PlayPosOffset& offset, File& file, int level);
int WriteXml(const LoopOffset& offset, File& file, int level);
// The GroupStart list: the criteria in use, or the empty form.
void WriteXmlGroupStart(const StartCriteria* criteria, File& file, int level);

// Apply a parsed element's pairs (head version last); answer the pairs taken.
// The playback mode's and the offsets' values are then held to their
// ranges (engine/model/ValueRanges.h).
int32_t ReadXml(PlaybackMode& mode, const XmlAttributeList& list);
int32_t ReadXml(StartCriteria& criteria, const XmlAttributeList& list);
int32_t ReadXml(PlayPosOffset& offset, const XmlAttributeList& list);
int32_t ReadXml(LoopOffset& offset, const XmlAttributeList& list);
