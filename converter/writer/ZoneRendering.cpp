// Zones with their ranges, tuning, loops and sample references, and the
// merging of groups with equal bodies.
#include "converter/writer/CVantrel.h"
#include "converter/writer/EnvelopeRendering.h"
#include "converter/writer/WriterParts.h"
#include "converter/model/Numbers.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

using TextUtil::IntToString;

bool SkipsZone(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    return zone.samplePath.empty() || s.highVelocity < s.lowVelocity ||
        (s.highVelocity == s.lowVelocity && s.lowVelocity < 120) ||
        (zone.startController >= 1 && zone.startControllerHigh < zone.startControllerLow) ||
        (zone.keySwitchHigh >= 1 && zone.keySwitchHigh < zone.keySwitchLow);
}

// Writes "zoneTune" where the zone can carry its tuning and answers the
// cents left for the group; the root key may move instead. The zone and
// the group carry an octave each: a tune beyond two octaves that the root
// key cannot take (without key tracking, or at the keyboard's end) keeps
// both octaves, so that more tune never plays lower than less.
int RenderTune(TextBuffer& parameters, CVantrelStruct& zone, int cents)
{
    long long t = cents;
    while (true) {
        long long magnitude = std::llabs(t);
        int sign = t < 0 ? -1 : 1;
        if (magnitude <= 1200) {
            WriteDoubleValue(parameters, "zoneTune", CentsToPitchRatio(static_cast<double>(t)));
            return 0;
        }
        if (magnitude <= 2400) {
            WriteDoubleValue(parameters, "zoneTune", CentsToPitchRatio(sign * 1200.0));
            return static_cast<int>(t - sign * 1200);
        }
        // The root key moves as far as the keyboard lets it.
        const long long root = zone.sample.rootKey;
        long long shift = zone.keyTracking == 0 ? 0 : DivideRoundUp(t - sign * 2400, 100);
        shift = sign > 0 ? std::min(shift, std::max(root, 0LL)) : std::max(shift, std::min(root - 127, 0LL));
        if (shift == 0) {
            WriteDoubleValue(parameters, "zoneTune", CentsToPitchRatio(sign * 1200.0));
            return sign * 1200;
        }
        zone.sample.rootKey = static_cast<int>(root - shift);
        t -= shift * 100;
        if (std::llabs(t) < 1200)
            return static_cast<int>(t);
    }
}

} // namespace

