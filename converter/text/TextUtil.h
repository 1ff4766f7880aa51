#pragma once
// The converter's text functions. Texts are UTF-16 strings passed by value;
// positions count from 1 and a miss is 0, counts are UTF-16 units. Readers of
// foreign formats lean on the exact edge rules below. Counts and positions
// outside a function's contract are clipped to the text, never read past it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TextList = std::vector<std::u16string>;

namespace TextUtil {

// The first n characters; the whole text when n is not below its length or
// is negative.
std::u16string Left(int n, std::u16string_view text);
// The last n characters; the whole text when n is not below its length, the
// empty text when it is negative.
std::u16string Right(int n, std::u16string_view text);
// Up to n characters from position p; empty for n <= 0 or a p beyond the
// end, and a p below 1 counts from the start.
std::u16string Mid(std::u16string_view text, int p, int n);

int InStr(std::u16string_view needle, std::u16string_view text);
// Searches from position p; 0 when p lies beyond the end.
int InStrFrom(int p, std::u16string_view needle, std::u16string_view text);
int FindLast(std::u16string_view needle, std::u16string_view text);

std::u16string DropLastChar(std::u16string_view text);
// Spaces (character 32) only.
std::u16string TrimRight(std::u16string_view text);
// The same part of the text, as a view of it.
std::u16string_view TrimRightView(std::u16string_view text);
std::u16string TrimLeft(std::u16string_view text);
// For each code from 1 to 32 in turn, its leading and trailing runs go.
std::u16string Trim(std::u16string_view text);
std::u16string TrimTrailingUnderscores(std::u16string_view text);
// Without any space or tab.
std::u16string RemoveWhitespace(std::u16string_view text);

// A-Z only; every other character stays.
std::u16string ToLower(std::u16string_view text);
std::u16string ToUpper(std::u16string_view text);

// n + 1 spaces for n >= 0; empty for a negative n.
std::u16string Spaces(int n);
std::u16string FromChar(char16_t code);
// The character whose code is the low 8 bits of code.
std::u16string FromByteChar(int code);
// The first character's code masked to 7 bits; 0 for the empty text.
int FirstCharCode7(std::u16string_view text);
std::u16string AppendChar(std::u16string_view text, char16_t code);
std::u16string Quote(std::u16string_view text);

// The characters from position p on replaced by the replacement, as many as
// it has; the text grows when the replacement reaches past its end.
std::u16string Overwrite(std::u16string_view replacement, std::u16string_view text, int p);
// text = before p + from p + n on.
void DeleteRange(int p, std::u16string& text, int n);
// text = before p + insert + from p on.
void InsertAt(std::u16string_view insert, int p, std::u16string& text);
// The length-of-find characters at p replaced; p <= 1 replaces from the
// start, a range beyond the end drops the tail.
std::u16string ReplaceAt(int p, std::u16string_view find, std::u16string_view text,
                         std::u16string_view replacement);
// Every occurrence replaced, left to right, resuming behind each inserted
// replacement. Without caseSensitive the search ignores the case of A-Z.
// An empty find changes nothing.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                          bool caseSensitive);
// The same for text kept one byte per unit.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool caseSensitive);
std::u16string RemoveBraces(std::u16string_view text);
// For a text that starts with "{": what lies between it and the first "}"
// (empty without one); any other text unchanged.
std::u16string BraceContent(std::u16string_view text);
// The first character 213 (the Mac quotation mark read as Latin-1) becomes
// an apostrophe.
std::u16string ReplaceMacQuote(std::u16string_view text);

// Clears the list and appends each trimmed piece between separators (an
// empty text gives one empty piece; an empty separator the whole text).
// Answers the number of pieces.
int SplitAndTrim(std::u16string_view text, std::u16string_view separator, TextList& list);
std::u16string Join(const TextList& list, std::u16string_view separator);

std::u16string IntToString(int64_t value);
// The low 8 bits in decimal.
std::u16string ByteToString(int value);
// Six decimals, as "%f" gives them in the C locale.
std::u16string FloatToString(double value);
// Upper-case hex without a leading zero.
std::u16string ByteToHex(int byte);
// The number a text starts with: an optional sign, digits, and after the
// first "." up to 9 fraction digits. Parsing stops at the first other
// character; no digits give 0.
double ToFloat(std::u16string_view text);

} // namespace TextUtil

// A copy from the C allocator (released with free), or null for null.
char16_t* DuplicateString(const char16_t* text);
// The low byte of each character, up to the first U+0000.
std::string WideToNarrowLowBytes(std::u16string_view text);
// Each byte of a narrow text as its Windows-1252 character, up to the first
// zero byte.
std::u16string NarrowToWide(std::string_view bytes);

// A number derived from a name: the low byte of each character as a signed
// byte, weighted 1, 2, ..., 32, 1, 2, ...; the running sum restarts at 0
// whenever it turns negative.
int32_t HashName(std::u16string_view text);
