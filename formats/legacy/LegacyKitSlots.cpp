// A drum kit's slot as a group: its attributes mapped into the group, into
// the settings its layers take and into scratch envelopes, routings and
// inserts, which the slot's end copies into the group.
#include "formats/legacy/KitSlotSettings.h"
#include "formats/legacy/LegacyPatchLoader.h"

#include "engine/core/DfdBinding.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/ValueRanges.h"
#include "gp/src/Text/String.h"

#include <cmath>
#include <cstring>

namespace {

// Bounds the single digit RoutingOf accepts, and with it the index into the scratch extMods.
constexpr int32_t KitRoutingCount = 6;
// These indexes serve the scratch records, the routings' object index and the group's records
// alike, so changing one moves all three.
constexpr int32_t VolumeEnvelope = 0;
constexpr int32_t PitchEnvelope = 1;
// Indexes of the scratch effects, and at the slot's end of the group's insertFx.
constexpr int32_t ShaperSlot = 0;
constexpr int32_t BitReductionSlot = 1;
constexpr int32_t VoiceGroupLimit = Instrument::VoiceGroupCount;
constexpr int32_t HighestChannel = 16;

// Modulation target tags.
constexpr int16_t TagVolume = 2;
constexpr int16_t TagPan = 3;
constexpr int16_t TagPitch = 6;
constexpr int16_t TagLoopStart = 7;
constexpr int16_t TagLoopLength = 8;
constexpr int16_t TagIntensity = 16;
constexpr int16_t TagShaper = 45;
constexpr int16_t TagBitDepth = 48;
constexpr int16_t TagPlayPos = 70;
constexpr int16_t TagAttack = 73;
constexpr int16_t TagHold = 74;
constexpr int16_t TagDecay = 75;
constexpr int16_t TagSustain = 76;
constexpr int16_t TagRelease = 77;
constexpr int16_t TagDecay1 = 78;
constexpr int16_t TagBreak = 79;
constexpr int16_t TagDecay2 = 80;
// Tags from here on name a parameter of an internal modulator.
constexpr int16_t FirstModulatorTag = TagAttack;

// Two bits work by their absence: without StatusKeepFileLoops the file loops are cleared, and
// without StatusSustaining the envelope runs as a one-shot. A status of 0x28 thus means key
// tracking and volume envelope on, file loops cleared, one-shot.
enum StatusBit : int32_t {
    StatusKeyTracking = 0x08,
    StatusReverse = 0x10,
    StatusVolumeEnvelope = 0x20,
    StatusKeepFileLoops = 0x40,
    StatusSustaining = 0x80,
    StatusPitchEnvelope = 0x100,
    StatusFxLoop = 0x400,
    StatusSnapStart = 0x1000,
};

// The object is an internal modulator's index for envelope tags and an insert's index for the
// shaper and bit depth tags; the tag tells which.
struct Destination {
    int16_t tag;
    // -1 keeps the routing's object index.
    int16_t object;
};

// Destination codes 1..18; code 16 and the empty tags reset the routing.
constexpr Destination Destinations[] = {
    {0, -1},
    {TagVolume, -1},
    {TagPan, -1},
    {TagAttack, VolumeEnvelope},
    {TagHold, VolumeEnvelope},
    {TagDecay, VolumeEnvelope},
    {TagSustain, VolumeEnvelope},
    {TagRelease, VolumeEnvelope},
    {TagPitch, -1},
    {TagIntensity, PitchEnvelope},
    {TagDecay1, PitchEnvelope},
    {TagBreak, PitchEnvelope},
    {TagDecay2, PitchEnvelope},
    // The slots the routing makes its insert in.
    {TagShaper, ShaperSlot},
    {TagBitDepth, BitReductionSlot},
    {TagPlayPos, -1},
    {0, -1},
    {TagLoopStart, -1},
    {TagLoopLength, -1},
};
// The table has 19 entries and the code is the index itself: code 5 is the volume envelope's
// decay, code 13 the shaper. An entry put in the middle would shift the meaning of later codes.
constexpr int32_t DestinationCount = int32_t(std::size(Destinations));

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The routing a "modSrcN", "modDestN" or "modAmtN" name is of (0..5), or -1.
int32_t RoutingOf(const char* name, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    // The tests run in reading order, so nothing past the terminator is read: a digit is looked
    // for only after the prefix matched, and the end only after a digit. "modSrc3" gives 3,
    // "modSrc12" and "modSrc6" give -1.
    if (std::strncmp(name, prefix, n) != 0 || name[n] < '0' || name[n] >= '0' + KitRoutingCount || name[n + 1] != 0)
        return -1;
    return name[n] - '0';
}

// An envelope time in milliseconds: full at 128, along a power of 3.2.
// Times below 0 are none.
float KitTime(double full, int32_t v)
{
    // A negative base under a fractional power would give NaN.
    if (v <= 0)
        return 0.0f;
    // 0.3125 is 1/3.2, so the outer power undoes the inner one and v = 128 gives full exactly.
    // With full = 5000, v = 64 gives 5000 * 0.5^3.2, about 544 ms.
    return float(std::pow(std::pow(full, 0.3125) * (1.0 / 128) * v, 3.2));
}

// A pitch ratio as thirds of its octaves (±1 for ±36 semitones); no ratio
// at all is the lowest.
float KitLevel(double x)
{
    // Written as a negation so that NaN takes this branch too; a logarithm of 0 or less never
    // happens.
    if (!(x > 0.0))
        return -1.0f;
    // A ratio of 2 is one octave and gives 1/3, 0.5 gives -1/3, 1 gives 0; 8 reaches 1, and higher
    // ratios are held there.
    const double level = std::log(x) / std::log(2.0) * double(1.0f / 3);
    return float(std::clamp(level, -1.0, 1.0));
}

// Touches neither the envelope's times nor the target's intensity, so these may be read before or
// after the status that switches the envelope on.
void SwitchEnvelopeOn(IntMod& mod, int32_t shape, int16_t tag)
{
    mod.kind = IntModEnvelope;
    mod.envelope.type = shape;
    mod.targetCount = 1;
    mod.targets[0].target = tag;
}

// The slot as a Lo-Fi insert that reduces the bits alone: the effect's
// defaults would also cut the rate tenfold.
void MakeBitReducer(EffectSlot& slot, float bits)
{
    // The bits are a fraction of 16: 0.75 stands for 12 bits, 1.0 for no reduction.
    slot.effectType = EffectLoFi;
    slot.loFi.bits = bits;
    slot.loFi.downSample = 1.0f;
    slot.loFi.noiseLevel = 0.0f;
}

} // namespace

