#pragma once
// Reading first-generation patch text: element lists cut out by substring
// search, quoted values, element bodies and the parameter entries of a
// block. Positions are 0-based indexes into the text; npos means "not
// found".
#include "converter/files/Settings.h"
#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

// The element texts of elementTag inside the first containerTag block, each
// listed once however often it occurs; one empty text when there is none.
// A block without its closing tag reads as empty, an element without its
// closing tag runs to the end of the block (both logged).
TextList ReadVantrel1(std::u16string_view text, std::u16string_view containerTag, std::u16string_view elementTag);

// The text between the quotes that follow a key, searched from position,
// with its entity references decoded. The parameter form searches
// 'V name="key" value=', the attribute form 'key=' (the "=" added unless
// the key ends with one). Empty when the key is not found.
std::u16string GetQuotedValue(std::u16string_view text, std::size_t position, std::u16string_view key,
                              bool parameterForm);
inline std::u16string GetAttributeValue(std::u16string_view text, std::size_t position, std::u16string_view key)
{
    return GetQuotedValue(text, position, key, false);
}

// The element whose "<" stands at position, up to and without its closing
// tag; empty, with the log line "Blank chunk: <name>", when that tag is
// missing.
std::u16string ExtractElementText(std::u16string_view text, std::size_t position);

// The entries of the block whose "<" stands at position: each parameter
// entry as its key and value, each other tag inside as its text with an
// empty value. Empty when no block starts there or it has no closing tag.
CCollection ParseParameterBlock(std::u16string_view text, std::size_t position);
// The block at the first occurrence of marker (empty when it is missing).
CCollection ParseParameterBlockAt(std::u16string_view text, std::u16string_view marker, std::size_t from = 0);

// The first entry of a key: found, and its value as a number (0 when
// absent or not a number).
bool LookupNumber(const CCollection& block, std::u16string_view key, double& value);
bool LookupText(const CCollection& block, std::u16string_view key, std::u16string& value);

// A number truncated toward zero, held within +-10^9 so that sums of a few
// of them stay integers; not-a-number gives 0.
int TruncateValue(double value);
