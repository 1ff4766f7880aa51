#pragma once
// A group's modulator elements of a first-generation patch: each read into
// the record of its slot through the group's creation, which takes indexes
// 0..15 (internal) and 0..31 (external) only and resets the record first.

#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

class Group;

// The internal modulator of slot i from its joined list and kind element;
// 1 when read, 0 for a slot outside 0..15 or a heap without room.
int32_t ReadLegacyIntModElement(Group& group, int32_t i, const LegacyEntry* list, const char* kindName,
                                const char* typeText, uint16_t elementVersion, uint16_t kindVersion);
// The external or static modulator of slot i; the pairs taken, 0 for a
// slot outside 0..31 or a heap without room.
int32_t ReadLegacyExtModElement(Group& group, int32_t i, const LegacyEntry* list, uint16_t version);
// The shaping table of the used external modulator of slot i; the points
// read, 0 when the slot holds no used modulator.
int32_t ReadLegacyModTableElement(Group& group, int32_t i, const LegacyEntry* list);
// Inverts the tables of the group's old velocity-like sources in use (run
// after the group's other first-generation conversions).
void FixLegacyExtModTables(Group& group);