// One scratch object serves slot after slot, so whatever is not put back here would turn up in the
// next slot's group.
void KitSlotScratch::Reset()
{
    settings = KitSlotSettings();
    fxLoopOn = false;
    for (IntMod& mod : intMods) {
        mod.kind = IntModFree;
        mod.Reset();
    }
    for (ExtMod& mod : extMods)
        mod.Reset();
    for (EffectSlot& slot : effects)
        slot.SetDefaults();
}

// Wraps ApplyKitSlotStart so that the store is released on each of its early returns as well.
void LegacyPatchLoader::BeginKitSlot(LegacyValueList* attributes)
{
    ApplyKitSlotStart(attributes);
    // Nothing the slot's head made is referred to again.
    store_.Release();
}

void LegacyPatchLoader::ApplyKitSlotStart(LegacyValueList* attributes)
{
    if (scanOnly_ || aborted_)
        return;
    // The string is dropped; the group's name comes from the "label" attribute.
    store_.PopString();
    // Cleared before anything can fail: a skipped slot then leaves no current group, and
    // EndKitSlot cannot write its scratch into the previous slot's group.
    currentGroup_ = -1;
    Instrument* instrument = CurrentInstrument();
    if (instrument == nullptr)
        return;
    // A full instrument skips the slot.
    const int32_t g = instrument->AddGroup(-1);
    Group* group = instrument->GetGroup(g);
    if (group == nullptr)
        return;
    currentGroup_ = g;
    // Made at the first slot that gets a group and kept for later ones.
    if (kit_ == nullptr)
        kit_ = std::make_unique<KitSlotScratch>();
    kit_->Reset();
    if (attributes != nullptr)
        ForEachLegacyPair(attributes->Entries(),
                          [&](const char* name, const char* value) { ApplyKitAttribute(*group, name, value); });
    // Waits for the last attribute, because a routing's source, its destination and the status
    // bits of its envelope may come in any order.
    CleanUpKitRoutings();
    // Kits stream from disk where the streaming library is at hand; reversed
    // groups cannot.
    const bool streams = DfdBinding::Get().IsReady() && !group->reverse;
    group->playbackMode.type = streams ? PlaybackStreaming : PlaybackSampler;
    KitSlotSettings& settings = kit_->settings;
    // Decided after the attributes, as the status may come before or after the fx keys. Without
    // the bit the three values count as not given.
    if (!kit_->fxLoopOn)
        settings.fxLoopStart = settings.fxLoopLength = settings.fxLoopCount = 0;
}

