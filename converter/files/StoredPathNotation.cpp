/*
 * Turns stored sample paths into plain ones and resolves relative paths against a folder. The
 * decoder walks the text once, growing a path from length-prefixed pieces; the resolver knows
 * nothing of that notation, so a stored path must be decoded before it is resolved. Positions past
 * the text's end yield empty pieces or zero lengths.
 */
#include "converter/files/StoredPathNotation.h"

#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

namespace {

// The decimal number of the three characters at position; 0 for what is
// no digit.
std::size_t ReadLength(std::u16string_view text, std::size_t position)
{
    // A non-digit still takes its decimal place, so "1x2" gives 102; text that ends after "12"
    // gives 12.
    std::size_t value = 0;
    for (std::size_t i = position; i < position + 3 && i < text.size(); ++i)
        value = value * 10 + (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : 0);
    return value;
}

std::u16string_view Piece(std::u16string_view text, std::size_t position, std::size_t count)
{
    // substr throws for a position past the end, but shortens a count that is too long.
    return position >= text.size() ? std::u16string_view() : text.substr(position, count);
}

void AppendComponent(std::u16string& path, std::u16string_view name)
{
    if (!path.empty() && path.back() != u'\\')
        path += u'\\';
    path += name;
}

} // namespace

std::u16string DecodeEncodedPath(std::u16string_view text)
{
    if (text.empty() || text[0] != u'@')
        return std::u16string(text);
    std::u16string path;
    std::size_t at = 1;
    while (at < text.size()) {
        char16_t letter = text[at];
        if (letter == u'b') {
            path += u"..\\";
            ++at;
            continue;
        }
        if (letter == u'F' || letter == u'f') {
            // "F" carries five more characters before its lengths than "f"; they are skipped
            // unread.
            std::size_t fields = at + 1 + (letter == u'F' ? 5 : 0);
            std::size_t nameLength = ReadLength(text, fields);
            std::size_t secondLength = ReadLength(text, fields + 3);
            std::size_t nameStart = fields + 6;
            // A file in the folder built so far, or a bare name.
            AppendComponent(path, Piece(text, nameStart, nameLength));
            // The text of the second length is stepped over and never reaches the path.
            at = nameStart + nameLength + secondLength;
            continue;
        }
        std::size_t length = ReadLength(text, at + 1);
        std::u16string_view content = Piece(text, at + 4, length);
        // "@v001Cd007Samples" gives "C:\", replacing whatever was built before, then "C:\Samples".
        // An unknown letter adds nothing and is skipped by its length.
        if (letter == u'v')
            path = std::u16string(content) + u":\\";
        else if (letter == u'd')
            AppendComponent(path, content);
        else if (letter == u'm')
            path += content;
        at += 4 + length;
    }
    return path;
}

std::u16string PathUtil::ResolveRelativePath(std::u16string_view baseFolder, std::u16string_view path)
{
    if (path.size() >= 3 && path.substr(1, 2) == u":\\")
        return std::u16string(path);
    if (path.substr(0, 3) == u"..\\" || path.find(u'\\') == path.npos) {
        std::u16string result(baseFolder);
        // Without this, the first ".." would remove only the trailing separator: "C:\A\B\" with
        // "..\x.wav" gives "C:\A\x.wav".
        if (!result.empty() && result.back() == u'\\')
            result.pop_back();
        TextList components;
        SplitComponents(path, components);
        for (const std::u16string& component : components) {
            if (component == u"..") {
                std::size_t last = result.rfind(u'\\');
                result.erase(last == result.npos ? 0 : last);
            } else {
                result += u"\\" + component;
            }
        }
        return result;
    }
    std::u16string result(baseFolder);
    if (result.empty() || result.back() != u'\\')
        result += u'\\';
    return result + std::u16string(path);
}
