/*
 * Writes and reads the two modulator elements, V2_IntMod and V2_ExtMod, with their target lists,
 * the one kind element of an internal modulator and the table of an external one. Callers ask
 * IsWritable before writing, since the writers do not repeat all of its tests. Reading works on
 * flat pair lists: the targets go through ReadTargets, the rest through one key table per record.
 * The order matters in both readers, because a correction made at the end depends on values read
 * before it: the pitch depth on the envelope's version, the table's lower limit on the source.
 */
#include "formats/elements/ModulatorElements.h"

#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/ModTargetNames.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "formats/xml/XmlPatchReceiver.h"
#include "formats/xml/XmlTempoSync.h"
#include "gp/src/Files/File.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {


// Envelopes of pitch targets written before this version ran three times
// as deep on the dbd type.
constexpr uint16_t DbdPitchScaleVersion = 0x70;
// The tag that ModTargetNames stores as "pitch".
constexpr int32_t PitchTag = 6;

// Answers an empty text, not null, for a value out of range or without a name, because the callers
// pass the result on to be formatted as a string.
template <std::size_t N>
const char* NameOf(const char* const (&names)[N], int32_t value)
{
    return value >= 0 && value < int32_t(N) && names[value] != nullptr ? names[value] : "";
}

// A "type" key over one enumeration's names.
template <auto Member, const auto& Names>
bool TypeKey(auto& target, int32_t, const char* value)
{
    // The position in the names array is the stored value, so reordering an array changes the
    // meaning of existing values. An unknown name keeps the member as it was.
    int32_t type = FindXmlName(Names, value);
    if (type < 0)
        return false;
    XmlFields(target).*Member = type;
    return true;
}

// An index read from a document, held within the range its lists have.
template <auto Member, int32_t Low, int32_t High>
bool HeldIntegerKey(auto& target, int32_t, const char* value)
{
    // Clamping is done in 64 bits, before the narrowing, so a huge number ends at High and does
    // not wrap round. With the range 1..StepCount, "0" becomes 1.
    XmlFields(target).*Member = int32_t(std::clamp<int64_t>(ParseXmlInteger(value), Low, High));
    return true;
}

// --- Targets ---

bool HasNamedTarget(const ModTarget* targets, int32_t targetCount)
{
    // The count comes from the record and may be out of range; clamping keeps the loop inside the
    // array and turns a negative count into an empty list.
    int32_t n = std::clamp(targetCount, 0, ModTargetCount);
    for (int32_t i = 0; i < n; ++i)
        if (GetModTargetName(targets[i].target) != nullptr)
            return true;
    return false;
}