// Takes one pair; a name that matches nothing is ignored. Name, voice group, key tracking, reverse
// and MIDI channel go straight into the group, the rest waits in the scratch and settings. The
// keys come in the file's order, so no branch may count on another having run.
void LegacyPatchLoader::ApplyKitAttribute(Group& group, const char* name, const char* value)
{
    KitSlotSettings& settings = kit_->settings;
    IntMod& volumeEnvelope = kit_->intMods[VolumeEnvelope];
    IntMod& pitchEnvelope = kit_->intMods[PitchEnvelope];
    if (Is(name, "label")) {
        group.name = String(value);
    } else if (Is(name, "rootKey")) {
        settings.rootKey = ReadKitInteger(value);
    } else if (Is(name, "lowKey")) {
        settings.lowKey = ReadKitInteger(value);
    } else if (Is(name, "highKey")) {
        settings.highKey = ReadKitInteger(value);
    } else if (Is(name, "muteGroup")) {
        const int32_t n = ReadKitInteger(value);
        // 0 and numbers outside the records leave the group's voice group as it was.
        if (n > 0 && n < VoiceGroupLimit)
            group.voiceGroup = n;
    } else if (Is(name, "volume")) {
        settings.volume = KitFloat(ReadKitReal(value));
    } else if (Is(name, "pan")) {
        settings.pan = KitFloat(ReadKitReal(value));
    } else if (Is(name, "pitch")) {
        settings.pitch = KitFloat(ReadKitReal(value));
    } else if (Is(name, "sstart")) {
        settings.sampleStart = ReadKitInteger(value);
    } else if (Is(name, "fxstart")) {
        settings.fxLoopStart = ReadKitInteger(value);
    } else if (Is(name, "fxlength")) {
        settings.fxLoopLength = ReadKitInteger(value);
    } else if (Is(name, "fxcount")) {
        settings.fxLoopCount = ReadKitInteger(value);
    } else if (Is(name, "vattack")) {
        volumeEnvelope.envelope.attack = KitTime(5000, ReadKitInteger(value));
    } else if (Is(name, "vhold")) {
        volumeEnvelope.envelope.hold = KitTime(5000, ReadKitInteger(value));
    } else if (Is(name, "vdecay")) {
        volumeEnvelope.envelope.decay = KitTime(20000, ReadKitInteger(value));
    } else if (Is(name, "vsustain")) {
        // A level of the envelope, cubed from 0..127.
        const double v = double(ReadKitInteger(value)) * (1.0 / 127);
        // 64 gives (64/127)^3, about 0.128. The clamp catches negative values, whose cube stays
        // negative, and values above 127.
        volumeEnvelope.envelope.sustain = float(std::clamp(v * v * v, 0.0, 1.0));
    } else if (Is(name, "vrelease")) {
        volumeEnvelope.envelope.release = KitTime(20000, ReadKitInteger(value));
    } else if (Is(name, "pdecay1")) {
        pitchEnvelope.envelope.decay1 = KitTime(5000, ReadKitInteger(value));
    } else if (Is(name, "pdecay2")) {
        pitchEnvelope.envelope.decay2 = KitTime(5000, ReadKitInteger(value));
    } else if (Is(name, "pbreak")) {
        pitchEnvelope.envelope.dbd_break = KitLevel(ReadKitReal(value));
    } else if (Is(name, "pamount")) {
        // Written whether or not the envelope is on; the target's tag and count come with the
        // status bit.
        pitchEnvelope.targets[0].intensity = KitLevel(ReadKitReal(value));
    } else if (Is(name, "waveshaper")) {
        // Maps the value around a middle of 4: 4 gives 0, 8 gives 0.5, 0 gives -0.5. Results
        // within 0.001 of the middle are not stored.
        const double s = ReadKitReal(value) * 0.125 - 0.5;
        if (std::fabs(s) > double(0.001f))
            kit_->effects[ShaperSlot].shaper.shape = KitFloat(s);
    } else if (Is(name, "bitreduction")) {
        // The bits as the Lo-Fi effect holds them, a fraction of 16; fewer
        // than 16 make the slot a Lo-Fi insert.
        const float b = std::min(16.0f, KitFloat(ReadKitReal(value)));
        // A value of 12 stores 12/16 = 0.75 and makes the insert; 16 stores 1.0 without making
        // one; below 1 nothing changes.
        if (b >= 1.0f) {
            EffectSlot& slot = kit_->effects[BitReductionSlot];
            slot.loFi.bits = b / 16.0f;
            if (b < 16.0f)
                MakeBitReducer(slot, b / 16.0f);
        }
    } else if (int32_t n = RoutingOf(name, "modSrc"); n >= 0) {
        SetKitModulationSource(n, ReadKitInteger(value));
    } else if (int32_t d = RoutingOf(name, "modDest"); d >= 0) {
        SetKitModulationTarget(d, ReadKitInteger(value));
    } else if (int32_t a = RoutingOf(name, "modAmt"); a >= 0) {
        // A percentage: 50 becomes 0.5. It does not activate the routing, which the source and
        // destination codes do.
        kit_->extMods[a].targets[0].intensity = float(ReadKitInteger(value)) * 0.01f;
    } else if (Is(name, "status")) {
        const int32_t status = ReadKitInteger(value);
        group.keyTracking = (status & StatusKeyTracking) != 0;
        group.reverse = (status & StatusReverse) != 0;
        if (status & StatusVolumeEnvelope) {
            SwitchEnvelopeOn(volumeEnvelope, EnvelopeAhdsr, TagVolume);
            // Full strength is set here because no attribute carries an amount for this envelope,
            // as "pamount" does for the pitch envelope.
            volumeEnvelope.targets[0].intensity = 1.0f;
        }
        settings.clearFileLoops = (status & StatusKeepFileLoops) == 0;
        settings.oneShotEnvelope = (status & StatusSustaining) == 0;
        if (status & StatusPitchEnvelope)
            SwitchEnvelopeOn(pitchEnvelope, EnvelopeDbd, TagPitch);
        // Only noted here; ApplyKitSlotStart acts on it once all the attributes are read.
        kit_->fxLoopOn = (status & StatusFxLoop) != 0;
        settings.snapStartToZero = (status & StatusSnapStart) != 0;
    } else if (Is(name, "midiChannel")) {
        // Kit channels count from 0, -1 for all; a negative result is none.
        const int16_t channel = int16_t(int64_t(ReadKitInteger(value)) + 1);
        // 9 becomes channel 10 and -1 becomes 0. 16 would be channel 17, which does not exist, and
        // also falls back to 0; -3 gives -2 and is stored as -1.
        group.midiChannel = channel > HighestChannel ? 0 : channel < 0 ? -1 : channel;
    }
}

