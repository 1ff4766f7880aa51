#pragma once
// Speaker and source positions of the surround panner: up to 16 entries of
// a position on the plane (x, y) and a role, and the count in use; and the
// 42 predefined speaker layouts with the labels of the speaker roles.

#include <cstdint>

struct SpeakerEntry {
    float x;
    float y;
    // A speaker role code, 1 to 19 (1 is the low-frequency speaker).
    uint8_t role;
};

constexpr int SurroundSpeakerCount = 16;

struct SpeakerLayout {
    SpeakerEntry entries[SurroundSpeakerCount] = {};
    int32_t count = 0;
};

// The role of a low-frequency speaker, fed from the panner's LFE path.
constexpr uint8_t SpeakerRoleLowFrequency = 1;

// Copies the speakers of layout id into entries[0 .. its count - 1] and sets
// count; the entries behind them keep what they held. An id that names no
// layout changes nothing. entries holds SurroundSpeakerCount entries.
void GetSpeakerLayout(SpeakerEntry* entries, int32_t& count, int32_t id);
inline void GetSpeakerLayout(SpeakerLayout& layout, int32_t id) { GetSpeakerLayout(layout.entries, layout.count, id); }
int32_t GetSpeakerLayoutCount();
// The name and id of table row 0 .. GetSpeakerLayoutCount() - 1; the caller
// keeps the row inside the table.
const char* GetSpeakerLayoutName(int32_t row);
int32_t GetSpeakerLayoutId(int32_t row);
// The label of a role code; "?" for a code outside 1 .. 19.
const char* GetSpeakerLabel(int32_t role);
// The label of speaker index of layout id; null when no layout has the id or
// the index is not one of its speakers.
const char* GetLayoutSpeakerLabel(int32_t id, int32_t index);