int CVantrel::AddSample(CVantrelStruct& zone)
{
    if (SkipsZone(zone))
        return 1;
    WriteLogLine(u"In AddSample");
    if (zone.hasInstrumentVolume)
        programVolumeOffset = zone.instrumentVolume;
    UpdateProgramParameters(zone, zone.hasInstrumentVolume != 0);
    CWAVFileInfo& s = zone.sample;
    // A key tracked only in part moves the pitch about key 60, where the
    // group's key-position modulator is 0: the root key keeps its pitch by
    // the share of the distance between them.
    const long long keyShare = static_cast<long long>(KeyTrackingShortfall(zone)) * (s.rootKey - 60);
    int cents = static_cast<int>(std::clamp<long long>(
        static_cast<long long>(s.coarseTune) * 100 + s.fineTune + keyShare, INT32_MIN / 2, INT32_MAX / 2));
    bool current = dialect == CurrentDialect;
    std::u16string element = current ? u"V2_Zone" : u"OvSS_Zone";
    int index = static_cast<int>(zoneTexts.size());

    TextBuffer& text = zoneScratch;
    text.Clear();
    OpenElement(text, dialect, element, index, IntToString(index), current ? u"0.70" : u"0.60", ElementGroupRef);
    zonePlaybackFlag = 0;
    // The parameters are rendered in place, inside their block.
    OpenBlock(text, u"Parameters");
    if (s.sampleStart >= 0) {
        WriteIntValue(text, "sampleStart", s.sampleStart);
        if (s.sampleStart >= 1)
            zonePlaybackFlag = 1;
    }
    WriteLogLine(u"Before Keys");
    WriteValue(text, "sampleEnd", "0");
    WriteIntValue(text, "lowVelocity", std::clamp(s.lowVelocity, 1, 127));
    WriteIntValue(text, "highVelocity", s.highVelocity);
    WriteIntValue(text, "lowKey", s.lowKey);
    WriteIntValue(text, "highKey", s.highKey);
    WriteIntValue(text, "fadeLowVelo", zone.fadeLowVelo);
    WriteIntValue(text, "fadeHighVelo", zone.fadeHighVelo);
    WriteIntValue(text, "fadeLowKey", zone.fadeLowKey);
    WriteIntValue(text, "fadeHighKey", zone.fadeHighKey);
    double volume = zone.zoneVolume <= 0.0 ? std::max(zone.zoneVolume, WriterQuietestZoneVolume) : zone.zoneVolume;
    WriteDoubleValue(text, "zoneVolume", DecibelsToAmplitude(volume));
    // The first generation stores a pan of 0..1; the current dialect the
    // zone's balance of -1..1.
    WriteDoubleValue(text, "zonePan", current ? zone.zonePan / 127.0 : zone.zonePan / 254.0 + 0.5);
    int residual = RenderTune(text, zone, cents);
    WriteIntValue(text, "rootKey", s.rootKey);
    WriteValue(text, "slicerSens", "0");
    if (current) {
        WriteValue(text, "isReferenceZone", "no");
        WriteValue(text, "selected", "no");
        WriteValue(text, "zoomScaleX", "1");
        WriteValue(text, "zoomScaleY", "1");
        WriteValue(text, "selectedLoopIdx", "-1");
    } else {
        for (auto key : {u"sourceZoneIdx", u"sourceZoneSliceIdx", u"expandedSliceKey", u"origTempo"})
            WriteValue(text, key, "-1");
        WriteValue(text, "mRetriggerInfo.active", "no");
        WriteValue(text, "mRetriggerInfo.clockCount", "0");
        for (auto key : {u"mRetriggerInfo.lengthMode", u"mRetriggerInfo.bars", u"mRetriggerInfo.beats",
                         u"mRetriggerInfo.signNominator", u"mRetriggerInfo.signDenominator"})
            WriteValue(text, key, "-1");
    }
    CloseBlock(text, u"Parameters");

    WriteLogLine(u"Before Loops");
    int loopMode = s.loopMode;
    if (loopMode < 0 || loopMode > 8) {
        WriteLogLine(u"Unknown loop mode " + IntToString(loopMode) + u": written as mode 2");
        loopMode = 2;
    }
    std::u16string modeName = loopModeNames[loopMode];
    if (loopMode == 6)
        zonePlaybackFlag = 1;
    if (s.loopCount < 1 || modeName == u"no") {
        text.Append("<Loops/>\r\n");
    } else {
        OpenBlock(text, u"Loops");
        OpenElement(text, dialect, u"Loop", 0, u"", u"0.60", ElementGroupRef);
        WriteIntValue(text, "loopStart", s.loopStart);
        // A WAV loop and a slice-mode zone's loop name their last frame; any
        // other kind's loop ends before its end point.
        WriteIntValue(text, "loopLength", static_cast<long long>(zone.LoopFrames()));
        WriteValue(text, "loopCount", "0");
        WriteValue(text, "mode", modeName);
        WriteValue(text, "alternatingLoop", YesNoText(loopMode == 6));
        WriteDoubleValue(text, "loopTuning", CentsToPitchRatio(s.loopTuning));
        WriteIntValue(text, "xfadeLength", zone.loopXfadeLength);
        text.Append("</Loop>\r\n");
        CloseBlock(text, u"Loops");
    }

    text.Append("<Sample>\r\n");
    // Reference lines keep their values as they are (no "," turned "."),
    // escaped where they are names or paths.
    auto referenceStart = [&](std::u16string_view name) {
        text.Append("<V name=\"");
        text.Append(name);
        text.Append("\" value=\"");
    };
    auto referenceEnd = [&] { text.Append("\"/>\r\n"); };
    if (useSampleIndex) {
        referenceStart(u"cso_idx");
        text.AppendInt(s.containerIndex);
        referenceEnd();
        if (s.channels == 2 && s.containerIndexRight != s.containerIndex) {
            referenceStart(u"cso_idx");
            text.AppendInt(s.containerIndexRight);
            referenceEnd();
        }
    } else {
        referenceStart(u"file");
        text.AppendEscaped(zone.samplePath);
        referenceEnd();
    }
    TextList slices;
    if (zone.isSlice)
        TextUtil::SplitAndTrim(zone.slicePositions, u"|", slices);
    // The first generation keeps a zone's slices among its sample lines; the
    // current dialect reads them from their own block after the sample.
    if (!current) {
        for (std::size_t k = 0; k < slices.size(); ++k) {
            std::u16string number = IntToString(static_cast<long long>(k));
            number.insert(0, number.size() < 4 ? 4 - number.size() : 0, u'0');
            referenceStart(u"slice_" + number);
            text.AppendEscaped(slices[k]);
            text.Append(" 0");
            referenceEnd();
        }
    }
    text.Append("\r\n");
    if (current)
        WriteValue(text, "purged", "no");
    text.Append("</Sample>\r\n");
    if (current && !slices.empty()) {
        // The current dialect stores every boundary in frames: the last
        // slice ends at the sample's end.
        std::vector<int> bounds;
        for (const std::u16string& part : slices)
            bounds.push_back(TruncateToInt(TextUtil::ToFloat(part)));
        if (bounds.back() < s.sampleEnd)
            bounds.push_back(s.sampleEnd);
        OpenBlock(text, u"Slices");
        for (std::size_t k = 0; k < bounds.size(); ++k) {
            OpenElement(text, dialect, u"Slice", static_cast<int>(k), u"", u"", ElementIndexed);
            WriteIntValue(text, "pos", bounds[k]);
            WriteValue(text, "flags", "0");
            text.Append("</Slice>\r\n");
        }
        CloseBlock(text, u"Slices");
    }
    text.Append("</");
    text.Append(element);
    text.Append(">\r\n");
    // Stored at its own length, as groups are.
    zoneTexts.emplace_back().Assign(std::string(text.View()));

    AddGroup(zone, residual);
    if (zone.voiceMode >= 1)
        polyphonyMode = 1;
    WriteLogLine(u"RETURN");
    return 2;
}

