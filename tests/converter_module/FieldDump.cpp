/*
 * Flattens a loaded instrument into tab-separated rows by walking the model top down: instrument,
 * voice groups, the instrument's effect chains, then each group with its modulators, and last the
 * zones with their loops. The helpers share one FieldWriter, whose current record name is put on
 * every row until the next Record call replaces it. A helper therefore either names its own
 * records or relies on the caller having named one just before. Items left out (default voice
 * groups, empty slots, free or inactive modulators, loops that are off) keep their original index,
 * so gaps in the numbering show what was skipped.
 */
#include "tests/converter_module/FieldDump.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Keeps only a reference to the stream, which must outlive the writer, but its own copy of the
// file label. Record has to be called before the first field, or the row goes out with an empty
// record column.
class FieldWriter {
public:
    FieldWriter(std::ostream& out, const std::string& file) : out_(out), file_(file) {}

    // The name is sticky: it applies to all later rows, not just the next one.
    void Record(std::string record) { record_ = std::move(record); }
    // Widening to long long sends flags, enum values and narrow integers down one path, so a
    // one-byte field prints as a number and not as a character.
    void Int(const char* field, long long value) { Line(field, std::to_string(value)); }
    // Nine digits give every float back exactly.
    void Real(const char* field, double value)
    {
        // The longest finite result, such as -1.23456789e-308, takes 16 characters and the
        // terminator, well inside the buffer.
        char text[40];
        std::snprintf(text, sizeof text, "%.9g", value);
        Line(field, text);
    }
    void Text(const char* field, const std::string& value) { Line(field, value); }

private:
    void Line(const char* field, const std::string& value)
    {
        // Nothing is escaped, so values must hold no tab or line break for a row to keep its four
        // columns.
        out_ << file_ << '\t' << record_ << '\t' << field << '\t' << value << '\n';
    }

    std::ostream& out_;
    std::string file_;
    std::string record_;
};

// Needs a record set by the caller. The count is written as stored, while the loop also stops at
// ModTargetCount: a count larger than the array shows in the dump without a read past its end, and
// a count of zero or less gives the targetCount row alone.
void DumpTargets(FieldWriter& w, const ModTarget* targets, int32_t count)
{
    w.Int("targetCount", count);
    for (int32_t t = 0; t < count && t < ModTargetCount; ++t) {
        const std::string n = std::to_string(t);
        // The pointer from c_str() belongs to a temporary that lives until the end of the
        // statement; that is enough because the row is written before Int returns.
        w.Int(("target_" + n).c_str(), targets[t].target);
        w.Int(("targetModIdx_" + n).c_str(), targets[t].targetObjIdx);
        w.Real(("intensity_" + n).c_str(), targets[t].intensity);
    }
}

// Adds two rows under a dotted prefix: "noteValue_speed" becomes "noteValue_speed.enabled" and
// "noteValue_speed.noteValue".
void DumpTempoSync(FieldWriter& w, const std::string& field, const TempoSync& sync)
{
    w.Int((field + ".enabled").c_str(), sync.enabled);
    w.Real((field + ".noteValue").c_str(), sync.noteValue);
}

// An occupied effect slot: its own settings and the block of its kind.
void DumpEffect(FieldWriter& w, const EffectSlot& slot)
{
    w.Int("effectType", slot.effectType);
    w.Int("bypass", slot.bypass);
    w.Real("outLevel", slot.outLevel);
    w.Real("outLevelDry", slot.outLevelDry);
    // Only filters and send levels have a block here; an effect of another kind is described by
    // the four common rows above alone. A new block needs a case of its own.
    switch (slot.effectType) {
    case EffectFilter:
        w.Int("filter.type", slot.filter.type);
        w.Real("filter.cutoff", slot.filter.cutoff);
        w.Real("filter.resonance", slot.filter.resonance);
        break;
    case EffectSendLevels:
        for (int32_t l = 0; l < SendLevelCount; ++l)
            w.Real(("sendLevels.level_" + std::to_string(l)).c_str(), slot.sendLevels.level[l]);
        break;
    default: break;
    }
}