// Sets half of a routing; SetKitModulationTarget sets the other half, and CleanUpKitRoutings drops
// routings left with one half.
void LegacyPatchLoader::SetKitModulationSource(int32_t routing, int32_t code)
{
    ExtMod& mod = kit_->extMods[routing];
    constexpr ExtModSource Sources[] = {ExtModSourceNone,     ExtModSourceVelocity,       ExtModSourceMidiCC,
                                        ExtModSourcePitchBend, ExtModSourceMonoAfterTouch, ExtModSourceKeyPos};
    // Code 0 and codes past the list reset the whole routing, including a destination read
    // earlier.
    if (code < 1 || code >= int32_t(std::size(Sources))) {
        mod.Reset();
        return;
    }
    mod.active = 1;
    mod.source = Sources[code];
    // The code carries no controller number, so controller 1, MIDI's modulation wheel, is used.
    if (mod.source == ExtModSourceMidiCC)
        mod.ccNumber = 1;
}

void LegacyPatchLoader::SetKitModulationTarget(int32_t routing, int32_t code)
{
    ExtMod& mod = kit_->extMods[routing];
    // The range is tested first, as the code comes from the file and indexes the table.
    if (code < 1 || code >= DestinationCount || Destinations[code].tag == 0) {
        mod.Reset();
        return;
    }
    const Destination& destination = Destinations[code];
    mod.targetCount = 1;
    mod.active = 1;
    mod.targets[0].target = destination.tag;
    if (destination.object >= 0)
        mod.targets[0].targetObjIdx = destination.object;
    EffectSlot& shaper = kit_->effects[ShaperSlot];
    EffectSlot& bits = kit_->effects[BitReductionSlot];
    // The routing needs an insert to act on, so an empty slot gets one at a neutral shape. A
    // second routing to the same target finds the slot filled and shares it.
    if (destination.tag == TagShaper && shaper.IsEmpty()) {
        shaper.effectType = EffectSaturation;
        shaper.shaper.shape = 0.0f;
    } else if (destination.tag == TagBitDepth && bits.IsEmpty()) {
        // 1.0 is the full 16 bits, so the insert changes nothing until the routing moves it. A
        // reducer that "bitreduction" made earlier is not empty and keeps its depth.
        MakeBitReducer(bits, 1.0f);
    }
}

