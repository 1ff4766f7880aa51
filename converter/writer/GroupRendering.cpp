// One group per rendered zone: voice group, name, parameters, start
// criteria, playback mode, filter and modulators.
#include "converter/writer/CVantrel.h"
#include "converter/writer/EnvelopeRendering.h"
#include "converter/text/NoteNames.h"
#include "converter/model/Numbers.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterParts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using TextUtil::IntToString;

// Names a fading table by its breakpoints. When the first or last segment changes level inside the
// range, all six positions are listed, with ">" after the outer start and "<" before the outer
// end: positions 0, 20, 40, 60, 100, 127 with a rising start give "XFADE: 0>-20-40-60-100<127".
// Without such an outer ramp the inner four are enough: "XFADE: 20-40-60-100".
std::u16string CrossfadeName(const CMod& slot)
{
    const auto& p = slot.pointX;
    const auto& v = slot.pointY;
    std::u16string text = u"XFADE: ";
    if ((v[0] != v[1] && p[1] > 0) || (v[4] != v[5] && p[4] < 127)) {
        text += IntToString(p[0]) + u">";
        for (int i = 1; i <= 4; ++i)
            text += u"-" + IntToString(p[i]);
        text += u"<" + IntToString(p[5]);
    } else {
        text += IntToString(p[1]);
        for (int i = 2; i <= 4; ++i)
            text += u"-" + IntToString(p[i]);
    }
    return text;
}

// Joins the conditions that restrict when the group sounds, in a fixed order; each part ends in a
// space, and the final trim removes the last one. Velocities 1 to 64 with a release trigger give
// "VEL: 1-64 RT". A zone with no such condition is numbered by its place among the stored groups,
// from "Group 1".
std::u16string GroupName(const CVantrelStruct& zone, std::size_t storedGroups)
{
    std::u16string name;
    const CWAVFileInfo& s = zone.sample;
    if (s.lowVelocity > 1 || s.highVelocity < 127)
        name += u"VEL: " + IntToString(s.lowVelocity) + u"-" + IntToString(s.highVelocity) + u" ";
    if (zone.keySwitchHigh > 0)
        // Note names here start at C-2 for key 0.
        name += u"KSW:" + MidiNoteToName(std::clamp(zone.keySwitchHigh - 12, 0, 127) - 12) + u" ";
    if (zone.releaseTrigger)
        name += u"RT ";
    if (zone.startController > 0)
        name += u"CTL:" + IntToString(zone.startController) + u" " + IntToString(zone.startControllerLow) + u"-" +
            IntToString(zone.startControllerHigh) + u" ";
    if (zone.cycleMode > 0)
        name += u"RR ";
    // A table on the volume fades the group in and out across its source's
    // range; one elsewhere (a switch of a vibrato's depth) is no crossfade,
    // and neither is a table given whole (a controller's gain curve), which
    // has no breakpoints to name.
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        if (m.useTable && !m.ownCurve && m.destination == ModDestinationVolume)
            name += CrossfadeName(m) + u" ";
    }
    if (name.empty())
        return u"Group " + IntToString(static_cast<long long>(storedGroups) + 1);
    return TextUtil::Trim(name);
}

// The slice machine's speed and note value for the loop's length in beats.
void SliceSpeed(const CVantrelStruct& zone, std::u16string& speed, std::u16string& noteValue)
{
    // sampleEnd serves as the length in frames: 88200 at a rate of 44100 is 2 seconds, which at
    // tempo 120 is 4 beats.
    float beats = static_cast<float>(zone.sample.sampleEnd) / static_cast<float>(zone.sample.sampleRate) / 60.0f *
        zone.tempo;
    // A rate of 0 makes the division infinite or NaN, which has no int value, so it counts as 0
    // beats; the clamp keeps huge finite values within int as well.
    int n = std::isfinite(beats) ? CeilWithTolerance(std::clamp(beats, -1e6f, 1e6f)) : 0;
    int unit = zone.beatUnit;
    // A factor of 4 or 2 moves from the speed to the note value, so that their product stays n for
    // unit 4 and half of n for unit 8. With unit 4, 8 beats give 2 and "4", 6 give 3 and "2", 5
    // give 5 and "1".
    if (unit == 4 || unit == 8) {
        if (n % 4 == 0) {
            speed = IntToString(n / 4);
            noteValue = unit == 4 ? u"4" : u"2";
        } else if (n % 2 == 0) {
            speed = IntToString(n / 2);
            noteValue = unit == 4 ? u"2" : u"1";
        } else {
            speed = IntToString(n);
            noteValue = unit == 4 ? u"1" : TextUtil::FloatToString(0.5);
        }
        return;
    }
    // Other units ignore the measured length and work from the metre, in whole-number division:
    // unit 16 with 3 beats per bar gives speed 4 * 3 = 12 and note value 8.
    speed = IntToString(static_cast<long long>(unit / 4) * zone.beatsPerBar);
    noteValue = IntToString(unit / 2);
}

