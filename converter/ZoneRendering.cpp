// Zones with their ranges, tuning, loops and sample references, and the
// merging of groups with equal bodies.
#include "converter/CVantrel.h"
#include "converter/EnvelopeRendering.h"
#include "converter/Numbers.h"
#include "converter/PathUtil.h"
#include "converter/SessionLog.h"
#include "converter/TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace {

using TextUtil::IntToString;

// True for a zone that gets no output: no sample path, or a velocity, controller or key switch
// range that runs backwards. A single velocity below 120 is dropped too, so 64 to 64 is skipped
// and 127 to 127 stays. The controller and key switch ranges count only when their tested bound is
// at least 1.
bool SkipsZone(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    return zone.samplePath.empty() || s.highVelocity < s.lowVelocity ||
        (s.highVelocity == s.lowVelocity && s.lowVelocity < 120) ||
        (zone.startController >= 1 && zone.startControllerHigh < zone.startControllerLow) ||
        (zone.keySwitchHigh >= 1 && zone.keySwitchHigh < zone.keySwitchLow);
}

// Writes "zoneTune" where the zone can carry its tuning and answers the
// cents left for the group; the root key may move instead.
int RenderTune(TextBuffer& parameters, CVantrelStruct& zone, int cents)
{
    // Held in 64 bits, so that taking the magnitude and shifting cannot overflow.
    long long t = cents;
    while (true) {
        long long magnitude = std::llabs(t);
        int sign = t < 0 ? -1 : 1;
        if (magnitude <= 1200) {
            WriteDoubleValue(parameters, u"zoneTune", CentsToPitchRatio(static_cast<double>(t)));
            return 0;
        }
        // One octave goes into the zone and the rest to the group: 1900 cents write the ratio of
        // 1200 and return 700.
        if (magnitude <= 2400) {
            WriteDoubleValue(parameters, u"zoneTune", CentsToPitchRatio(sign * 1200.0));
            return static_cast<int>(t - sign * 1200);
        }
        // Without key tracking the pitch does not follow the distance from the root key, so moving
        // the root could not stand in for tuning.
        if (zone.keyTracking == 0)
            return sign * 1200;
        // Whole semitones beyond two octaves move into the root key. With 3000 cents and root 60
        // the shift is 6, the root becomes 54 and 2400 cents remain; the next pass writes 1200 and
        // returns 1200.
        long long shift = DivideRoundUp(t - sign * 2400, 100);
        long long root = zone.sample.rootKey - shift;
        if (root < 0 || root > 127)
            return sign * 1200;
        zone.sample.rootKey = static_cast<int>(root);
        t -= shift * 100;
        if (std::llabs(t) < 1200)
            return static_cast<int>(t);
    }
}

} // namespace