// The chain text must end in its own separator, because the slot number is appended directly:
// "insert 2." with slot 3 gives "insert 2.3", and "instrument send " with slot 0 gives "instrument
// send 0". Every array passed in must have at least Group::InsertSlotCount entries, the
// instrument's own chains included. The null test has to precede IsEmpty.
void DumpChain(FieldWriter& w, const std::string& chain, EffectSlot* const* slots)
{
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
        if (const EffectSlot* slot = slots[i]; slot != nullptr && !slot->IsEmpty()) {
            w.Record(chain + std::to_string(i));
            DumpEffect(w, *slot);
        }
}

// Moves the writer through several records (source, criteria, offsets, inserts), so rows that
// belong to the "group" record must be written before this is called.
void DumpGroupSettings(FieldWriter& w, const std::string& index, const Group& group)
{
    const PlaybackMode& p = group.playbackMode;
    w.Record("source " + index);
    w.Int("type", p.type);
    w.Real("smooth", p.smooth);
    w.Real("speed", p.speed);
    DumpTempoSync(w, "noteValue_speed", p.noteValue_speed);
    w.Int("hiQuality", p.hiQuality);
    w.Int("dcFilter", p.dcFilter);
    w.Real("formantShift", p.formantShift);
    w.Real("grainLength", p.grainLength);
    w.Int("legato", p.legato);
    w.Real("sliceAttack", p.sliceAttack);
    w.Real("sliceRelease", p.sliceRelease);
    w.Int("sliceAutoPlay", p.sliceAutoPlay);
    w.Int("transientCopy", p.transientCopy);
    w.Int("transientSize", p.transientSize);
    w.Int("analysisGrainSize", p.analysisGrainSize);
    // Every criterion is written whatever its mode, so a group has a fixed number of these
    // records; criterion 1 of group 3 is "criteria 3.1".
    for (int32_t c = 0; c < StartCriteriaCount; ++c) {
        const StartCriteria& s = group.startCriteria[c];
        w.Record("criteria " + index + "." + std::to_string(c));
        w.Int("mode", s.mode);
        w.Int("key_min", s.key_min);
        w.Int("key_max", s.key_max);
        w.Int("controller", s.controller);
        w.Int("cc_min", s.cc_min);
        w.Int("cc_max", s.cc_max);
        w.Int("sliceZoneIdx", s.sliceZoneIdx);
        w.Int("sliceZoneSliceIdx", s.sliceZoneSliceIdx);
        w.Int("sequencerOnly", s.sequencerOnly);
        w.Int("cycleClass", s.cycleClass);
        w.Int("nextCriteria", s.nextCriteria);
    }
    w.Record("offsets " + index);
    w.Int("playPos.snapToZero", group.playPosOffset.snapToZero);
    w.Real("playPos.offset", group.playPosOffset.offset);
    DumpTempoSync(w, "playPos.noteValue_offset", group.playPosOffset.noteValue_offset);
    w.Int("loop.snapToZero", group.loopOffset.snapToZero);
    w.Real("loop.offsetLoopStart", group.loopOffset.offsetLoopStart);
    w.Real("loop.offsetLoopLength", group.loopOffset.offsetLoopLength);
    DumpTempoSync(w, "loop.noteValue_offsetLoopStart", group.loopOffset.noteValue_offsetLoopStart);
    DumpTempoSync(w, "loop.noteValue_offsetLoopLength", group.loopOffset.noteValue_offsetLoopLength);
    DumpChain(w, "insert " + index + ".", group.insertFx);
}

