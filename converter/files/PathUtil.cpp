/*
 * Cuts and builds paths purely as text, keeping no state between calls. Most of the cutting
 * functions first let DetectSeparator judge from the path's shape which separator it uses and then
 * search for that one, so the same character can split one path and be part of a name in another.
 * The name builders are layers: invalid characters are replaced first, then empty and dot names,
 * then leading dots where the file must be visible, and FitFileName comes last to limit the
 * finished text.
 */
#include "converter/files/PathUtil.h"

#include <algorithm>
#include <array>

namespace PathUtil {

namespace {

// The part of a path from its brace prefix's "}" on, or the whole path.
std::u16string_view AfterBracePrefix(std::u16string_view path)
{
    // The part returned begins with the "}" itself. A prefix has at least "{" before that, so
    // callers can tell that there is one by the result being shorter than the path. An unclosed
    // "{" counts as ordinary text.
    if (path.empty() || path[0] != u'{')
        return path;
    std::size_t close = path.find(u'}');
    return close == std::u16string_view::npos ? path : path.substr(close);
}

// The index of the last "\" or "/", or npos.
std::size_t LastComponentStart(std::u16string_view path)
{
    // The result is the index just after the last separator, or 0 without one, so that
    // RemoveExtension can compare a dot's position with it directly.
    std::size_t at = path.find_last_of(u"\\/");
    return at == std::u16string_view::npos ? 0 : at + 1;
}

} // namespace

std::u16string DetectSeparator(std::u16string_view path, bool& isDefault)
{
    isDefault = true;
    std::u16string_view r = AfterBracePrefix(path);
    // Too short to judge, so "C:" gets "\" and AddTrailingSeparator makes "C:\" of it.
    if (path.size() < 3)
        return u"\\";
    isDefault = false;
    if (r.starts_with(u'/'))
        return u"/";
    // A file-system path keeps "\" even when its names hold ":", which
    // the file system allows.
    if (r.size() >= 3 && r[1] == u':' && r[2] == u'\\')
        return u"\\";
    // Without a prefix this skips the first two characters, so the colon of a drive letter does
    // not count: "Disk:Folder" gives ":", but "C:name" falls through to the default "\". Colons
    // inside the braces are not seen, as r starts after them.
    if (TextUtil::Right(static_cast<int>(path.size()) - 2, r).find(u':') != std::u16string::npos)
        return u":";
    if (r.find(u'\\') != std::u16string_view::npos)
        return u"\\";
    isDefault = true;
    return u"\\";
}

std::u16string DetectSeparator(std::u16string_view path)
{
    bool isDefault;
    return DetectSeparator(path, isDefault);
}

std::u16string GetFileName(std::u16string_view path)
{
    const std::u16string separator = DetectSeparator(path);
    std::size_t last = path.rfind(separator);
    if (last == std::u16string_view::npos)
        return std::u16string(path);
    std::size_t slash = path.rfind(u'/');
    if (slash != std::u16string_view::npos)
        return std::u16string(path.substr(slash + 1));
    return std::u16string(path.substr(last + separator.size()));
}

std::u16string GetFolder(std::u16string_view path)
{
    const std::u16string separator = DetectSeparator(path);
    std::size_t last = path.rfind(separator);
    if (last == std::u16string_view::npos)
        return std::u16string(path);
    return std::u16string(path.substr(0, last + separator.size()));
}

std::u16string RemoveExtension(std::u16string_view path)
{
    std::size_t dot = path.rfind(u'.');
    // A dot before the last component belongs to a folder: in "C:\v1.2\Kick" the dot is at 5 and
    // the component starts at 8, so nothing is cut.
    if (dot == std::u16string_view::npos || dot < LastComponentStart(path))
        return std::u16string(path);
    return std::u16string(path.substr(0, dot));
}

std::u16string GetExtensionLower(std::u16string_view path)
{
    std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    // The separator is the detected one here, so in a path split by ":" a dot in an earlier
    // component is not taken for an extension.
    std::size_t separator = path.rfind(DetectSeparator(path));
    if (separator != std::u16string_view::npos && dot < separator)
        return {};
    return TextUtil::ToLower(path.substr(dot));
}

std::u16string AddTrailingSeparator(std::u16string_view path)
{
    if (path.empty())
        return u"\\";
    const std::u16string separator = DetectSeparator(path);
    if (path.ends_with(separator))
        return std::u16string(path);
    return std::u16string(path) + separator;
}

std::u16string RemoveTrailingSeparator(std::u16string_view path)
{
    const std::u16string separator = DetectSeparator(path);
    if (path.size() <= 3 || !path.ends_with(separator))
        return std::u16string(path);
    return std::u16string(path.substr(0, path.size() - separator.size()));
}

void SplitComponents(std::u16string_view path, TextList& list)
{
    const std::u16string separator = DetectSeparator(path);
    // The search starts at the closing brace, so separators in the image's own path do not split
    // it: "{C:\a.iso}\Vol\" gives "{C:\a.iso}", "Vol" and an empty last piece.
    std::size_t prefix = path.size() - AfterBracePrefix(path).size();
    std::size_t start = 0;
    std::size_t at = path.find(separator, prefix);
    while (at != std::u16string_view::npos) {
        list.emplace_back(path.substr(start, at - start));
        start = at + separator.size();
        at = path.find(separator, start);
    }
    list.emplace_back(path.substr(start));
}

std::u16string GetFirstComponent(std::u16string_view path)
{
    TextList pieces;
    TextUtil::SplitAndTrim(path, DetectSeparator(path), pieces);
    return pieces.front();
}

std::u16string GetHead(std::u16string_view path)
{
    std::u16string_view rest = AfterBracePrefix(path);
    // The 1 added takes in the "}" with which rest begins: for "{a}\x" the sizes are 5 and 3, and
    // the first 3 characters are "{a}".
    if (rest.size() != path.size())
        return std::u16string(path.substr(0, path.size() - rest.size() + 1));
    // Without a "\" find gives npos, and substr then returns the whole path.
    return std::u16string(path.substr(0, path.find(u'\\')));
}

std::u16string GetHeadIfSeparated(std::u16string_view path)
{
    std::u16string_view rest = AfterBracePrefix(path);
    if (rest.size() != path.size() && rest.find(u'\\') == std::u16string_view::npos)
        return std::u16string(path);
    return GetHead(path);
}

std::u16string MakeValidFileName(std::u16string_view name)
{
    // Characters are replaced one for one, so the length never changes; MakeFileName relies on
    // this when it takes the number off again.
    std::u16string valid(name);
    for (char16_t& c : valid)
        if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
            c = u'_';
    return valid;
}

namespace {

// A component as MakePathComponent makes it, of any length.
std::u16string ValidComponent(std::u16string_view name)
{
    std::u16string component = MakeValidFileName(name);
    // This runs after the replacement, on the text that will be used. Only these exact names are
    // changed: "..." passes here.
    if (component.empty() || component == u"." || component == u"..")
        return u"_";
    return component;
}

// The same with its leading dots made "_".
std::u16string VisibleComponent(std::u16string_view name)
{
    std::u16string component = ValidComponent(name);
    // Only the leading run of dots changes: ".a.b" becomes "_a.b" and "..." becomes "___".
    for (std::size_t i = 0; i < component.size() && component[i] == u'.'; ++i)
        component[i] = u'_';
    return component;
}

} // namespace

std::u16string MakePathComponent(std::u16string_view name) { return FitFileName(ValidComponent(name)); }

std::u16string MakeFolderComponent(std::u16string_view name)
{
    // The empty name has to be caught before MakePathComponent, which would turn it into "_".
    return name.empty() ? std::u16string() : MakePathComponent(name);
}

std::u16string MakeFileNameComponent(std::u16string_view name) { return FitFileName(VisibleComponent(name)); }

std::u16string MakeFileName(std::u16string_view name, std::u16string_view extension, std::u16string_view number)
{
    // Name and number are checked together, so an empty name with the number " 2" is not empty and
    // gets no "_". The number's length is then taken off the end to leave the stem: ".kick" with "
    // 2" gives "_kick 2", then "_kick". The number itself goes to FitFileName unchecked, as part
    // of the ending that must survive the cut.
    const std::u16string component = VisibleComponent(std::u16string(name) + std::u16string(number));
    return FitFileName(std::u16string_view(component).substr(0, component.size() - number.size()),
                       std::u16string(number) + std::u16string(extension));
}

std::u16string MakeDosName(std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 12> Reserved = {
        u"CLOCK$", u"CON", u"AUX", u"COM1", u"COM2", u"COM3", u"COM4", u"LPT1", u"LPT2", u"LPT3", u"NUL", u"PRN"};
    if (std::find(Reserved.begin(), Reserved.end(), name) != Reserved.end())
        return {};
    std::u16string dos(name);
    for (char16_t& c : dos) {
        // Only the test uses the low 7 bits; a kept character stays whole, so U+00C1 passes as "A"
        // would and is not altered. Space and "." are outside the set: "A.B" becomes "A_B".
        int code = c & 0x7F;
        bool kept = code == 33 || (code >= 35 && code <= 41) || code == 45 || (code >= 48 && code <= 57) ||
                    (code >= 64 && code <= 90) || (code >= 94 && code <= 123) || code == 125 || code == 126;
        if (!kept)
            c = u'_';
    }
    return dos;
}

} // namespace PathUtil

bool StartsWithDigit(std::u16string_view path)
{
    // Because of the mask, characters above ASCII can count as digits: U+00B1 has the low bits of
    // "1".
    return !path.empty() && (path[0] & 0x7F) >= u'0' && (path[0] & 0x7F) <= u'9';
}

bool StartsWithDigitOrBrace(std::u16string_view path) { return StartsWithDigit(path) || path.starts_with(u'{'); }
