/*
 * Turns the text of one first-generation zone into a zone record by layering program, group and
 * zone values. MapVantrel1Zone drives the work: it reads the program and group blocks while their
 * records are still unread, copies the group record into the zone, then lays the sample's header
 * values, the zone's own parameters and its loops over that copy. The order matters, because group
 * volume and voice count build on program values, and a zone's sample end is an offset from the
 * end already in the record.
 */
#include "converter/readers/firstgen/FirstGenZones.h"

#include "converter/sources/FileTypes.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/writer/WriterValues.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"
#include "converter/readers/firstgen/FirstGenModulators.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// A frequency ratio as cents split into semitones and the cents left, both
// with the sign of the whole.
// A frequency ratio in cents; a ratio of 0 or less, or beyond every
// number, has no pitch to give and tunes nothing.
double CentsOf(double ratio)
{
    // An octave is 1200 cents, so a ratio of 2 gives 1200 and 0.5 gives -1200. log2 of 0 is minus
    // infinity and of a negative number NaN; isfinite catches both.
    const double cents = std::log2(ratio) * 1200.0;
    return std::isfinite(cents) ? cents : 0.0;
}

// The logarithm of a gain factor; a gain of 0 or less is as quiet as a
// level can be, one beyond every number as loud.
double GainLog2(double gain)
{
    const double log = std::log2(gain);
    if (std::isfinite(log))
        return log;
    // Callers count one unit as 6 dB, so the fallbacks mean +12 dB and -96 dB, the limits
    // ReadZoneValues clamps a zone's volume to. NaN fails the comparison and counts as silence.
    return gain > 0.0 ? 2.0 : -16.0;
}

void SetTune(CWAVFileInfo& sample, double ratio)
{
    const double cents = CentsOf(ratio);
    sample.coarseTune = TruncateValue(cents / 100.0);
    sample.fineTune = TruncateValue(cents) % 100;
}

// Pan text has its centre at 0.5: 0 gives -127, 0.5 gives 0 and 1 gives 127. Nothing is limited
// here; ReadZoneValues clamps the sum of the layers.
int PanOf(double value)
{
    return TruncateValue((value - 0.5) * 254.0);
}

void ReadRanges(const CCollection& block, CWAVFileInfo& sample)
{
    double v = 0.0;
    if (LookupNumber(block, u"lowVelocity", v))
        sample.lowVelocity = TruncateValue(v);
    if (LookupNumber(block, u"highVelocity", v))
        sample.highVelocity = TruncateValue(v);
    if (LookupNumber(block, u"lowKey", v))
        sample.lowKey = TruncateValue(v);
    if (LookupNumber(block, u"highKey", v))
        sample.highKey = TruncateValue(v);
}

// Serves groups and zones alike: a zone already holds its group's fades from the copy, and the
// keys its own block names replace them.
void ReadFades(const CCollection& block, CVantrelStruct& record)
{
    double v = 0.0;
    if (LookupNumber(block, u"fadeLowVelo", v))
        record.fadeLowVelo = TruncateValue(v);
    if (LookupNumber(block, u"fadeHighVelo", v))
        record.fadeHighVelo = TruncateValue(v);
    if (LookupNumber(block, u"fadeLowKey", v))
        record.fadeLowKey = TruncateValue(v);
    if (LookupNumber(block, u"fadeHighKey", v))
        record.fadeHighKey = TruncateValue(v);
}

void ReadProgram(std::u16string_view sourceText, Vantrel1Program& program)
{
    CVantrelStruct& record = program.record.values;
    const CCollection block = ParseParameterBlockAt(sourceText, u"<Parameters>");
    double v = 0.0;
    // The logarithm is truncated before it is scaled: whole 6 dB steps.
    if (LookupNumber(block, u"masterVolume", v))
        record.zoneVolume = 6.0 * TruncateValue(GainLog2(v));
    if (LookupNumber(block, u"masterPan", v))
        record.zonePan = PanOf(v);
    if (LookupNumber(block, u"masterTune", v))
        SetTune(record.sample, v);
    ReadRanges(block, record.sample);

    const CCollection polyphony = ParseParameterBlockAt(sourceText, u"<Polyphony>");
    std::u16string counts;
    // The key may occur several times, so the block is walked by position. The counts are joined
    // in block order, for instance 8|16, and VoiceCountOf indexes them in that order.
    for (std::size_t i = 0; i < polyphony.Keys().size(); ++i)
        if (polyphony.Keys()[i] == u"maxNumVoices")
            counts += polyphony.Values()[i] + u"|";
    program.voiceCounts = TextUtil::DropLastChar(counts);
}

