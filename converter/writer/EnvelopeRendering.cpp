#include "converter/writer/EnvelopeRendering.h"

#include "converter/writer/CVantrel.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The constant the writer's conversions use for e.
constexpr double WriterE = 2.718282;

const std::u16string_view SourceNames[] = {
    u"",       u"velocity", u"midiCC", u"monoAfterTouch", u"pitchBend", u"midiCC",
    u"keyPos", u"lfo",      u"midiCC", u"midiCC",         u"midiCC",    u"midiCC",
    u"midiCC", u"midiCC",   u"midiCC", u"midiCC",         u"polyAfterTouch", u"releaseVelocity",
};

const std::u16string_view TargetNames[] = {
    u"",           u"filterCutoff", u"volume",        u"pan",          u"pitch",        u"ahdsr_attack",
    u"ahdsr_decay", u"ahdsr_release", u"ahdsr_attack", u"ahdsr_decay",  u"ahdsr_release", u"ahdsr_attack",
    u"ahdsr_decay", u"ahdsr_release", u"",             u"intensity",    u"intensity_upper", u"",
    u"intensity",  u"intensity_upper", u"intensity",  u"intensity",    u"intensity",    u"playPos",
    u"filterQ",    u"filterQ",
};

// The module's slope p of a point whose segment runs along the curve c: it
// takes q = 2 p^2 for p up to one half, else p (4 - 2p) - 1, and c =
// (1/q - 1)^2. Inverted: q = 1 / (1 + sqrt(c)), then p = sqrt(q / 2) for a
// curve above 1 (q below one half), else 1 - sqrt((1 - q) / 2).
double PointSlope(double curve)
{
    const double q = 1.0 / (1.0 + std::sqrt(std::max(curve, 0.0)));
    return q <= 0.5 ? std::sqrt(q / 2.0) : 1.0 - std::sqrt((1.0 - q) / 2.0);
}

// Segments a reader shaped itself, as they stand: point k is segment k. A
// loop start one below the held point repeats the segment into it from its
// own level, so a held note stays there.
void RenderOwnSegments(TextBuffer& buffer, const CEnv& envelope)
{
    const int count = std::clamp(envelope.pointCount, 1, CEnv::PointCapacity);
    const int held = envelope.lastPoint - 1;
    WriteIntValue(buffer, "releaseEnd", count - 1);
    WriteIntValue(buffer, "loopStart", held - 1);
    WriteIntValue(buffer, "loopEnd", held);
    for (int k = 0; k < count; ++k) {
        const std::u16string n = TextUtil::IntToString(k);
        WriteFloatValue(buffer, u"time" + n, envelope.times[k] * 1000.0f);
        WriteDoubleValue(buffer, u"level" + n, envelope.targets[k]);
        WriteDoubleValue(buffer, u"slope" + n, PointSlope(envelope.curves[k]));
    }
}

// Whether a shape from these first and last levels is written with its
// times one point later, behind a first point of no time at the first
// level: a shape that starts above silence and ends at another level.
bool DelaysTimes(int first, int last) { return first > 0 && last >= 0 && last != first; }

} // namespace

std::vector<int> FlexStagePoints(const CEnv& envelope, int stage)
{
    std::vector<float> times;
    std::vector<int> levels;
    envelope.GetPoints(times, levels);
    const int shift = !envelope.ownSegments && DelaysTimes(levels.front(), levels.back()) ? 1 : 0;
    const int segments = std::min(envelope.pointCount, static_cast<int>(times.size()) - shift);
    std::vector<int> points;
    for (int k = 0; k < segments; ++k)
        if (envelope.stages[static_cast<std::size_t>(k)] == stage)
            points.push_back(k + shift);
    return points;
}

void RenderFlexEnvelope(const CVantrel& writer, TextBuffer& buffer, CEnv envelope)
{
    std::vector<float> times;
    std::vector<int> levels;
    envelope.GetPoints(times, levels);
    int releaseEnd = envelope.pointCount;
    int loopEnd = envelope.lastPoint;
    bool current = writer.dialect == CurrentDialect;
    if (current)
        WriteValue(buffer, "name", "envelope (flex.)");
    OpenElement(buffer, writer.dialect, u"Envelope", 0, u"zf3", current ? u"0.70" : u"0.60", ElementTyped);
    if (envelope.ownSegments) {
        RenderOwnSegments(buffer, envelope);
        return;
    }

    std::size_t m = levels.size();
    int first = levels.front();
    int last = levels.back();
    auto delayTimes = [&] {
        std::rotate(times.rbegin(), times.rbegin() + 1, times.rend());
        times.front() = 0.0f;
    };
    // The first level drops out; the last one stays where it was as well.
    auto advanceLevels = [&] { std::copy(levels.begin() + 1, levels.end(), levels.begin()); };
    if (DelaysTimes(first, last) && last == 0) {
        delayTimes();
    } else if (first == 0 && last > 0) {
        advanceLevels();
        levels[m - 1] = 0;
        times[m - 1] = 0.0f;
        --releaseEnd;
        --loopEnd;
    } else if (DelaysTimes(first, last)) {
        delayTimes();
        times.push_back(0.0f);
        // The added end point falls silent, as every other rendered shape does.
        levels.push_back(0);
        ++releaseEnd;
        ++loopEnd;
    } else if (!(first > 0 && last == first)) {
        advanceLevels();
        times.push_back(0.0f);
        levels.push_back(0);
        --releaseEnd;
        --loopEnd;
    }

    WriteIntValue(buffer, "releaseEnd", releaseEnd);
    WriteValue(buffer, "loopStart", "0");
    WriteIntValue(buffer, "loopEnd", loopEnd);
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::u16string n = TextUtil::IntToString(static_cast<long long>(i));
        WriteFloatValue(buffer, u"time" + n, times[i] * 1000.0f);
        WriteFloatValue(buffer, u"level" + n, static_cast<float>(levels[i]) * 0.007874016f);
        double slope = i == 0 ? writer.firstPointSlope
            : static_cast<int>(i) <= loopEnd ? writer.innerPointSlope
                                             : 1.0 - writer.releaseSlopeComplement;
        WriteDoubleValue(buffer, u"slope" + n, slope);
    }
}

