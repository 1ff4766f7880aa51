/*
 * Turns lists of name/value pairs into the fields of an instrument, a group or an automation
 * object. The two parameter readers first store the values as parsed, then do the work that needs
 * the whole list: version conversion first, range holding after it. The instrument reader goes on
 * to pass channel and output to its rack slot, so the slot's state at that moment decides whether
 * they take effect there. The automation reader settles its object index last, because two kinds
 * of entry can supply it in either order.
 */
#include "formats/legacy/LegacyEntries.h"

#include "engine/model/AutObj.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/ValueRanges.h"
#include "formats/elements/ParameterTagNames.h"
#include "formats/xml/XmlValues.h"

#include <algorithm>
#include <cstring>

namespace {

// Outputs 0..63 of the first generation were two-channel outputs, those
// from 64 on one-channel outputs.
constexpr int32_t LegacyStereoOutputs = 64;
// One test against this version covers two conversions of an instrument: its output number and its
// pan.
constexpr uint16_t OutputRefVersion = 0x60;
// The rack's MIDI channels: 0 omni, 1..64.
constexpr int16_t HighestMidiChannel = 64;
// Groups before this version stored their pan as 0..1.
constexpr uint16_t GroupPanVersion = 0x70;

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The send effect slot a first-generation target tag lives in, or -1.
int32_t LegacySendSlotOfTag(int32_t tag)
{
    // Both bounds of a range belong to it. The ranges do not overlap, so their order does not
    // matter, and the tags between them have no slot: 101 gives slot 2, while 98 gives -1.
    struct Range {
        int32_t first, last, slot;
    } constexpr ranges[] = {{79, 86, 7}, {95, 97, 1}, {100, 104, 2}, {107, 110, 3}, {116, 120, 4}, {123, 126, 0}};
    for (const Range& range : ranges)
        if (tag >= range.first && tag <= range.last)
            return range.slot;
    return -1;
}

} // namespace

int32_t ReadLegacyParameters(Engine& engine, Instrument& instrument, const LegacyEntry* list, uint16_t version)
{
    // Cleared first because "muteMode" only ever sets a flag: any value other than the four names
    // below leaves the instrument neither muted nor soloed.
    instrument.solo = false;
    instrument.mute = false;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "muteMode")) {
            if (Is(value, "mute") || Is(value, "mute_above_mute"))
                instrument.mute = true;
            else if (Is(value, "solo") || Is(value, "solo_above_mute"))
                instrument.solo = true;
        } else if (Is(name, "midiChannel")) {
            StoreXmlInteger(instrument.midiChannel, value);
        } else if (Is(name, "output")) {
            StoreXmlInteger(instrument.output, value);
        } else if (Is(name, "transpose")) {
            StoreXmlInteger(instrument.transpose, value);
        } else if (Is(name, "masterVolume")) {
            StoreXmlReal(instrument.volume, value);
        } else if (Is(name, "masterPan")) {
            StoreXmlReal(instrument.pan, value);
        } else if (Is(name, "masterTune")) {
            StoreXmlReal(instrument.tune, value);
        } else if (Is(name, "lowVelocity")) {
            StoreXmlInteger(instrument.lowVelocity, value);
        } else if (Is(name, "highVelocity")) {
            StoreXmlInteger(instrument.highVelocity, value);
        } else if (Is(name, "lowKey")) {
            StoreXmlInteger(instrument.lowKey, value);
        } else if (Is(name, "highKey")) {
            StoreXmlInteger(instrument.highKey, value);
        } else if (Is(name, "fingerPrint")) {
            StoreXmlInteger(instrument.fingerPrint, value);
        } else if (Is(name, "activeGroupIdx")) {
            StoreXmlInteger(instrument.activeGroupIdx, value);
        }
    });
    // From OutputRefVersion on, the stored number is already the reference the slot expects and
    // goes through unchanged.
    int32_t reference = instrument.output;
    if (version < OutputRefVersion) {
        // The upper 16 bits carry the channel count and the lower ones the index among outputs of
        // that width: old output 3 becomes 2 << 16 | 3, old output 66 becomes 1 << 16 | 2. A
        // negative number counts as output 0. Only the local reference is converted;
        // instrument.output keeps the number as stored.
        int32_t n = instrument.output < 0 ? 0 : instrument.output;
        reference = n < LegacyStereoOutputs ? (2 << 16) | n : (1 << 16) | (n - LegacyStereoOutputs);
        instrument.pan = instrument.pan * 2.0f - 1.0f;
    }
    // Held only now, so that the pan is checked on its converted scale: an old 0.5 has become 0,
    // the centre, and an old 0 has become -1.
    instrument.volume = VolumeRange.Hold(instrument.volume);
    instrument.pan = PanRange.Hold(instrument.pan);
    instrument.tune = TuneRange.Hold(instrument.tune);
    // An address counts programs through all slots, so the division gives the slot that contains
    // this one.
    const int32_t s = instrument.address / InstrumentRack::ProgramCount;
    InstrumentSlot* slot = engine.rack.GetSlot(s);
    // Channel and output belong to the slot as a whole. In any other slot state they stay on the
    // instrument alone, so that one program does not change them for its neighbours.
    if (slot != nullptr && slot->state == SlotSingleProgram) {
        int16_t channel = instrument.midiChannel;
        // The rack gets a value within 0..64: -1 becomes 0 (omni) and 70 becomes 64. The
        // instrument's own field is not clamped.
        engine.rack.midiChannel[s] = channel < 0 ? 0 : channel > HighestMidiChannel ? HighestMidiChannel : channel;
        engine.SetSlotOutputByRef(s, reference);
    }
    return 0;
}