// The voice count of a voice group: -1 the first count, an index past the
// counts (or below -1) 1.
int VoiceCountOf(const std::u16string& voiceCounts, double value)
{
    TextList counts;
    const int n = TextUtil::SplitAndTrim(voiceCounts, u"|", counts);
    if (value == -1.0)
        return TruncateValue(TextUtil::ToFloat(counts[0]));
    // With the counts 8|16, index 1 gives 16 and index 2 gives 1. A value such as -1.5 is not
    // equal to -1 but truncates to it, and max then sends it to the first count.
    const int index = TruncateValue(value);
    if (index > n - 1 || index < -1)
        return 1;
    return TruncateValue(TextUtil::ToFloat(counts[static_cast<std::size_t>(std::max(index, 0))]));
}

// Two layouts are handled: without a GroupStart element a single version 0.60 block, with it up to
// four version 0.70 blocks found by index. Different modes fill different fields, while a later
// criterion of the same mode overwrites an earlier one.
void ReadStartCriteria(std::u16string_view groupText, CVantrelStruct& group)
{
    const std::size_t start = groupText.find(u"<GroupStart>");
    if (start == npos) {
        const std::size_t at = groupText.find(u"<StartCriteria version=\"0.60\">");
        if (at != npos)
            ReadVantrel1StartCriteria(at, group, groupText);
        return;
    }
    if (ParseParameterBlock(groupText, start).Keys().size() < 5)
        return;
    for (int i = 0; i < 4; ++i) {
        const std::u16string marker = u"<StartCriteria index=\"" + TextUtil::IntToString(i) + u"\" version=\"0.70\">";
        const std::size_t at = groupText.find(marker, start);
        if (at != npos)
            ReadVantrel1StartCriteria(at, group, groupText);
    }
}

// The filter model the engine's cutoff law uses for a type and pole count.
int FilterModelOf(int type, int poles)
{
    // Rows follow the filterType codes ReadFilter assigns and columns the pole count, so a
    // low-pass with 4 poles gives 5.
    static const int models[4][7] = {
        // poles:  0  1  2  3  4  5  6
        {3, 0, 3, 3, 5, 3, 9}, // low-pass
        {3, 1, 4, 3, 6, 3, 3}, // high-pass
        {3, 3, 2, 3, 7, 3, 3}, // band-pass
        {3, 3, 3, 3, 8, 3, 3}, // band-reject
    };
    // The type is not checked and must be 0 to 3 on entry. The pole count comes from a digit, so 7
    // to 9 can occur and give 3.
    return poles >= 0 && poles <= 6 ? models[type][poles] : 3;
}

void ReadFilter(std::u16string_view groupText, CVantrelStruct& group, int sampleRate)
{
    group.filterOn = 1;
    const CCollection block = ParseParameterBlockAt(groupText, u"<Filter ");
    std::u16string type;
    LookupText(block, u"type", type);
    const auto has = [&](std::u16string_view part) { return type.find(part) != npos; };
    // The tests run in order and the first fragment found wins; a type with none of them counts as
    // low-pass.
    group.filterType = has(u"lp") ? 0 : has(u"hp") ? 1 : has(u"bp") ? 2 : has(u"br") ? 3 : 0;
    const std::size_t pole = type.find(u"pole");
    // A type without the word pole gets two poles and ends here, before cutoff and resonance are
    // read.
    if (pole == npos) {
        group.filterPoles = 2;
        return;
    }
    // The count is the single digit right before the word: lp4pole gives 4. The test for pole >= 1
    // guards the look back when the word opens the text.
    if (pole >= 1 && type[pole - 1] >= u'0' && type[pole - 1] <= u'9')
        group.filterPoles = type[pole - 1] - u'0';
    const int model = FilterModelOf(group.filterType, group.filterPoles);
    double v = 0.0;
    LookupNumber(block, u"cutoff", v);
    // The conversion to hertz depends on the filter model, so type and poles must be settled
    // before this line.
    group.filterCutoff = TruncateValue(EngineCutoffHertz(static_cast<float>(v), sampleRate, model));
    LookupNumber(block, u"resonance", v);
    group.filterResonance = TruncateValue(v * 127.0);
}

