#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// The frequencies the engine holds a written LFO frequency to.
constexpr float LowestLfoHertz = 0.02f;
constexpr float HighestLfoHertz = 210.0f;

constexpr float FilterModelFactors[] = {0.99f, 0.82f, 0.82f, 0.99f, 0.92f, 0.99f, 0.82f, 0.82f, 0.82f, 0.99f};

// The text between the n-th pair of double quotes after from, and the
// position after its closing quote; npos when there is no such pair.
std::u16string QuotedAfter(std::u16string_view text, std::size_t& from)
{
    std::size_t open = text.find(u'"', from);
    std::size_t close = open == text.npos ? text.npos : text.find(u'"', open + 1);
    if (close == text.npos) {
        from = text.npos;
        return {};
    }
    from = close + 1;
    return std::u16string(text.substr(open + 1, close - open - 1));
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return TextUtil::ToLower(a) == TextUtil::ToLower(b);
}

// The element at position: where its section starts and where its closing
// tag ends; false without a closing tag.
struct ElementSpan {
    std::u16string openingTag;
    std::u16string closingTag;
    std::size_t sectionStart = 0;
    std::size_t sectionEnd = 0;
    std::size_t end = 0;
};

bool FindElement(std::u16string_view text, std::size_t position, ElementSpan& span)
{
    if (position >= text.size() || text[position] != u'<')
        return false;
    std::size_t tagEnd = text.find(u'>', position);
    if (tagEnd == text.npos)
        return false;
    span.openingTag = std::u16string(text.substr(position + 1, tagEnd - position - 1));
    std::u16string name = span.openingTag.substr(0, span.openingTag.find(u' '));
    span.closingTag = u"</" + name + u">";
    std::size_t closing = text.find(span.closingTag, position);
    if (closing == text.npos)
        return false;
    span.sectionStart = tagEnd + 1;
    span.sectionEnd = closing;
    span.end = closing + span.closingTag.size();
    return true;
}

} // namespace

float ExpPoly8(float x)
{
    if (x > -0.0001f && x < 0.0001f)
        return 1.0f;
    float result = 1.0f;
    float power = 1.0f;
    float factorial = 1.0f;
    for (int n = 1; n <= 8; ++n) {
        power *= x;
        factorial *= static_cast<float>(n);
        result += power / factorial;
    }
    return result;
}

float EngineCutoffToOmega(float x, int sampleRate, int filterModel)
{
    float t = std::clamp((ExpPoly8(6.15f * x) - 1.0f) / 388.67682f, 0.0f, 1.0f);
    // The module's filters divide 44100 / rate by 1 + 0.002 (the float):
    // the same hertz at every rate.
    const float rateFactor = static_cast<float>(44100.0 / double(sampleRate) / (1.0 + double(0.002f)));
    float factor = FilterModelFactors[std::clamp(filterModel, 0, 9)];
    return (t + 0.002f) * rateFactor * factor * 1.5707964f;
}

double EngineCutoffHertz(float x, int sampleRate, int filterModel)
{
    // The rate factor makes the hertz the same at every rate; a sample that
    // gives no rate takes the one the curve is drawn for instead of turning
    // the angle infinite.
    const int rate = sampleRate > 0 ? sampleRate : 44100;
    return double(EngineCutoffToOmega(x, rate, filterModel)) * double(float(rate)) / std::numbers::pi;
}

ResonancePeak EngineLowpassPeak(int step)
{
    constexpr int Steps = 128;
    static const std::array<ResonancePeak, Steps> peaks = [] {
        // The engine's section: the order-2 Butterworth low-pass prewarped
        // to a corner of 1 radian (as floats), its feedback d2 scaled by
        // 1 + 2.687 r for r = 1 - (1 - resonance)^2.
        const double w = 2.0 * std::tan(0.5), c = std::cos(std::numbers::pi / 4.0);
        const double d = w * w + 4.0 + 4.0 * w * c;
        const double a1 = double(static_cast<float>((8.0 - 2.0 * w * w) / d));
        const double a2 = double(static_cast<float>((-4.0 + 4.0 * w * c - w * w) / d));
        std::array<ResonancePeak, Steps> table{};
        for (int k = 0; k < Steps; ++k) {
            const double x = 1.0 - double(static_cast<float>(k) / 127.0f);
            const double d2 = a2 * (1.0 + double(2.687f) * (1.0 - x * x));
            // |H|^2 over its value at DC at the angle t: the numerator
            // (1 + z^-1)^2 is common to both.
            const auto power = [&](double t) {
                const double re = 1.0 - a1 * std::cos(t) - d2 * std::cos(2.0 * t);
                const double im = a1 * std::sin(t) + d2 * std::sin(2.0 * t);
                const double dc = 1.0 - a1 - d2;
                return std::pow(std::cos(t / 2.0), 4.0) * dc * dc / (re * re + im * im);
            };
            // The response has one peak at most: the finest of a coarse
            // scan, then narrowed down by thirds.
            constexpr int Scan = 512;
            int best = 0;
            for (int i = 1; i < Scan; ++i)
                if (power(std::numbers::pi * i / Scan) > power(std::numbers::pi * best / Scan))
                    best = i;
            if (best == 0)
                continue;
            double low = std::numbers::pi * (best - 1) / Scan, high = std::numbers::pi * (best + 1) / Scan;
            for (int i = 0; i < 60; ++i) {
                const double a = low + (high - low) / 3.0, b = high - (high - low) / 3.0;
                if (power(a) < power(b))
                    low = a;
                else
                    high = b;
            }
            const double t = (low + high) / 2.0;
            table[static_cast<std::size_t>(k)] = {10.0 * std::log10(power(t)), std::tan(t / 2.0) / std::tan(0.5)};
        }
        return table;
    }();
    return peaks[static_cast<std::size_t>(std::clamp(step, 0, Steps - 1))];
}

