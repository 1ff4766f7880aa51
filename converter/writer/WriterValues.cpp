#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <numbers>

namespace {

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
    float rateFactor = 44100.0f / (static_cast<float>(sampleRate) * 0.998004f);
    float factor = FilterModelFactors[std::clamp(filterModel, 0, 9)];
    return (t + 0.002f) * rateFactor * factor * 1.5707964f;
}

double EngineCutoffHertz(float x, int sampleRate, int filterModel)
{
    return double(EngineCutoffToOmega(x, sampleRate, filterModel)) * double(float(sampleRate)) / std::numbers::pi;
}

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
