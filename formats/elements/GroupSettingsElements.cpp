/*
 * Reads and writes the settings elements of a group: playback mode, start criteria, and the
 * offsets of play position and loop. Each type has a key table, built at its first read, that
 * stores pairs into the matching members. The writers name a mode by its place in a name array,
 * write only the values that mode uses, and shorten settings at rest to an empty element or to
 * nothing. The readers of playback mode and offsets pass the result to a Hold function once all
 * pairs are in.
 */
#include "formats/elements/GroupSettingsElements.h"

#include "engine/model/GroupSettings.h"
#include "engine/model/ValueRanges.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "formats/xml/XmlTempoSync.h"
#include "gp/src/Files/File.h"

namespace {

// The position is the number kept in PlaybackMode::type, so entries may be added at the end but
// not moved. The first has no name, as the writer stores that mode without a type value.
constexpr const char* PlaybackModeNames[] = {nullptr, "tone_machine", "time_machine", "streaming", "slice_machine",
                                             "time_machine2"};
// Positions are the numbers kept in StartCriteria::mode; the null stands for no criterion, which
// is not written.
constexpr const char* CriteriaModeNames[] = {nullptr, "on_key", "on_controller", "cycle_round_robin",
                                             "cycle_random", "slice_trigger"};
// Positions are the numbers kept in nextCriteria, counted from 0, so here the first entry is a
// real value.
constexpr const char* ConnectiveNames[] = {"and", "and_not", "or"};

// Before this version the playback mode's legato was stored as "retrigger".
constexpr uint16_t LegatoKeyVersion = 0x90;
// Offsets below this are not stored (the float nearest to 1e-9).
constexpr float OffsetThreshold = 1e-9f;

// Stores the position of the name in Names: "on_controller" gives mode 2. An unknown name answers
// false and leaves the member as it was.
template <auto Member, const auto& Names>
bool NamedKey(auto& target, int32_t, const char* value)
{
    int32_t n = FindXmlName(Names, value);
    if (n < 0)
        return false;
    XmlFields(target).*Member = n;
    return true;
}

// The playback mode being read and the legato of older documents.
struct PlaybackReading {
    // The mode is filled in place, while retrigger waits beside it: whether it counts depends on
    // the version, which may come later in the list.
    PlaybackMode& mode;
    bool retrigger = false;
};

// Leads the shared key actions from the reading to the mode they fill.
PlaybackMode& XmlFields(PlaybackReading& reading) { return reading.mode; }

// Only notes the value; ReadXml decides whether it becomes the legato.
bool ReadRetrigger(PlaybackReading& r, int32_t, const char* value)
{
    r.retrigger = IsXmlYes(value);
    return true;
}

// Holds the keys of every mode, so the order of "type" and the values makes no difference and
// values of another mode are stored as well.
const XmlKeyTable<PlaybackReading>& PlaybackKeys()
{
    using P = PlaybackMode;
    static const XmlKeyTable<PlaybackReading> keys({
        {"type", &NamedKey<&P::type, PlaybackModeNames>},
        {"speed", &RealKey<&P::speed>},
        {"smooth", &RealKey<&P::smooth>},
        {"retrigger", &ReadRetrigger},
        {"legato", &BoolKey<&P::legato>},
        {"noteValue_speed", &NoteValueKey<&P::noteValue_speed>},
        {"formantShift", &RealKey<&P::formantShift>},
        {"grainLength", &RealKey<&P::grainLength>},
        {"dcFilter", &BoolKey<&P::dcFilter>},
        {"hiQuality", &BoolKey<&P::hiQuality>},
        {"sliceAttack", &RealKey<&P::sliceAttack>},
        {"sliceRelease", &RealKey<&P::sliceRelease>},
        {"sliceAutoPlay", &BoolKey<&P::sliceAutoPlay>},
        {"transientCopy", &BoolKey<&P::transientCopy>},
        {"transientSize", &IntegerKey<&P::transientSize>},
        {"analysisGrainSize", &IntegerKey<&P::analysisGrainSize>},
        {"version", &VersionKey<&P::version>},
    });
    return keys;
}

// Mode and nextCriteria are stored as names and looked up, the other values directly.
const XmlKeyTable<StartCriteria>& CriteriaKeys()
{
    using C = StartCriteria;
    static const XmlKeyTable<StartCriteria> keys({
        {"mode", &NamedKey<&C::mode, CriteriaModeNames>},
        {"key_min", &IntegerKey<&C::key_min>},
        {"key_max", &IntegerKey<&C::key_max>},
        {"controller", &IntegerKey<&C::controller>},
        {"cc_min", &IntegerKey<&C::cc_min>},
        {"cc_max", &IntegerKey<&C::cc_max>},
        {"cycleClass", &IntegerKey<&C::cycleClass>},
        {"sliceZoneIdx", &IntegerKey<&C::sliceZoneIdx>},
        {"sliceZoneSliceIdx", &IntegerKey<&C::sliceZoneSliceIdx>},
        {"sequencerOnly", &BoolKey<&C::sequencerOnly>},
        {"nextCriteria", &NamedKey<&C::nextCriteria, ConnectiveNames>},
        {"version", &VersionKey<&C::version>},
    });
    return keys;
}

// The note value is a key of its own beside the offset, so either can be given without the other.
const XmlKeyTable<PlayPosOffset>& PlayPosKeys()
{
    using O = PlayPosOffset;
    static const XmlKeyTable<PlayPosOffset> keys({
        {"offset", &RealKey<&O::offset>},
        {"snapToZero", &BoolKey<&O::snapToZero>},
        {"noteValue_offset", &NoteValueKey<&O::noteValue_offset>},
        {"version", &VersionKey<&O::version>},
    });
    return keys;
}

// Start and length each have an offset and a note value, but share the one snapToZero.
const XmlKeyTable<LoopOffset>& LoopOffsetKeys()
{
    using O = LoopOffset;
    static const XmlKeyTable<LoopOffset> keys({
        {"offsetLoopStart", &RealKey<&O::offsetLoopStart>},
        {"offsetLoopLength", &RealKey<&O::offsetLoopLength>},
        {"snapToZero", &BoolKey<&O::snapToZero>},
        {"noteValue_offsetLoopStart", &NoteValueKey<&O::noteValue_offsetLoopStart>},
        {"noteValue_offsetLoopLength", &NoteValueKey<&O::noteValue_offsetLoopLength>},
        {"version", &VersionKey<&O::version>},
    });
    return keys;
}

} // namespace