void WriteTargets(File& file, int level, const ModTarget* targets, int32_t targetCount)
{
    int32_t n = std::clamp(targetCount, 0, ModTargetCount);
    // The empty form depends on the count alone. Entries that all lack a name still give an
    // opening and a closing line with nothing between them.
    if (n == 0) {
        Stream::WriteIndentedLine(file, level, "<Targets/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<Targets>");
    for (int32_t i = 0; i < n; ++i) {
        const char* name = GetModTargetName(targets[i].target);
        // An entry without a name is left out, but the others keep their array positions: with
        // entries 0 and 2 named, the indices are 0 and 2, and reading them back gives a count of
        // 3.
        if (name == nullptr)
            continue;
        Stream::WriteIndentedLine(file, level + 1, "<Target index=\"%d\">", i);
        WriteXmlKeyword(file, level + 2, "target", name);
        WriteXmlReal(file, level + 2, "intensity", targets[i].intensity);
        // The owner's index is written only for tags that need one; for the others a read leaves
        // targetObjIdx as it was.
        if (ModTargetHasObjectIndex(targets[i].target))
            WriteXmlInteger(file, level + 2, "targetObjIdx", targets[i].targetObjIdx);
        Stream::WriteIndentedLine(file, level + 1, "</Target>");
    }
    Stream::WriteIndentedLine(file, level, "</Targets>");
}

// The targets list: each Target's "index" selects the entry its pairs set.
// An index outside the entries, and pairs before any index, set nothing;
// the count is the last valid index read plus 1.
int32_t ReadTargets(ModTarget* targets, int32_t& targetCount, const XmlAttributeList& list)
{
    // current is the entry that the following pairs belong to, -1 while there is none. The list is
    // flat, so this is the only link between a pair and its Target.
    int32_t taken = 0, current = -1, count = 0;
    for (const XmlAttribute& pair : list.pairs) {
        if (std::strcmp(pair.name, "index") == 0) {
            int32_t index = ParseXmlIndex(pair.value);
            // A bad index also ends the previous entry; otherwise the pairs after it would
            // overwrite that entry. The index itself still counts as taken.
            current = index >= 0 && index < ModTargetCount ? index : -1;
            if (current >= 0)
                count = current + 1;
            ++taken;
            continue;
        }
        if (current < 0)
            continue;
        ModTarget& entry = targets[current];
        int32_t tag;
        if (std::strcmp(pair.name, "target") == 0) {
            // An unknown target name keeps the entry's old tag and is not counted, but the entry
            // stays current, so its intensity and object index are still read.
            if (!FindModTargetId(pair.value, tag))
                continue;
            entry.target = int16_t(tag);
        } else if (std::strcmp(pair.name, "intensity") == 0) {
            StoreXmlReal(entry.intensity, pair.value);
        } else if (std::strcmp(pair.name, "targetObjIdx") == 0) {
            StoreXmlInteger(entry.targetObjIdx, pair.value);
        } else {
            continue;
        }
        ++taken;
    }
    // Set even when the list is empty, which gives 0. Only the count is reset: entries the list
    // does not mention keep their old contents.
    targetCount = count;
    return taken;
}

// --- Key tables ---

const XmlKeyTable<IntMod>& IntModKeys()
{
    using M = IntMod;
    static const XmlKeyTable<IntMod> keys({
        {"routersOpen", &BoolKey<&M::routersOpen>},
        {"bypass", &BoolKey<&M::bypass>},
        {"retrigger", &BoolKey<&M::retrigger>},
        {"legacyVolumeEnvBehaviour", &BoolKey<&M::legacyVolumeEnvBehaviour>},
        {"classID", &IntegerKey<&M::classID>},
        {"name", &TextKey<&M::name>},
        {"frequency", &RealKey<&M::frequency>},
        {"pulseWidth", &RealKey<&M::pulseWidth>},
        {"noteValue_frequency", &NoteValueKey<&M::noteValue_frequency>},
        {"version", &VersionKey<&M::version>},
    });
    return keys;
}

const XmlKeyTable<LfoParams>& LfoKeys()
{
    using P = LfoParams;
    static const XmlKeyTable<LfoParams> keys({
        {"type", &TypeKey<&P::type, LfoTypeNames>},
        {"delay", &RealKey<&P::delay>},
        {"noteValue_delay", &NoteValueKey<&P::noteValue_delay>},
        {"levelSine", &RealKey<&P::levelSine>},
        {"levelRectangle", &RealKey<&P::levelRectangle>},
        {"levelTriangle", &RealKey<&P::levelTriangle>},
        {"levelSawtooth", &RealKey<&P::levelSawtooth>},
        {"levelRandom", &RealKey<&P::levelRandom>},
        {"version", &VersionKey<&P::version>},
    });
    return keys;
}

const XmlKeyTable<EnvelopeParams>& EnvelopeKeys()
{
    using P = EnvelopeParams;
    // The highest valid stage index. The three stage positions are held to it because they refer
    // to places in the stage arrays.
    constexpr int32_t LastStage = P::StageCount - 1;
    // Built by a function, since the numbered names have to be generated. The key "break" maps to
    // dbd_break, as break is a reserved word in C++ and can't name a member.
    static const XmlKeyTable<EnvelopeParams> keys([] {
        std::vector<XmlKeyTable<EnvelopeParams>::Key> list = {
            {"type", &TypeKey<&P::type, EnvelopeTypeNames>},
            {"atkCurving", &RealKey<&P::atkCurving>},
            {"attack", &RealKey<&P::attack>},
            {"decay", &RealKey<&P::decay>},
            {"hold", &RealKey<&P::hold>},
            {"release", &RealKey<&P::release>},
            {"sustain", &RealKey<&P::sustain>},
            {"break", &RealKey<&P::dbd_break>},
            {"decay1", &RealKey<&P::decay1>},
            {"decay2", &RealKey<&P::decay2>},
            {"notevalue_attack", &NoteValueKey<&P::notevalue_attack>},
            {"notevalue_decay", &NoteValueKey<&P::notevalue_decay>},
            {"notevalue_hold", &NoteValueKey<&P::notevalue_hold>},
            {"notevalue_release", &NoteValueKey<&P::notevalue_release>},
            {"notevalue_decay1", &NoteValueKey<&P::notevalue_decay1>},
            {"notevalue_decay2", &NoteValueKey<&P::notevalue_decay2>},
            {"notevalue_grid", &NoteValueKey<&P::notevalue_grid>},
            {"releaseEnd", &HeldIntegerKey<&P::releaseEnd, 0, LastStage>},
            {"loopStart", &HeldIntegerKey<&P::loopStart, 0, LastStage>},
            {"loopEnd", &HeldIntegerKey<&P::loopEnd, 0, LastStage>},
            {"version", &VersionKey<&P::version>},
        };
        for (int i = 0; i < P::StageCount; ++i) {
            // The third value, i, is handed to the handler with each call and tells it which array
            // element to set, so one StageKey serves all stages. The names come from Numbered, as
            // in the writer, so both sides agree.
            list.push_back({Numbered("time", i), &StageKey<&P::time>, i});
            list.push_back({Numbered("level", i), &StageKey<&P::level>, i});
            list.push_back({Numbered("slope", i), &StageKey<&P::slope>, i});
        }
        return list;
    }());
    return keys;
}

const XmlKeyTable<StepModParams>& StepModKeys()
{
    using P = StepModParams;
    static const XmlKeyTable<StepModParams> keys([] {
        std::vector<XmlKeyTable<StepModParams>::Key> list = {
            {"type", &TypeKey<&P::type, StepModTypeNames>},
            {"snapTo12", &BoolKey<&P::snapTo12>},
            {"singleTrigger", &BoolKey<&P::singleTrigger>},
            {"numSteps", &HeldIntegerKey<&P::numSteps, 1, P::StepCount>},
            {"version", &VersionKey<&P::version>},
        };
        // There is a key for every step, whatever numSteps says, matching the writer, which also
        // writes them all.
        for (int i = 0; i < P::StepCount; ++i)
            list.push_back({Numbered("step_", i), &StageKey<&P::steps>, i});
        return list;
    }());
    return keys;
}

const XmlKeyTable<EnvFollowParams>& EnvFollowKeys()
{
    using P = EnvFollowParams;
    static const XmlKeyTable<EnvFollowParams> keys({
        {"type", &TypeKey<&P::type, EnvFollowTypeNames>},
        {"attack", &RealKey<&P::attack>},
        {"decay", &RealKey<&P::decay>},
        {"gain", &RealKey<&P::gain>},
        {"adaptionSpeed", &RealKey<&P::adaptionSpeed>},
        {"version", &VersionKey<&P::version>},
    });
    return keys;
}

const XmlKeyTable<GlideParams>& GlideKeys()
{
    using P = GlideParams;
    static const XmlKeyTable<GlideParams> keys({
        {"type", &TypeKey<&P::type, GlideTypeNames>},
        {"coef", &RealKey<&P::coef>},
        {"notevalue_coef", &NoteValueKey<&P::notevalue_coef>},
        {"version", &VersionKey<&P::version>},
    });
    return keys;
}

bool ReadSource(ExtMod& mod, int32_t, const char* value)
{
    int32_t source = FindXmlName(ExtModSourceNames, value);
    if (source < 0)
        return false;
    // The source is a uint8_t, so the check above must come first: -1 would turn into 255 here.
    mod.source = uint8_t(source);
    return true;
}

const XmlKeyTable<ExtMod>& ExtModKeys()
{
    using M = ExtMod;
    static const XmlKeyTable<ExtMod> keys({
        {"tableOpen", &BoolKey<&M::tableOpen>},
        {"bypass", &BoolKey<&M::bypass>},
        {"legacyStatModBehaviour", &BoolKey<&M::legacyStatModBehaviour>},
        {"source", &ReadSource},
        {"ccNumber", &IntegerKey<&M::ccNumber>},
        {"classID", &IntegerKey<&M::classID>},
        {"name", &TextKey<&M::name>},
        {"delay", &RealKey<&M::delay>},
        {"initialValue", &IntegerKey<&M::initialValue>},
        {"version", &VersionKey<&M::version>},
    });
    return keys;
}

void WriteKindHead(File& file, int level, const char* element, const char* type, uint16_t version)
{
    Stream::WriteIndentedLine(file, level, "<%s type=\"%s\" version=\"%s\">", element, type,
                              XmlVersionText(version).text);
}

} // namespace

