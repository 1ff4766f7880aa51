/*
 * Reads sample loops, voice groups and external modulators from the name and value pairs of older
 * patches, and adapts values whose meaning changed with the version. ReadLegacyTargets is shared:
 * it picks the target keys out of a modulator's list, while the caller walks the same list again
 * for its own keys. FixLegacyTable is a separate step that relies on the version, source, targets
 * and table already being in the record.
 */
#include "formats/LegacyRecordEntries.h"

#include "engine/ModulatorRecords.h"
#include "engine/SampleLoop.h"
#include "engine/VoiceGroup.h"
#include "formats/ModTargetNames.h"
#include "formats/XmlValues.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <cstring>
#include <strings.h>

namespace {

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The entry number after a suffixed key's prefix (compared in any case), or
// false when the name has not that prefix.
bool SuffixedKey(const char* name, const char* prefix, int32_t& n)
{
    // The length is measured on the prefix, so whatever follows it is parsed as the number. The
    // range is not checked here; the caller does that before using n as an index. Without a match
    // n keeps its value.
    const std::size_t length = std::strlen(prefix);
    if (strncasecmp(name, prefix, length) != 0)
        return false;
    n = ParseXmlIndex(name + length);
    return true;
}

// Patches before this version had no "kill any" mode: the name meant the
// oldest voice.
constexpr uint16_t KillAnyVersion = 0x60;
// Send levels 0..7 belong to the object that stands for the send slots.
constexpr int32_t FirstSendLevelTag = 59;
constexpr int32_t LastSendLevelTag = 66;
constexpr int16_t SendLevelObject = 7;
// Old tables of velocity-like sources were inverted until this version,
// except on pan, the play position and the loop.
constexpr uint16_t InvertedTableVersion = 0x60;
constexpr int16_t UninvertedTargets[] = {3, 70, 7, 8};

// Field 0 is the target name, 1 the intensity, and anything else the object index. Only an unknown
// target name gives false and leaves the entry untouched.
bool SetTargetField(ModTarget& entry, int field, const char* value)
{
    switch (field) {
    case 0: {
        int32_t tag;
        if (!FindModTargetId(value, tag))
            return false;
        entry.target = int16_t(tag);
        // Tags 59 to 66 also set the object index to 7. An index key that comes later in the list
        // overwrites it.
        if (tag >= FirstSendLevelTag && tag <= LastSendLevelTag)
            entry.targetObjIdx = SendLevelObject;
        return true;
    }
    case 1:
        StoreXmlReal(entry.intensity, value);
        return true;
    default:
        StoreXmlInteger(entry.targetObjIdx, value);
        return true;
    }
}

} // namespace

int32_t ReadLegacy(SampleLoop& loop, const LegacyEntry* list, uint16_t)
{
    // Set before the walk, so a list without a mode, or with an unknown one, plays until the end.
    loop.mode = SampleLoopUntilEnd;
    // The old fade length is dropped only if the list has at least one pair; with an empty list it
    // stays and is merely clamped below.
    if (list != nullptr && list->pair != nullptr)
        loop.xfadeLength = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "loopStart")) {
            StoreXmlInteger(loop.loopStart, value);
        } else if (Is(name, "loopLength")) {
            StoreXmlInteger(loop.loopLength, value);
        } else if (Is(name, "loopCount")) {
            StoreXmlInteger(loop.loopCount, value);
        } else if (Is(name, "alternatingLoop")) {
            StoreXmlBool(loop.alternatingLoop, value);
        } else if (Is(name, "mode")) {
            if (Is(value, "oneshot"))
                loop.mode = SampleLoopOneShot;
            else if (Is(value, "until_end"))
                loop.mode = SampleLoopUntilEnd;
            else if (Is(value, "until_release"))
                loop.mode = SampleLoopUntilRelease;
        } else if (Is(name, "loopTuning")) {
            StoreXmlReal(loop.loopTuning, value);
        } else if (Is(name, "xfadeLength")) {
            StoreXmlInteger(loop.xfadeLength, value);
        }
    });
    // A fade reaches back from the loop's start: no further than the first
    // frame, and a negative length (or start) fades nothing.
    loop.xfadeLength = std::clamp(loop.xfadeLength, 0, std::max(loop.loopStart, 0));
    return 0;
}

int32_t ReadLegacy(VoiceGroup& group, const LegacyEntry* list, uint16_t version)
{
    // The position in this list is the stored mode, so the order has to match the VoiceKill
    // values.
    static const char* const modes[] = {"kill_any", "kill_oldest", "kill_newest", "kill_highest", "kill_lowest"};
    int32_t taken = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "name")) {
            group.name = String(value);
        } else if (Is(name, "maxNumVoices")) {
            StoreXmlInteger(group.maxNumVoices, value);
        } else if (Is(name, "mode")) {
            const auto found = std::find_if(std::begin(modes), std::end(modes),
                                            [value](const char* mode) { return Is(value, mode); });
            // An unknown mode leaves the group's mode as it was and is not counted as taken.
            if (found == std::end(modes))
                return;
            const int16_t mode = int16_t(found - std::begin(modes));
            // "kill_any" in a patch of version 0x5F becomes the oldest-voice mode, while from 0x60
            // on it is kept. The other names do not depend on the version.
            group.mode = mode == VoiceKillAny && version < KillAnyVersion ? int16_t(VoiceKillOldest) : mode;
        } else if (Is(name, "preferReleased")) {
            StoreXmlBool(group.preferReleased, value);
        } else if (Is(name, "msFadeTime")) {
            StoreXmlInteger(group.msFadeTime, value);
        } else if (Is(name, "exclusionGroup")) {
            StoreXmlInteger(group.exclusionGroup, value);
        } else {
            return;
        }
        ++taken;
    });
    return taken;
}

