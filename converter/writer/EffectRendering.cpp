#include "converter/writer/CVantrel.h"
#include "converter/writer/EnvelopeRendering.h"
#include "converter/files/SessionLog.h"
#include "converter/text/BoundedCache.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr std::u16string_view FilterTypeNames[] = {u"lp", u"hp", u"bp", u"br"};
enum FilterType { LowPass = 0, HighPass = 1, BandPass = 2, BandReject = 3 };

int NormalisedPoles(int poles)
{
    if (poles > 8)
        return 2;
    if (poles == 3)
        return 4;
    if (poles > 0 && poles % 2 == 1)
        return 2;
    return poles;
}

// The filters the module has, by type and pole count, each with the model
// of its cutoff curve.
struct ModuleFilter {
    int type, poles, model;
};
constexpr ModuleFilter ModuleFilters[] = {
    {LowPass, 1, 0},  {HighPass, 1, 1}, {BandPass, 2, 2}, {LowPass, 2, 3},    {HighPass, 2, 4},
    {LowPass, 4, 5},  {HighPass, 4, 6}, {BandPass, 4, 7}, {BandReject, 4, 8}, {LowPass, 6, 9},
};

// The module loads only the names of its own filters; any other name would
// give a group without a working filter. So the zone gets the module's
// filter of its type nearest in pole count, and of two as near the steeper,
// as the normalisation rounds 3 poles up to 4 (no pole count the writer
// builds lies halfway between two of the module's filters).
const ModuleFilter& NearestModuleFilter(int type, int poles)
{
    const ModuleFilter* nearest = nullptr;
    const auto distance = [poles](const ModuleFilter& f) { return std::abs(static_cast<long long>(f.poles) - poles); };
    for (const ModuleFilter& f : ModuleFilters) {
        if (f.type != type)
            continue;
        if (nearest == nullptr || distance(f) < distance(*nearest) ||
            (distance(f) == distance(*nearest) && f.poles > nearest->poles))
            nearest = &f;
    }
    return *nearest;
}

std::u16string FilterTypeText(int type, int poles)
{
    return std::u16string(FilterTypeNames[type]) + TextUtil::IntToString(poles) + u"pole";
}

// The frequency in Hz of the engine's normalised cutoff x on a model's curve.
double CutoffHertz(const CVantrelStruct& zone, int model, float x)
{
    return EngineCutoffHertz(x, zone.sample.sampleRate, model);
}

// The first thousandth of the engine's normalised cutoff whose frequency
// reaches the zone's cutoff on a model's curve; -1 when even the top falls
// short. The high-pass filters' frequency transformation puts their cutoff
// at twice the curve's angle too, so every type aims at the zone's cutoff.
int CutoffStep(const CVantrelStruct& zone, int model)
{
    const int target = zone.filterCutoff;
    auto reaches = [&](int i) { return CutoffHertz(zone, model, static_cast<float>(i) / 1000.0f) >= target; };
    // The response rises with x, so the first step that reaches the target
    // is found by halving instead of walking all 1001 steps.
    if (!reaches(1000))
        return -1;
    int low = -1;
    int high = 1000;
    while (high - low > 1) {
        int middle = (low + high) / 2;
        (reaches(middle) ? high : low) = middle;
    }
    return high;
}

// The engine's normalised cutoff that first reaches the target in Hz.
std::u16string CutoffValue(const CVantrelStruct& zone, int model)
{
    const int step = CutoffStep(zone, model);
    return step < 0 ? u"1" : TextUtil::FloatToString(static_cast<float>(step) / 1000.0f);
}

int ZoneFilterModel(const CVantrelStruct& zone)
{
    return NearestModuleFilter(zone.filterType, NormalisedPoles(zone.filterPoles)).model;
}

bool KnownFilterType(int type) { return type >= LowPass && type <= BandReject; }

// What a cutoff position depends on: the curve, the rate and the frequency
// (its bits).
struct PositionQuestion {
    int model, sampleRate;
    uint64_t hertz;
    bool operator==(const PositionQuestion&) const = default;
};

