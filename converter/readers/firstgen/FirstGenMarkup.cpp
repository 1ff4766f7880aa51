/*
 * Cuts patch text into pieces by plain substring search, without building a document tree.
 * ReadVantrel1 yields the element texts of a list, GetQuotedValue and ExtractElementText take
 * single values or elements out of such texts, and the ParseParameterBlock functions turn a block
 * into key and value entries that LookupText and LookupNumber query. The functions share no state,
 * and missing input gives empty or zero results instead of an exception.
 */
#include "converter/readers/firstgen/FirstGenMarkup.h"

#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/writer/TextBuffer.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

} // namespace

TextList ReadVantrel1(std::u16string_view text, std::u16string_view containerTag, std::u16string_view elementTag)
{
    const std::u16string opening = u"<" + std::u16string(containerTag) + u">";
    const std::u16string closing = u"</" + std::u16string(containerTag) + u">";
    const std::size_t container = text.find(opening);
    // The search starts just past the container's own opening bracket, so it finds the first child
    // or, in an empty container, the closing tag itself; then child equals end and inner is empty.
    const std::size_t child = text.find(u'<', container == npos ? 0 : container + 1);
    const std::size_t end = child == npos ? npos : text.find(closing, child);
    const std::u16string_view inner = end == npos ? std::u16string_view() : text.substr(child, end - child);
    if (container != npos && end == npos)
        WriteLogLine(opening + u" without its closing tag: read as empty");

    // The trailing space keeps a tag from matching a longer one that merely begins with the same
    // name.
    const std::u16string start = u"<" + std::u16string(elementTag) + u" ";
    const std::u16string close = u"</" + std::u16string(elementTag) + u">";
    TextList elements;
    for (std::size_t s = inner.find(start); s != npos; s = inner.find(start, s + 1)) {
        const std::size_t c = inner.find(close, s);
        // Without its closing tag an element runs to the end of the block.
        if (c == npos)
            WriteLogLine(start + u"element without its closing tag: read to the end of its list");
        // A length of npos makes substr take everything up to the end of inner.
        const std::size_t length = c == npos ? npos : c - s + close.size();
        FindOrAddString(true, inner.substr(s, length), elements);
    }
    // Callers can therefore index element 0 unchecked; a patch without zones still yields one
    // empty zone text.
    if (elements.empty())
        elements.emplace_back();
    return elements;
}

std::u16string GetQuotedValue(std::u16string_view text, std::size_t position, std::u16string_view key,
                              bool parameterForm)
{
    std::u16string searched;
    // The closing quote is part of the search, so the key file does not match an entry named
    // file_ex.
    if (parameterForm)
        searched = u"V name=\"" + std::u16string(key) + u"\" value=";
    else
        searched = std::u16string(key) + (key.ends_with(u'=') ? u"" : u"=");
    const std::size_t at = position >= text.size() ? npos : text.find(searched, position);
    if (at == npos)
        return {};
    const std::size_t open = text.find(u'"', at + searched.size());
    const std::size_t close = open == npos ? npos : text.find(u'"', open + 1);
    if (close == npos)
        return {};
    // Entities are decoded after the cut, so an encoded quote inside the value cannot end it
    // early.
    return UnescapeXmlText(text.substr(open + 1, close - open - 1));
}

std::u16string ExtractElementText(std::u16string_view text, std::size_t position)
{
    if (position >= text.size() || text[position] != u'<')
        return {};
    // The tag name ends at the first space or closing bracket, whichever comes first, so tags with
    // and without attributes both work.
    std::size_t nameEnd = text.find(u' ', position);
    const std::size_t tagEnd = text.find(u'>', position);
    if (nameEnd == npos || (tagEnd != npos && tagEnd < nameEnd))
        nameEnd = tagEnd == npos ? text.size() : tagEnd;
    const std::u16string name(text.substr(position + 1, nameEnd - position - 1));
    const std::size_t closing = text.find(u"</" + name + u">", position);
    if (closing == npos) {
        WriteLogLine(u"Blank chunk: " + name);
        return {};
    }
    return std::u16string(text.substr(position, closing - position));
}

CCollection ParseParameterBlock(std::u16string_view text, std::size_t position)
{
    TextList names, values;
    ReadParameterList(text, position, names, values);
    // The list names other tags by their value; here the tag is the key.
    CCollection block;
    // An empty name marks a tag that is not a parameter entry; its text becomes the key, so a
    // lookup by that text can tell whether the tag is present.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            block.Add(values[i], u"");
        else
            block.Add(names[i], values[i]);
    return block;
}

CCollection ParseParameterBlockAt(std::u16string_view text, std::u16string_view marker, std::size_t from)
{
    const std::size_t at = from >= text.size() ? npos : text.find(marker, from);
    return at == npos ? CCollection() : ParseParameterBlock(text, at);
}

bool LookupText(const CCollection& block, std::u16string_view key, std::u16string& value)
{
    // Entries are scanned in order, so the first of several equal keys wins. Keys and Values are
    // parallel lists.
    const TextList& keys = block.Keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            value = block.Values()[i];
            return true;
        }
    // Clearing the output keeps a value from an earlier lookup from being taken for this key's.
    value.clear();
    return false;
}

bool LookupNumber(const CCollection& block, std::u16string_view key, double& value)
{
    std::u16string text;
    const bool found = LookupText(block, key, text);
    value = found ? TextUtil::ToFloat(text) : 0.0;
    return found;
}

int TruncateValue(double value)
{
    // Not-a-number must be caught first: clamp would pass it through, and casting it to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    // Clamping before the cast keeps the value within a 32-bit int: -2.7 gives -2, and 3e12 gives
    // 1000000000.
    return static_cast<int>(std::clamp(std::trunc(value), -1e9, 1e9));
}