// The key of a group body: equal bodies give equal keys. Four independent
// lanes over 8-byte words keep it a small part of rendering a group.
std::size_t BodyKey(std::string_view body)
{
    constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    std::size_t size = body.size();
    // The size seeds two lanes, so texts that differ only in zero bytes at the end, which the
    // padding of the last word would hide, still start from different states.
    uint64_t lanes[4] = {size, Multiplier, ~static_cast<uint64_t>(size), 0};
    auto mix = [&](uint64_t& lane, uint64_t word) {
        lane = (lane ^ word) * Multiplier;
        lane ^= lane >> 29;
    };
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, bytes + at + 8 * k, 8);
            mix(lanes[k], word);
        }
    }
    // Fewer than 32 bytes are left, so k stays within the four lanes. For a size of 45, one full
    // block leaves 13 bytes: 8 go to lane 0 and 5, filled up with zeros, to lane 1.
    for (int k = 0; at < size; at += 8, ++k) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, std::min<std::size_t>(8, size - at));
        mix(lanes[k], word);
    }
    uint64_t key = lanes[0];
    for (int k = 1; k < 4; ++k)
        mix(key, lanes[k]);
    return static_cast<std::size_t>(key);
}

} // namespace

// Gives the number, from 1, of the zone's voice group and writes the group's element the first
// time it is needed. The zone that creates a group settles its mode and voice count; later zones
// get the number back and their own maxVoices is not looked at. -1 stands for a zone that names no
// group and shares number 1.
int CVantrel::VoiceGroupOf(const CVantrelStruct& zone)
{
    int v = zone.voiceGroup;
    if (v < -1 || v >= VoiceGroupSlots) {
        WriteLogLine(u"Voice group " + IntToString(v) + u" out of range: the zone plays in the first voice group");
        v = -1;
    }
    if (v == -1 && voiceGroupCount > 0)
        return 1;
    if (v >= 0 && voiceGroupMap[v] != 0)
        return voiceGroupMap[v];
    int number = ++voiceGroupCount;
    // A first zone without a group takes slot 0, so a later zone that asks for voice group 0 joins
    // it instead of opening another.
    voiceGroupMap[v == -1 ? 0 : v] = number;
    OpenElement(voiceGroupText, dialect, u"VoiceGroup", number, u"", u"0.60", ElementGroupRef);
    WriteValue(voiceGroupText, "name", u"Voice Group #" + IntToString(number));
    WriteValue(voiceGroupText, "mode", zone.maxVoices == 1 ? u"kill_any" : u"kill_oldest");
    WriteValue(voiceGroupText, "preferReleased", "yes");
    // A zone's own limit wins. Without one, the first group gets 32 voices and a later one the
    // largest limit recorded so far, held to 1 to 256: after groups of 8 and 12, a third without a
    // limit gets 12.
    int voices;
    if (zone.maxVoices > 0) {
        voices = zone.maxVoices;
        maxVoicesSeen = std::max(maxVoicesSeen, zone.maxVoices);
    } else if (number == 1) {
        voices = 32;
    } else {
        voices = std::clamp(maxVoicesSeen, 1, 256);
    }
    WriteIntValue(voiceGroupText, "maxNumVoices", voices);
    WriteValue(voiceGroupText, "msFadeTime", "10");
    WriteValue(voiceGroupText, "exclusionGroup", "-1");
    voiceGroupText.Append("</VoiceGroup>\r\n");
    return number;
}