void ReadGroup(std::u16string_view groupText, const Vantrel1Program& program, CVantrelStruct& group,
               const std::u16string& filterElement, int sampleRate)
{
    // These are zeroed before MapVantrel1Modulators runs, so that whatever it assigns to them
    // stands.
    group.velocityToVolume = 0;
    group.velocityToCutoff = 0;
    group.pitchBendDown = 0.0f;
    group.pitchBendUp = 0.0f;
    const CCollection block = ParseParameterBlockAt(groupText, u"<Parameters>");
    double v = 0.0;
    std::u16string text;
    // Group volume is truncated after scaling, where program and zone volume move in whole 6 dB
    // steps: a factor of 0.7 is about -3.09 dB and adds -3. The program's share goes in here, so
    // ReadZoneValues adds the group's volume alone.
    if (LookupNumber(block, u"volume", v))
        group.zoneVolume = program.record.values.zoneVolume + TruncateValue(6.0 * GainLog2(v));
    if (LookupNumber(block, u"pan", v))
        group.zonePan = PanOf(v);
    if (LookupNumber(block, u"tune", v))
        SetTune(group.sample, v);
    ReadRanges(block, group.sample);
    ReadFades(block, group);
    if (LookupText(block, u"keyTracking", text)) {
        group.keyTracking = text == u"yes" ? 1 : 0;
        if (text == u"yes")
            group.keyTrackingAmount = 100;
    }
    if (LookupText(block, u"reverse", text) && text == u"yes")
        group.reverse = 1;
    if (LookupText(block, u"releaseTrigger", text) && text == u"yes")
        group.releaseTrigger = 1;
    if (LookupNumber(block, u"voiceGroup", v))
        group.maxVoices = VoiceCountOf(program.voiceCounts, v);

    ReadStartCriteria(groupText, group);
    MapVantrel1Modulators(groupText, group);
    // The element text merely signals that the group has a filter; ReadFilter looks the block up
    // in the group text again.
    if (!filterElement.empty())
        ReadFilter(groupText, group, sampleRate);
}

bool SamePath(std::u16string_view a, std::u16string_view b)
{
    return !a.empty() && TextUtil::ToLower(a) == TextUtil::ToLower(b);
}

bool SameFileName(std::u16string_view a, std::u16string_view b)
{
    return !a.empty() && !b.empty() &&
        TextUtil::ToLower(PathUtil::GetFileName(a)) == TextUtil::ToLower(PathUtil::GetFileName(b));
}

// The row the driver filled for this reference: the one referencing the
// same path, since samples of one name may lie in several folders; else
// one of the same referenced name, else one whose located file has it.
const FileTableRow* FindTableRow(const FileTable& table, std::u16string_view path)
{
    const std::pair<int, bool (*)(std::u16string_view, std::u16string_view)> searches[] = {
        {3, SamePath}, {3, SameFileName}, {0, SameFileName}};
    // The kinds of search form the outer loop, so a weaker match in an early row cannot win over
    // the same path further down. The result points into the table and holds as long as the table
    // is unchanged.
    for (const auto& [column, same] : searches)
        for (const FileTableRow& row : table)
            if (same(row[static_cast<std::size_t>(column)], path))
                return &row;
    return nullptr;
}

