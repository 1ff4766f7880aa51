#include "formats/legacy/LegacyRecordEntries.h"

#include "engine/modules/ModulatorRecords.h"
#include "samples/core/SampleLoop.h"
#include "engine/model/VoiceGroup.h"
#include "formats/legacy/LegacyKeyTable.h"
#include "formats/elements/ModTargetNames.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/xml/XmlValues.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace {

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

// The dialect's names of the loop modes, and of the voice-kill modes at
// their codes.
constexpr const char* LoopModeNames[] = {"oneshot", "until_end", "until_release"};
constexpr uint8_t LoopModes[] = {SampleLoopOneShot, SampleLoopUntilEnd, SampleLoopUntilRelease};
constexpr const char* KillModeNames[] = {"kill_any", "kill_oldest", "kill_newest", "kill_highest", "kill_lowest"};

bool ReadLoopMode(SampleLoop& loop, int32_t, const char* value)
{
    const int32_t n = FindXmlName(LoopModeNames, value);
    if (n < 0)
        return false;
    loop.mode = LoopModes[n];
    return true;
}

const XmlKeyTable<SampleLoop>& LoopKeys()
{
    using L = SampleLoop;
    static const XmlKeyTable<SampleLoop> keys({
        {"loopStart", &IntegerKey<&L::loopStart>},
        {"loopLength", &IntegerKey<&L::loopLength>},
        {"loopCount", &IntegerKey<&L::loopCount>},
        {"alternatingLoop", &BoolKey<&L::alternatingLoop>},
        {"mode", &ReadLoopMode},
        {"loopTuning", &RealKey<&L::loopTuning>},
        {"xfadeLength", &IntegerKey<&L::xfadeLength>},
    });
    return keys;
}

// A voice group read at its element's version.
struct VoiceGroupReading {
    VoiceGroup& group;
    uint16_t version;
};

VoiceGroup& XmlFields(VoiceGroupReading& reading) { return reading.group; }

bool ReadKillMode(VoiceGroupReading& reading, int32_t, const char* value)
{
    const int32_t mode = FindXmlName(KillModeNames, value);
    if (mode < 0)
        return false;
    reading.group.mode = mode == VoiceKillAny && reading.version < KillAnyVersion ? int16_t(VoiceKillOldest)
                                                                                  : int16_t(mode);
    return true;
}

const XmlKeyTable<VoiceGroupReading>& VoiceGroupKeys()
{
    using V = VoiceGroup;
    static const XmlKeyTable<VoiceGroupReading> keys({
        {"name", &TextKey<&V::name>},
        {"maxNumVoices", &IntegerKey<&V::maxNumVoices>},
        {"mode", &ReadKillMode},
        {"preferReleased", &BoolKey<&V::preferReleased>},
        {"msFadeTime", &IntegerKey<&V::msFadeTime>},
        {"exclusionGroup", &IntegerKey<&V::exclusionGroup>},
    });
    return keys;
}

// The target list being read, with the highest entry a "target_N" named.
struct TargetsReading {
    ModTarget* targets;
    int32_t highest = 0;
};

// The fields of one entry; the key's index is the entry's number.
bool ReadTarget(TargetsReading& reading, int32_t n, const char* value)
{
    int32_t tag;
    if (!FindModTargetId(value, tag))
        return false;
    ModTarget& entry = reading.targets[n];
    entry.target = int16_t(tag);
    if (tag >= FirstSendLevelTag && tag <= LastSendLevelTag)
        entry.targetObjIdx = SendLevelObject;
    return true;
}

bool ReadIntensity(TargetsReading& reading, int32_t n, const char* value)
{
    StoreXmlReal(reading.targets[n].intensity, value);
    return true;
}

bool ReadTargetObject(TargetsReading& reading, int32_t n, const char* value)
{
    StoreXmlInteger(reading.targets[n].targetObjIdx, value);
    return true;
}

// A numbered target counts towards the list's length, taken or not.
bool ReadNumberedTarget(TargetsReading& reading, int32_t n, const char* value)
{
    reading.highest = std::max(reading.highest, n);
    return ReadTarget(reading, n, value);
}

// Entry 0's keys, and the prefixes of entry N's keys (in lower case: a
// prefix is compared in any case).
const XmlKeyTable<TargetsReading>& TargetKeys()
{
    static const XmlKeyTable<TargetsReading> keys({
        {"target", &ReadTarget},
        {"intensity", &ReadIntensity},
        {"targetModIdx", &ReadTargetObject},
    });
    return keys;
}