bool ParseModTablePoint(const char* name, int32_t& point)
{
    if (name[0] != 't')
        return false;
    // Skips what may stand before a number, blanks and one sign, to make sure that a digit
    // follows. This keeps other keys beginning with t apart: "tableOpen" fails at its second
    // letter, and point is left unchanged.
    const char* p = name + 1;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // Parses again from just after the t, so the sign counts. "t12" gives 12, "t-3" gives 0, and a
    // number past the table gives its last point.
    point = int32_t(std::clamp<int64_t>(ParseXmlInteger(name + 1), 0, ExtMod::TablePointCount - 1));
    return true;
}

bool IsWritable(const IntMod& mod)
{
    // Relies on the kinds lying in one unbroken run from IntModLfo to IntModGlide; a new kind must
    // go inside it. A modulator without a named target is not worth an element, since its target
    // list would have no entries.
    return mod.kind >= IntModLfo && mod.kind <= IntModGlide && HasNamedTarget(mod.targets, mod.targetCount);
}

bool IsWritable(const ExtMod& mod)
{
    // Source 0 counts as unset here. WriteXml tests active again, but neither the source nor the
    // targets.
    return mod.active == 1 && mod.source != 0 && HasNamedTarget(mod.targets, mod.targetCount);
}

int WriteXml(const IntMod& mod, File& file, int32_t index, int level)
{
    Stream::WriteIndentedLine(file, level, "<V2_IntMod index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(IntMod::CurrentVersion).text);
    WriteTargets(file, level + 1, mod.targets, mod.targetCount);
    int n = level + 1;
    WriteXmlBool(file, n, "routersOpen", mod.routersOpen);
    WriteXmlBool(file, n, "bypass", mod.bypass);
    WriteXmlBool(file, n, "retrigger", mod.retrigger);
    WriteXmlBool(file, n, "legacyVolumeEnvBehaviour", mod.legacyVolumeEnvBehaviour);
    WriteXmlInteger(file, n, "classID", mod.classID);
    WriteXmlText(file, n, "name", mod.name.Text());
    // Only these two kinds write a frequency and its note value, and only the LFO writes a pulse
    // width. For the other kinds a read leaves these fields as they were.
    if (mod.kind == IntModLfo || mod.kind == IntModStepModulator) {
        WriteXmlReal(file, n, "frequency", mod.frequency);
        WriteXmlNoteValue(file, n, "noteValue_frequency", mod.noteValue_frequency);
    }
    if (mod.kind == IntModLfo)
        WriteXmlReal(file, n, "pulseWidth", mod.pulseWidth);
    // The kind is not stored as a number: the kind element's own tag tells the reader which it
    // was. A kind outside the five writes no such element.
    switch (mod.kind) {
    case IntModLfo: WriteXml(mod.lfo, file, n); break;
    case IntModEnvelope: WriteXml(mod.envelope, file, n); break;
    case IntModStepModulator: WriteXml(mod.arpegg, file, n); break;
    case IntModEnvelopeFollower: WriteXml(mod.envFollow, file, n); break;
    case IntModGlide: WriteXml(mod.glide, file, n); break;
    default: break;
    }
    Stream::WriteIndentedLine(file, level, "</V2_IntMod>");
    return 1;
}

int WriteXml(const LfoParams& lfo, File& file, int level)
{
    WriteKindHead(file, level, "LFO", NameOf(LfoTypeNames, lfo.type), LfoParams::CurrentVersion);
    int n = level + 1;
    WriteXmlReal(file, n, "delay", lfo.delay);
    WriteXmlNoteValue(file, n, "noteValue_delay", lfo.noteValue_delay);
    // The five levels are written for type 5 alone. A reader of another type finds no such keys
    // and leaves them unchanged.
    if (lfo.type == 5) {
        WriteXmlReal(file, n, "levelSine", lfo.levelSine);
        WriteXmlReal(file, n, "levelRectangle", lfo.levelRectangle);
        WriteXmlReal(file, n, "levelTriangle", lfo.levelTriangle);
        WriteXmlReal(file, n, "levelSawtooth", lfo.levelSawtooth);
        WriteXmlReal(file, n, "levelRandom", lfo.levelRandom);
    }
    Stream::WriteIndentedLine(file, level, "</LFO>");
    return 1;
}

int WriteXml(const EnvelopeParams& e, File& file, int level)
{
    WriteKindHead(file, level, "Envelope", NameOf(EnvelopeTypeNames, e.type), EnvelopeParams::CurrentVersion);
    int n = level + 1;
    // Each type writes only its own fields, although the reader accepts the keys of all three
    // whatever the type. An unknown type gives an element with a head and no content.
    switch (e.type) {
    case 0:
        WriteXmlReal(file, n, "atkCurving", e.atkCurving);
        WriteXmlReal(file, n, "attack", e.attack);
        WriteXmlReal(file, n, "decay", e.decay);
        WriteXmlReal(file, n, "hold", e.hold);
        WriteXmlReal(file, n, "release", e.release);
        WriteXmlReal(file, n, "sustain", e.sustain);
        WriteXmlNoteValue(file, n, "notevalue_attack", e.notevalue_attack);
        WriteXmlNoteValue(file, n, "notevalue_decay", e.notevalue_decay);
        WriteXmlNoteValue(file, n, "notevalue_hold", e.notevalue_hold);
        WriteXmlNoteValue(file, n, "notevalue_release", e.notevalue_release);
        break;
    case 2:
        WriteXmlReal(file, n, "decay1", e.decay1);
        WriteXmlReal(file, n, "break", e.dbd_break);
        WriteXmlReal(file, n, "decay2", e.decay2);
        WriteXmlNoteValue(file, n, "notevalue_decay1", e.notevalue_decay1);
        WriteXmlNoteValue(file, n, "notevalue_decay2", e.notevalue_decay2);
        break;
    case 1: {
        WriteXmlInteger(file, n, "releaseEnd", e.releaseEnd);
        WriteXmlInteger(file, n, "loopStart", e.loopStart);
        WriteXmlInteger(file, n, "loopEnd", e.loopEnd);
        // releaseEnd is the last stage in use, not a count, so the loop includes it: 3 writes
        // stages 0 to 3. The limit keeps the arrays from being read past their end; a negative
        // value writes no stages.
        int32_t last = std::min(e.releaseEnd, EnvelopeParams::StageCount - 1);
        for (int32_t i = 0; i <= last; ++i) {
            WriteXmlReal(file, n, Numbered("time", i).c_str(), e.time[i]);
            WriteXmlReal(file, n, Numbered("level", i).c_str(), e.level[i]);
            WriteXmlReal(file, n, Numbered("slope", i).c_str(), e.slope[i]);
        }
        WriteXmlNoteValue(file, n, "notevalue_grid", e.notevalue_grid);
        break;
    }
    default: break;
    }
    Stream::WriteIndentedLine(file, level, "</Envelope>");
    return 1;
}

int WriteXml(const StepModParams& s, File& file, int level)
{
    // The first type name is written without looking at s.type, which fits the reader: it sets the
    // type to 0 before it applies the pairs.
    WriteKindHead(file, level, "Arpegg", StepModTypeNames[0], StepModParams::CurrentVersion);
    int n = level + 1;
    WriteXmlBool(file, n, "snapTo12", s.snapTo12);
    WriteXmlInteger(file, n, "numSteps", s.numSteps);
    WriteXmlBool(file, n, "singleTrigger", s.singleTrigger);
    for (int i = 0; i < StepModParams::StepCount; ++i)
        WriteXmlReal(file, n, Numbered("step_", i).c_str(), s.steps[i]);
    Stream::WriteIndentedLine(file, level, "</Arpegg>");
    return 1;
}

int WriteXml(const EnvFollowParams& f, File& file, int level)
{
    WriteKindHead(file, level, "EnvFollow", NameOf(EnvFollowTypeNames, f.type), EnvFollowParams::CurrentVersion);
    int n = level + 1;
    WriteXmlReal(file, n, "attack", f.attack);
    WriteXmlReal(file, n, "decay", f.decay);
    WriteXmlReal(file, n, "gain", f.gain);
    // As with the LFO levels, this field belongs to one type only.
    if (f.type == 0)
        WriteXmlReal(file, n, "adaptionSpeed", f.adaptionSpeed);
    Stream::WriteIndentedLine(file, level, "</EnvFollow>");
    return 1;
}

int WriteXml(const GlideParams& g, File& file, int level)
{
    WriteKindHead(file, level, "Glide", NameOf(GlideTypeNames, g.type), GlideParams::CurrentVersion);
    WriteXmlReal(file, level + 1, "coef", g.coef);
    WriteXmlNoteValue(file, level + 1, "notevalue_coef", g.notevalue_coef);
    Stream::WriteIndentedLine(file, level, "</Glide>");
    return 1;
}

int WriteXml(const ExtMod& mod, File& file, int32_t index, int level)
{
    // Nothing has been written at this point, so an inactive modulator leaves no trace in the
    // file.
    if (mod.active != 1)
        return 0;
    Stream::WriteIndentedLine(file, level, "<V2_ExtMod index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(ExtMod::CurrentVersion).text);
    WriteTargets(file, level + 1, mod.targets, mod.targetCount);
    int n = level + 1;
    WriteXmlBool(file, n, "tableOpen", mod.tableOpen);
    WriteXmlKeyword(file, n, "source", NameOf(ExtModSourceNames, mod.source));
    // The controller number means something only when the source is a MIDI controller; for other
    // sources it is dropped.
    if (mod.source == ExtModSourceMidiCC)
        WriteXmlInteger(file, n, "ccNumber", mod.ccNumber);
    WriteXmlBool(file, n, "bypass", mod.bypass);
    WriteXmlBool(file, n, "legacyStatModBehaviour", mod.legacyStatModBehaviour);
    WriteXmlReal(file, n, "delay", mod.delay);
    WriteXmlInteger(file, n, "classID", mod.classID);
    WriteXmlText(file, n, "name", mod.name.Text());
    WriteXmlInteger(file, n, "initialValue", mod.initialValue);
    // The table comes last, inside the element. When it is not in use no ModTable is written, and
    // the reader is then given null for it.
    if (mod.useModTable)
        WriteXmlModTable(mod, file, n);
    Stream::WriteIndentedLine(file, level, "</V2_ExtMod>");
    return 1;
}

int WriteXmlModTable(const ExtMod& mod, File& file, int level)
{
    Stream::WriteIndentedLine(file, level, "<ModTable version=\"0.0\">");
    for (int i = 0; i < ExtMod::TablePointCount; ++i)
        if (mod.modTableNodes[i / 32] >> (i % 32) & 1)
            WriteXmlReal(file, level + 1, Numbered("t", i).c_str(), mod.modTable[i]);
    Stream::WriteIndentedLine(file, level, "</ModTable>");
    return 1;
}

int32_t ReadXml(IntMod& mod, const XmlAttributeList& targets, const XmlAttributeList& params,
                const XmlAttributeList& kindElement)
{
    int32_t taken = ReadTargets(mod.targets, mod.targetCount, targets);
    taken += IntModKeys().ApplyPairs(mod, params);
    // The element's tag sets the kind. With an unknown tag the kind stays as it was and the
    // element adds nothing to the count.
    switch (kindElement.tag) {
    case KindLfo:
        mod.kind = IntModLfo;
        taken += ReadXml(mod.lfo, kindElement);
        break;
    case KindEnvelope:
        mod.kind = IntModEnvelope;
        taken += ReadXml(mod.envelope, kindElement);
        // This needs the targets, the envelope's type and its version, so it can only run after
        // all of them have been read. Intensities of pitch targets are cut to a third: 0.9 from an
        // older document becomes 0.3.
        if (mod.envelope.type == EnvelopeDbd && mod.envelope.version < DbdPitchScaleVersion)
            for (ModTarget& target : mod.targets)
                if (target.target == PitchTag)
                    target.intensity *= 0.33333334f;
        break;
    case KindArpegg:
        mod.kind = IntModStepModulator;
        taken += ReadXml(mod.arpegg, kindElement);
        break;
    case KindEnvFollow:
        mod.kind = IntModEnvelopeFollower;
        taken += ReadXml(mod.envFollow, kindElement);
        break;
    case KindGlide:
        mod.kind = IntModGlide;
        taken += ReadXml(mod.glide, kindElement);
        break;
    default: break;
    }
    return taken;
}

int32_t ReadXml(LfoParams& lfo, const XmlAttributeList& list) { return LfoKeys().ApplyPairs(lfo, list); }
int32_t ReadXml(EnvelopeParams& e, const XmlAttributeList& list) { return EnvelopeKeys().ApplyPairs(e, list); }

int32_t ReadXml(StepModParams& steps, const XmlAttributeList& list)
{
    // The default for a list whose type is missing or unknown, as TypeKey stores nothing then.
    steps.type = 0;
    return StepModKeys().ApplyPairs(steps, list);
}

int32_t ReadXml(EnvFollowParams& f, const XmlAttributeList& list) { return EnvFollowKeys().ApplyPairs(f, list); }
int32_t ReadXml(GlideParams& g, const XmlAttributeList& list) { return GlideKeys().ApplyPairs(g, list); }

int32_t ReadXml(ExtMod& mod, const XmlAttributeList& targets, const XmlAttributeList& params,
                const XmlAttributeList* modTable)
{
    int32_t taken = ReadTargets(mod.targets, mod.targetCount, targets);
    // No key carries this flag; the element's presence implies it. Without it the modulator would
    // not be written again.
    mod.active = 1;
    // Must come before the table, whose final step looks at mod.source.
    taken += ExtModKeys().ApplyPairs(mod, params);
    // A null table leaves the flags and points of the table as they were.
    if (modTable != nullptr)
        taken += ReadXmlModTable(mod, *modTable);
    return taken;
}

int32_t ReadXmlModTable(ExtMod& mod, const XmlAttributeList& list)
{
    mod.useModTable = 1;
    mod.modTableValid = 1;
    // The old marks have to go first, or points from an earlier table would count as nodes and be
    // written with the new ones. The values themselves are not cleared.
    std::fill(std::begin(mod.modTableNodes), std::end(mod.modTableNodes), 0u);
    // previous is the last point accepted, -1 before the first, and is where the next line starts.
    int32_t taken = 0, previous = -1;
    const std::vector<XmlAttribute>& pairs = list.pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const XmlAttribute& pair = pairs[k];
        int32_t i;
        if (std::strcmp(pair.name, "version") == 0) {
            // Of several version pairs in a row only the last is stored; the earlier ones are
            // merely counted.
            if (k + 1 < pairs.size() && std::strcmp(pairs[k + 1].name, "version") == 0) {
                ++taken;
                continue;
            }
            StoreXmlVersion(mod.version, pair.value);
            ++taken;
            continue;
        }
        if (!ParseModTablePoint(pair.name, i))
            continue;
        // A value that is no finite float is not a point.
        float value = std::numeric_limits<float>::quiet_NaN();
        StoreXmlReal(value, pair.value);
        // Only NaN differs from itself, so this catches a value that StoreXmlReal did not replace.
        // The point is then ignored: no mark, no count, and the next line is drawn across it.
        if (value != value)
            continue;
        mod.modTable[i] = value;
        mod.modTableNodes[i / 32] |= 1u << (i % 32);
        // Fills the gap from the previous point evenly: with t0 = 0 and t4 = 1 the step is 0.25,
        // and points 1 to 3 become 0.25, 0.5 and 0.75. They get no mark, so they are not written
        // as nodes. Neighbouring or descending points have no gap to fill.
        if (previous >= 0 && previous < i - 1) {
            float step = (mod.modTable[i] - mod.modTable[previous]) / float(i - previous);
            float v = mod.modTable[previous];
            for (int32_t j = previous + 1; j < i; ++j) {
                v += step;
                mod.modTable[j] = v;
            }
        }
        previous = i;
        ++taken;
    }
    // For sources other than pitch bend and key position, values below zero are raised to zero.
    // This is done after the filling, so the lines keep their slope: t0 = -1 and t4 = 1 give 0, 0,
    // 0, 0.5 and 1.
    if (mod.source != ExtModSourcePitchBend && mod.source != ExtModSourceKeyPos)
        for (float& point : mod.modTable)
            point = std::max(point, 0.0f);
    return taken;
}
