/*
 * Writes paths as compact text and reads them back, in two forms told apart by their first
 * character. "@" starts a row of component codes, which AppendStoredCode writes and ReadCode
 * reads; "#" starts the descriptor of a converter location, a row of lettered fields. ToStoredText
 * picks the descriptor whenever location_ is set, and SetFromStoredText picks the reader by the
 * first character. The descriptor in turn holds up to two "@" texts, made and read through nested
 * Path objects. No separators stand between fields, so both sides depend on exact widths and
 * lengths.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Paths/StoredName.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Name and extension lengths have three digits, nested texts four.
constexpr std::size_t NameFieldLimit = 999;
constexpr std::size_t NestedTextLimit = 9999;
// The components a stored path of a sample library usually has at most.
constexpr std::size_t UsualComponentCount = 8;

template <typename... Arguments>
std::string Formatted(const char* format, Arguments... arguments)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, arguments...);
    return buffer;
}

// The characters C's atoi skips before a number (isspace in the C locale).
bool IsAtoiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the fields of one stored code, never past the end of its text.
class CodeReader {
public:
    CodeReader(std::string_view text, bool raw) : text_(text), raw_(raw) {}

    std::size_t Consumed() const { return position_; }
    bool AtEnd() const { return position_ >= text_.size(); }
    std::string_view Rest() const { return text_.substr(position_); }
    // Does not check for the end: call it only when AtEnd is false. The other readers clamp to
    // what is left.
    char Next() { return text_[position_++]; }
    void Skip(std::size_t n) { position_ += Available(n); }

    // Exactly the given number of characters (fewer at the end) as C atoi
    // reads them: blanks, a sign, the digits up to the first other
    // character (a zero byte ends the text).
    int Number(std::size_t width)
    {
        // The whole width is consumed even when the number stops early, so "1a2" gives 1 and the
        // next field still starts in its place. Widths of three and five characters keep the value
        // far from overflow.
        const std::string_view field = text_.substr(position_, Available(width));
        Skip(width);
        std::size_t at = 0;
        while (at < field.size() && IsAtoiBlank(field[at]))
            ++at;
        const bool negative = at < field.size() && field[at] == '-';
        if (at < field.size() && (field[at] == '-' || field[at] == '+'))
            ++at;
        int value = 0;
        for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at)
            value = value * 10 + (field[at] - '0');
        return negative ? -value : value;
    }

    std::u16string Name(int length)
    {
        if (length <= 0)
            return std::u16string();
        // The length counts stored characters, not units of the name: "%00e9" takes five and
        // yields one unit. A length beyond the end takes what is left.
        const std::size_t n = Available(std::size_t(length));
        std::u16string name = UnescapeStoredName(text_.substr(position_, n), raw_);
        position_ += n;
        return name;
    }

private:
    std::size_t Available(std::size_t n) const { return std::min(n, text_.size() - position_); }

    std::string_view text_;
    bool raw_;
    std::size_t position_ = 0;
};

// One code after an optional "x" prefix.
void ReadCode(CodeReader& in, PathComponent& component, bool prefixAllowed)
{
    // The letter is consumed before it is looked at, so an unknown one still moves the reader on
    // by one character and leaves the component as it was. This is what lets the loop in
    // SetFromStoredText end.
    switch (in.Next()) {
    case 'F': {
        component.fileNumber = in.Number(5);
        const int nameLength = in.Number(3);
        const int extensionLength = in.Number(3);
        component.kind = ComponentKind::File;
        component.name = in.Name(nameLength);
        component.extension = in.Name(extensionLength);
        break;
    }
    case 'f': {
        const int nameLength = in.Number(3);
        const int extensionLength = in.Number(3);
        component.kind = ComponentKind::File;
        component.name = in.Name(nameLength);
        component.extension = in.Name(extensionLength);
        break;
    }
    case 'v':
        component.kind = ComponentKind::Volume;
        component.name = in.Name(in.Number(3));
        break;
    case 'a':
        in.Skip(1);
        [[fallthrough]];
    // All these letters give a plain Folder, which is written back as 'd'; 'a' has one more
    // character before its length, which is dropped.
    case 'd':
    case 'g':
    case 's':
        component.kind = ComponentKind::Folder;
        component.name = in.Name(in.Number(3));
        break;
    case 'm':
        component.kind = ComponentKind::ContainerFile;
        component.name = in.Name(in.Number(3));
        break;
    case 'b':
        component.kind = ComponentKind::ParentFolder;
        break;
    case 'c':
        component.kind = ComponentKind::LibraryRoot;
        component.libraryNumber = int16_t(in.Number(3));
        break;
    case 'x':
        if (!prefixAllowed)
            break;
        // The prefix gives a file number to a code that has none of its own: "x00007" before an
        // 'f' code sets 7, while an 'F' code after it overwrites the number. Passing false allows
        // one prefix only, so the recursion goes one level deep.
        component.fileNumber = in.Number(5);
        if (!in.AtEnd())
            ReadCode(in, component, false);
        break;
    default:
        break;
    }
}

// The "@" text of a converter location's text parsed in the given style.
std::string NestedStoredText(const char16_t* text, PathSeparatorStyle style)
{
    Path path;
    path.Parse(text, style);
    String stored = path.ToStoredText();
    return stored.Text();
}

// A component's stored code appended to a text (nothing for a reset
// component).
void AppendStoredCode(const PathComponent& component, std::string& code)
{
    // A field as "%0*d" gives it: at least width characters, a minus sign
    // counted in them, zeros between sign and digits.
    auto field = [&code](int value, int width) {
        // Eleven characters are the most a 32-bit int needs, and to_chars adds no ending zero. For
        // -1 and width 5 the sign goes out first, then three zeros, then "1": "-0001". A value too
        // long for its width is not cut, so callers must keep it in range.
        char digits[12];
        char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        std::size_t length = std::size_t(end - digits);
        std::size_t sign = value < 0 ? 1 : 0;
        code.append(digits, sign);
        if (length < std::size_t(width))
            code.append(std::size_t(width) - length, '0');
        code.append(digits + sign, length - sign);
    };
    auto named = [&](char letter, const std::string& name) {
        code += letter;
        // The length is that of the escaped text: folder "100%" becomes "100%%" and is stored as
        // "d005100%%".
        field(int(name.size()), 3);
        code += name;
    };
    switch (component.kind) {
    case ComponentKind::Volume:
        named('v', EscapeStoredName(component.name, NameFieldLimit));
        break;
    case ComponentKind::Folder:
        named('d', EscapeStoredName(component.name, NameFieldLimit));
        break;
    case ComponentKind::ParentFolder:
        code += 'b';
        break;
    case ComponentKind::File: {
        const std::string name = EscapeStoredName(component.name, NameFieldLimit);
        const std::string extension = EscapeStoredName(component.extension, NameFieldLimit);
        code += 'F';
        // A sixth character would shift every field after it, so a number that does not fit five
        // characters is stored as -1. File 12 named "kick" with extension "wav" gives
        // "F00012004003kickwav".
        field(component.fileNumber >= -9999 && component.fileNumber <= 99999 ? component.fileNumber : -1, 5);
        field(int(name.size()), 3);
        field(int(extension.size()), 3);
        code += name;
        code += extension;
        break;
    }
    case ComponentKind::LibraryRoot:
        code += 'c';
        field(component.libraryNumber >= -99 && component.libraryNumber <= 999 ? int(component.libraryNumber) : 0, 3);
        break;
    case ComponentKind::ContainerFile:
        named('m', EscapeStoredName(component.name, NameFieldLimit));
        break;
    case ComponentKind::Reset:
        break;
    }
}

} // namespace

String PathComponent::ToStoredCode() const
{
    if (kind == ComponentKind::Reset)
        return String();
    std::string code;
    AppendStoredCode(*this, code);
    return String(code.c_str());
}

std::size_t PathComponent::FromStoredCode(std::string_view text, bool raw)
{
    if (text.empty())
        return 0;
    CodeReader in(text, raw);
    // Fields the code does not carry keep their former values, so a component that is to hold this
    // code alone must start out fresh.
    ReadCode(in, *this, true);
    return in.Consumed();
}

String Path::ToStoredText() const
{
    if (location_)
        return ToConverterDescriptor();
    std::string text = "@";
    for (const PathComponent& component : components_)
        AppendStoredCode(component, text);
    return String(text.c_str());
}

void Path::SetFromStoredText(const String& text, bool raw)
{
    SetFromStoredText(std::string_view(text.Text() ? text.Text() : ""), raw);
}

void Path::SetFromStoredText(std::string_view text, bool raw)
{
    Clear();
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return;
    if (text[0] == '#') {
        SetFromConverterDescriptor(text);
        return;
    }
    if (text[0] != '@')
        return;
    // Room for the components of a usual path at once (a code takes at
    // least one character), so that the list is not moved as it grows.
    components_.reserve(std::min(text.size() - 1, UsualComponentCount));
    std::size_t position = 1;
    while (position < text.size()) {
        PathComponent component;
        // The text passed is not empty here, so each code consumes at least its letter. An unknown
        // letter still adds a component, left at its initial values.
        position += component.FromStoredCode(text.substr(position), raw);
        components_.push_back(std::move(component));
    }
    UpdateHash();
}

String Path::ToConverterDescriptor() const
{
    if (!location_)
        return String();
    const ConverterLocation& l = *location_;
    // Fixed widths let the reader take eight digits without a separator. The casts store negative
    // values as two's complement, so -1 becomes "ffffffff" and int32_t brings it back.
    std::string text = Formatted("#p%08xv%08xl%08xs%08xt%08xf%08x", uint32_t(l.LocatorP), uint32_t(l.LocatorV),
                                 uint32_t(l.LocatorL), uint32_t(l.LocatorS), uint32_t(l.FileType),
                                 uint32_t(l.LocatorF));
    text += Formatted("h%dc%dr%d", l.FlagH ? 1 : 0, l.IsFolder ? 1 : 0, int(l.FlagR));
    const std::pair<char, std::string> nested[] = {
        {'P', l.SourcePath ? NestedStoredText(l.SourcePath, ConverterSourceSeparators) : std::string()},
        {'N', l.DisplayName ? NestedStoredText(l.DisplayName, WindowsSeparators) : std::string()},
    };
    for (const auto& [letter, stored] : nested) {
        // A text too long for its four digits cannot be stored: the whole
        // location is refused rather than stored without it.
        if (stored.size() > NestedTextLimit)
            return String();
        // The size check above keeps the length within four digits. Under 'P' the nested text
        // "@d001a" is added as "P0006@d001a".
        if (!stored.empty())
            text += Formatted("%c%04d", letter, int(stored.size())) + stored;
    }
    return String(text.c_str());
}

void Path::SetFromConverterDescriptor(std::string_view text)
{
    Clear();
    location_ = std::make_unique<ConverterLocation>();
    ConverterLocation& l = *location_;
    CodeReader in(text.substr(std::min<std::size_t>(1, text.size())), false);
    // Fields may come in any order; text that ends early keeps the location with what was read so
    // far.
    while (!in.AtEnd()) {
        const char letter = in.Next();
        switch (letter) {
        case 'p':
        case 'v':
        case 'l':
        case 's':
        case 't':
        case 'f': {
            int32_t& word = letter == 'p' ? l.LocatorP
                            : letter == 'v' ? l.LocatorV
                            : letter == 'l' ? l.LocatorL
                            : letter == 's' ? l.LocatorS
                            : letter == 't' ? l.FileType
                                            : l.LocatorF;
            // Eight characters and the ending zero sscanf needs. All eight are consumed even if
            // the digits stop sooner; without a readable number the word keeps the value it had.
            char buffer[9] = {};
            for (std::size_t i = 0; i < 8 && !in.AtEnd(); ++i)
                buffer[i] = in.Next();
            unsigned value;
            if (std::sscanf(buffer, "%x", &value) == 1)
                word = int32_t(value);
            break;
        }
        case 'h':
        case 'c':
        case 'r': {
            if (in.AtEnd())
                return;
            uint8_t& flag = letter == 'h' ? l.FlagH : letter == 'c' ? l.IsFolder : l.FlagR;
            const char first = in.Next();
            bool set = first != '0';
            // FlagR is written as its decimal value, which may take several
            // digits; they all belong to it.
            if (letter == 'r' && first >= '0' && first <= '9') {
                // For "r010" the first digit leaves set false, the "1" turns it on and both
                // remaining digits are skipped. A digit left behind would be taken for a field
                // letter and clear the path.
                const std::string_view rest = in.Rest();
                std::size_t digits = 0;
                while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
                    set = set || rest[digits] != '0';
                    ++digits;
                }
                in.Skip(digits);
            }
            flag = set ? 1 : 0;
            break;
        }
        case 'P':
        case 'N': {
            char buffer[5] = {};
            for (std::size_t i = 0; i < 4 && !in.AtEnd(); ++i)
                buffer[i] = in.Next();
            const int length = std::max(0, std::atoi(buffer));
            const std::string_view stored = in.Rest().substr(0, std::size_t(length));
            in.Skip(stored.size());
            // A nested descriptor names no path; it leaves the text as it was.
            if (stored.starts_with('#'))
                break;
            // No descriptor gets this far, so nested reading goes no deeper than this one level.
            Path nested;
            nested.SetFromStoredText(stored, false);
            std::u16string nestedText;
            nested.BuildText(nestedText, letter == 'P' ? ConverterSourceSeparators : WindowsSeparators);
            ConverterLocation::SetText(letter == 'P' ? l.SourcePath : l.DisplayName, nestedText);
            break;
        }
        default:
            // One unknown letter drops the whole descriptor, not just the field.
            Clear();
            return;
        }
    }
}
