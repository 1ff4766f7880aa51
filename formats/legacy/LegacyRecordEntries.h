#pragma once
// The first-generation readers of a zone's loop, an instrument's voice
// group, an external modulator and the target list that every modulator
// starts with, and the correction of old external modulators' tables. They
// take the entry lists of formats/legacy/LegacyEntries.h: keys compare exactly, the
// last of two equal keys wins, an unknown key or name changes nothing.

#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

class ExtMod;
class VoiceGroup;
struct ModTarget;
struct SampleLoop;

// The loop's start, length, count, alternation, mode ("until_end" when the
// list names none), tuning and cross-fade; the cross-fade never reaches back
// before the first frame. 0.
int32_t ReadLegacy(SampleLoop& loop, const LegacyEntry* list, uint16_t version);
// The voice group's settings; "kill_any" meant "kill_oldest" before version
// 0.60. The number of pairs that set a field.
int32_t ReadLegacy(VoiceGroup& group, const LegacyEntry* list, uint16_t version);
// Entry 0 from "target", "intensity", "targetModIdx", entry N from the same
// keys followed by "_N" (the prefix in any case); a key of an entry beyond
// the list's 16 is passed over. Send-level targets belong to object 7. The
// count becomes one past the highest "target_N" (at least 1). The number of
// pairs that set a field.
int32_t ReadLegacyTargets(ModTarget* targets, int32_t& targetCount, const LegacyEntry* list);
// An external or static modulator in use at the element's version, with its
// targets, source, controller, delay and bypass; it keeps the older static
// behaviour and has no initial value. The number of pairs that set a field.
int32_t ReadLegacy(ExtMod& mod, const LegacyEntry* list, uint16_t version);
// Velocity-like sources of patches before 0.60 with a negative first
// intensity on anything but pan, play position or the loop (3, 70, 7, 8)
// inverted their value: their table becomes 1 - the table and is switched
// on.
void FixLegacyTable(ExtMod& mod);