void LegacyPatchLoader::CleanUpKitRoutings()
{
    for (ExtMod& mod : kit_->extMods) {
        ModTarget& first = mod.targets[0];
        // Either half missing blanks the other, so source and target end up both set or both
        // empty.
        if (first.target == 0)
            mod.source = ExtModSourceNone;
        else if (mod.source == ExtModSourceNone)
            first.target = 0;
        // A routing to an envelope's parameter needs that envelope on.
        if (first.target >= FirstModulatorTag) {
            // Code 5, for instance, aims at internal modulator 0 and is dropped unless the status
            // switched the volume envelope on. The index is checked against the record count
            // before it is used.
            const int32_t object = first.targetObjIdx;
            const IntMod* envelope =
                object >= 0 && object < KitSlotScratch::IntModCount ? &kit_->intMods[object] : nullptr;
            if (envelope == nullptr || !envelope->IsUsed())
                mod.Reset();
        }
    }
}

// Must run while the slot's group is still the current one. Records keep their index in the copy,
// since routings name their envelope by it; closing gaps would redirect them.
void LegacyPatchLoader::EndKitSlot()
{
    if (scanOnly_ || aborted_ || kit_ == nullptr)
        return;
    Group* group = CurrentGroup();
    if (group == nullptr)
        return;
    // A one-shot has no level to hold, so sustain falls to 0 and a release fades as slowly as the
    // decay. Done here because "vdecay" may follow the status.
    if (kit_->settings.oneShotEnvelope) {
        EnvelopeParams& envelope = kit_->intMods[VolumeEnvelope].envelope;
        envelope.release = envelope.decay;
        envelope.sustain = 0.0f;
    }
    // A record the heap has no room for is left out.
    for (int32_t i = 0; i < KitSlotScratch::IntModCount; ++i) {
        const IntMod& scratch = kit_->intMods[i];
        // An envelope that was given times but never switched on is still free and takes no record
        // in the group.
        if (scratch.kind == IntModFree || !HasTarget(scratch.targets, scratch.targetCount))
            continue;
        if (IntMod* record = ProvideIntMod(group->intMods[i])) {
            record->CopyBody(scratch);
            record->name = scratch.name;
            record->version = scratch.version;
        }
    }
    for (int32_t i = 0; i < KitSlotScratch::ExtModCount; ++i) {
        const ExtMod& scratch = kit_->extMods[i];
        if (!scratch.IsUsed())
            continue;
        if (ExtMod* record = ProvideExtMod(group->extMods[i])) {
            record->CopyBody(scratch);
            record->name = scratch.name;
            record->version = scratch.version;
        }
    }
    for (int32_t i = 0; i < KitSlotScratch::EffectCount; ++i) {
        const EffectSlot& scratch = kit_->effects[i];
        if (scratch.IsEmpty())
            continue;
        if (EffectSlot* record = ProvideEffectSlot(group->insertFx[i])) {
            record->CopyValues(scratch);
            HoldEffectValues(*record);
        }
    }
    // Comes after the three copies, so that the rebuild finds the finished records.
    group->RebuildDspObjects(true);
}