// Renders one zone into zoneTexts and then has AddGroup make its group. Returns 1 for a skipped
// zone, before any state has changed, and 2 for a written one. The caller's zone may come back
// with another root key.
int CVantrel::AddSample(CVantrelStruct& zone)
{
    if (SkipsZone(zone))
        return 1;
    WriteLogLine(u"In AddSample");
    if (zone.hasInstrumentVolume)
        programVolumeOffset = zone.instrumentVolume;
    UpdateProgramParameters(zone, zone.hasInstrumentVolume != 0);
    CWAVFileInfo& s = zone.sample;
    // Semitones and cents become one figure: coarse 2 and fine -30 give 170. The sum is taken in
    // 64 bits and clamped, so extreme input cannot overflow the int.
    int cents = static_cast<int>(std::clamp<long long>(static_cast<long long>(s.coarseTune) * 100 + s.fineTune,
                                                       INT32_MIN / 2, INT32_MAX / 2));
    bool current = dialect == CurrentDialect;
    std::u16string element = current ? u"V2_Zone" : u"OvSS_Zone";
    // The number of zones so far serves as the zone's index and also as its group reference, which
    // MergeDuplicateGroups rewrites later where groups join.
    int index = static_cast<int>(zoneTexts.size());

    TextBuffer text;
    OpenElement(text, dialect, element, index, IntToString(index), current ? u"0.70" : u"0.60", ElementGroupRef);
    // Cleared for each zone, then set by a sample start above 0 or by loop mode 6; it has to be
    // settled before AddGroup is called.
    zonePlaybackFlag = 0;
    TextBuffer parameters;
    if (s.sampleStart >= 0) {
        WriteIntValue(parameters, u"sampleStart", s.sampleStart);
        if (s.sampleStart >= 1)
            zonePlaybackFlag = 1;
    }
    WriteLogLine(u"Before Keys");
    WriteValue(parameters, u"sampleEnd", u"0");
    WriteIntValue(parameters, u"lowVelocity", std::clamp(s.lowVelocity, 1, 127));
    WriteIntValue(parameters, u"highVelocity", s.highVelocity);
    WriteIntValue(parameters, u"lowKey", s.lowKey);
    WriteIntValue(parameters, u"highKey", s.highKey);
    WriteIntValue(parameters, u"fadeLowVelo", zone.fadeLowVelo);
    WriteIntValue(parameters, u"fadeHighVelo", zone.fadeHighVelo);
    WriteIntValue(parameters, u"fadeLowKey", zone.fadeLowKey);
    WriteIntValue(parameters, u"fadeHighKey", zone.fadeHighKey);
    // Cuts are limited to 36 dB, so -50 is written as -36, while boosts pass unchanged.
    int volume = zone.zoneVolume <= 0 ? std::max(zone.zoneVolume, -36) : zone.zoneVolume;
    WriteDoubleValue(parameters, u"zoneVolume", DecibelsToAmplitude(volume));
    // Maps -127 to 0, 0 to 0.5 and 127 to 1.
    WriteDoubleValue(parameters, u"zonePan", zone.zonePan / 254.0 + 0.5);
    // Must come before rootKey is written, because RenderTune may move the root key.
    int residual = RenderTune(parameters, zone, cents);
    WriteIntValue(parameters, u"rootKey", s.rootKey);
    WriteValue(parameters, u"slicerSens", u"0");
    if (current) {
        WriteValue(parameters, u"isReferenceZone", u"no");
        WriteValue(parameters, u"selected", u"no");
        WriteValue(parameters, u"zoomScaleX", u"1");
        WriteValue(parameters, u"zoomScaleY", u"1");
        WriteValue(parameters, u"selectedLoopIdx", u"-1");
    } else {
        for (auto key : {u"sourceZoneIdx", u"sourceZoneSliceIdx", u"expandedSliceKey", u"origTempo"})
            WriteValue(parameters, key, u"-1");
        WriteValue(parameters, u"mRetriggerInfo.active", u"no");
        WriteValue(parameters, u"mRetriggerInfo.clockCount", u"0");
        for (auto key : {u"mRetriggerInfo.lengthMode", u"mRetriggerInfo.bars", u"mRetriggerInfo.beats",
                         u"mRetriggerInfo.signNominator", u"mRetriggerInfo.signDenominator"})
            WriteValue(parameters, key, u"-1");
    }
    AppendBlock(parameters, text, u"Parameters");

    WriteLogLine(u"Before Loops");
    int loopMode = s.loopMode;
    // The mode indexes loopModeNames below, so a value outside 0 to 8 has to be replaced first.
    if (loopMode < 0 || loopMode > 8) {
        WriteLogLine(u"Unknown loop mode " + IntToString(loopMode) + u": written as mode 2");
        loopMode = 2;
    }
    std::u16string modeName = loopModeNames[loopMode];
    // Set even when no loop is written, since this stands ahead of the loop count test.
    if (loopMode == 6)
        zonePlaybackFlag = 1;
    if (s.loopCount < 1 || modeName == u"no") {
        text.Append(u"<Loops/>\r\n");
    } else {
        TextBuffer loop;
        OpenElement(loop, dialect, u"Loop", 0, u"", u"0.60", ElementGroupRef);
        WriteIntValue(loop, u"loopStart", s.loopStart);
        // For a .wav path the end counts as part of the loop: 100 to 199 gives 100 there and 99
        // for other files.
        long long length = static_cast<long long>(s.loopEnd) - s.loopStart;
        if (PathUtil::GetExtensionLower(zone.samplePath) == u".wav")
            ++length;
        WriteIntValue(loop, u"loopLength", length);
        WriteValue(loop, u"loopCount", u"0");
        WriteValue(loop, u"mode", modeName);
        WriteValue(loop, u"alternatingLoop", YesNoText(loopMode == 6));
        WriteDoubleValue(loop, u"loopTuning", CentsToPitchRatio(s.loopTuning));
        WriteIntValue(loop, u"xfadeLength", zone.loopXfadeLength);
        loop.Append(u"</Loop>\r\n");
        AppendBlock(loop, text, u"Loops");
    }

    std::u16string references;
    auto referenceLine = [&](std::u16string_view name, std::u16string_view value) {
        references += u"<V name=\"" + std::u16string(name) + u"\" value=\"" + std::u16string(value) + u"\"/>\r\n";
    };
    if (useSampleIndex) {
        referenceLine(u"cso_idx", IntToString(s.containerIndex));
        // A stereo sample gets a second line only when its right channel has a container index of
        // its own.
        if (s.channels == 2 && s.containerIndexRight != s.containerIndex)
            referenceLine(u"cso_idx", IntToString(s.containerIndexRight));
    } else {
        referenceLine(u"file", EscapeXmlValue(zone.samplePath));
    }
    if (zone.isSlice) {
        TextList slices;
        TextUtil::SplitAndTrim(zone.slicePositions, u"|", slices);
        for (std::size_t k = 0; k < slices.size(); ++k) {
            std::u16string number = IntToString(static_cast<long long>(k));
            // Pads to four digits, 12 becoming slice_0012. The size test keeps the unsigned
            // subtraction from wrapping for longer numbers.
            number.insert(0, number.size() < 4 ? 4 - number.size() : 0, u'0');
            referenceLine(u"slice_" + number, EscapeXmlValue(slices[k]) + u" 0");
        }
    }
    text.Append(u"<Sample>\r\n" + references + u"\r\n");
    if (current)
        WriteValue(text, u"purged", u"no");
    text.Append(u"</Sample>\r\n</" + element + u">\r\n");
    // Stored at its own length, as groups are.
    zoneTexts.push_back(text);

    // The group receives the cents that zoneTune could not carry.
    AddGroup(zone, residual);
    if (zone.voiceMode >= 1)
        polyphonyMode = 1;
    WriteLogLine(u"RETURN");
    return 2;
}