// Answers 1 only for a full element. The sampler gets an empty element with its version and
// answers 0; a type outside the known range writes nothing and answers 0.
int WriteXml(const PlaybackMode& mode, File& file, int level)
{
    const XmlVersionText version(PlaybackMode::CurrentVersion);
    if (mode.type == PlaybackSampler)
        Stream::WriteIndentedLine(file, level, "<PlaybackMode version=\"%s\"/>", version.text);
    // The sampler leaves here too, after its line above. What passes has a type from above
    // PlaybackSampler up to PlaybackTimeMachine2, which keeps the index into PlaybackModeNames
    // below within the array.
    if (mode.type <= PlaybackSampler || mode.type > PlaybackTimeMachine2)
        return 0;
    Stream::WriteIndentedLine(file, level, "<PlaybackMode version=\"%s\">", version.text);
    int n = level + 1;
    WriteXmlKeyword(file, n, "type", PlaybackModeNames[mode.type]);
    WriteXmlReal(file, n, "speed", mode.speed);
    WriteXmlBool(file, n, "legato", mode.legato);
    WriteXmlNoteValue(file, n, "noteValue_speed", mode.noteValue_speed);
    // Speed, legato and the note value above are common to all modes; these are the values of one
    // mode only. Values belonging to other modes are not written and so are lost on a round trip.
    // The streaming mode has no case and stores just the common ones.
    switch (mode.type) {
    case PlaybackToneMachine:
        WriteXmlReal(file, n, "smooth", mode.smooth);
        WriteXmlReal(file, n, "formantShift", mode.formantShift);
        WriteXmlBool(file, n, "dcFilter", mode.dcFilter);
        break;
    case PlaybackTimeMachine:
        WriteXmlReal(file, n, "smooth", mode.smooth);
        WriteXmlReal(file, n, "grainLength", mode.grainLength);
        WriteXmlBool(file, n, "hiQuality", mode.hiQuality);
        break;
    case PlaybackSliceMachine:
        WriteXmlReal(file, n, "sliceAttack", mode.sliceAttack);
        WriteXmlReal(file, n, "sliceRelease", mode.sliceRelease);
        WriteXmlBool(file, n, "sliceAutoPlay", mode.sliceAutoPlay);
        break;
    case PlaybackTimeMachine2:
        WriteXmlBool(file, n, "transientCopy", mode.transientCopy);
        WriteXmlInteger(file, n, "transientSize", mode.transientSize);
        WriteXmlInteger(file, n, "analysisGrainSize", mode.analysisGrainSize);
        break;
    default: break;
    }
    Stream::WriteIndentedLine(file, level, "</PlaybackMode>");
    return 1;
}

