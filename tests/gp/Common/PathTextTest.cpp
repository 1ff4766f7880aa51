/*
 * Covers the texts a path is written to and read from: the separator styles, narrow and wide text,
 * native UTF-8, and special forms that begin with three colons. Tables pin fixed examples for
 * writing and for reading, and separate tests pin the answers for empty paths and converter
 * locations, which differ from call to call. The last test joins both directions: RandomPaths
 * makes paths that must survive the trip, and each is written in a style, parsed again and
 * compared with Equals.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "platform/os/Utf8.h"

#include "tests/gp/Common/PathTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The name is copied into the component, so a caller may pass the c_str() of a temporary string,
// as the random generator below does.
PathComponent Component(ComponentKind kind, const char16_t* name)
{
    PathComponent component;
    component.kind = kind;
    component.name = name;
    return component;
}

// Makes a null text visible as (null), which keeps it distinct from an empty one in comparisons.
// Building a std::string from a null pointer would be undefined.
std::string Shown(const String& s) { return s.Text() ? std::string(s.Text()) : "(null)"; }

Path ALocation()
{
    ConverterLocation location;
    ConverterLocation::SetText(location.SourcePath, u"/lib/a.gig");
    Path path;
    path.SetConverterLocation(location);
    return path;
}

// One component list with the text expected for each of four styles. The name identifies the case
// when googletest prints it.
struct BuildCase {
    const char* name;
    std::vector<PathComponent> components;
    const char* windows;
    const char* classicMac;
    const char* slash;
    const char* bar; // style '|'
};

std::ostream& operator<<(std::ostream& out, const BuildCase& c) { return out << c.name; }

class PathBuildText : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PathBuildText, WritesEachStyle)
{
    const BuildCase& c = GetParam();
    Path path = Path::FromComponents(c.components);
    const std::pair<PathSeparatorStyle, const char*> styles[] = {
        {WindowsSeparators, c.windows},
        {ClassicMacSeparators, c.classicMac},
        {SlashSeparators, c.slash},
        {PathSeparatorStyle('|'), c.bar},
    };
    for (const auto& [style, expected] : styles) {
        EXPECT_EQ(Shown(path.ToText(style)), expected) << "style " << style;
        // The target starts with other text, so the comparison fails if ToWideText appends to it
        // and doesn't replace it.
        std::u16string wide = u"previous text";
        path.ToWideText(wide, style);
        EXPECT_EQ(Utf8(wide), expected) << "style " << style;
    }
}

// A separator follows a folder but not a file, which is how the two differ in text. Volumes depend
// on the style: an empty name becomes C on Windows, Macintosh HD on classic Mac and a bare leading
// slash in slash style, and a long name also becomes C on Windows. A parent step is an extra colon
// on classic Mac, as in a::b.wav. The bar style writes neither volumes nor parent steps, and a
// reset component writes nothing in any style, not even its name.
INSTANTIATE_TEST_SUITE_P(Table, PathBuildText, ::testing::Values(
    BuildCase{"file",
              {Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"Samples"),
               Component(ComponentKind::File, u"a.wav")},
              R"(C:\Samples\a.wav)", "C:Samples:a.wav", "/C:/Samples/a.wav", "Samples|a.wav"},
    BuildCase{"folder",
              {Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"Samples"),
               Component(ComponentKind::Folder, u"a.wav")},
              R"(C:\Samples\a.wav\)", "C:Samples:a.wav:", "/C:/Samples/a.wav/", "Samples|a.wav|"},
    BuildCase{"volume without name",
              {Component(ComponentKind::Volume, u""), Component(ComponentKind::Folder, u"x")},
              R"(C:\x\)", "Macintosh HD:x:", "/x/", "x|"},
    BuildCase{"long volume name",
              {Component(ComponentKind::Volume, u"Macintosh HD")},
              R"(C:\)", "Macintosh HD:", "/Macintosh HD:/", ""},
    BuildCase{"parent step",
              {Component(ComponentKind::Folder, u"a"), Component(ComponentKind::ParentFolder, u""),
               Component(ComponentKind::File, u"b.wav")},
              R"(a\..\b.wav)", "a::b.wav", "a/../b.wav", "a|b.wav"},
    BuildCase{"library root",
              {Component(ComponentKind::LibraryRoot, u""), Component(ComponentKind::Folder, u"drums"),
               Component(ComponentKind::File, u"kick.wav")},
              R"(<LIBRARY>\drums\kick.wav)", "<LIBRARY>:drums:kick.wav", "<LIBRARY>/drums/kick.wav",
              "<LIBRARY>|drums|kick.wav"},
    BuildCase{"container",
              {Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"lib"),
               Component(ComponentKind::ContainerFile, u"kit.vqs"), Component(ComponentKind::Folder, u"Samples"),
               Component(ComponentKind::File, u"a.wav")},
              R"(C:\lib\<<<kit.vqs>>>\Samples\a.wav)", "C:lib:<<<kit.vqs>>>:Samples:a.wav",
              "/C:/lib/<<<kit.vqs>>>/Samples/a.wav", "lib|<<<kit.vqs>>>|Samples|a.wav"},
    BuildCase{"reset component",
              {Component(ComponentKind::Reset, u"zz"), Component(ComponentKind::Folder, u"x")},
              R"(x\)", "x:", "x/", "x|"},
    BuildCase{"empty path", {}, "", "", "", ""}),
    NameFieldOfCase());

TEST(PathTexts, ExtensionsAndNumbersNeverShow)
{
    PathComponent file = Component(ComponentKind::File, u"Kick01");
    file.extension = u"wav";
    file.fileNumber = 12;
    // The file carries an extension and a number in their own fields, yet the text is the name
    // alone, so a path read back from text has lost both.
    EXPECT_EQ(Shown(Path::FromComponents({file}).ToText(WindowsSeparators)), "Kick01");
}

TEST(PathTexts, NarrowTextsLoseWhatTheCodePageCannotHold)
{
    Path path;
    path.Parse(u"C:\\\u4e00\\Caf\u00e9\U0001F3B9.wav", WindowsSeparators);
    // The keyboard character takes two UTF-16 units but yields one underscore, while U+00E9 fits
    // the code page and becomes the byte 0xE9. The wide text below keeps all of it.
    EXPECT_EQ(Shown(path.ToText(WindowsSeparators)), "C:\\_\\Caf\xE9_.wav");
    std::u16string wide;
    path.ToWideText(wide, WindowsSeparators);
    EXPECT_EQ(wide, u"C:\\\u4e00\\Caf\u00e9\U0001F3B9.wav");
    EXPECT_EQ(Shown(path.GetDisplayText()), "C:\\_\\Caf\xE9_.wav");
}

TEST(PathTexts, EmptyPathsAndConverterLocations)
{
    // An empty path gives an allocated empty text, while a converter location gives a null one, so
    // callers of ToText can tell the two apart.
    String empty = Path().ToText(WindowsSeparators);
    ASSERT_NE(empty.Text(), nullptr) << "an allocated empty text";
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_STREQ(Path().GetDisplayText().Text(), "");

    Path location = ALocation();
    EXPECT_EQ(location.ToText(WindowsSeparators).Text(), nullptr);
    EXPECT_EQ(Shown(location.GetDisplayText()), "vconvert internal");
    // The three writers treat a converter location differently: ToWideText leaves its target as it
    // was, BuildText clears it, and ToNativeText returns an empty string. Hence both targets start
    // with some content.
    std::u16string wide = u"untouched";
    location.ToWideText(wide, WindowsSeparators);
    EXPECT_EQ(wide, u"untouched");
    String built("old");
    location.BuildText(built, WindowsSeparators);
    EXPECT_STREQ(built.Text(), "");
    EXPECT_EQ(location.ToNativeText(), "");
}

TEST(PathTexts, GetExtension)
{
    // The extension is what follows the last dot of a final file, so b.tar.gz gives gz and .hidden
    // gives hidden. A trailing dot gives an empty text, but no dot at all gives null, as do a
    // final folder and an empty path. The dot in the folder x.y doesn't count.
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\a\b.wav)", "wav"},
        {"b.tar.gz", "gz"},
        {"b.", ""},
        {"b", "(null)"},
        {R"(C:\x.y\b)", "(null)"},
        {R"(C:\a\b.wav\)", "(null)"},
        {"", "(null)"},
        {".hidden", "hidden"},
    };
    for (const auto& [text, extension] : cases)
        EXPECT_EQ(Shown(ParsedPath(text).GetExtension()), extension) << text;
    EXPECT_EQ(Shown(ALocation().GetExtension()), "(null)");
    Path wide;
    wide.Parse(u"a.\u00e9\u4e00", WindowsSeparators);
    // The extension is returned as narrow text, so U+4E00 is lost to an underscore here too.
    EXPECT_EQ(Shown(wide.GetExtension()), "\xE9_");
}

struct SetFromTextCase {
    const char* text;
    PathSeparatorStyle style;
    const char* components; // "(unchanged)" when the previous path stays
    PathKind kind;
};

std::ostream& operator<<(std::ostream& out, const SetFromTextCase& c) { return out << "\"" << (c.text ? c.text : "(null)") << "\""; }

class PathSetFromText : public ::testing::TestWithParam<SetFromTextCase> {};

TEST_P(PathSetFromText, ReadsPlainAndSpecialForms)
{
    const SetFromTextCase& c = GetParam();
    const Path previous = ParsedPath(R"(C:\old\x.wav)");
    // The path starts out with old content, which shows both that a successful read replaces all
    // of it and that an ignored text leaves it in place.
    Path path = previous;
    path.SetFromText(String(c.text), c.style);
    // The marker is compared by content and ends the test early, so the kind given in those rows
    // is never checked.
    if (std::string(c.components) == "(unchanged)") {
        EXPECT_TRUE(path.Equals(previous)) << Describe(path);
        return;
    }
    EXPECT_EQ(Describe(path), c.components);
    EXPECT_EQ(path.GetKind(), c.kind);
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
}

// After :::m come three digits with the length of the container text, then that text, then the
// path inside it. With 014, the 14 characters of C:\lib\kit.vqs are the container, and the volume
// of the inner path is dropped. Parent steps in the container text are resolved. Digits that don't
// form a number empty the path. The letters s, d, e, g and i give a placeholder file, while an
// unknown letter, an empty text and a null leave the path unchanged.
INSTANTIATE_TEST_SUITE_P(Table, PathSetFromText, ::testing::Values(
    SetFromTextCase{R"(D:\a\b.wav)", WindowsSeparators, "V:D|D:a|F:b.wav", PathKind::FileSystem},
    SetFromTextCase{"Disk:a:b", ClassicMacSeparators, "V:Disk|D:a|F:b", PathKind::FileSystem},
    SetFromTextCase{R"(:::m014C:\lib\kit.vqsC:\Samples\a.wav)", WindowsSeparators,
                    "V:C|D:lib|M:kit.vqs|D:Samples|F:a.wav", PathKind::ThroughContainer},
    SetFromTextCase{R"(:::m015C:\x\..\kit.vqsa.wav)", WindowsSeparators, "V:C|M:kit.vqs|F:a.wav",
                    PathKind::ThroughContainer},
    SetFromTextCase{":::m015/C:/lib/kit.vqs/C:/a/b.wav", SlashSeparators, "V:C|D:lib|M:kit.vqs|D:a|F:b.wav",
                    PathKind::ThroughContainer},
    // The text ends inside the container text: the member is empty.
    SetFromTextCase{R"(:::m020C:\a.vqs)", WindowsSeparators, "V:C|M:a.vqs", PathKind::ThroughContainer},
    SetFromTextCase{":::m0", WindowsSeparators, "", PathKind::Empty},
    SetFromTextCase{":::m-05abc", WindowsSeparators, "", PathKind::Empty},
    SetFromTextCase{":::sdisk", WindowsSeparators, "F:### unsupported path ###", PathKind::FileSystem},
    SetFromTextCase{":::d", WindowsSeparators, "F:### unsupported path ###", PathKind::FileSystem},
    SetFromTextCase{":::e", WindowsSeparators, "F:### unsupported path ###", PathKind::FileSystem},
    SetFromTextCase{":::g", WindowsSeparators, "F:### unsupported path ###", PathKind::FileSystem},
    SetFromTextCase{":::i", WindowsSeparators, "F:### unsupported path ###", PathKind::FileSystem},
    SetFromTextCase{":::x", WindowsSeparators, "(unchanged)", PathKind::Empty},
    SetFromTextCase{":::", WindowsSeparators, "(unchanged)", PathKind::Empty},
    SetFromTextCase{"", WindowsSeparators, "(unchanged)", PathKind::Empty},
    SetFromTextCase{nullptr, WindowsSeparators, "(unchanged)", PathKind::Empty}));

TEST(PathTexts, SetFromWideTextParses)
{
    Path path = ParsedPath("x");
    // The earlier path x must be gone afterwards, and the folder name keeps its character because
    // no code page is involved.
    path.SetFromWideText(u"C:\\\u4e00\\", WindowsSeparators);
    EXPECT_EQ(Describe(path), "V:C|D:\u4e00");
}

TEST(PathTexts, NativeTextsAreUtf8WithOneRootVolume)
{
    Path path;
    path.Parse(u"/home/Caf\u00e9/\U0001F3B9.wav", SlashSeparators);
    EXPECT_EQ(path.ToNativeText(), "/home/Caf\u00e9/\U0001F3B9.wav");
    Path back;
    // The temporary string lives until the end of this statement, so the pointer stays valid for
    // the whole call.
    back.SetFromNativeText(path.ToNativeText().c_str());
    EXPECT_TRUE(back.Equals(path));
    // The leading slash comes back as a volume with an empty name, which is also why a path of
    // that volume alone is written as a single slash further down.
    EXPECT_EQ(Describe(back), "V:|D:home|D:Caf\u00e9|F:\U0001F3B9.wav");
    // The byte 0xFF can't occur in UTF-8 and is read as U+FFFD, so such a name isn't written back
    // with its original byte.
    back.SetFromNativeText("rel/\xFF");
    EXPECT_EQ(Describe(back), "D:rel|F:\uFFFD");
    // Unlike SetFromText, which ignores a null text, this call empties the path.
    back.SetFromNativeText(nullptr);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(Path::FromComponents({Component(ComponentKind::Volume, u"")}).ToNativeText(), "/");
}

// The native text is the UTF-8 of the slash text whatever the components:
// a surrogate left unpaired at the end of one name and the start of the next
// stays two replacements, a pair within a name one character, and so does a
// pair split between a file's name and a name right after it (nothing, or
// only empty names and reset components, between them).
TEST(PathTexts, NativeTextIsTheUtf8OfTheSlashText)
{
    // These are the two halves of U+1F3B9. They are built from numbers because a universal
    // character name in a literal can't denote a surrogate.
    const std::u16string high(1, char16_t(0xD83C)), low(1, char16_t(0xDFB9));
    const std::vector<std::vector<PathComponent>> paths = {
        {Component(ComponentKind::Volume, u""), Component(ComponentKind::Folder, (u"a" + high).c_str()),
         Component(ComponentKind::File, (low + u"b.wav").c_str())},
        {Component(ComponentKind::Volume, u"disk"), Component(ComponentKind::ParentFolder, u""),
         Component(ComponentKind::LibraryRoot, u""), Component(ComponentKind::ContainerFile, u"lib.vqm"),
         Component(ComponentKind::Folder, (high + low + u"\u00e9").c_str()), Component(ComponentKind::File, u"x")},
        {Component(ComponentKind::Folder, (low + high).c_str()), Component(ComponentKind::Folder, u"")},
        {},
        {Component(ComponentKind::File, (u"a" + high).c_str()), Component(ComponentKind::File, (low + u"b").c_str())},
        {Component(ComponentKind::File, high.c_str()), Component(ComponentKind::File, u""), PathComponent{},
         Component(ComponentKind::Folder, low.c_str()), Component(ComponentKind::File, high.c_str())},
        {Component(ComponentKind::File, (high + high).c_str()), Component(ComponentKind::File, (low + low).c_str())},
        {Component(ComponentKind::File, high.c_str()), Component(ComponentKind::File, high.c_str()),
         Component(ComponentKind::File, (low + high).c_str()), Component(ComponentKind::File, u"\ufffd")},
        {Component(ComponentKind::File, (u"c" + high).c_str()), Component(ComponentKind::ParentFolder, u""),
         Component(ComponentKind::File, low.c_str())},
    };
    std::vector<Path> built;
    for (const std::vector<PathComponent>& components : paths)
        built.push_back(Path::FromComponents(components));
    // The same split read back from a stored text: two file codes in a row.
    Path stored;
    // The escapes %d83c and %dfb9 place the two halves in different file names, one at the end of
    // the first and one at the start of the second.
    stored.SetFromStoredText(std::string_view("@f006000a%d83cf006000%dfb9b"), false);
    std::u16string storedSlash;
    stored.ToWideText(storedSlash, SlashSeparators);
    // No separator follows a file, so the two names run together and the halves meet as a valid
    // pair. Converting each name to UTF-8 separately would give two replacements here.
    EXPECT_EQ(storedSlash, u"a" + high + low + u"b");
    built.push_back(stored);
    for (std::size_t i = 0; i < built.size(); ++i) {
        const Path& path = built[i];
        std::u16string slash;
        path.ToWideText(slash, SlashSeparators);
        // The expected text is the whole slash text converted in one go, so a native writer that
        // works name by name has to handle pairs across name borders. The index identifies the
        // failing path, with the stored one last.
        EXPECT_EQ(path.ToNativeText(), os::Utf16ToUtf8(slash)) << i;
    }
}

// Random paths whose names hold no separator of the style and no name that
// the parser reads as a step; every such path comes back from its text.
class RandomPaths {
public:
    // With narrow set, names are limited to units that a one-byte text can carry, so that they
    // also survive ToText.
    RandomPaths(PathSeparatorStyle style, bool narrow) : style_(style), narrow_(narrow) {}

    Path Next()
    {
        std::vector<PathComponent> components;
        // Classic Mac paths always get a volume, because in that style the first name before a
        // colon is read as one, as in Disk:a:b.
        const bool absolute = style_ == ClassicMacSeparators || Chance(2);
        if (absolute)
            components.push_back(Component(ComponentKind::Volume, VolumeName().c_str()));
        // Gives zero to four inner components, about a quarter of them parent steps.
        const int middle = int(random_() % 5);
        for (int i = 0; i < middle; ++i) {
            if (Chance(4))
                components.push_back(Component(ComponentKind::ParentFolder, u""));
            else
                components.push_back(Component(ComponentKind::Folder, Name().c_str()));
        }
        // The ending is a file, a folder or nothing more, each about a third of the time. In the
        // last case the path may end in a parent step or a volume, or be empty.
        switch (random_() % 3) {
        case 0:
            components.push_back(Component(ComponentKind::File, Name().c_str()));
            break;
        case 1:
            components.push_back(Component(ComponentKind::Folder, Name().c_str()));
            break;
        default:
            break;
        }
        return Path::FromComponents(std::move(components));
    }

private:
    bool Chance(unsigned oneIn) { return random_() % oneIn == 0; }

    // Draws until a unit is allowed. A quarter of the draws are printable ASCII, 0x20 to 0x7E, and
    // a quarter lie in 1 to 0xFF. Zero never occurs, since it would end the text early when it is
    // parsed. Wide units reach 0xFFFF, so unpaired surrogates come up as well.
    char16_t Unit()
    {
        for (;;) {
            char16_t unit;
            switch (random_() % 4) {
            case 0:
                unit = char16_t(0x20 + random_() % 0x5F);
                break;
            case 1:
                unit = char16_t(1 + random_() % 0xFF);
                break;
            default:
                unit = narrow_ ? char16_t(0x80 + random_() % 0x80) : char16_t(1 + random_() % 0xFFFF);
                break;
            }
            if (narrow_ && (unit >= 0x80 && unit <= 0x9F))
                continue; // their narrow bytes stand for other characters
            // All three separators are refused whatever the style, so one filter serves every
            // case.
            if (unit != u'\\' && unit != u'/' && unit != u':')
                return unit;
        }
    }

    std::u16string Name()
    {
        for (;;) {
            std::u16string name;
            const std::size_t length = 1 + random_() % 8;
            for (std::size_t i = 0; i < length; ++i)
                name.push_back(Unit());
            // A name of one or two dots would be read back as a step and not as a name, so it is
            // drawn again. Names have one to eight units and are never empty.
            if (name != u"." && name != u"..")
                return name;
        }
    }

    std::u16string VolumeName()
    {
        switch (style_) {
        case WindowsSeparators:
            for (;;) {
                char16_t unit = Unit();
                // The Windows parser treats c: and C: as the same volume, so a lower-case letter
                // might not come back as written and is drawn again. Other units, letters or not,
                // are accepted.
                if (unit < u'a' || unit > u'z')
                    return std::u16string(1, unit);
            }
        case ClassicMacSeparators:
            return Name();
        default:
            // In slash style the volume is empty half the time, written as a bare leading slash,
            // and otherwise one letter of either case.
            if (Chance(2))
                return u"";
            return std::u16string(1, char16_t((Chance(2) ? u'a' : u'A') + random_() % 26));
        }
    }

    PathSeparatorStyle style_;
    bool narrow_;
    // The fixed seed makes each generator repeat the same sequence on every run, so a failing path
    // turns up again at the same step.
    std::mt19937 random_{20240611};
};

TEST(PathTextRoundTrip, ParsingTheBuiltTextGivesThePathBack)
{
    // Each style gets its own pair of generators and 2000 paths from each, 12000 paths in all. The
    // wide paths go through BuildText and the narrow ones through ToText.
    for (PathSeparatorStyle style : {WindowsSeparators, ClassicMacSeparators, SlashSeparators}) {
        RandomPaths wideNames(style, false);
        RandomPaths narrowNames(style, true);
        for (int i = 0; i < 2000; ++i) {
            const Path path = wideNames.Next();
            std::u16string wide;
            path.BuildText(wide, style);
            Path parsed;
            parsed.Parse(wide.c_str(), style);
            // The assertion stops at the first path that fails to come back and shows both dumps,
            // so the differing component can be read off directly.
            ASSERT_TRUE(parsed.Equals(path)) << "style " << style << ": " << Describe(path) << " became "
                                             << Describe(parsed);

            const Path narrowPath = narrowNames.Next();
            Path parsedNarrow;
            // The String returned by ToText is a temporary that lives to the end of this
            // statement, so its text remains valid while Parse reads it.
            parsedNarrow.Parse(narrowPath.ToText(style).Text(), style);
            ASSERT_TRUE(parsedNarrow.Equals(narrowPath)) << "style " << style << ": " << Describe(narrowPath)
                                                         << " became " << Describe(parsedNarrow);
        }
    }
}

} // namespace
