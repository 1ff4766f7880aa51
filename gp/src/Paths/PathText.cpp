/*
 * Writes components out as path text and reads texts back in. BuildPathText does the layout for
 * narrow, wide and native output, and its callers differ in the separator style and in how a name
 * is appended. For a path that holds a converter location, ToText answers empty and GetDisplayText
 * a fixed phrase. In the other direction texts go to Parse, apart from those that SetFromText
 * finds starting with ":::", where the next character decides what happens.
 */
#include "gp/src/Paths/Path.h"

#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Text/Utf16String.h"
#include "platform/os/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Builds a path text in one character width; names come through a function
// that appends each in that width.
template <typename Char, typename AppendName>
std::basic_string<Char> BuildPathText(const std::vector<PathComponent>& components, PathSeparatorStyle style,
                                      AppendName appendName)
{
    std::basic_string<Char> out;
    // Room for the usual text at once: each name and what surrounds it.
    std::size_t usual = 0;
    for (const PathComponent& component : components)
        usual += component.name.size() + 4;
    out.reserve(usual);
    auto append = [&out](std::string_view ascii) {
        for (char c : ascii)
            out.push_back(Char(c));
    };
    Char separator;
    switch (style) {
    case WindowsSeparators:
        separator = Char('\\');
        break;
    case ClassicMacSeparators:
        separator = Char(':');
        break;
    case SlashSeparators:
        separator = Char('/');
        break;
    default:
        // An unknown style serves as the separator itself, cut to one character of the output
        // width.
        separator = Char(uint16_t(style));
        break;
    }
    const bool knownStyle = style == WindowsSeparators || style == ClassicMacSeparators || style == SlashSeparators;
    for (const PathComponent& component : components) {
        switch (component.kind) {
        case ComponentKind::Volume:
            if (style == WindowsSeparators) {
                // Only a one-letter name fits a drive prefix; an empty or longer name, such as
                // "HD", is written as drive C.
                if (component.name.size() == 1)
                    appendName(out, component.name);
                else
                    append("C");
                append(":\\");
            } else if (style == ClassicMacSeparators) {
                if (component.name.empty())
                    append("Macintosh HD");
                else
                    appendName(out, component.name);
                out += separator;
            } else if (style == SlashSeparators) {
                // Slash style writes "/" for a nameless volume and "/c:/" for "c", the two forms
                // the parser reads back.
                out += separator;
                if (!component.name.empty()) {
                    appendName(out, component.name);
                    append(":");
                    out += separator;
                }
            }
            break;
        case ComponentKind::Folder:
            appendName(out, component.name);
            out += separator;
            break;
        case ComponentKind::ParentFolder:
            if (style == WindowsSeparators || style == SlashSeparators)
                append("..");
            // Colon style marks a parent step by an empty name, so the separator alone is written;
            // in an unknown style the step leaves no trace.
            if (knownStyle)
                out += separator;
            break;
        case ComponentKind::File:
            appendName(out, component.name);
            break;
        case ComponentKind::LibraryRoot:
            append("<LIBRARY>");
            out += separator;
            break;
        case ComponentKind::ContainerFile:
            // The markers keep the container recognisable in plain text; ResolveContainerMarkers
            // turns a component named "<<<a>>>" back into the container "a".
            append("<<<");
            appendName(out, component.name);
            append(">>>");
            out += separator;
            break;
        case ComponentKind::Reset:
            break;
        }
    }
    return out;
}

void AppendNarrowName(std::string& out, const std::u16string& name)
{
    String narrow = Utf16String::ToAnsi(name);
    if (narrow.Text())
        out += narrow.Text();
}

void AppendWideName(std::u16string& out, const std::u16string& name) { out += name; }

// The three digits after ":::m" read as C atoi reads them.
int ContainerTextLength(std::string_view digits)
{
    // One byte more than the digits, zero-filled, keeps the text terminated; "008" gives 8, "x12"
    // gives 0 and "-12" is raised to 0.
    char buffer[4] = {};
    digits.copy(buffer, 3);
    return std::max(0, std::atoi(buffer));
}

} // namespace

