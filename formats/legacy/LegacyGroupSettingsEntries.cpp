/*
 * Fills a group's playback mode, start criteria and two kinds of offset from entry lists. Each
 * reader first resets the note values its record has, then stores the pairs in list order; fields
 * without a pair keep what the record held before. Conversions that depend on several entries wait
 * until the list is through. All but the criteria reader finish by holding the record to its
 * ranges, so that step must stay behind every conversion.
 */
#include "formats/legacy/LegacyGroupSettingsEntries.h"

#include "engine/model/GroupSettings.h"
#include "engine/model/ValueRanges.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlTempoSync.h"

#include <cstring>

namespace {

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The dialect's names of the playback modes and of the criteria's modes and
// connectives, at their codes (0 has no name).
constexpr const char* PlaybackModeNames[] = {nullptr, "tone_machine", "time_machine", "streaming", "slice_machine",
                                             "time_machine2"};
// Like the playback names, these are found by position, so an entry's place is the code stored in
// the record. A new name can only go at the end.
constexpr const char* CriteriaModeNames[] = {nullptr, "on_key", "on_controller", "cycle_round_robin",
                                             "cycle_random", "slice_trigger"};
// Unlike the two tables above, this one has a name at 0: "and" is code 0, "or" is code 2.
constexpr const char* ConnectiveNames[] = {"and", "and_not", "or"};

// Stores the position of the name in the table. A name not found gives a negative position and
// leaves the field as it was.
void SetFromName(int32_t& field, const char* value, const auto& names)
{
    if (const int32_t n = FindXmlName(names, value); n >= 0)
        field = n;
}

// Grain lengths became milliseconds with this version, and the
// time-machine smoothing its present strength with the next.
constexpr uint16_t GrainMillisecondsVersion = 0x60;
constexpr uint16_t SmoothingVersion = 0x70;
// An old smoothing of 0.5 becomes 0.495.
constexpr float OldSmoothingScale = 0.99f;
// Grain lengths outside these milliseconds (or no number) take the default.
constexpr float ShortestGrain = 0.3f;
constexpr float LongestGrain = 100.0f;
// Also the result for an old patch whose sample rate is not known.
constexpr float DefaultGrain = 6.0f;
// Before this version a criterion had one key for both bounds.
constexpr uint16_t KeyRangeVersion = 0x60;

} // namespace

void ReadLegacy(PlaybackMode& mode, const LegacyEntry* list, uint16_t version, float sampleRate)
{
    // Sync has to be off before the walk, since only a "noteValue_speed" entry may switch it on.
    mode.noteValue_speed.SetDefaults(true);
    // The record stores the opposite, legato, so the entry is gathered here first. A list without
    // "retrigger" ends with legato 0.
    bool retrigger = true;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "speed"))
            StoreXmlReal(mode.speed, value);
        else if (Is(name, "smooth"))
            StoreXmlReal(mode.smooth, value);
        else if (Is(name, "formantShift"))
            StoreXmlReal(mode.formantShift, value);
        else if (Is(name, "grainLength"))
            StoreXmlReal(mode.grainLength, value);
        else if (Is(name, "sliceAttack"))
            StoreXmlReal(mode.sliceAttack, value);
        else if (Is(name, "sliceRelease"))
            StoreXmlReal(mode.sliceRelease, value);
        else if (Is(name, "noteValue_speed"))
            StoreXmlNoteValue(mode.noteValue_speed, value);
        else if (Is(name, "dcFilter"))
            StoreXmlBool(mode.dcFilter, value);
        else if (Is(name, "hiQuality"))
            StoreXmlBool(mode.hiQuality, value);
        else if (Is(name, "sliceAutoPlay"))
            StoreXmlBool(mode.sliceAutoPlay, value);
        else if (Is(name, "transientCopy"))
            StoreXmlBool(mode.transientCopy, value);
        else if (Is(name, "transientSize"))
            StoreXmlInteger(mode.transientSize, value);
        else if (Is(name, "analysisGrainSize"))
            StoreXmlInteger(mode.analysisGrainSize, value);
        else if (Is(name, "retrigger"))
            retrigger = IsXmlYes(value);
        else if (Is(name, "type"))
            SetFromName(mode.type, value, PlaybackModeNames);
    });
    // These apply to whatever the record now holds, read or not.
    // Without a rate the length in milliseconds is unknown: the default.
    if (version < GrainMillisecondsVersion)
        mode.grainLength = sampleRate > 0.0f ? mode.grainLength * 1000.0f / sampleRate : DefaultGrain;
    // Tested after the walk because "type" may follow "smooth" in the list. The type may also be
    // one the record already held.
    if (version < SmoothingVersion && mode.type == PlaybackTimeMachine)
        mode.smooth *= OldSmoothingScale;
    // Written as a negated "inside" test so that NaN, which fails both comparisons, takes the
    // default too. 441 samples at 44100 Hz give 10 ms and are kept; 8820 samples give 200 ms and
    // become 6 ms.
    if (!(mode.grainLength >= ShortestGrain && mode.grainLength <= LongestGrain))
        mode.grainLength = DefaultGrain;
    mode.legato = retrigger ? 0 : 1;
    // Comes last, so that it sees the converted grain length and smoothing, not the stored ones.
    HoldPlaybackValues(mode);
}