// Expects the caller to have set the "intmod" record. The common rows, frequency and pulse width
// among them, are written for every kind.
void DumpIntMod(FieldWriter& w, const IntMod& mod)
{
    w.Int("kind", mod.kind);
    DumpTargets(w, mod.targets, mod.targetCount);
    w.Int("bypass", mod.bypass);
    w.Int("retrigger", mod.retrigger);
    w.Real("frequency", mod.frequency);
    w.Real("pulseWidth", mod.pulseWidth);
    // Values in the block that does not match the kind stay out of the table, so they cannot show
    // up as differences. A kind that is neither of the two ends with the common rows.
    if (mod.kind == IntModLfo) {
        w.Int("lfo.type", mod.lfo.type);
        w.Real("lfo.delay", mod.lfo.delay);
        DumpTempoSync(w, "lfo.noteValue_delay", mod.lfo.noteValue_delay);
    } else if (mod.kind == IntModEnvelope) {
        const EnvelopeParams& e = mod.envelope;
        w.Int("envelope.type", e.type);
        w.Real("envelope.attack", e.attack);
        w.Real("envelope.hold", e.hold);
        w.Real("envelope.decay", e.decay);
        w.Real("envelope.sustain", e.sustain);
        w.Real("envelope.release", e.release);
        w.Real("envelope.atkCurving", e.atkCurving);
    }
}

void DumpExtMod(FieldWriter& w, const ExtMod& mod)
{
    DumpTargets(w, mod.targets, mod.targetCount);
    w.Int("source", mod.source);
    w.Int("ccNumber", mod.ccNumber);
    w.Int("bypass", mod.bypass);
    w.Real("delay", mod.delay);
    w.Int("useModTable", mod.useModTable);
    // The table's points, t0 onwards, appear only when the modulator uses them; otherwise
    // useModTable = 0 is the last row.
    if (mod.useModTable)
        for (int32_t p = 0; p < ExtMod::TablePointCount; ++p)
            w.Real(("t" + std::to_string(p)).c_str(), mod.modTable[p]);
}

// Constructing a std::string from a null pointer is undefined, so a String without text is turned
// into an empty one. A null name and an empty name therefore compare equal and print alike.
std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Compares with a freshly constructed VoiceGroup, so the test follows the constructor's defaults
// instead of repeating them. It must cover the same fields that DumpFields writes: a field missing
// here would let a group that differs only in that field be dropped from the table.
bool IsDefault(const VoiceGroup& group)
{
    const VoiceGroup fresh;
    return TextOf(group.name) == TextOf(fresh.name) && group.maxNumVoices == fresh.maxNumVoices && group.mode == fresh.mode &&
           group.preferReleased == fresh.preferReleased && group.msFadeTime == fresh.msFadeTime &&
           group.exclusionGroup == fresh.exclusionGroup;
}

} // namespace

