#pragma once
// The first-generation readers of a group's source (its playback mode), its
// start criteria and its play-position and loop offsets. Keys compare
// exactly, the last of two equal keys wins, an unknown key or name changes
// nothing. Each note value is reset to sync off before the list is read; a
// note-value key stores its value and switches sync on above 1e-9.

#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

struct LoopOffset;
struct PlaybackMode;
struct PlayPosOffset;
struct StartCriteria;

// Grain lengths before version 0.60 were counts of samples at sampleRate;
// time-machine smoothing before 0.70 was 1 % stronger. A grain length
// outside 0.3 .. 100 ms becomes 6 ms, and legato is the opposite of
// "retrigger" (on only for "yes"). The values are then held to the ranges
// the XML reader holds them to.
void ReadLegacy(PlaybackMode& mode, const LegacyEntry* list, uint16_t version, float sampleRate);
// Before version 0.60 a criterion had one key, "key", for both bounds.
void ReadLegacy(StartCriteria& criteria, const LegacyEntry* list, uint16_t version);
// The offsets, held to their ranges as the XML reader holds them.
void ReadLegacy(PlayPosOffset& offset, const LegacyEntry* list);
void ReadLegacy(LoopOffset& offset, const LegacyEntry* list);