struct PositionQuestionHash {
    std::size_t operator()(const PositionQuestion& q) const
    {
        return std::hash<uint64_t>()(q.hertz ^ (uint64_t(uint32_t(q.sampleRate)) << 8) ^ uint64_t(q.model));
    }
};

// About 3 MB of answers at the most.
constexpr std::size_t RememberedPositions = 1 << 16;

// The halving for a position takes 40 steps from 0 and 1; its first ten
// land on multiples of 1 / 1024, exact as floats, whose frequencies a
// table of each curve and rate holds.
constexpr int TabledSteps = 10;
constexpr double TableScale = double(1 << TabledSteps);

struct CurveQuestion {
    int model, sampleRate;
    bool operator==(const CurveQuestion&) const = default;
};

struct CurveQuestionHash {
    std::size_t operator()(const CurveQuestion& q) const
    {
        return std::hash<uint64_t>()(uint64_t(uint32_t(q.sampleRate)) << 8 ^ uint64_t(uint32_t(q.model)));
    }
};

using CurveTable = std::shared_ptr<const std::vector<double>>;

// About 0.5 MB of tables at the most.
constexpr std::size_t RememberedCurves = 64;

// The filter is a group's only insert: the first slot in both dialects.
constexpr int FilterInsertSlot = 0;

} // namespace

float WrittenCutoff(const CVantrelStruct& zone)
{
    const int step = CutoffStep(zone, ZoneFilterModel(zone));
    return step < 0 ? 1.0f : static_cast<float>(step) / 1000.0f;
}

double CutoffPosition(const CVantrelStruct& zone, double hertz)
{
    const int model = ZoneFilterModel(zone);
    // A bank asks for the same few positions over and over (its zones share
    // cutoffs, and each velocity's fall from one): the halving runs once for
    // each curve, rate and frequency.
    static BoundedCache<PositionQuestion, double, PositionQuestionHash> answers(RememberedPositions);
    static BoundedCache<CurveQuestion, CurveTable, CurveQuestionHash> curves(RememberedCurves);
    return answers.Find({model, zone.sample.sampleRate, std::bit_cast<uint64_t>(hertz)}, [&] {
        const CurveTable table = curves.Find({model, zone.sample.sampleRate}, [&] {
            auto frequencies = std::make_shared<std::vector<double>>((1u << TabledSteps) + 1);
            for (std::size_t i = 0; i < frequencies->size(); ++i)
                (*frequencies)[i] = CutoffHertz(zone, model, static_cast<float>(double(i) / TableScale));
            return CurveTable(std::move(frequencies));
        });
        // The curve is asked at the middle as a float: once the middle
        // rounds to a float already asked at, its answer is known.
        float shortOf = -1.0f, reaching = -1.0f;
        double low = 0.0, high = 1.0;
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2.0;
            const float x = static_cast<float>(middle);
            bool reaches;
            if (x == shortOf || x == reaching)
                reaches = x == reaching;
            else if (i < TabledSteps)
                reaches = (*table)[static_cast<std::size_t>(middle * TableScale)] >= hertz;
            else
                reaches = CutoffHertz(zone, model, x) >= hertz;
            (reaches ? high : low) = middle;
            (reaches ? reaching : shortOf) = x;
        }
        return high;
    });
}

double CutoffFrequency(const CVantrelStruct& zone, double position)
{
    return CutoffHertz(zone, ZoneFilterModel(zone), static_cast<float>(position));
}

int GroupFilterSlot(const CVantrelStruct& zone)
{
    return zone.filterOn != 0 && KnownFilterType(zone.filterType) ? FilterInsertSlot : -1;
}