// An unused or out-of-range criterion writes nothing and answers 0, which lets the caller pass
// every entry without testing it and keeps the lookup in CriteriaModeNames within bounds.
int WriteXml(const StartCriteria& c, File& file, int32_t index, int level)
{
    if (c.mode <= StartCriteriaNone || c.mode > StartCriteriaSliceTrigger)
        return 0;
    Stream::WriteIndentedLine(file, level, "<StartCriteria index=\"%d\" version=\"%s\">", index,
                              XmlVersionText(StartCriteria::CurrentVersion).text);
    int n = level + 1;
    WriteXmlKeyword(file, n, "mode", CriteriaModeNames[c.mode]);
    switch (c.mode) {
    case StartCriteriaOnKey:
        WriteXmlInteger(file, n, "key_min", c.key_min);
        WriteXmlInteger(file, n, "key_max", c.key_max);
        break;
    case StartCriteriaOnController:
        WriteXmlInteger(file, n, "controller", c.controller);
        WriteXmlInteger(file, n, "cc_min", c.cc_min);
        WriteXmlInteger(file, n, "cc_max", c.cc_max);
        break;
    case StartCriteriaCycleRoundRobin: WriteXmlInteger(file, n, "cycleClass", c.cycleClass); break;
    case StartCriteriaSliceTrigger:
        WriteXmlInteger(file, n, "sliceZoneIdx", c.sliceZoneIdx);
        WriteXmlInteger(file, n, "sliceZoneSliceIdx", c.sliceZoneSliceIdx);
        WriteXmlBool(file, n, "sequencerOnly", c.sequencerOnly);
        break;
    default: break;
    }
    // Tested apart from the mode because nextCriteria is a number of its own; one without a name
    // is written as an empty keyword.
    bool named = c.nextCriteria >= 0 && c.nextCriteria < int32_t(std::size(ConnectiveNames));
    WriteXmlKeyword(file, n, "nextCriteria", named ? ConnectiveNames[c.nextCriteria] : "");
    Stream::WriteIndentedLine(file, level, "</StartCriteria>");
    return 1;
}