// The zone's sample: the reference resolved beside the patch, or where the
// driver located it. Either key may hold the stored path notation, as the
// driver reads both so.
void ReadSample(CVantrelStruct& zone, std::u16string_view sourcePath, std::u16string_view zoneText,
                const FileTable& table)
{
    std::u16string reference = GetQuotedValue(zoneText, 0, u"file", true);
    if (reference.empty())
        reference = GetQuotedValue(zoneText, 0, u"file_ex", true);
    if (reference.empty())
        return;
    zone.samplePath = PathUtil::ResolveRelativePath(PathUtil::GetFolder(sourcePath), DecodeEncodedPath(reference));
    bool exists = FileUtil::FileExists(zone.samplePath);
    if (exists)
        GetWAVInfoFromFile(zone.samplePath, zone.sample, DetectFileType(zone.samplePath));
    // The located path stands for a reference that is not where it points.
    const FileTableRow* row = FindTableRow(table, zone.samplePath);
    // The table's path is used if the resolved one leads to no file. Without a located path in the
    // row, samplePath keeps the resolved reference.
    if (row && !exists && !(*row)[0].empty()) {
        zone.samplePath = (*row)[0];
        GetWAVInfoFromFile(zone.samplePath, zone.sample, DetectFileType(zone.samplePath));
    }
    if (zone.sample.name.empty())
        zone.sample.name = PathUtil::RemoveExtension(PathUtil::GetFileName(zone.samplePath));
}

void ReadZoneValues(CVantrelStruct& zone, std::u16string_view zoneText, const CVantrelStruct& program,
                    const CVantrelStruct& group)
{
    CWAVFileInfo& s = zone.sample;
    const CWAVFileInfo& p = program.sample;
    const CWAVFileInfo& g = group.sample;
    const CCollection block = ParseParameterBlockAt(zoneText, u"<Parameters>");
    double v = 0.0;
    if (LookupNumber(block, u"sampleStart", v))
        s.sampleStart = TruncateValue(v);
    // The value is an offset from the end already in the record, so ReadSample has to come first:
    // an end of 10000 and a value of -200 give 9800. The sum is formed in double because two large
    // ints could overflow. An end before the start moves to one past the start.
    if (LookupNumber(block, u"sampleEnd", v)) {
        s.sampleEnd = TruncateValue(static_cast<double>(s.sampleEnd) + TruncateValue(v));
        if (s.sampleEnd < s.sampleStart)
            s.sampleEnd = TruncateValue(static_cast<double>(s.sampleStart) + 1.0);
    }
    // The velocity range is the overlap of the three layers: program 0 to 127, group 20 to 100 and
    // zone 10 to 110 give 20 to 100.
    if (LookupNumber(block, u"lowVelocity", v))
        s.lowVelocity = std::max({p.lowVelocity, g.lowVelocity, TruncateValue(v)});
    if (LookupNumber(block, u"highVelocity", v))
        s.highVelocity = std::min({p.highVelocity, g.highVelocity, TruncateValue(v)});
    if (LookupNumber(block, u"lowKey", v))
        s.lowKey = std::max(p.lowKey, TruncateValue(v));
    if (LookupNumber(block, u"highKey", v))
        s.highKey = std::min(p.highKey, TruncateValue(v));
    ReadFades(block, zone);
    if (LookupNumber(block, u"zoneVolume", v)) {
        // A group at -3 dB and a zone factor of 0.5 give -3 - 6 = -9 dB.
        const double decibels = group.zoneVolume + 6.0 * TruncateValue(GainLog2(v));
        zone.zoneVolume = std::clamp(std::round(decibels), -96.0, 12.0);
    }
    // Pans of program, group and zone add up as balance offsets; a zone
    // without a pan of its own sits where program and group put it.
    const int ownPan = LookupNumber(block, u"zonePan", v) ? PanOf(v) : 0;
    zone.zonePan = std::clamp(program.zonePan + group.zonePan + ownPan, -127, 127);
    if (LookupNumber(block, u"zoneTune", v)) {
        // The layers are summed in cents before the split, so that fine values carry into
        // semitones: 60 from the program, 60 from the group and a zone ratio of 1 make 120 cents,
        // stored as 1 and 20.
        const double cents =
            100.0 * (p.coarseTune + g.coarseTune) + p.fineTune + g.fineTune + TruncateValue(CentsOf(v));
        s.coarseTune = TruncateValue(cents / 100.0);
        s.fineTune = TruncateValue(cents) % 100;
    }
    if (LookupNumber(block, u"rootKey", v))
        s.rootKey = TruncateValue(v);
}

