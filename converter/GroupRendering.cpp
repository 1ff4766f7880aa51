// One group per rendered zone: voice group, name, parameters, start
// criteria, playback mode, filter and modulators.
#include "converter/CVantrel.h"
#include "converter/EnvelopeRendering.h"
#include "converter/NoteNames.h"
#include "converter/Numbers.h"
#include "converter/SessionLog.h"
#include "converter/TextUtil.h"
#include "converter/WriterParts.h"

#include <algorithm>
#include <cmath>

namespace {

using TextUtil::IntToString;

// The outer points are named only when a slope lies outside the inner four: levels 0 and 1 differ
// with point 1 above 0, or levels 4 and 5 differ with point 4 below 127. Points 0, 20, 40, 80,
// 100, 127 then give "XFADE: 0>-20-40-80-100<127", and without such a slope "XFADE: 20-40-80-100".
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

// Each property that sets the zone apart adds a tag with a trailing space, and the trim removes
// the last one. A zone with no tags is numbered one above the count of stored groups, so the first
// is "Group 1".
std::u16string GroupName(const CVantrelStruct& zone, std::size_t storedGroups)
{
    std::u16string name;
    const CWAVFileInfo& s = zone.sample;
    if (s.lowVelocity > 1 || s.highVelocity < 127)
        name += u"VEL: " + IntToString(s.lowVelocity) + u"-" + IntToString(s.highVelocity) + u" ";
    // 0 stands for no key switch. Key 36 goes to MidiNoteToName as 12; the clamp gives keys below
    // 12 the name of key 12.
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
    for (int i = 0; i < zone.UsedModulations(); ++i)
        if (zone.modulations[i].useTable)
            name += CrossfadeName(zone.modulations[i]) + u" ";
    if (name.empty())
        return u"Group " + IntToString(static_cast<long long>(storedGroups) + 1);
    return TextUtil::Trim(name);
}

// The slice machine's speed and note value for the loop's length in beats.
void SliceSpeed(const CVantrelStruct& zone, std::u16string& speed, std::u16string& noteValue)
{
    // Seconds times beats per second: 176400 frames at 44100 Hz and tempo 120 are 4 seconds, so 8
    // beats.
    float beats = static_cast<float>(zone.sample.sampleEnd) / static_cast<float>(zone.sample.sampleRate) / 60.0f *
        zone.tempo;
    // A sample rate of 0 makes the quotient infinite or NaN, which counts as 0 beats; the clamp
    // keeps other lengths within what an int can hold.
    int n = std::isfinite(beats) ? CeilWithTolerance(std::clamp(beats, -1e6f, 1e6f)) : 0;
    int unit = zone.beatUnit;
    if (unit == 4 || unit == 8) {
        // Takes the largest of 4, 2 and 1 that divides the beats. With a unit of 4, 8 beats become
        // speed 2 at note value 4, 6 become 3 at 2, and 5 become 5 at 1; a unit of 8 halves the
        // note value.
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
    // Other units ignore the length and use the bar alone: a unit of 16 with 3 beats per bar gives
    // speed 12 and note value 8.
    speed = IntToString(static_cast<long long>(unit / 4) * zone.beatsPerBar);
    noteValue = IntToString(unit / 2);
}

} // namespace

// Returns the number of the zone's voice group and writes its element to voiceGroupText on first
// use. Mode and voice limit come from the zone that first asks; later zones of the group only get
// the number.
int CVantrel::VoiceGroupOf(const CVantrelStruct& zone)
{
    int v = zone.voiceGroup;
    if (v < -1 || v >= VoiceGroupSlots) {
        WriteLogLine(u"Voice group " + IntToString(v) + u" out of range: the zone plays in the first voice group");
        v = -1;
    }
    // A zone without a group joins number 1, whichever slot that was created for.
    if (v == -1 && voiceGroupCount > 0)
        return 1;
    // A 0 in the map marks a slot that has no group yet.
    if (v >= 0 && voiceGroupMap[v] != 0)
        return voiceGroupMap[v];
    int number = ++voiceGroupCount;
    // A first zone without a group takes slot 0, so a later zone that asks for voice group 0
    // shares its number.
    voiceGroupMap[v == -1 ? 0 : v] = number;
    OpenElement(voiceGroupText, dialect, u"VoiceGroup", number, u"", u"0.60", ElementGroupRef);
    WriteValue(voiceGroupText, u"name", u"Voice Group #" + IntToString(number));
    WriteValue(voiceGroupText, u"mode", zone.maxVoices == 1 ? u"kill_any" : u"kill_oldest");
    WriteValue(voiceGroupText, u"preferReleased", u"yes");
    int voices;
    // Without a limit of its own, the first group gets 32 voices and a later one the highest limit
    // seen so far: 16 after groups of 8 and 16, or 1 if none had a limit.
    if (zone.maxVoices > 0) {
        voices = zone.maxVoices;
        maxVoicesSeen = std::max(maxVoicesSeen, zone.maxVoices);
    } else if (number == 1) {
        voices = 32;
    } else {
        voices = std::clamp(maxVoicesSeen, 1, 256);
    }
    WriteIntValue(voiceGroupText, u"maxNumVoices", voices);
    WriteValue(voiceGroupText, u"msFadeTime", u"10");
    WriteValue(voiceGroupText, u"exclusionGroup", u"-1");
    voiceGroupText.Append(u"</VoiceGroup>\r\n");
    return number;
}

// Renders the zone into a local buffer and stores the finished text in groupTexts, with its key at
// the same time in groupKeys. The dialect decides which elements are written, their versions and
// some values, so a change to an element may concern both branches.
void CVantrel::AddGroup(CVantrelStruct& zone, int groupTuneCents)
{
    WriteLogLine(IntToString(zone.cycleMode));
    WriteLogLine(u"In AddGroup");
    bool current = dialect == CurrentDialect;
    std::u16string prefix = ElementPrefix();
    int voiceGroup = VoiceGroupOf(zone);

    WriteLogLine(u"Build GroupName");
    // Name and index both use the count before this group is stored, so the index equals its place
    // in groupTexts.
    std::u16string name = GroupName(zone, groupTexts.size());
    TextBuffer group;
    OpenElement(group, dialect, prefix + u"Group", static_cast<int>(groupTexts.size()), name,
                current ? u"0.80" : u"0.60", ElementNamed);

    TextBuffer parameters;
    // Volume and pan are fixed values that differ by dialect; nothing from the zone goes into
    // them.
    if (current)
        WriteDoubleValue(parameters, u"volume", 0.5);
    else
        WriteValue(parameters, u"volume", u"1");
    if (current)
        WriteValue(parameters, u"pan", u"0");
    else
        WriteDoubleValue(parameters, u"pan", 0.5);
    WriteDoubleValue(parameters, u"tune", CentsToPitchRatio(groupTuneCents));
    WriteIntValue(parameters, u"lowVelocity", zone.sample.lowVelocity);
    WriteIntValue(parameters, u"highVelocity", zone.sample.highVelocity);
    WriteIntValue(parameters, u"fadeLowVelo", zone.fadeLowVelo);
    WriteIntValue(parameters, u"fadeHighVelo", zone.fadeHighVelo);
    WriteIntValue(parameters, u"fadeLowKey", zone.fadeLowKey);
    WriteIntValue(parameters, u"fadeHighKey", zone.fadeHighKey);
    WriteValue(parameters, u"keyTracking", YesNoText(zone.keyTracking != 0));
    WriteValue(parameters, u"reverse", YesNoText(zone.reverse != 0));
    WriteValue(parameters, u"releaseTrigger", YesNoText(zone.releaseTrigger != 0));
    WriteValue(parameters, u"releaseTriggerNoteMonophonic", u"yes");
    if (!current) {
        WriteValue(parameters, u"m_bMuted", u"no");
        WriteValue(parameters, u"m_iRow", u"-1");
        WriteValue(parameters, u"m_iCol", u"-1");
    }
    WriteValue(parameters, u"rlsTrigCounter", u"0");
    WriteValue(parameters, u"output", u"0");
    WriteValue(parameters, u"midiChannel", u"0");
    WriteIntValue(parameters, u"voiceGroup", voiceGroup);
    if (current) {
        for (int routing = 1; routing <= 16; ++routing)
            WriteValue(parameters, u"outRouting_" + IntToString(routing), u"0000000000000004");
        WriteValue(parameters, u"fxIdxAmpSplitPoint", u"6");
    }
    WriteValue(parameters, u"selectedForEdit", u"yes");
    if (current) {
        WriteValue(parameters, u"selectedInGroupEditor", u"no");
        WriteValue(parameters, u"zonesVisibleInMapListView", u"yes");
        WriteValue(parameters, u"fxBeingEdited", u"no");
        WriteValue(parameters, u"idxFXBeingEdited", u"0");
    }
    AppendBlock(parameters, group, u"Parameters");

    if (current)
        group.Append(u"<Automation />\r\n");
    WriteEmptyElement(group, u"PlayPosOffset", u"0.50");
    WriteEmptyElement(group, u"LoopOffset", u"0.50");
    if (!current)
        WriteEmptyElement(group, u"SendLevels", u"0.50");

    if (!current)
        group.Append(u"<GroupStart>\r\n");
    WriteLogLine(u"StartCriteria");
    WriteLogLine(u"StartCriteria 2");
    WriteLogLine(IntToString(zone.keySwitchHigh));
    WriteLogLine(IntToString(zone.startController));
    WriteLogLine(IntToString(zone.cycleMode));
    // With no start condition, the current dialect takes one empty element without an index, the
    // other four indexed ones.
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
        // Each of the three calls gets the next free index and the same flags, and returns true
        // when that index is used up. The rest is filled to four: after two such calls, indexes 2
        // and 3 become empty elements.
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
        group.Append(u"</GroupStart>\r\n");

    if (current) {
        WriteEmptyElement(group, u"PlaybackMode", u"0.80");
    } else {
        WriteLogLine(u"Streaming or Beat Machine");
        // A slice zone gets the slice machine whatever zonePlaybackFlag says; for other zones the
        // flag chooses between an empty element and streaming.
        if (zone.isSlice) {
            std::u16string speed;
            std::u16string noteValue;
            SliceSpeed(zone, speed, noteValue);
            OpenElement(group, dialect, u"Grain", -1, u"", u"0.70", ElementGroupRef);
            WriteValue(group, u"type", u"slice_machine");
            WriteValue(group, u"speed", speed);
            WriteValue(group, u"noteValue_speed", noteValue);
            WriteValue(group, u"retrigger", u"yes");
            WriteValue(group, u"sliceAttack", u"0.5");
            WriteValue(group, u"sliceRelease", u"12.5");
            WriteValue(group, u"sliceAutoPlay", u"yes");
            group.Append(u"</Grain>\r\n");
        } else if (!zonePlaybackFlag) {
            OpenElement(group, dialect, u"Grain", -1, u"", u"0.70", ElementGroupRef);
            WriteValue(group, u"type", u"streaming");
            WriteValue(group, u"smooth", u"1");
            WriteValue(group, u"speed", u"1");
            WriteValue(group, u"retrigger", u"yes");
            group.Append(u"</Grain>\r\n");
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

    // One call fills both buffers, so each kind ends up together in its own block, internal first.
    TextBuffer internal;
    TextBuffer external;
    RenderGroupModulators(*this, zone, internal, external);
    AppendBlock(internal, group, u"IntModulators");
    AppendBlock(external, group, u"ExtModulators");
    WriteLogLine(u"CleanUp ");

    group.Append(u"</" + prefix + u"Group>\r\n\r\n");
    // The key covers the body after the start tag, whose name may hold ">".
    std::size_t bodyStart = group.Text().find(u"\r\n");
    // The start tag holds the index and name, so groups that differ only in those get the same
    // key. The closing tag ends in a line break, so the search always finds one.
    groupKeys.push_back(std::hash<std::u16string_view>()(std::u16string_view(group.Text()).substr(bodyStart + 2)));
    // Stored at its own length: the rendering buffer grew in steps, and
    // every group of a program stays until its file is written.
    groupTexts.push_back(group);
    WriteLogLine(u"Group Out");
}