// Expects an array of StartCriteriaCount entries. With none in use it writes the short empty
// element.
void WriteXmlGroupStart(const StartCriteria* criteria, File& file, int level)
{
    bool used = false;
    // Must stay the same test as the one in the StartCriteria writer. If they differed, the
    // element could open with nothing inside, or a criterion that would be written could be
    // dropped.
    for (int i = 0; i < StartCriteriaCount; ++i)
        used = used || (criteria[i].mode > StartCriteriaNone && criteria[i].mode <= StartCriteriaSliceTrigger);
    if (!used) {
        Stream::WriteIndentedLine(file, level, "<GroupStart/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<GroupStart>");
    // The entry's own position goes out as index, so with only entries 0 and 2 in use the elements
    // carry 0 and 2.
    for (int i = 0; i < StartCriteriaCount; ++i)
        WriteXml(criteria[i], file, i, level + 1);
    Stream::WriteIndentedLine(file, level, "</GroupStart>");
}

// Always writes an element: the full one, answering 1, or at rest an empty one with just the
// version, answering 0.
int WriteXml(const PlayPosOffset& o, File& file, int level)
{
    const XmlVersionText version(PlayPosOffset::CurrentVersion);
    // Either value is enough for the full form: an offset of 0 with snapToZero on is still written
    // out.
    if (o.offset < OffsetThreshold && !o.snapToZero) {
        Stream::WriteIndentedLine(file, level, "<PlayPosOffset version=\"%s\"/>", version.text);
        return 0;
    }
    Stream::WriteIndentedLine(file, level, "<PlayPosOffset version=\"%s\">", version.text);
    WriteXmlReal(file, level + 1, "offset", o.offset);
    WriteXmlBool(file, level + 1, "snapToZero", o.snapToZero);
    WriteXmlNoteValue(file, level + 1, "noteValue_offset", o.noteValue_offset);
    Stream::WriteIndentedLine(file, level, "</PlayPosOffset>");
    return 1;
}

// Works as the play position's writer does, with both offsets having to be below the threshold
// before the short form is used.
int WriteXml(const LoopOffset& o, File& file, int level)
{
    const XmlVersionText version(LoopOffset::CurrentVersion);
    // A start of 0 with a length of 0.25 fails the second test, so all the values are written, the
    // start included.
    if (o.offsetLoopStart < OffsetThreshold && o.offsetLoopLength < OffsetThreshold && !o.snapToZero) {
        Stream::WriteIndentedLine(file, level, "<LoopOffset version=\"%s\"/>", version.text);
        return 0;
    }
    Stream::WriteIndentedLine(file, level, "<LoopOffset version=\"%s\">", version.text);
    int n = level + 1;
    WriteXmlReal(file, n, "offsetLoopStart", o.offsetLoopStart);
    WriteXmlReal(file, n, "offsetLoopLength", o.offsetLoopLength);
    WriteXmlBool(file, n, "snapToZero", o.snapToZero);
    WriteXmlNoteValue(file, n, "noteValue_offsetLoopStart", o.noteValue_offsetLoopStart);
    WriteXmlNoteValue(file, n, "noteValue_offsetLoopLength", o.noteValue_offsetLoopLength);
    Stream::WriteIndentedLine(file, level, "</LoopOffset>");
    return 1;
}

// Fills the mode through a PlaybackReading, then settles the legato and the limits, and answers
// the pairs taken.
int32_t ReadXml(PlaybackMode& mode, const XmlAttributeList& list)
{
    PlaybackReading reading{mode};
    int32_t taken = PlaybackKeys().ApplyPairs(reading, list);
    // Has to follow ApplyPairs, which stores the version. Below 0x90 the legato comes from
    // retrigger alone: version 0x80 with retrigger on gives 1, without that key 0, even if a
    // legato pair was present. From 0x90 on retrigger has no effect.
    if (mode.version < LegatoKeyVersion)
        mode.legato = reading.retrigger ? 1 : 0;
    HoldPlaybackValues(mode);
    return taken;
}

// Mode and nextCriteria keep their present values when the list has no such key or an unknown
// name.
int32_t ReadXml(StartCriteria& criteria, const XmlAttributeList& list)
{
    return CriteriaKeys().ApplyPairs(criteria, list);
}

// The Hold call comes after the pairs so that it works on the offset just read; the count answered
// is not changed by it.
int32_t ReadXml(PlayPosOffset& offset, const XmlAttributeList& list)
{
    int32_t taken = PlayPosKeys().ApplyPairs(offset, list);
    HoldOffsetValues(offset);
    return taken;
}

// Same order as for the play position: all pairs first, then the limits on the finished values.
int32_t ReadXml(LoopOffset& offset, const XmlAttributeList& list)
{
    int32_t taken = LoopOffsetKeys().ApplyPairs(offset, list);
    HoldOffsetValues(offset);
    return taken;
}
