// A program's body: parameters, polyphony, effects, merged groups and zones.
#include "converter/writer/CVantrel.h"
#include "converter/writer/EnvelopeRendering.h"
#include "converter/writer/ProgramNames.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterParts.h"

#include <algorithm>

using TextUtil::IntToString;

// Takes the instrument-wide settings a zone carries into the program fields that AddProgram
// renders later. Apart from the channel, and the volume when hasInstrumentVolume is set, each call
// overwrites what an earlier zone set. A pan of 127 gives 1.0 in both dialects; -127 gives -1.0 in
// the current one and 0.0 in the first generation.
void CVantrel::UpdateProgramParameters(const CVantrelStruct& zone, bool hasInstrumentVolume)
{
    // -1 means that no channel is set yet. The first zone with another value fixes it, and later
    // zones leave it alone.
    if (programMidiChannel == -1)
        programMidiChannel = zone.instrumentMidiChannel;
    if (!hasInstrumentVolume)
        programVolume = zone.instrumentVolume;
    // 0..1 in the first generation, the instrument's balance of -1..1 in the
    // current dialect.
    programPan = dialect == CurrentDialect ? zone.instrumentPan / 127.0
                                           : static_cast<float>(zone.instrumentPan) * 0.003937007874015748 + 0.5;
    WriteLogLine(IntToString(zone.cycleMode));
    programTune = CentsToPitchRatio(zone.instrumentTune);
    programOutput = zone.instrumentOutput;
    programLowVelocity = std::clamp(zone.instrumentLowVelocity, 1, 127);
    programHighVelocity = zone.instrumentHighVelocity;
    programLowKey = zone.instrumentLowKey;
    programHighKey = zone.instrumentHighKey;
    // RenderPolyphony only tests this for 1: that is written as kill_any, 32 as kill_oldest. The
    // voice count comes from maxVoicesSeen instead.
    polyphonyMode = zone.voiceMode == 1 ? 1 : 32;
}