void ReadLegacy(StartCriteria& criteria, const LegacyEntry* list, uint16_t version)
{
    // Decides which key names count for the whole list, since the two forms are told apart by
    // version and not by the keys present.
    const bool oneKey = version < KeyRangeVersion;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        // An older list is searched for "key" alone, and its "key_min" and "key_max" store
        // nothing; in a newer list "key" is the one passed over. An old "key" of 60 sets both
        // bounds to 60.
        if (oneKey ? Is(name, "key") : Is(name, "key_min"))
            StoreXmlInteger(criteria.key_min, value);
        else if (!oneKey && Is(name, "key_max"))
            StoreXmlInteger(criteria.key_max, value);
        else if (Is(name, "controller"))
            StoreXmlInteger(criteria.controller, value);
        else if (Is(name, "cc_min"))
            StoreXmlInteger(criteria.cc_min, value);
        else if (Is(name, "cc_max"))
            StoreXmlInteger(criteria.cc_max, value);
        else if (Is(name, "cycleClass"))
            StoreXmlInteger(criteria.cycleClass, value);
        else if (Is(name, "sliceZoneIdx"))
            StoreXmlInteger(criteria.sliceZoneIdx, value);
        else if (Is(name, "sliceZoneSliceIdx"))
            StoreXmlInteger(criteria.sliceZoneSliceIdx, value);
        else if (Is(name, "sequencerOnly"))
            StoreXmlBool(criteria.sequencerOnly, value);
        else if (Is(name, "mode"))
            SetFromName(criteria.mode, value, CriteriaModeNames);
        else if (Is(name, "nextCriteria"))
            SetFromName(criteria.nextCriteria, value, ConnectiveNames);
        // Each pair of an older list leaves the bounds equal, whatever its key.
        if (oneKey)
            criteria.key_max = criteria.key_min;
    });
}

void ReadLegacy(PlayPosOffset& offset, const LegacyEntry* list)
{
    // Only the note value is reset; the offset and the snap flag keep their earlier values when
    // the list does not name them.
    offset.noteValue_offset.SetDefaults(true);
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "offset"))
            StoreXmlReal(offset.offset, value);
        else if (Is(name, "snapToZero"))
            StoreXmlBool(offset.snapToZero, value);
        else if (Is(name, "noteValue_offset"))
            StoreXmlNoteValue(offset.noteValue_offset, value);
    });
    // Runs even for an empty list, so whatever the record held before is brought into range as
    // well.
    HoldOffsetValues(offset);
}

void ReadLegacy(LoopOffset& offset, const LegacyEntry* list)
{
    // Start and length each have a sync of their own, so both are reset, and a list may switch on
    // one without the other.
    offset.noteValue_offsetLoopStart.SetDefaults(true);
    offset.noteValue_offsetLoopLength.SetDefaults(true);
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "offsetLoopStart"))
            StoreXmlReal(offset.offsetLoopStart, value);
        else if (Is(name, "offsetLoopLength"))
            StoreXmlReal(offset.offsetLoopLength, value);
        else if (Is(name, "snapToZero"))
            StoreXmlBool(offset.snapToZero, value);
        else if (Is(name, "noteValue_offsetLoopStart"))
            StoreXmlNoteValue(offset.noteValue_offsetLoopStart, value);
        else if (Is(name, "noteValue_offsetLoopLength"))
            StoreXmlNoteValue(offset.noteValue_offsetLoopLength, value);
    });
    // The start and length are checked once both are in, whichever came first.
    HoldOffsetValues(offset);
}