// The file argument is only the label in the first column; nothing is opened under that name.
void DumpFields(std::ostream& out, const std::string& file, const Instrument& instrument)
{
    FieldWriter w(out, file);
    w.Record("instrument");
    w.Real("volume", instrument.volume);
    w.Real("pan", instrument.pan);
    w.Real("tune", instrument.tune);
    w.Int("transpose", instrument.transpose);
    w.Int("lowKey", instrument.lowKey);
    w.Int("highKey", instrument.highKey);
    w.Int("lowVelocity", instrument.lowVelocity);
    w.Int("highVelocity", instrument.highVelocity);
    w.Int("groups", instrument.GetGroupCount());
    w.Int("zones", instrument.GetZoneCount());

    for (int32_t v = 0; v < Instrument::VoiceGroupCount; ++v) {
        const VoiceGroup& group = instrument.voiceGroups[v];
        // Voice group 0 is written even when it is all defaults. For a higher number, a missing
        // record means default settings.
        if (v > 0 && IsDefault(group))
            continue;
        w.Record("voicegroup " + std::to_string(v));
        w.Text("name", TextOf(group.name));
        w.Int("maxNumVoices", group.maxNumVoices);
        w.Int("mode", group.mode);
        w.Int("preferReleased", group.preferReleased);
        w.Int("msFadeTime", group.msFadeTime);
        w.Int("exclusionGroup", group.exclusionGroup);
    }

    DumpChain(w, "instrument insert ", instrument.insertEffects);
    DumpChain(w, "instrument send ", instrument.sendEffects);

    for (int32_t g = 0; g < instrument.GetGroupCount(); ++g) {
        const Group& group = *instrument.GetGroup(g);
        const std::string index = std::to_string(g);
        w.Record("group " + index);
        w.Real("volume", group.volume);
        w.Real("pan", group.pan);
        w.Real("tune", group.tune);
        w.Int("keyTracking", group.keyTracking);
        w.Int("reverse", group.reverse);
        w.Int("releaseTrigger", group.releaseTrigger);
        w.Int("rlsTrigCounter", group.rlsTrigCounter);
        w.Int("voiceGroup", group.voiceGroup);
        // Comes after the group's own rows because it replaces the current record.
        DumpGroupSettings(w, index, group);
        // The record keeps the slot number, so with slot 0 free and slot 1 in use the first record
        // is "intmod 0.1" for group 0.
        for (int32_t i = 0; i < Group::IntModCount; ++i)
            if (const IntMod* mod = group.GetIntMod(i); mod != nullptr && mod->kind != IntModFree) {
                w.Record("intmod " + index + "." + std::to_string(i));
                DumpIntMod(w, *mod);
            }
        for (int32_t e = 0; e < Group::ExtModCount; ++e)
            if (const ExtMod* mod = group.GetExtMod(e); mod != nullptr && mod->active != 0) {
                w.Record("extmod " + index + "." + std::to_string(e));
                DumpExtMod(w, *mod);
            }
    }

    // Zones form one flat list after the groups; groupIdx is what ties a zone to its "group"
    // record.
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone& zone = *instrument.GetZone(z);
        const std::string index = std::to_string(z);
        w.Record("zone " + index);
        w.Int("groupIdx", zone.groupIndex);
        w.Int("lowKey", zone.lowKey);
        w.Int("highKey", zone.highKey);
        w.Int("lowVelocity", zone.lowVelocity);
        w.Int("highVelocity", zone.highVelocity);
        w.Int("fadeLowKey", zone.fadeLowKey);
        w.Int("fadeHighKey", zone.fadeHighKey);
        w.Int("fadeLowVelo", zone.fadeLowVelo);
        w.Int("fadeHighVelo", zone.fadeHighVelo);
        w.Int("rootKey", zone.rootKey);
        w.Real("zoneVolume", zone.zoneVolume);
        w.Real("zonePan", zone.zonePan);
        w.Real("zoneTune", zone.zoneTune);
        w.Int("sampleStart", zone.sampleStart);
        w.Int("sampleEnd", zone.sampleEnd);
        // A zone without a sample simply lacks these four rows.
        if (const Sample* sample = zone.sample) {
            w.Text("sample", sample->filePath.ToNativeText());
            w.Int("frames", sample->frameCount);
            // Works back from the rate in memory to that of the file: a sample held at 44100 with
            // 2 file frames per stored frame and a tune ratio of 1 gives 88200. Rounding to
            // nearest keeps a product such as 47999.9999 from being cut to 47999.
            w.Int("fileRate", std::lround(sample->sampleRate * sample->fileFramesPerStoredFrame * sample->tuneRatio));
            w.Int("loadedRate", sample->sampleRate);
        }
        // Loops get records of their own, which is why they follow all of the zone's rows; the
        // next zone sets its record again.
        for (int32_t l = 0; l < Zone::LoopCount; ++l) {
            const SampleLoop& loop = zone.loops[l];
            if (loop.mode == SampleLoopOff)
                continue;
            w.Record("loop " + index + "." + std::to_string(l));
            w.Int("mode", loop.mode);
            w.Int("loopStart", loop.loopStart);
            w.Int("loopLength", loop.loopLength);
            w.Int("loopCount", loop.loopCount);
            w.Int("alternatingLoop", loop.alternatingLoop);
            w.Real("loopTuning", loop.loopTuning);
            w.Int("xfadeLength", loop.xfadeLength);
        }
    }
}