void RenderGroupFilter(CVantrel& writer, TextBuffer& buffer, const CVantrelStruct& zone)
{
    bool current = writer.dialect == CurrentDialect;
    int poles = NormalisedPoles(zone.filterPoles);
    bool knownType = KnownFilterType(zone.filterType);
    if (zone.filterOn != 0 && !knownType)
        WriteLogLine(u"Unknown filter type " + TextUtil::IntToString(zone.filterType) + u": no filter written");
    if (zone.filterOn == 0 || !knownType) {
        if (current)
            buffer.Append("<GroupInsertFX />\r\n");
        else
            WriteEmptyElement(buffer, u"Filter", u"0.70");
        return;
    }
    const ModuleFilter& filter = NearestModuleFilter(zone.filterType, poles);
    std::u16string type = FilterTypeText(filter.type, filter.poles);
    std::u16string built = FilterTypeText(zone.filterType, poles);
    if (built != type && writer.substitutedFilterTypes.insert(built).second)
        WriteLogLine(u"Filter " + built + u" written as " + type);
    if (current) {
        buffer.Append("<GroupInsertFX>\r\n");
        OpenElement(buffer, writer.dialect, u"V2_Effect", FilterInsertSlot, u"", u"0.50", ElementGroupRef);
        WriteValue(buffer, "routersOpen", "yes");
        WriteValue(buffer, "classID", "0");
        WriteValue(buffer, "bypass", "no");
        WriteValue(buffer, "outLevel", "1");
        WriteValue(buffer, "outLevelDry", "1");
    } else {
        OpenElement(buffer, writer.dialect, u"Filter", -1, u"", u"0.70", ElementGroupRef);
        WriteValue(buffer, "type", type);
        WriteIntValue(buffer, "executionOrder", FilterInsertSlot + 1);
        WriteValue(buffer, "bypass", NoYesText(zone.filterOn != 0));
    }
    // The cutoff is placed on the curve of the filter written.
    std::u16string cutoff = CutoffValue(zone, filter.model);
    if (current)
        buffer.Append(u"<Filter type=" + TextUtil::Quote(type) + u" version=\"0.70\">\r\n");
    WriteValue(buffer, "cutoff", cutoff);
    WriteFloatValue(buffer, "resonance", static_cast<float>(zone.filterResonance) / 127.0f);
    buffer.Append("</Filter>\r\n");
    if (current)
        buffer.Append("</V2_Effect>\r\n</GroupInsertFX>\r\n");
}

void RenderProgramEffects(const CVantrel& writer, TextBuffer& buffer)
{
    if (writer.dialect == CurrentDialect) {
        buffer.Append("<ProgramInsertFX>\r\n");
        OpenElement(buffer, writer.dialect, u"V2_Effect", 7, u"", u"0.50", ElementGroupRef);
        WriteValue(buffer, "routersOpen", "no");
        WriteValue(buffer, "classID", "0");
        WriteValue(buffer, "bypass", "no");
        WriteValue(buffer, "outLevel", "1");
        WriteValue(buffer, "outLevelDry", "1");
        buffer.Append("<SendLevels version=\"0.50\">");
        for (int level = 0; level < 8; ++level)
            WriteValue(buffer, u"level_" + TextUtil::IntToString(level), u"1");
        buffer.Append("</SendLevels>\r\n</V2_Effect>\r\n</ProgramInsertFX>\r\n<ProgramSendFX />\r\n");
        return;
    }
    const std::u16string_view placeholders[][2] = {
        {u"FXDelay", u"0.50"},      {u"FXChorus", u"0.50"},  {u"FXFlanger", u"0.50"}, {u"FXPhaser", u"0.50"},
        {u"FXReverb", u"0.50"},     {u"FXCompressor", u"0.60"}, {u"FXInverter", u"0.60"}, {u"FXLoFi", u"0.60"},
        {u"FXShaper", u"0.60"},     {u"FXStereo", u"0.70"},  {u"FXFilter", u"0.60"},  {u"FXDistortion", u"0.60"},
    };
    for (const auto& placeholder : placeholders)
        WriteEmptyElement(buffer, placeholder[0], placeholder[1]);
}
