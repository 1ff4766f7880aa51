/*
 * Turns path texts into components and lengthens file names by an extension. Parse clears the
 * path, lets PathTextParser take the volume or current-folder prefix first and then cut the rest
 * at the style's separator, and refreshes the hash. Narrow text is widened first and takes the
 * same route. For example, "c:\a\k.wav" in Windows style becomes Volume "C", Folder "a" and File
 * "k.wav".
 */
#include "gp/src/Paths/Path.h"

#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Text/Utf16String.h"
#include "platform/os/Windows1252.h"

#include <string_view>

namespace {

// Walks a path text and appends its components; names are taken as they
// stand in the UTF-16 text.
class PathTextParser {
public:
    PathTextParser(std::u16string_view text, PathSeparatorStyle style, std::vector<PathComponent>& out)
        : text_(text), style_(style), out_(out)
    {
    }

    void Run()
    {
        ReadLeadingPart();
        ReadComponents();
    }

private:
    // Answers 0 past the end, so the prefix tests need no length checks of their own.
    char16_t At(std::size_t i) const { return i < text_.size() ? text_[i] : u'\0'; }
    bool StartsWith(std::u16string_view prefix) const { return text_.substr(position_).starts_with(prefix); }

    void Add(ComponentKind kind, std::u16string_view name)
    {
        PathComponent component;
        component.kind = kind;
        component.name = name;
        out_.push_back(std::move(component));
    }

    static bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    // Upper-casing as the C library does it in the "C" locale.
    static char16_t ToUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

    void ReadLeadingPart()
    {
        switch (style_) {
        case WindowsSeparators:
            // A leading separator alone means a volume without a name; with no known prefix the
            // path stays relative and position_ stays 0.
            if (At(0) == u'\\') {
                Add(ComponentKind::Volume, u"");
                position_ = 1;
            } else if (StartsWith(u".\\")) {
                position_ = 2;
            } else if (At(1) == u':' && At(2) == u'\\') {
                Add(ComponentKind::Volume, std::u16string(1, ToUpper(At(0))));
                position_ = 3;
            }
            break;
        case ClassicMacSeparators:
            if (At(0) == u':') {
                position_ = 1;
            } else {
                // "HD:a" gives Volume "HD" and position 3; without a colon the whole text is the
                // volume and nothing is left for ReadComponents.
                std::size_t colon = text_.find(u':');
                Add(ComponentKind::Volume, text_.substr(0, colon));
                position_ = colon == std::u16string_view::npos ? text_.size() : colon + 1;
            }
            break;
        case SlashSeparators:
            if (At(0) == u'/') {
                // "/c:/a" gives Volume "c", its case kept, unlike the Windows form.
                if (IsAsciiLetter(At(1)) && At(2) == u':' && At(3) == u'/') {
                    Add(ComponentKind::Volume, text_.substr(1, 1));
                    position_ = 4;
                } else {
                    Add(ComponentKind::Volume, u"");
                    position_ = 1;
                }
            } else if (StartsWith(u"./")) {
                position_ = 2;
            }
            break;
        default:
            break;
        }
    }

    char16_t Separator() const
    {
        switch (style_) {
        case WindowsSeparators:
            return u'\\';
        case ClassicMacSeparators:
            return u':';
        case SlashSeparators:
            return u'/';
        default:
            return u'\0';
        }
    }

    void ReadComponents()
    {
        const char16_t separator = Separator();
        // Text that ends in a separator ends the loop without a File, so "a/b/" in slash style
        // gives two folders.
        while (position_ < text_.size()) {
            // An empty name is a step up here: after the leading colon, ":a::b" gives Folder "a",
            // ParentFolder, File "b".
            if (style_ == ClassicMacSeparators && text_[position_] == u':') {
                Add(ComponentKind::ParentFolder, u"");
                position_ += 1;
                continue;
            }
            // Only ".." followed by the separator is a step up; a final ".." becomes a File of
            // that name.
            if ((style_ == WindowsSeparators && StartsWith(u"..\\")) || (style_ == SlashSeparators && StartsWith(u"../"))) {
                Add(ComponentKind::ParentFolder, u"");
                position_ += 3;
                continue;
            }
            // A style without a separator of its own puts the whole text into one File.
            std::size_t end = separator ? text_.find(separator, position_) : std::u16string_view::npos;
            if (end == std::u16string_view::npos) {
                Add(ComponentKind::File, text_.substr(position_));
                return;
            }
            Add(ComponentKind::Folder, text_.substr(position_, end - position_));
            position_ = end + 1;
        }
    }

    std::u16string_view text_;
    PathSeparatorStyle style_;
    std::vector<PathComponent>& out_;
    std::size_t position_ = 0;
};

} // namespace

void Path::Parse(const char16_t* text, PathSeparatorStyle style)
{
    Clear();
    if (!text || !*text)
        return;
    PathTextParser(text, style, components_).Run();
    UpdateHash();
}

void Path::Parse(const char* text, PathSeparatorStyle style)
{
    // Every separator and marker is ASCII, and the code page maps every byte
    // to one unit, so converting first splits the text exactly as its bytes.
    std::u16string wide = os::Windows1252ToUtf16(text);
    Parse(wide.c_str(), style);
}

bool Path::AppendExtension(const String& extension, int maximumLength)
{
    if (location_ || !extension.Text() || !*extension.Text() || !IsFile())
        return false;
    PathComponent& file = components_.back();
    String name = Utf16String::ToAnsi(file.name);
    String fileExtension = Utf16String::ToAnsi(file.extension);
    if (maximumLength > 0) {
        // Room for the base name, less the extension and its dot: a maximum of 31 with "wav"
        // leaves 27, so a name of 30 is cut to 26 plus "~" and ends at 31 with ".wav".
        const long room = long(maximumLength) - long(extension.Length()) - 1;
        if (room <= 0)
            return false;
        // At least 1 here, so kept - 1 below cannot wrap.
        const std::size_t kept = std::size_t(room);
        for (String* text : {&name, &fileExtension}) {
            if (text->Length() > kept) {
                text->Truncate(kept - 1);
                text->AppendText("~");
            }
        }
    }
    name.AppendText(".");
    // A dot the extension brings along is skipped, so "wav" and ".wav" add the same ending.
    name.AppendText(extension.Text()[0] == '.' ? extension.Text() + 1 : extension.Text());
    Utf16String::AssignFromAnsi(file.name, name.Text());
    // The second text is at most shortened; it does not get the new extension.
    Utf16String::AssignFromAnsi(file.extension, fileExtension.Text());
    UpdateHash();
    return true;
}