void CVantrel::MergeDuplicateGroups()
{
    // Groups move and change from here on: none is taken again.
    renderedGroups.clear();
    std::size_t count = groupTexts.size();
    // For each group, the earlier group with an equal body it joins (+1).
    std::vector<std::size_t> mark(count, 0);
    std::vector<std::string_view> bodies(count);
    for (std::size_t g = 0; g < count; ++g) {
        std::string_view text = groupTexts[g].View();
        std::size_t start = text.find("\r\n");
        bodies[g] = start == text.npos ? text : text.substr(start + 2);
    }
    // A group joins the first group with an equal body; only groups of one
    // key can be equal, so each is compared with the first groups of its key.
    // The first groups of a key are chained in order: the map holds the
    // first of them, nextOfKey the one after each.
    bool anyMarked = false;
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::unordered_map<std::size_t, std::size_t> firstOfKey;
    firstOfKey.reserve(count);
    std::vector<std::size_t> nextOfKey(count, None);
    for (std::size_t g = 0; g < count; ++g) {
        auto [entry, added] = firstOfKey.try_emplace(groupKeys[g], g);
        if (added)
            continue;
        std::size_t f = entry->second;
        while (bodies[f] != bodies[g] && nextOfKey[f] != None)
            f = nextOfKey[f];
        if (bodies[f] == bodies[g]) {
            mark[g] = f + 1;
            anyMarked = true;
        } else {
            nextOfKey[f] = g;
        }
    }
    if (!anyMarked)
        return;
    std::vector<int> number(count, 0);
    int next = 0;
    std::vector<TextBuffer> kept;
    for (std::size_t g = 0; g < count; ++g) {
        if (mark[g] != 0) {
            number[g] = number[mark[g] - 1];
            continue;
        }
        number[g] = ++next;
        TextBuffer& text = groupTexts[g];
        SetIntAttribute(text, u"index", next - 1);
        if (ExtractQuotedValue(Widened(text.View().substr(0, text.Text().find("\r\n"))), u" name=").rfind(u"Group ", 0) == 0)
            SetAttribute(text, u" name", u"Group " + IntToString(next));
        kept.push_back(std::move(text));
    }
    std::vector<std::size_t> keptKeys;
    for (std::size_t g = 0; g < count; ++g)
        if (mark[g] == 0)
            keptKeys.push_back(groupKeys[g]);
    groupTexts = std::move(kept);
    groupKeys = std::move(keptKeys);
    for (std::size_t j = 0; j < zoneTexts.size() && j < count; ++j)
        if (number[j] - 1 != static_cast<int>(j))
            SetIntAttribute(zoneTexts[j], u"groupIdx", number[j] - 1);
}