// Renders the collected state into one program and files it in programTexts: the body first, then
// the finished group and zone texts beside it. Returns what WriteFile gives when writeNow is set,
// otherwise 2.
int CVantrel::AddProgram(std::u16string_view folder, std::u16string_view programName, bool writeNow,
                         TextList& writtenPaths)
{
    bool current = dialect == CurrentDialect;
    TextBuffer body;
    body.Append("<Parameters>\r\n");
    long long level = std::clamp<long long>(static_cast<long long>(programVolumeOffset) + programVolume, -96, 12);
    // Looks at both parts and not at their sum: an offset of 6 with a volume of -6 stays at 0 dB,
    // while two zeros become -6 dB.
    if (!current && programVolumeOffset == 0 && programVolume == 0)
        level = -6;
    std::u16string volume = TextUtil::FloatToString(DecibelsToAmplitude(static_cast<double>(level)));
    std::u16string pan = TextUtil::FloatToString(programPan);
    std::u16string tune = TextUtil::FloatToString(programTune);
    if (current) {
        WriteValue(body, "numBytesSamplesTotal", "0");
        WriteValue(body, "transpose", "0");
        WriteValue(body, "volume", volume);
        WriteValue(body, "pan", pan);
        WriteValue(body, "tune", tune);
    } else {
        // The channel counts from 0 in the field and from 1 in the text; an unset -1 comes out as
        // 0.
        WriteIntValue(body, "midiChannel", static_cast<long long>(programMidiChannel) + 1);
        WriteIntValue(body, "output", programOutput);
        WriteValue(body, "transpose", "0");
        WriteValue(body, "masterVolume", volume);
        WriteValue(body, "masterPan", pan);
        WriteValue(body, "masterTune", tune);
    }
    WriteIntValue(body, "lowVelocity", std::clamp(programLowVelocity, 1, 127));
    WriteIntValue(body, "highVelocity", programHighVelocity);
    WriteIntValue(body, "lowKey", programLowKey);
    WriteIntValue(body, "highKey", programHighKey);
    if (current) {
        const std::u16string_view values[][2] = {
            {u"defaultkeyKeySwitch", u"-1"},
            {u"dfdChannelPreloadSize", u"61440"},
            {u"cc64Mode", u"cc64_mode_sustain_plus_controller"},
            {u"activeGroupIdx", u"0"},
            {u"scriptIdxEdited", u"0"},
            {u"ifxBeingEdited", u"no"},
            {u"idxIFXBeingEdited", u"0"},
            {u"sfxBeingEdited", u"no"},
            {u"mapEditListMode", u"no"},
            {u"mapEditLocked", u"no"},
            {u"idxSFXBeingEdited", u"0"},
            {u"routersOpenSource", u"no"},
            {u"routersOpenAmp", u"no"},
            {u"upDownMixOpenGroup", u"no"},
            {u"editorOpenMap", u"no"},
            {u"editorOpenSample", u"no"},
            {u"editorOpenGroup", u"no"},
            {u"editorOpenScript", u"no"},
            {u"editorOpenProp", u"no"},
            {u"ifxVisible", u"yes"},
            {u"sfxVisible", u"yes"},
            {u"modVisible", u"yes"},
            {u"masterZoneIdx", u"0"},
            {u"createStdCCAutObj", u"yes"},
            {u"catIconIdx", u"28"},
            {u"instrumentCredits", u"(null)"},
            {u"instrumentAuthor", u"VConvert"},
            {u"instrumentURL", u"(null)"},
            {u"instrumentCat1", u"0"},
            {u"instrumentCat2", u"0"},
            {u"instrumentCat3", u"0"},
        };
        for (const auto& value : values)
            WriteValue(body, value[0], value[1]);
    } else {
        const std::u16string_view values[][2] = {
            {u"fingerPrint", u"256"},      {u"activeGroupIdx", u"0"}, {u"inputQuantizeMode", u"off"},
            {u"inputQuantizeNoteValue", u"1"}, {u"muteMode", u"none"}, {u"songTempo", u"0"},
        };
        for (const auto& value : values)
            WriteValue(body, value[0], value[1]);
    }
    body.Append("</Parameters>\r\n");
    if (current)
        body.Append("<Scripts />\r\n<Automation />\r\n");
    // Voice groups are listed only when there are at least two. A single one is left out, which is
    // why references to it become -1 further down.
    RenderPolyphony(body, voiceGroupCount > 1);
    RenderProgramEffects(*this, body);
    // Without groups the rendered body is discarded, and neither the index nor the lists of names
    // and texts move on.
    if (groupTexts.empty())
        return 2;

    MergeDuplicateGroups();
    if (voiceGroupCount == 1) {
        // The one voice group is written as none. A group's text holds one
        // voiceGroup line, early among its parameters, and nothing of the
        // source reaches a group's text unescaped: the line is the only
        // place its text appears, so the first match is the one to mend.
        constexpr std::string_view line = "<V name=\"voiceGroup\" value=\"";
        for (TextBuffer& group : groupTexts) {
            const std::size_t at = group.View().find(line);
            // The closing quote in the test keeps a value such as "10" from matching. The inserted
            // minus sign turns "1" into "-1".
            if (at != std::string_view::npos && group.View().substr(at + line.size()).starts_with("1\""))
                group.Replace(at + line.size(), 0, "-");
        }
    }
    // One fixed file name serves for every program of a folder, so the caches in
    // EncodeSampleReferences, which depend on this path, stay valid from one program to the next.
    std::u16string referenceFile = PathUtil::AddTrailingSeparator(folder) + u"My Control File.vqi";
    if (!useSampleIndex)
        for (TextBuffer& zone : zoneTexts)
            EncodeSampleReferences(zone, referenceFile);

    ++lastProgramIndex;
    std::u16string name = StoredProgramName(programName);
    programNames.push_back(name);
    // The texts are moved, not copied. The clear calls below leave the members empty whatever the
    // move left in them.
    programTexts.push_back(ProgramText{std::move(body), std::move(groupTexts), std::move(zoneTexts)});
    groupTexts.clear();
    zoneTexts.clear();
    // Keys belong to the groups of one program; the next one starts afresh.
    groupKeys.clear();
    if (writeNow)
        return WriteFile(PathUtil::AddTrailingSeparator(folder), name, writtenPaths);
    return 2;
}