std::u16string ModulationName(int kind, int code, int& controller)
{
    controller = 0;
    if (code >= 256) {
        controller = code - 256;
        return kind == 0 ? u"midiCC" : u"intensity";
    }
    // A code past its table has no name of its own. As a source "intensity"
    // is none the module takes, so the modulator is left out on loading.
    const int last = static_cast<int>(kind == 0 ? std::size(SourceNames) : std::size(TargetNames)) - 1;
    if (code > last)
        return u"intensity";
    // Codes below 0 have no name either.
    if (code < 0)
        return u"";
    std::u16string name(kind == 0 ? SourceNames[code] : TargetNames[code]);
    if (name == u"midiCC")
        controller = code == 2 ? 1 : code == 15 ? 2 : code == 5 ? 10 : 0;
    return name;
}

void RenderModTablePoints(TextBuffer& buffer, const CMod& modulation)
{
    OpenElement(buffer, FirstGenerationDialect, u"ModTable", -1, u"", u"0.0", ElementGroupRef);
    if (modulation.ownCurve) {
        std::array<double, CMod::TableSize> values{};
        std::copy_n(modulation.curve.begin(), std::min(modulation.curve.size(), values.size()), values.begin());
        buffer.Append(RenderModTable(values));
        return;
    }
    std::array<int, CMod::PointCount> x;
    std::array<int, CMod::PointCount> y;
    std::array<int, 2 * CMod::PointCount> shapes;
    modulation.GetPoints(x, y, shapes);
    for (int i = 0; i < CMod::PointCount; ++i) {
        if (i > 0 && x[i] == x[i - 1])
            continue;
        WriteIntValue(buffer, std::u16string(u"t").append(TextUtil::IntToString(x[i])), y[i] / 127);
    }
    buffer.Append("</ModTable>\r\n");
}

bool InvertModCurve(CMod& modulation, float& intensity)
{
    // A table given whole is written as it stands.
    if (!modulation.useTable || modulation.ownCurve)
        return false;
    std::array<int, CMod::PointCount> x;
    std::array<int, CMod::PointCount> y;
    std::array<int, 2 * CMod::PointCount> shapes;
    modulation.GetPoints(x, y, shapes);
    if (x[1] != 0 || y[1] != 0)
        return false;
    for (int& value : y)
        value = 127 - value;
    intensity = -intensity;
    modulation.SetPoints(x, y, shapes);
    return true;
}

void WriteEmptyElement(TextBuffer& buffer, std::u16string_view name, std::u16string_view version)
{
    buffer.Append("<");
    buffer.Append(name);
    buffer.Append(" version=\"");
    buffer.Append(version);
    buffer.Append("\"/>\r\n");
}

void WriteEmptyIndexedElement(TextBuffer& buffer, std::u16string_view name, int index, std::u16string_view version)
{
    buffer.Append("<");
    buffer.Append(name);
    buffer.Append(" index=\"");
    buffer.AppendInt(index);
    buffer.Append("\" version=\"");
    buffer.Append(version);
    buffer.Append("\"/>\r\n");
}

double CentsToPitchRatio(double cents)
{
    double ratio = std::pow(WriterE, std::log(2.0) * (cents / 100.0 / 12.0));
    return std::clamp(ratio, 0.5, 2.0);
}

double DecibelsToAmplitude(double decibels) { return std::pow(WriterE, std::log(2.0) * (decibels / 6.0)); }

std::u16string ExtractQuotedValue(std::u16string_view text, std::u16string_view name)
{
    std::size_t at = text.find(name);
    if (at == text.npos)
        return {};
    std::size_t open = text.find(u'"', at + name.size());
    std::size_t close = open == text.npos ? open : text.find(u'"', open + 1);
    if (close == text.npos)
        return {};
    return std::u16string(text.substr(open + 1, close - open - 1));
}
