// Sample references in the stored form the sampler's patch files use,
// relative to the program file where possible.
#include "converter/writer/CVantrel.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>

namespace {

// The last `width` digits of the zero-padded number.
std::u16string Digits(long long value, std::size_t width)
{
    std::u16string text = TextUtil::IntToString(value < 0 ? -value : value);
    if (text.size() < width)
        text.insert(0, width - text.size(), u'0');
    // Keeps the low digits: with a width of 3, 7 becomes "007" and 1234 becomes "234". The sign is
    // already gone.
    return text.substr(text.size() - width);
}

// A component's length field counts it as the reader sees it after the
// document's entities are decoded.
std::u16string Length(std::u16string_view component) { return Digits(UnescapeXmlText(component).size(), 3); }

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // DecodeEscapes relies on -1 to tell a "%" that starts an escape from one that is just a
    // character.
    return -1;
}

// An escaped name or path back to its own characters.
std::u16string DecodeEscapes(std::u16string_view text)
{
    std::u16string plain = UnescapeXmlText(text);
    std::u16string result;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] != u'%') {
            result += plain[i];
        } else if (i + 1 < plain.size() && plain[i + 1] == u'%') {
            result += u'%';
            // Skips the second sign of the pair, so "%%00e4" gives the plain text "%00e4" and is
            // not decoded once more.
            ++i;
        } else if (i + 4 < plain.size() && std::all_of(plain.begin() + i + 1, plain.begin() + i + 5,
                                                       [](char16_t c) { return HexValue(c) >= 0; })) {
            // Four hex digits make one UTF-16 unit: "%00e4" gives 14 * 16 + 4 = 228. A character
            // outside the basic plane is two such escapes in a row.
            int value = 0;
            for (std::size_t k = 1; k <= 4; ++k)
                value = value * 16 + HexValue(plain[i + k]);
            result += static_cast<char16_t>(value);
            i += 4;
        } else {
            result += u'%';
        }
    }
    return result;
}

// Encodes the components between the first and the last, which the callers write themselves. ".."
// becomes "b" and "Kits" becomes "d004Kits". Lists of up to two components give an empty text.
std::u16string MiddleSegments(const TextList& components)
{
    std::u16string text;
    for (std::size_t i = 1; i + 1 < components.size(); ++i)
        if (components[i] == u"..")
            text += u"b";
        else
            text.append(u"d").append(Length(components[i])).append(components[i]);
    return text;
}

// "kick.wav" becomes "F-0001008000kick.wav". The "-0001" fills the five places where
// EncodeSamplePath writes the index of an indexed sample.
std::u16string PlainFileSegment(std::u16string_view name) { return u"F-0001" + Length(name) + u"000" + std::u16string(name); }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return TextUtil::ToLower(a) == TextUtil::ToLower(b);
}

// The row a temporary sample's name stands for; -1 when it names none.
int TemporaryRow(std::u16string_view path)
{
    std::u16string stem = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    if (stem.empty() || stem.size() > 4 || !std::all_of(stem.begin(), stem.end(), [](char16_t c) {
            return c >= u'0' && c <= u'9';
        }))
        return -1;
    // At most four digits get this far, so the number fits an int. The range test lets the caller
    // index fileTable with any result that is not negative.
    int row = static_cast<int>(TextUtil::ToFloat(stem));
    return row < FileTableRows ? row : -1;
}

} // namespace

// With index -1 the last component of folder is the sample file itself; otherwise it is written as
// a "g" segment and name follows as the indexed file. Folder "C:\Kits\Set", index 12 and name
// "kick.wav" give "@v001Cd004Kitsg003Setd001sF00012008000kick.wav". The folder must split into at
// least one component, because the last one is read unconditionally.
std::u16string EncodeSamplePath(std::u16string_view folder, int index, std::u16string_view name)
{
    TextList components;
    TextUtil::SplitAndTrim(folder, PathUtil::DetectSeparator(folder), components);
    std::size_t n = components.size();
    std::u16string result = u"@";
    if (n > 1) {
        const std::u16string& first = components[0];
        if (folder.size() >= 3 && folder.substr(1, 2) == u":\\")
            result += u"v001" + TextUtil::ToUpper(first.substr(0, 1));
        else if (first == u"..")
            result += u"b";
        else
            result += u"v" + Length(first) + first;
    }
    result += MiddleSegments(components);
    const std::u16string& last = components[n - 1];
    if (index == -1)
        return result + PlainFileSegment(last);
    // Length undoes entities but not percent forms: "a&b" is stored as "a&amp;b" and counted as 3,
    // while a unit stored as "%00e4" counts as 5.
    std::u16string escapedName = EscapeXmlValue(name);
    return result + u"g" + Length(last) + last + u"d001s" + u"F" + Digits(index, 5) + Length(escapedName) + u"000" +
        escapedName;
}

