#pragma once
// What the first-generation scanner hands its parser: the codes of the
// tokens that are no keyword (the keywords take 266..381, each written
// beside its text in the scanner's rules; any other byte comes as its value
// read as a signed 8-bit number) and the parser's value slot.

struct LegacyPair;
struct LegacyValueList;

namespace LegacyToken {
constexpr int End = 0;
constexpr int String = 258;
constexpr int DeclarationOpen = 259;  // "<?"
constexpr int DeclarationClose = 260; // "?>"
constexpr int Open = 261;             // "<"
constexpr int Close = 262;            // ">"
constexpr int EndOpen = 263;          // "</"
constexpr int EmptyClose = 264;       // "/>"
constexpr int Xml = 265;
constexpr int FirstKeyword = 266;
constexpr int LastKeyword = 381;
} // namespace LegacyToken

// One entry of the parser's value stack: a literal's text (set by the
// scanner for LegacyToken::String only), a value list or a single pair.
union LegacyParserValue {
    const char* text;
    LegacyValueList* list;
    LegacyPair* pair;
};