// Renders the zone into groupScratch, then stores the finished text and its key; each call adds
// one entry to both groupKeys and groupTexts. The voice group is settled first because its number
// is written in the body.
void CVantrel::AddGroup(CVantrelStruct& zone, int groupTuneCents)
{
    WriteLogLine(IntToString(zone.cycleMode));
    WriteLogLine(u"In AddGroup");
    bool current = dialect == CurrentDialect;
    std::u16string prefix = ElementPrefix();
    int voiceGroup = VoiceGroupOf(zone);

    WriteLogLine(u"Build GroupName");
    std::u16string name = GroupName(zone, groupTexts.size());
    TextBuffer& group = groupScratch;
    group.Clear();
    OpenElement(group, dialect, prefix + u"Group", static_cast<int>(groupTexts.size()), name,
                current ? u"0.80" : u"0.60", ElementNamed);

    // The body is made before the text is stored because the number in the opening line and the
    // index kept for reuse both take groupTexts.size() as this group's place.
    std::size_t bodyKey = 0;
    AppendGroupBody(zone, groupTuneCents, voiceGroup, group, bodyKey);
    groupKeys.push_back(bodyKey);
    // Stored at its own length: every group of a program stays until its
    // file is written.
    groupTexts.emplace_back().Assign(std::string(group.View()));
    WriteLogLine(u"Group Out");
}