// Reads targets written either as plain keys, which mean entry 0, or with an entry number as in
// "target_3". Returns the number of pairs stored and always sets targetCount.
int32_t ReadLegacyTargets(ModTarget* targets, int32_t& targetCount, const LegacyEntry* list)
{
    int32_t highest = 0, taken = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int field = 0;
        int32_t n = 0;
        bool suffixed = true;
        if (Is(name, "target") || Is(name, "intensity") || Is(name, "targetModIdx")) {
            field = Is(name, "target") ? 0 : Is(name, "intensity") ? 1 : 2;
            // The plain key keeps n at 0 and has no part in the count, which is at least 1 in any
            // case.
            suffixed = false;
        } else if (SuffixedKey(name, "target_", n)) {
            field = 0;
        } else if (SuffixedKey(name, "intensity_", n)) {
            field = 1;
        } else if (!SuffixedKey(name, "targetModIdx_", n)) {
            return;
        } else {
            field = 2;
        }
        // The list has 16 entries; a key of any other entry is no target.
        if (n < 0 || n >= ModTargetCount)
            return;
        // Only target keys raise the count; an intensity or index key for a higher entry is stored
        // without extending the list. The name is not yet checked here, so an unknown one still
        // counts its entry.
        if (field == 0 && suffixed)
            highest = std::max(highest, n);
        if (SetTargetField(targets[n], field, value))
            ++taken;
    });
    // The count reaches to the highest entry named, gaps included: "target_0" and "target_2" give
    // 3, and entry 1 keeps what the record held.
    targetCount = highest + 1;
    return taken;
}

int32_t ReadLegacy(ExtMod& mod, const LegacyEntry* list, uint16_t version)
{
    mod.version = version;
    mod.active = 1;
    mod.bypass = 0;
    // The targets take the first walk over the list; the walk below skips their keys and adds its
    // own pairs to this count.
    int32_t taken = ReadLegacyTargets(mod.targets, mod.targetCount, list);
    static const std::pair<const char*, ExtModSource> sources[] = {
        {"pitchBend", ExtModSourcePitchBend},     {"polyAfterTouch", ExtModSourcePolyAfterTouch},
        {"monoAfterTouch", ExtModSourceMonoAfterTouch}, {"midiCC", ExtModSourceMidiCC},
        {"keyPos", ExtModSourceKeyPos},           {"velocity", ExtModSourceVelocity},
        {"releaseVelocity", ExtModSourceReleaseVelocity}, {"rlsTrigCounter", ExtModSourceRlsTrigCounter},
    };
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "delay")) {
            StoreXmlReal(mod.delay, value);
        } else if (Is(name, "ccNumber")) {
            StoreXmlInteger(mod.ccNumber, value);
        } else if (Is(name, "bypass")) {
            StoreXmlBool(mod.bypass, value);
        } else if (Is(name, "source")) {
            const auto found = std::find_if(std::begin(sources), std::end(sources),
                                            [value](const auto& source) { return Is(value, source.first); });
            // An unknown source name keeps the record's source and is not counted.
            if (found == std::end(sources))
                return;
            mod.source = found->second;
        } else if (!Is(name, "slotIdx")) {
            // Names that match nothing leave here uncounted. A slotIdx pair does not: it is
            // counted as taken although its value is not stored.
            return;
        }
        ++taken;
    });
    mod.initialValue = -1;
    mod.legacyStatModBehaviour = 1;
    return taken;
}

// Turns the table of an older modulator upside down, judging by its first target alone. Nothing in
// the record marks the change as done, so a second call would turn the table back; call it once
// per record, after everything else has been read.
void FixLegacyTable(ExtMod& mod)
{
    const ModTarget& first = mod.targets[0];
    // All conditions must hold: a version below 0x60, an active modulator, one of the three
    // velocity-like sources, a negative first intensity and a target outside the exceptions. An
    // intensity of 0 leaves the table alone.
    if (mod.version >= InvertedTableVersion || mod.active != 1 ||
        (mod.source != ExtModSourceVelocity && mod.source != ExtModSourceReleaseVelocity &&
         mod.source != ExtModSourceRlsTrigCounter) ||
        !(first.intensity < 0.0f) ||
        std::find(std::begin(UninvertedTargets), std::end(UninvertedTargets), first.target) !=
            std::end(UninvertedTargets))
        return;
    // A record without a valid table gets a fresh one first, so the loop below has defined points
    // to invert.
    if (!mod.modTableValid)
        mod.ResetModTable(false);
    mod.useModTable = 1;
    mod.modTableValid = 1;
    // Mirrors each point about 0.5: 0.25 becomes 0.75, and 1 becomes 0. The negative intensity
    // itself stays as it is.
    for (float& point : mod.modTable)
        point = 1.0f - point;
}
