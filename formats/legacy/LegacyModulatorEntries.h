#pragma once
// The first-generation readers of a group's internal modulators (the
// modulator's pairs joined with those of its kind element) and of an
// external modulator's shaping table. Keys compare exactly, the last of two
// equal keys wins, an unknown key or name changes nothing. A note-value key
// stores its note value and switches sync on above 1e-9.

#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

class ExtMod;
class IntMod;
struct EnvelopeParams;
struct EnvFollowParams;
struct LfoParams;
struct StepModParams;

// The modulator of the kind element's name ("LFO", "Envelope", "Arpegg",
// "EnvFollow", "Glide", "XSync"; kind 0 for any other) and subtype, with its
// targets, common keys and the block of its kind; it keeps the older volume
// envelope behaviour and is named after its kind. An XSync element without
// "modIdx" names no modulator.
void ReadLegacy(IntMod& mod, const LegacyEntry* list, const char* kindName, const char* typeText,
                uint16_t elementVersion, uint16_t kindVersion);
// The blocks of the kinds; the type text sets the subtype when it is one of
// the kind's names.
void ReadLegacy(LfoParams& lfo, const LegacyEntry* list, const char* typeText);
void ReadLegacy(EnvelopeParams& envelope, const LegacyEntry* list, const char* typeText);
void ReadLegacy(EnvFollowParams& follower, const LegacyEntry* list, const char* typeText);
void ReadLegacy(StepModParams& steps, const LegacyEntry* list, const char* typeText, uint16_t kindVersion);
// The points "t<n>" (held to 0..127) as the table's nodes, the points
// between two nodes in ascending order filled on the straight line; a
// source that is not bipolar (pitch bend, key position) keeps no negative
// point. The table is switched on. The number of points read.
int32_t ReadLegacyModTable(ExtMod& mod, const LegacyEntry* list);