// Appends the body, either rendered or copied from an earlier group with the same model. Both ways
// must leave the zone, the log and bodyKey in the same state.
void CVantrel::AppendGroupBody(CVantrelStruct& zone, int groupTuneCents, int voiceGroup, TextBuffer& group,
                               std::size_t& bodyKey)
{
    // The body, and the key of it, start after the opening line, whose name
    // may hold ">".
    const std::size_t bodyStart = group.View().size();
    // A start criterion may take the next cycle class, which the body shows:
    // such a group is rendered every time.
    if (zone.keySwitchHigh != 0 || zone.startController != 0 || zone.cycleMode != 0) {
        RenderGroupBody(zone, groupTuneCents, voiceGroup, group);
        bodyKey = BodyKey(group.View().substr(bodyStart));
        return;
    }
    // The model is a byte string of what the body depends on: the zone's data, then the writer's
    // settings as raw bytes. A setting that rendering starts to read must be added here, or a
    // group would take over a body made under another value.
    std::string& model = modelScratch;
    model.clear();
    AppendGroupModel(model, zone);
    auto put = [&model](const auto& value) { model.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    put(dialect);
    put(zonePlaybackFlag);
    put(groupTuneCents);
    put(voiceGroup);
    put(firstPointSlope);
    put(innerPointSlope);
    put(releaseSlopeComplement);
    const std::size_t modelKey = BodyKey(model);
    // Different models can share a key, so the key only narrows the search and the comparison of
    // the whole model decides.
    for (auto [at, end] = renderedGroups.equal_range(modelKey); at != end; ++at) {
        const RenderedGroup& rendered = at->second;
        if (rendered.model != model)
            continue;
        // A rendering also logs lines and may change these two fields of the zone; a reused body
        // repeats both, so that later code sees no difference.
        WriteLogLines(rendered.logLines);
        zone.ampRelease = rendered.ampRelease;
        zone.pitchBendUp = rendered.pitchBendUp;
        const std::string_view text = groupTexts[rendered.group].View();
        // The stored text has an opening line with its own number and name, so the copy starts
        // after the first line break. This relies on OpenElement ending that line with "\r\n" and
        // on none coming earlier.
        group.Append(text.substr(text.find("\r\n") + 2));
        bodyKey = rendered.bodyKey;
        return;
    }
    // A filter substitution is logged once only: a rendering that logged one
    // is not kept, for the next one of its model logs none.
    const std::size_t substitutions = substitutedFilterTypes.size();
    LogLineCapture capture;
    RenderGroupBody(zone, groupTuneCents, voiceGroup, group);
    const std::string_view body = group.View().substr(bodyStart);
    bodyKey = BodyKey(body);
    if (substitutedFilterTypes.size() == substitutions)
        renderedGroups.emplace(modelKey, RenderedGroup{model, groupTexts.size(), bodyKey, std::move(capture.lines),
                                                       zone.ampRelease, zone.pitchBendUp});
}

// Writes the group's content from the parameters to the modulators and closes the element that
// AddGroup opened; both take the tag's prefix from ElementPrefix, so the two tags match.
void CVantrel::RenderGroupBody(CVantrelStruct& zone, int groupTuneCents, int voiceGroup, TextBuffer& group)
{
    bool current = dialect == CurrentDialect;
    std::u16string prefix = ElementPrefix();
    // The parameters are rendered in place, inside their block.
    OpenBlock(group, u"Parameters");
    if (current)
        WriteDoubleValue(group, "volume", 0.5);
    else
        WriteValue(group, "volume", "1");
    if (current)
        WriteValue(group, "pan", "0");
    else
        WriteDoubleValue(group, "pan", 0.5);
    WriteDoubleValue(group, "tune", CentsToPitchRatio(groupTuneCents));
    WriteIntValue(group, "lowVelocity", zone.sample.lowVelocity);
    WriteIntValue(group, "highVelocity", zone.sample.highVelocity);
    WriteIntValue(group, "fadeLowVelo", zone.fadeLowVelo);
    WriteIntValue(group, "fadeHighVelo", zone.fadeHighVelo);
    WriteIntValue(group, "fadeLowKey", zone.fadeLowKey);
    WriteIntValue(group, "fadeHighKey", zone.fadeHighKey);
    WriteValue(group, "keyTracking", YesNoText(zone.keyTracking != 0));
    WriteValue(group, "reverse", YesNoText(zone.reverse != 0));
    WriteValue(group, "releaseTrigger", YesNoText(zone.releaseTrigger != 0));
    WriteValue(group, "releaseTriggerNoteMonophonic", "yes");
    if (!current) {
        WriteValue(group, "m_bMuted", "no");
        WriteValue(group, "m_iRow", "-1");
        WriteValue(group, "m_iCol", "-1");
    }
    WriteValue(group, "rlsTrigCounter", "0");
    WriteValue(group, "output", "0");
    WriteValue(group, "midiChannel", "0");
    WriteIntValue(group, "voiceGroup", voiceGroup);
    if (current) {
        static const std::array<std::u16string, 16> routingNames = [] {
            std::array<std::u16string, 16> names;
            for (int routing = 1; routing <= 16; ++routing)
                names[routing - 1] = u"outRouting_" + IntToString(routing);
            return names;
        }();
        for (const std::u16string& routingName : routingNames)
            WriteValue(group, routingName, "0000000000000004");
        WriteValue(group, "fxIdxAmpSplitPoint", "6");
    }
    WriteValue(group, "selectedForEdit", "yes");
    if (current) {
        WriteValue(group, "selectedInGroupEditor", "no");
        WriteValue(group, "zonesVisibleInMapListView", "yes");
        WriteValue(group, "fxBeingEdited", "no");
        WriteValue(group, "idxFXBeingEdited", "0");
    }
    CloseBlock(group, u"Parameters");

    if (current)
        group.Append("<Automation />\r\n");
    WriteEmptyElement(group, u"PlayPosOffset", u"0.50");
    WriteEmptyElement(group, u"LoopOffset", u"0.50");
    if (!current)
        WriteEmptyElement(group, u"SendLevels", u"0.50");

    if (!current)
        group.Append("<GroupStart>\r\n");
    WriteLogLine(u"StartCriteria");
    WriteLogLine(u"StartCriteria 2");
    WriteLogLine(IntToString(zone.keySwitchHigh));
    WriteLogLine(IntToString(zone.startController));
    WriteLogLine(IntToString(zone.cycleMode));
    // AppendGroupBody tests the same three fields to choose the bodies it may reuse. The tests
    // must stay in step: SCMap is handed cycleClassCounter, and a reused body would not run it.
    if (zone.keySwitchHigh == 0 && zone.startController == 0 && zone.cycleMode == 0) {
        WriteLogLine(u"StartCriteria NO");
        if (current) {
            WriteEmptyElement(group, u"StartCriteria", u"0.50");
        } else {
            for (int index = 0; index < 4; ++index)
                WriteEmptyIndexedElement(group, u"StartCriteria", index, u"0.70");
        }
    } else {
        WriteLogLine(u"StartCriteria YES");
        // flags lives across the three calls, and written moves on only when a call reports a
        // criterion. Empty elements fill the rest of the four slots: one criterion leaves 1, 2 and
        // 3 empty.
        std::array<bool, 3> flags{};
        int written = 0;
        for (int call = 0; call < 3; ++call)
            if (SCMap(written, zone, group, flags, cycleClassCounter))
                ++written;
        for (; written < 4; ++written)
            WriteEmptyIndexedElement(group, u"StartCriteria", written, u"0.70");
    }
    WriteLogLine(u"StartCriteria End");
    if (!current)
        group.Append("</GroupStart>\r\n");

    if (current && zone.isSlice) {
        // A sliced loop plays its slices in time with the host's tempo.
        std::u16string speed;
        std::u16string noteValue;
        SliceSpeed(zone, speed, noteValue);
        OpenElement(group, dialect, u"PlaybackMode", -1, u"", u"0.80", ElementIndexed);
        WriteValue(group, "type", "slice_machine");
        WriteValue(group, "speed", speed);
        WriteValue(group, "noteValue_speed", noteValue);
        WriteValue(group, "sliceAttack", "0.5");
        WriteValue(group, "sliceRelease", "12.5");
        WriteValue(group, "sliceAutoPlay", "yes");
        group.Append("</PlaybackMode>\r\n");
    } else if (current) {
        WriteEmptyElement(group, u"PlaybackMode", u"0.80");
    } else {
        WriteLogLine(u"Streaming or Beat Machine");
        if (zone.isSlice) {
            std::u16string speed;
            std::u16string noteValue;
            SliceSpeed(zone, speed, noteValue);
            OpenElement(group, dialect, u"Grain", -1, u"", u"0.70", ElementGroupRef);
            WriteValue(group, "type", "slice_machine");
            WriteValue(group, "speed", speed);
            WriteValue(group, "noteValue_speed", noteValue);
            WriteValue(group, "retrigger", "yes");
            WriteValue(group, "sliceAttack", "0.5");
            WriteValue(group, "sliceRelease", "12.5");
            WriteValue(group, "sliceAutoPlay", "yes");
            group.Append("</Grain>\r\n");
        } else if (!zonePlaybackFlag) {
            // zonePlaybackFlag decides between a streaming element and an empty one, which is why
            // it belongs to the model of a reusable body.
            OpenElement(group, dialect, u"Grain", -1, u"", u"0.70", ElementGroupRef);
            WriteValue(group, "type", "streaming");
            WriteValue(group, "smooth", "1");
            WriteValue(group, "speed", "1");
            WriteValue(group, "retrigger", "yes");
            group.Append("</Grain>\r\n");
        } else {
            WriteEmptyElement(group, u"Grain", u"0.70");
        }
    }

    WriteLogLine(u"Filter");
    RenderGroupFilter(*this, group, zone);
    WriteLogLine(u"Effects");
    if (!current) {
        const std::u16string_view effects[][2] = {
            {u"FXCompressor", u"0.60"}, {u"FXInverter", u"0.60"}, {u"FXLoFi", u"0.60"},
            {u"FXShaper", u"0.60"},     {u"FXStereo", u"0.70"},   {u"FXDistortion", u"0.60"},
        };
        for (const auto& effect : effects)
            WriteEmptyElement(group, effect[0], effect[1]);
    }

    // The buffers are shared by successive groups, so they are emptied first. One call fills both,
    // yet each kind of modulator goes into a block of its own.
    internalScratch.Clear();
    externalScratch.Clear();
    RenderGroupModulators(*this, zone, internalScratch, externalScratch);
    AppendBlockAndClear(internalScratch, group, u"IntModulators");
    AppendBlockAndClear(externalScratch, group, u"ExtModulators");
    WriteLogLine(u"CleanUp ");

    group.Append("</");
    group.Append(prefix);
    group.Append("Group>\r\n\r\n");
}