// Joins groups with equal bodies and renumbers the rest without gaps. Bodies A, B, A, C get the
// numbers 1, 2, 1, 3, so the third zone moves to groupIdx 0 and the fourth to 2. It relies on zone
// j still referring to group j, so it belongs after the last AddSample.
void CVantrel::MergeDuplicateGroups()
{
    std::size_t count = groupTexts.size();
    // For each group, the earlier group with an equal body it joins (+1).
    std::vector<std::size_t> mark(count, 0);
    // These are views into groupTexts, so no group text may be edited until the comparisons are
    // finished.
    std::vector<std::u16string_view> bodies(count);
    for (std::size_t g = 0; g < count; ++g) {
        std::u16string_view text = groupTexts[g].View();
        // The start tag's line is left out of the comparison because it holds the group's own
        // index and name.
        std::size_t start = text.find(u"\r\n");
        bodies[g] = start == text.npos ? text : text.substr(start + 2);
    }
    // A group joins the first group with an equal body; only groups of one
    // key can be equal, so each is compared with the first groups of its key.
    bool anyMarked = false;
    std::unordered_map<std::size_t, std::vector<std::size_t>> firstsOfKey;
    for (std::size_t g = 0; g < count; ++g) {
        std::vector<std::size_t>& firsts = firstsOfKey[groupKeys[g]];
        auto equal = std::find_if(firsts.begin(), firsts.end(), [&](std::size_t f) { return bodies[f] == bodies[g]; });
        if (equal == firsts.end()) {
            firsts.push_back(g);
        } else {
            mark[g] = *equal + 1;
            anyMarked = true;
        }
    }
    if (!anyMarked)
        return;
    std::vector<int> number(count, 0);
    int next = 0;
    std::vector<TextBuffer> kept;
    for (std::size_t g = 0; g < count; ++g) {
        if (mark[g] != 0) {
            // The joined group comes earlier and is never itself marked, so its number is already
            // known.
            number[g] = number[mark[g] - 1];
            continue;
        }
        number[g] = ++next;
        TextBuffer& text = groupTexts[g];
        SetIntAttribute(text, u"index", next - 1);
        // Only names beginning with "Group " follow the new number, counted from 1 where index
        // counts from 0; other names stay. The search is confined to the start tag's line.
        if (ExtractQuotedValue(text.View().substr(0, text.Text().find(u"\r\n")), u" name=").rfind(u"Group ", 0) == 0)
            SetAttribute(text, u" name", u"Group " + IntToString(next));
        kept.push_back(std::move(text));
    }
    // Filtered by the same test as the texts, so each key keeps the position of its group.
    std::vector<std::size_t> keptKeys;
    for (std::size_t g = 0; g < count; ++g)
        if (mark[g] == 0)
            keptKeys.push_back(groupKeys[g]);
    groupTexts = std::move(kept);
    groupKeys = std::move(keptKeys);
    // Zones whose group kept its place need no edit.
    for (std::size_t j = 0; j < zoneTexts.size() && j < count; ++j)
        if (number[j] - 1 != static_cast<int>(j))
            SetIntAttribute(zoneTexts[j], u"groupIdx", number[j] - 1);
}