void ReadLoops(CVantrelStruct& zone, std::u16string_view zoneText)
{
    CWAVFileInfo& s = zone.sample;
    const std::size_t at = zoneText.find(u"<Loops>");
    // Without a Loops element the zone does not loop, whatever count the record held before.
    if (at == npos) {
        s.loopCount = 0;
        return;
    }
    const CCollection block = ParseParameterBlock(zoneText, at);
    double v = 0.0;
    // The start must be read before the length, since the last frame is start + length - 1: 1000
    // and 500 give 1499.
    if (LookupNumber(block, u"loopStart", v))
        s.loopStart = TruncateValue(v);
    // Older patches spell the length with a small "l".
    if (LookupNumber(block, u"looplength", v) || LookupNumber(block, u"loopLength", v))
        s.loopEnd = zone.LoopEndFromLastFrame(TruncateValue(static_cast<double>(TruncateValue(v)) + s.loopStart - 1.0));
    std::u16string alternating, mode;
    LookupText(block, u"alternatingLoop", alternating);
    if (!LookupText(block, u"mode", mode))
        return;
    if (mode == u"no") {
        s.loopCount = 0;
        s.loopMode = 0;
    } else if (mode == u"until_end") {
        s.loopCount = 1;
        s.loopMode = alternating == u"yes" ? 6 : 2;
    } else if (mode == u"until_release") {
        s.loopCount = 1;
        s.loopMode = 3;
    } else if (mode == u"oneshot") {
        s.loopCount = 0;
        s.loopMode = 1;
        zone.oneShot = 1;
    }
}

} // namespace

void ReadVantrel1StartCriteria(std::size_t position, CVantrelStruct& group, std::u16string_view groupText)
{
    const CCollection block = ParseParameterBlock(groupText, position);
    std::u16string mode;
    LookupText(block, u"mode", mode);
    double v = 0.0;
    const auto number = [&](std::u16string_view key) {
        LookupNumber(block, key, v);
        return TruncateValue(v);
    };
    if (mode == u"on_controller") {
        group.startController = number(u"controller");
        group.startControllerLow = number(u"cc_min");
        group.startControllerHigh = number(u"cc_max");
    } else if (mode == u"on_key") {
        // The presence of key_min decides the spelling of both limits: key_min with key_max,
        // otherwise cc_min with cc_max.
        const bool keys = LookupNumber(block, u"key_min", v);
        group.keySwitchLow = number(keys ? u"key_min" : u"cc_min");
        group.keySwitchHigh = number(keys ? u"key_max" : u"cc_max");
    } else if (mode == u"cycle_round_robin" || mode == u"cycle_random") {
        // The class is stored one higher than in the text, so class 0 becomes 1. Round robin and
        // random are stored alike.
        group.cycleMode = number(u"cycleClass") + 1;
    }
}

int MapVantrel1Zone(CVantrelStruct& zone, std::u16string_view sourcePath, std::u16string_view sourceText,
                    std::u16string_view groupText, std::u16string_view zoneText, const FileTable& table,
                    Vantrel1Program& program, Vantrel1Record& group)
{
    const std::size_t filterAt = groupText.find(u"<Filter version=");
    const std::u16string filterElement = filterAt == npos ? std::u16string() : ExtractElementText(groupText, filterAt);
    // The flags make these reads run once per record, so the caller must pass a fresh record for a
    // new group, or the earlier group's values carry over. The program goes first because
    // ReadGroup uses its volume and voice counts.
    if (!program.record.read) {
        program.record.read = true;
        ReadProgram(sourceText, program);
    }
    if (!group.read) {
        group.read = true;
        ReadGroup(groupText, program, group.values, filterElement, zone.sample.sampleRate);
    }
    // The copy must precede the zone's own reads, which overwrite parts of it.
    zone.CopyFrom(group.values);
    ReadSample(zone, sourcePath, zoneText, table);
    ReadZoneValues(zone, zoneText, program.record.values, group.values);
    ReadLoops(zone, zoneText);
    if (zone.sample.lowVelocity < 3)
        zone.sample.lowVelocity = 0;
    zone.Normalize();
    return 2;
}
