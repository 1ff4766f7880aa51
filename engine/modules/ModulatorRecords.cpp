/*
 * Resets, copies and classifies the stored modulator records. Reset runs SetDefaults and adds the
 * version and the standard name, which SetDefaults alone leaves untouched. An internal modulator's
 * kind selects the settings block that supplies its subtype, and the class id, display name and
 * target check are worked out from that pair, not from the stored classID. Copies go field by
 * field, so a new field must be added there as well as to the defaults.
 */
#include "engine/modules/ModulatorRecords.h"

#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"

#include <algorithm>
#include <cstring>

namespace {

void ResetTargets(ModTarget* targets, int32_t& targetCount)
{
    // Clears the whole list, not just the counted part, so that raising the count later brings
    // back no old target.
    for (int i = 0; i < ModTargetCount; ++i)
        targets[i].Reset();
    targetCount = 0;
}

} // namespace

bool HasTarget(const ModTarget* targets, int32_t targetCount)
{
    // The count may come from a stored record, so it is clamped before it bounds the loop; a
    // negative count means no targets.
    int32_t n = std::clamp(targetCount, 0, ModTargetCount);
    for (int32_t i = 0; i < n; ++i)
        if (targets[i].target != 0)
            return true;
    return false;
}

void IntMod::SetDefaults()
{
    routersOpen = 0;
    ResetTargets(targets, targetCount);
    noteValue_frequency.SetDefaults(true);
    bypass = 0;
    legacyVolumeEnvBehaviour = 0;
    classID = -1;
    lfo.SetDefaults();
    envelope.SetDefaults();
    arpegg.SetDefaults();
    envFollow.SetDefaults();
    glide.SetDefaults();
    frequency = 1.0f;
    pulseWidth = 0.5f;
    retrigger = 1;
    unstoredFactor = 0.4506f;
}

void IntMod::Reset()
{
    SetDefaults();
    version = CurrentVersion;
    name = String("Internal Mod.");
}

void IntMod::CopyBody(const IntMod& other)
{
    // The name and the record's version stay those of the destination, while each settings block
    // brings its own version along.
    std::copy(other.targets, other.targets + ModTargetCount, targets);
    targetCount = other.targetCount;
    classID = other.classID;
    kind = other.kind;
    bypass = other.bypass;
    legacyVolumeEnvBehaviour = other.legacyVolumeEnvBehaviour;
    modIdx = other.modIdx;
    routersOpen = other.routersOpen;
    lfo = other.lfo;
    envelope = other.envelope;
    arpegg = other.arpegg;
    envFollow = other.envFollow;
    glide = other.glide;
    frequency = other.frequency;
    pulseWidth = other.pulseWidth;
    retrigger = other.retrigger;
    unstoredFactor = other.unstoredFactor;
    noteValue_frequency = other.noteValue_frequency;
}

int32_t IntMod::GetSubtype() const
{
    switch (kind) {
    case IntModLfo: return lfo.type;
    case IntModEnvelope: return envelope.type;
    case IntModStepModulator: return arpegg.type;
    case IntModEnvelopeFollower: return envFollow.type;
    case IntModGlide: return glide.type;
    default: return 0;
    }
}

int32_t IntMod::GetModuleClassId() const
{
    const int32_t subtype = GetSubtype();
    if (kind < 0 || kind > 0xff || subtype < 0 || subtype > 0xff)
        return NoModuleClassId;
    return MakeModuleClassId(ModuleCategoryIntMod, kind, subtype);
}

void ExtMod::SetDefaults()
{
    classID = -1;
    tableOpen = 0;
    ResetTargets(targets, targetCount);
    bypass = 0;
    active = 0;
    delay = 0.0f;
    legacyStatModBehaviour = 0;
    useModTable = 0;
    modTableValid = 0;
    source = ExtModSourceNone;
    ccNumber = 0;
    initialValue = 0;
}

void ExtMod::Reset()
{
    SetDefaults();
    version = CurrentVersion;
    name = String("External Mod.");
}

void ExtMod::ResetModTable(bool bipolar)
{
    // Both steps are powers of two, so every point is exact: point 64 is 0.5 in the unipolar table
    // and 0 in the bipolar one.
    float start = bipolar ? -1.0f : 0.0f;
    float step = bipolar ? 0.015625f : 0.0078125f;
    for (int i = 0; i < TablePointCount; ++i)
        modTable[i] = start + float(i) * step;
    // Bit 0 of word 0 marks point 0 and bit 31 of word 3 marks point 3 * 32 + 31 = 127.
    modTableNodes[0] = 1u;
    modTableNodes[1] = modTableNodes[2] = 0u;
    modTableNodes[3] = 1u << 31;
}

void ExtMod::CopyBody(const ExtMod& other)
{
    std::copy(other.targets, other.targets + ModTargetCount, targets);
    targetCount = other.targetCount;
    active = other.active;
    bypass = other.bypass;
    legacyStatModBehaviour = other.legacyStatModBehaviour;
    classID = other.classID;
    std::memcpy(modTable, other.modTable, sizeof modTable);
    std::memcpy(modTableNodes, other.modTableNodes, sizeof modTableNodes);
    useModTable = other.useModTable;
    modTableValid = other.modTableValid;
    source = other.source;
    ccNumber = other.ccNumber;
    delay = other.delay;
    initialValue = other.initialValue;
    tableOpen = other.tableOpen;
}

// Changing the kind or a block's type does not touch the name, so this has to be called
// afterwards.
void IntMod::UpdateName() { name = String(GetIntModDisplayName(kind, GetSubtype())); }

bool IntMod::AcceptsModTarget(int32_t code) const { return IntModAcceptsModTarget(kind, GetSubtype(), code); }

int32_t ExtMod::GetModuleClassId() const
{
    // The active value takes the kind byte of the id; source is a single byte already and needs no
    // check.
    if (active < 0 || active > 0xff)
        return NoModuleClassId;
    return MakeModuleClassId(ModuleCategoryExtMod, active, source);
}