double EngineLfoHertz(float written)
{
    const float held = std::clamp(written == written ? written : LowestLfoHertz, LowestLfoHertz, HighestLfoHertz);
    const double speed = (std::log(8.0 * double(held)) + double(2.74f)) / double(10.695f);
    const float x = static_cast<float>(std::clamp(speed == speed ? speed : 0.0, 0.0, 1.0));
    return 0.125 * double(ExpPoly8(10.695f * x - 2.74f));
}

float LfoFrequencyFor(double hertz)
{
    // The run rises with the written frequency: halving finds the one that
    // runs at the hertz asked for.
    float low = LowestLfoHertz, high = HighestLfoHertz;
    if (!(hertz > EngineLfoHertz(low)))
        return low;
    if (hertz >= EngineLfoHertz(high))
        return high;
    // Once the two ends are neighbouring floats the middle is one of them
    // and nothing moves any more.
    for (float middle = 0.5f * (low + high); middle != low && middle != high; middle = 0.5f * (low + high))
        (EngineLfoHertz(middle) >= hertz ? high : low) = middle;
    return high;
}

double SlowestLfoHertz() { return EngineLfoHertz(LowestLfoHertz); }
double FastestLfoHertz() { return EngineLfoHertz(HighestLfoHertz); }

std::u16string GetTagText(std::u16string_view text, std::size_t position)
{
    if (position >= text.size() || text[position] != u'<')
        return {};
    std::size_t end = text.find(u'>', position);
    if (end == text.npos)
        end = text.size();
    return std::u16string(text.substr(position + 1, end - position - 1));
}

void ReadParameterList(std::u16string_view text, std::size_t position, TextList& names, TextList& values)
{
    names.clear();
    values.clear();
    ElementSpan span;
    if (!FindElement(text, position, span))
        return;
    std::u16string_view section = text.substr(span.sectionStart, span.sectionEnd - span.sectionStart);
    std::size_t at = section.find(u'<');
    while (at != section.npos) {
        std::size_t next = at + 1;
        if (section.substr(at, 3) == u"<V ") {
            std::u16string name = QuotedAfter(section, next);
            std::u16string value = next == section.npos ? std::u16string() : QuotedAfter(section, next);
            names.push_back(name);
            values.push_back(value);
        } else {
            std::u16string tag = GetTagText(section, at);
            names.push_back({});
            values.push_back(tag);
        }
        at = next == section.npos ? next : section.find(u'<', next);
    }
}

void WriteParameterList(std::u16string& text, std::size_t position, const TextList& names, const TextList& values)
{
    ElementSpan span;
    if (!FindElement(text, position, span))
        return;
    std::u16string section = u"<" + span.openingTag + u">\r\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u16string value = i < values.size() ? values[i] : std::u16string();
        if (names[i].empty())
            section += u"<" + value + u">\r\n";
        else
            section += u"<V name=\"" + names[i] + u"\" value=\"" + value + u"\" />\r\n";
    }
    section += span.closingTag + u"\r\n";
    // The closing tag's own line end is taken over by the new section.
    std::size_t end = span.end;
    if (text.compare(end, 2, u"\r\n") == 0)
        end += 2;
    text.replace(position, end - position, section);
}

std::u16string NormalizeDecimalPoint(std::u16string_view text)
{
    std::u16string result(text);
    std::replace(result.begin(), result.end(), u',', u'.');
    return result;
}

std::u16string MakeRelativePath(std::u16string_view target, std::u16string_view base, int* count)
{
    TextList to;
    TextList from;
    TextUtil::SplitAndTrim(target, u"\\", to);
    TextUtil::SplitAndTrim(base, u"\\", from);
    if (!EqualIgnoringCase(to[0], from[0]))
        return std::u16string(target);
    std::size_t common = 0;
    while (common + 1 < to.size() && common < from.size() && EqualIgnoringCase(to[common], from[common]))
        ++common;
    if (to.size() == from.size() && common + 1 == to.size())
        return to.back();
    int up = static_cast<int>(from.size() - common) - 1;
    std::u16string result;
    if (count != nullptr && *count != -1) {
        *count = up;
    } else {
        for (int i = 0; i < up; ++i)
            result += u"..\\";
    }
    for (std::size_t i = common; i < to.size(); ++i) {
        if (i > common)
            result += u"\\";
        result += to[i];
    }
    return result;
}