void Path::BuildText(String& out, PathSeparatorStyle style) const
{
    out = String(BuildPathText<char>(components_, style, AppendNarrowName).c_str());
}

void Path::BuildText(std::u16string& out, PathSeparatorStyle style) const
{
    out = BuildPathText<char16_t>(components_, style, AppendWideName);
}

String Path::ToText(PathSeparatorStyle style) const
{
    String text;
    if (!location_)
        BuildText(text, style);
    return text;
}

void Path::ToWideText(std::u16string& out, PathSeparatorStyle style) const
{
    // With a converter location, out keeps its old content, whereas ToText answers an empty text.
    if (!location_)
        BuildText(out, style);
}

String Path::GetDisplayText() const
{
    return location_ ? String("vconvert internal") : ToText(WindowsSeparators);
}

String Path::GetExtension() const
{
    if (location_ || !IsFile())
        return String();
    // A name of plain ASCII is its own narrow text: the extension is taken
    // from it as it stands, without converting the whole name.
    const std::u16string& wide = components_.back().name;
    if (std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c > 0 && c < 0x80; })) {
        const std::size_t dot = wide.rfind(u'.');
        if (dot == std::u16string::npos)
            return String();
        // "a.tar.gz" gives "gz", and "a." gives an empty extension.
        const std::string extension(wide.begin() + std::ptrdiff_t(dot) + 1, wide.end());
        return String(extension.c_str());
    }
    String name = Utf16String::ToAnsi(wide);
    const char* dot = name.Text() ? std::strrchr(name.Text(), '.') : nullptr;
    return dot ? String(dot + 1) : String();
}

void Path::SetFromWideText(const char16_t* text, PathSeparatorStyle style) { Parse(text, style); }

void Path::SetFromText(String text, PathSeparatorStyle style)
{
    // An empty text leaves the path as it was, unlike Parse, which clears it.
    if (!text.Text() || !*text.Text())
        return;
    const std::string_view whole(text.Text());
    if (!whole.starts_with(":::")) {
        Parse(text.Text(), style);
        return;
    }
    const char form = whole.size() > 3 ? whole[3] : '\0';
    // strchr also finds the terminating zero, so form is tested first; without that a bare ":::"
    // would count as a match.
    if (form && std::strchr("degis", form)) {
        *this = ConstructFromText(String("### unsupported path ###"), false);
        return;
    }
    if (form != 'm')
        return;
    const std::string_view rest = whole.substr(std::min<std::size_t>(whole.size(), 4));
    // ":::m008C:\a.binD:\s\k.wav" gives length 8, container text "C:\a.bin" and member text
    // "D:\s\k.wav"; the length counts bytes of the narrow text.
    const std::size_t length = std::size_t(ContainerTextLength(rest.substr(0, 3)));
    const std::string_view afterDigits = whole.substr(std::min<std::size_t>(whole.size(), 7));
    const std::string containerText(afterDigits.substr(0, length));
    // The start is capped because substr throws beyond the end; a length larger than the text
    // leaves the member empty.
    const std::string memberText(afterDigits.substr(std::min(afterDigits.size(), length)));

    Path container;
    container.Parse(containerText.c_str(), style);
    container.Normalize();
    Path member;
    member.Parse(memberText.c_str(), style);
    // A member is addressed inside its container, so the leading component of an absolute one,
    // such as the drive in the example, is dropped.
    if (member.IsAbsolute())
        member = member.DropLeadingComponents(1);
    MakeContainerMember(container, member);
}

std::string Path::ToNativeText() const
{
    if (location_)
        return std::string();
    // A file's name has no separator after it, so a surrogate pair may
    // span it and the name that follows.
    os::Utf16PieceAppender names;
    // Captured by reference, one appender sees each name in turn and can carry half a pair over to
    // the next one.
    return BuildPathText<char>(components_, SlashSeparators,
                               [&names](std::string& out, const std::u16string& name) { names.Append(out, name); });
}

void Path::SetFromNativeText(const char* text)
{
    // Null is read as empty text, which makes Parse clear the path.
    std::u16string wide = text ? os::Utf8ToUtf16(text) : std::u16string();
    Parse(wide.c_str(), SlashSeparators);
}