// Works on the zone's text from its first "<Sample>" on and finds the stored form of each file
// named there. Two caches save work: one holds whole sections, the other single paths. On the way
// the method collects the distinct sample files and their total size.
void CVantrel::EncodeSampleReferences(TextBuffer& zoneText, std::u16string_view programPath)
{
    // Stored forms depend on the program's path and the reference switch.
    std::u16string base = std::u16string(programPath) + u'|' + static_cast<char16_t>(u'0' + relativeReferences) +
        static_cast<char16_t>(u'0' + dialect);
    // Both caches go together, since a remembered section contains paths encoded under the old
    // base.
    if (base != encodedReferencesBase) {
        encodedReferences.clear();
        encodedSampleSections.clear();
        encodedReferencesBase = std::move(base);
    }
    std::size_t first = zoneText.View().find("<Sample>");
    if (first == std::string_view::npos)
        return;
    // Zones of one sample end in equal sample sections, which become equal
    // stored sections; the files they name are counted already.
    std::string section(zoneText.View().substr(first));
    auto knownSection = encodedSampleSections.find(section);
    if (knownSection != encodedSampleSections.end()) {
        zoneText.Replace(first, std::string::npos, knownSection->second);
        return;
    }
    // Temporary samples set the playback flag and may log: never taken
    // from the sections already encoded.
    bool temporary = false;
    std::u16string text = Widened(section);
    std::size_t at = 0;
    TextList names;
    TextList values;
    while (at != std::u16string::npos) {
        ReadParameterList(text, at, names, values);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != u"file" && names[i] != u"file_ex" && names[i] != u"file_ex2")
                continue;
            names[i] = dialect == CurrentDialect ? u"file_ex2" : u"file_ex";
            std::u16string path = DecodeEncodedPath(values[i]);
            if (PathUtil::GetExtensionLower(path) == u".pellumo") {
                temporary = true;
                zonePlaybackFlag = 1;
                int row = TemporaryRow(path);
                if (row >= 0) {
                    values[i] = EncodeSamplePath(PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(path)), row,
                                                 fileTable[row][1]);
                    // A temporary sample with a row ends here: it is neither listed in sampleFiles
                    // nor counted in totalSampleBytes. One without a row is logged and then
                    // handled like an ordinary file.
                    continue;
                }
                WriteLogLine(u"Temporary sample without a table row: " + DecodeEscapes(path));
            }
            // Taken before the path may be made relative, because a bare file name no longer shows
            // which separator it came with.
            std::u16string separator = PathUtil::DetectSeparator(path);
            std::u16string plain = DecodeEscapes(path);
            // The set decides whether a file is new, so its size is added once; the list keeps the
            // order of first appearance.
            if (sampleFileSet.insert(plain).second) {
                sampleFiles.push_back(plain);
                totalSampleBytes += FileUtil::GetFileSize64(plain);
            }
            // Zones of one sample share its stored form.
            auto known = encodedReferences.find(values[i]);
            if (known != encodedReferences.end()) {
                values[i] = known->second;
                continue;
            }
            // The entry is made now because values[i], its key, is overwritten below. The
            // reference is filled in as soon as the stored form is known.
            std::u16string& remembered = encodedReferences[values[i]];
            char16_t kind = u'v';
            if (relativeReferences) {
                std::u16string relative = MakeRelativePath(path, programPath);
                if (relative != path) {
                    // "b" marks a path that climbs out of the program's folder, "d" one that lies
                    // below it. An unchanged path keeps "v".
                    kind = relative.rfind(u"..\\", 0) == 0 || relative.rfind(u"../", 0) == 0 ? u'b' : u'd';
                    path = relative;
                }
            }
            TextList components;
            TextList programComponents;
            TextUtil::SplitAndTrim(path, separator, components);
            TextUtil::SplitAndTrim(programPath, separator, programComponents);
            std::size_t n = components.size();
            const std::u16string& first = components[0];
            std::u16string encoded;
            if (EqualIgnoringCase(first, programComponents[0])) {
                encoded = separator == u"\\" ? u"@v001" + first.substr(0, 1) : u"@v" + Length(first) + first;
            } else if (n > 1) {
                // With "\" as separator, "D:\Kits\kick.wav" starts with "@v001D", "..\kick.wav"
                // with "@b" and "Kits\kick.wav" with "@d004Kits". A bare "kick.wav" has no leading
                // part and gets "@" alone.
                if (kind == u'v' && separator == u"\\")
                    encoded = u"@v001" + first.substr(0, 1);
                else if (first == u"..")
                    encoded = u"@b";
                else
                    encoded = u"@" + std::u16string(1, kind) + Length(first) + first;
            } else {
                encoded = u"@";
            }
            values[i] = encoded + MiddleSegments(components) + PlainFileSegment(components[n - 1]);
            remembered = values[i];
        }
        if (relativeReferences)
            WriteParameterList(text, at, names, values);
        at = text.find(u"<Sample>", at + 1);
    }
    std::string encoded = Narrowed(text);
    // Replaces up to the end of the text. This has to come before the strings are moved into the
    // cache.
    zoneText.Replace(first, std::string::npos, encoded);
    if (!temporary)
        encodedSampleSections.emplace(std::move(section), std::move(encoded));
}
