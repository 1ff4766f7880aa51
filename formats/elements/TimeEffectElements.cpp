// The Delay, Chorus, Flanger, Phaser and Reverb elements. Each tempo-synced
// value is written, as its note value, only while sync is on.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/xml/XmlLines.h"

namespace {

// Shared by the five writers below, so a new number changes the head of all these elements at
// once. The readers here do not compare against it; the version key puts what an element brings
// into the record's own version field.
constexpr uint16_t TimeEffectVersion = 0x50;

} // namespace

// Head and end take the same level and name, and the values go one level deeper, so these calls
// must be changed together. The record's own version is not written, since the head takes
// TimeEffectVersion instead. The answer is a constant 1 and tells nothing about the output.
int WriteXml(const DelayParams& d, File& file, int level)
{
    WriteXmlKindHead(file, level, "Delay", TimeEffectVersion);
    WriteXmlReal(file, level + 1, "time", d.time);
    WriteXmlReal(file, level + 1, "feedback", d.feedback);
    WriteXmlReal(file, level + 1, "panning", d.panning);
    WriteXmlReal(file, level + 1, "damping", d.damping);
    // The note value has a key of its own beside the plain time, so the reader can take either one
    // without the other.
    WriteXmlNoteValue(file, level + 1, "noteValue_time", d.noteValue_time);
    WriteXmlKindEnd(file, level, "Delay");
    return 1;
}

// Hands each pair to the key listed under its name, which stores the value in one field of the
// record. A field without a pair keeps what the caller put there, so defaults must be set before
// the call. This matters for noteValue_time, which the writer may leave out.
int32_t ReadXml(DelayParams& d, const XmlAttributeList& pairs)
{
    // Built at the first call and shared by later ones, which works because it holds pointers to
    // members and nothing of a particular record.
    static const XmlKeyTable<DelayParams> keys({
        {"version", &VersionKey<&DelayParams::version>},
        {"time", &RealKey<&DelayParams::time>},
        {"feedback", &RealKey<&DelayParams::feedback>},
        {"panning", &RealKey<&DelayParams::panning>},
        {"damping", &RealKey<&DelayParams::damping>},
        {"noteValue_time", &NoteValueKey<&DelayParams::noteValue_time>},
    });
    return keys.ApplyPairs(d, pairs);
}

// The names written here must match the keys of the reader below letter for letter, or a saved
// value no longer finds its field on reading.
int WriteXml(const ChorusParams& c, File& file, int level)
{
    WriteXmlKindHead(file, level, "Chorus", TimeEffectVersion);
    WriteXmlReal(file, level + 1, "depth", c.depth);
    WriteXmlReal(file, level + 1, "speed", c.speed);
    WriteXmlReal(file, level + 1, "phase", c.phase);
    WriteXmlNoteValue(file, level + 1, "noteValue_speed", c.noteValue_speed);
    WriteXmlKindEnd(file, level, "Chorus");
    return 1;
}

// The keys are bound to ChorusParams. Flanger and Phaser also have "depth", "speed" and "phase",
// but their tables lead to members of their own types, so the tables cannot be exchanged.
int32_t ReadXml(ChorusParams& c, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<ChorusParams> keys({
        {"version", &VersionKey<&ChorusParams::version>},
        {"depth", &RealKey<&ChorusParams::depth>},
        {"speed", &RealKey<&ChorusParams::speed>},
        {"phase", &RealKey<&ChorusParams::phase>},
        {"noteValue_speed", &NoteValueKey<&ChorusParams::noteValue_speed>},
    });
    return keys.ApplyPairs(c, pairs);
}

// Has the values of the Chorus plus feedback and color. A further value needs both a line here and
// an entry in the table below.
int WriteXml(const FlangerParams& f, File& file, int level)
{
    WriteXmlKindHead(file, level, "Flanger", TimeEffectVersion);
    WriteXmlReal(file, level + 1, "depth", f.depth);
    WriteXmlReal(file, level + 1, "feedback", f.feedback);
    WriteXmlReal(file, level + 1, "speed", f.speed);
    WriteXmlReal(file, level + 1, "phase", f.phase);
    WriteXmlReal(file, level + 1, "color", f.color);
    WriteXmlNoteValue(file, level + 1, "noteValue_speed", f.noteValue_speed);
    WriteXmlKindEnd(file, level, "Flanger");
    return 1;
}

int32_t ReadXml(FlangerParams& f, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<FlangerParams> keys({
        {"version", &VersionKey<&FlangerParams::version>},
        {"depth", &RealKey<&FlangerParams::depth>},
        {"feedback", &RealKey<&FlangerParams::feedback>},
        {"speed", &RealKey<&FlangerParams::speed>},
        {"phase", &RealKey<&FlangerParams::phase>},
        {"color", &RealKey<&FlangerParams::color>},
        {"noteValue_speed", &NoteValueKey<&FlangerParams::noteValue_speed>},
    });
    return keys.ApplyPairs(f, pairs);
}

int WriteXml(const PhaserParams& p, File& file, int level)
{
    WriteXmlKindHead(file, level, "Phaser", TimeEffectVersion);
    WriteXmlReal(file, level + 1, "depth", p.depth);
    WriteXmlReal(file, level + 1, "feedback", p.feedback);
    WriteXmlReal(file, level + 1, "speed", p.speed);
    WriteXmlReal(file, level + 1, "phase", p.phase);
    WriteXmlNoteValue(file, level + 1, "noteValue_speed", p.noteValue_speed);
    WriteXmlKindEnd(file, level, "Phaser");
    return 1;
}

// Differs from the Flanger table by having no "color", because PhaserParams is written without
// one.
int32_t ReadXml(PhaserParams& p, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<PhaserParams> keys({
        {"version", &VersionKey<&PhaserParams::version>},
        {"depth", &RealKey<&PhaserParams::depth>},
        {"feedback", &RealKey<&PhaserParams::feedback>},
        {"speed", &RealKey<&PhaserParams::speed>},
        {"phase", &RealKey<&PhaserParams::phase>},
        {"noteValue_speed", &NoteValueKey<&PhaserParams::noteValue_speed>},
    });
    return keys.ApplyPairs(p, pairs);
}

// No value here has a note value, so unlike in the four elements above nothing depends on tempo
// sync.
int WriteXml(const ReverbParams& r, File& file, int level)
{
    WriteXmlKindHead(file, level, "Reverb", TimeEffectVersion);
    WriteXmlReal(file, level + 1, "preDelay", r.preDelay);
    WriteXmlReal(file, level + 1, "roomsize", r.roomsize);
    WriteXmlReal(file, level + 1, "stereo", r.stereo);
    WriteXmlReal(file, level + 1, "color", r.color);
    WriteXmlReal(file, level + 1, "filter", r.filter);
    WriteXmlKindEnd(file, level, "Reverb");
    return 1;
}

// The version belongs to the element's head and the other values to its content, yet they arrive
// in one list of pairs, so a single table serves both.
int32_t ReadXml(ReverbParams& r, const XmlAttributeList& pairs)
{
    static const XmlKeyTable<ReverbParams> keys({
        {"version", &VersionKey<&ReverbParams::version>},
        {"preDelay", &RealKey<&ReverbParams::preDelay>},
        {"roomsize", &RealKey<&ReverbParams::roomsize>},
        {"stereo", &RealKey<&ReverbParams::stereo>},
        {"color", &RealKey<&ReverbParams::color>},
        {"filter", &RealKey<&ReverbParams::filter>},
    });
    return keys.ApplyPairs(r, pairs);
}