const XmlKeyTable<TargetsReading>& NumberedTargetKeys()
{
    static const XmlKeyTable<TargetsReading> keys({
        {"target_", &ReadNumberedTarget},
        {"intensity_", &ReadIntensity},
        {"targetmodidx_", &ReadTargetObject},
    });
    return keys;
}

// The key of a name written as a prefix up to its first "_" (in any case)
// and the entry's number; null for any other name.
const XmlKeyTable<TargetsReading>::Key* FindNumberedTargetKey(const char* name, int32_t& n)
{
    const char* underscore = std::strchr(name, '_');
    if (underscore == nullptr)
        return nullptr;
    std::string prefix(name, underscore + 1);
    for (char& c : prefix)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto* key = NumberedTargetKeys().Find(prefix);
    if (key != nullptr)
        n = ParseXmlIndex(underscore + 1);
    return key;
}

bool ReadSource(ExtMod& mod, int32_t, const char* value)
{
    const int32_t source = FindXmlName(ExtModSourceNames, value);
    if (source < 0)
        return false;
    mod.source = ExtModSource(source);
    return true;
}

const XmlKeyTable<ExtMod>& ExtModKeys()
{
    using M = ExtMod;
    static const XmlKeyTable<ExtMod> keys({
        {"delay", &RealKey<&M::delay>},
        {"ccNumber", &IntegerKey<&M::ccNumber>},
        {"bypass", &BoolKey<&M::bypass>},
        {"source", &ReadSource},
        // Taken, but the slot is the element's index.
        {"slotIdx", &IgnoredKey<ExtMod>},
    });
    return keys;
}

} // namespace

int32_t ReadLegacy(SampleLoop& loop, const LegacyEntry* list, uint16_t)
{
    loop.mode = SampleLoopUntilEnd;
    if (list != nullptr && list->pair != nullptr)
        loop.xfadeLength = 0;
    ApplyLegacyEntries(LoopKeys(), loop, list);
    // A fade reaches back from the loop's start: no further than the first
    // frame, and a negative length (or start) fades nothing.
    loop.xfadeLength = std::clamp(loop.xfadeLength, 0, std::max(loop.loopStart, 0));
    return 0;
}

int32_t ReadLegacy(VoiceGroup& group, const LegacyEntry* list, uint16_t version)
{
    VoiceGroupReading reading{group, version};
    return ApplyLegacyEntries(VoiceGroupKeys(), reading, list);
}

int32_t ReadLegacyTargets(ModTarget* targets, int32_t& targetCount, const LegacyEntry* list)
{
    TargetsReading reading{targets};
    int32_t taken = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int32_t n = 0;
        const auto* key = TargetKeys().Find(name);
        if (key == nullptr)
            key = FindNumberedTargetKey(name, n);
        // The list has 16 entries; a key of any other entry is no target.
        if (key == nullptr || n < 0 || n >= ModTargetCount)
            return;
        if (key->apply(reading, n, value))
            ++taken;
    });
    targetCount = reading.highest + 1;
    return taken;
}

int32_t ReadLegacy(ExtMod& mod, const LegacyEntry* list, uint16_t version)
{
    mod.version = version;
    mod.active = 1;
    mod.bypass = 0;
    int32_t taken = ReadLegacyTargets(mod.targets, mod.targetCount, list);
    taken += ApplyLegacyEntries(ExtModKeys(), mod, list);
    mod.initialValue = -1;
    mod.legacyStatModBehaviour = 1;
    return taken;
}

void FixLegacyTable(ExtMod& mod)
{
    const ModTarget& first = mod.targets[0];
    if (mod.version >= InvertedTableVersion || mod.active != 1 ||
        (mod.source != ExtModSourceVelocity && mod.source != ExtModSourceReleaseVelocity &&
         mod.source != ExtModSourceRlsTrigCounter) ||
        !(first.intensity < 0.0f) ||
        std::find(std::begin(UninvertedTargets), std::end(UninvertedTargets), first.target) !=
            std::end(UninvertedTargets))
        return;
    if (!mod.modTableValid)
        mod.ResetModTable(false);
    mod.useModTable = 1;
    mod.modTableValid = 1;
    for (float& point : mod.modTable)
        point = 1.0f - point;
}