int32_t ReadLegacyParameters(Group& group, const LegacyEntry* list, uint16_t version)
{
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "volume"))
            StoreXmlReal(group.volume, value);
        else if (Is(name, "pan"))
            StoreXmlReal(group.pan, value);
        else if (Is(name, "tune"))
            StoreXmlReal(group.tune, value);
        else if (Is(name, "keyTracking"))
            StoreXmlBool(group.keyTracking, value);
        else if (Is(name, "reverse"))
            StoreXmlBool(group.reverse, value);
        else if (Is(name, "releaseTrigger"))
            StoreXmlBool(group.releaseTrigger, value);
        else if (Is(name, "releaseTriggerNoteMonophonic"))
            StoreXmlBool(group.releaseTriggerNoteMonophonic, value);
        else if (Is(name, "rlsTrigCounter"))
            StoreXmlInteger(group.rlsTrigCounter, value);
        else if (Is(name, "output"))
            StoreXmlInteger(group.output, value);
        else if (Is(name, "midiChannel"))
            StoreXmlInteger(group.midiChannel, value);
        else if (Is(name, "voiceGroup"))
            StoreXmlInteger(group.voiceGroup, value);
        else if (Is(name, "selectedForEdit"))
            StoreXmlBool(group.selectedForEdit, value);
    });
    // Maps 0..1 to -1..1, so 0.75 becomes 0.5. It has to come before the hold below, which is
    // meant for the new scale.
    if (version < GroupPanVersion)
        group.pan = group.pan * 2.0f - 1.0f;
    // Done after the list because the flag and the counter may come in either order. A counter of
    // 0 becomes 1, and without a release trigger it stays as stored.
    if (group.releaseTrigger)
        group.rlsTrigCounter = std::max(group.rlsTrigCounter, int32_t(1));
    group.volume = VolumeRange.Hold(group.volume);
    group.pan = PanRange.Hold(group.pan);
    group.tune = TuneRange.Hold(group.tune);
    return 0;
}

int32_t ReadLegacyXml(AutObj& object, const LegacyEntry* list, int32_t groupIdx, int32_t address)
{
    // The owner's values come from the caller, not from the list; controller addressing holds
    // unless a "type" entry says otherwise.
    object.instrumentAddress = address;
    object.groupIdx = groupIdx;
    object.adressMode = AutObjAddressMidiController;
    // An index derived from the target and one given by "modIdx" are kept apart until the list
    // ends, so that their order in it cannot matter.
    int32_t derived = -1;
    bool anyDerived = false;
    int32_t given = -1;
    int32_t count = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "type")) {
            // A type with another name is not counted and leaves the address mode alone.
            if (Is(value, "midiController") || Is(value, "hostAutomation")) {
                object.adressMode = Is(value, "midiController") ? AutObjAddressMidiController
                                                                : AutObjAddressHostParameter;
                ++count;
            }
        } else if (Is(name, "targetTag")) {
            // Counted whatever the name resolves to, unlike "type", which counts only for a known
            // value.
            ++count;
            object.parTag = GetParameterTagByName(value);
            static constexpr const char* Returns[] = {"dl_return", "ch_return", "fl_return", "ph_return",
                                                      "rv_return"};
            // The position in Returns is the send slot itself, so "ph_return" gives 3. Reordering
            // the names would redirect old automation.
            for (int32_t i = 0; i < 5; ++i)
                if (Is(value, Returns[i])) {
                    derived = i;
                    anyDerived = true;
                }
            // Checked after the names, so a tag inside one of the ranges decides the slot even
            // when a return name has matched too.
            if (int32_t slot = LegacySendSlotOfTag(object.parTag); slot >= 0) {
                derived = slot;
                anyDerived = true;
            }
        } else if (Is(name, "midiCC")) {
            ++count;
            StoreXmlInteger(object.adress, value);
        } else if (Is(name, "modIdx")) {
            ++count;
            given = ParseXmlIndex(value);
        } else if (Is(name, "delayMS")) {
            // Recognised and therefore counted, but its value is not stored in the object.
            ++count;
        } else if (Is(name, "softTakeOver")) {
            ++count;
            object.softTakeOver = IsXmlYes(value);
        }
    });
    // A slot derived from the target beats "modIdx". With neither in the list the index is -1.
    object.objIdx = anyDerived ? derived : given;
    return count;
}
