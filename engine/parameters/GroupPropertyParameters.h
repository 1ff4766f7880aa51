#pragma once
// The group properties without a row in the engine-parameter table: the
// group's reverse, output channel and MIDI channel (195..197), voice group,
// key tracking, release-trigger switches, effect split point and
// interpolation quality (202..206, 211, 212), the switches and note value
// of its playback mode (223..230) and its four start criteria (233..243).
// One field table serves the group-context read and write of each id, so
// that a write stores the field its read returns. No value is converted:
// the value word is an integer (whole, its low 16 bits or its low byte).

#include "engine/parameters/ParameterRead.h"

#include <cstdint>

struct GroupWrite;

bool IsGroupPropertyParameter(int32_t id);

// The field of the id in the group, read whatever the form: an int, a
// 16-bit field sign-extended, a flag byte as stored; the speed's note index
// for 227, the slice auto-play inverted for 228, the round-robin class only
// in a criterion of mode 3 for 239. A start criterion outside 0..3 reads 0.
ParameterValue ReadGroupPropertyParameter(const ParameterTargets& targets, int32_t id, int32_t subIndex);

// The id's store into g, with its further effects: the MIDI channel mask,
// the playback-mode change (with its sample analyses and the reload of
// samples when streaming comes or goes), the speed's unit change, the
// slice analysis for a new grain size, the compaction of the start
// criteria; the release-trigger switches and the slice auto-play ask for a
// recompile. A start criterion outside 0..3 stores nothing. False for an
// id without a case.
bool WriteGroupPropertyParameter(GroupWrite& write);
