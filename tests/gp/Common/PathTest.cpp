/*
 * Exercises paths through hashing, equality, copying, queries, editing and the removal of parent
 * steps, often by comparing a readable dump of the components. Many inputs are parsed from texts
 * with ParsedPath, while shapes such as a library root or a container file are assembled with
 * Component and Path::FromComponents. Location builds the other form a path can take, a converter
 * location, which has no components and so gets expectations of its own. After many edits the
 * components are built into a new path and the hashes compared, so that a hash the edit failed to
 * update shows up.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"

#include "tests/gp/Common/PathTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Sets the kind and name and leaves the other fields at their defaults, so a test that needs an
// extension or a file number assigns it afterwards.
PathComponent Component(ComponentKind kind, const char16_t* name)
{
    PathComponent component;
    component.kind = kind;
    component.name = name;
    return component;
}

// The local location ends with this function, so the returned path has to hold its own copy of the
// texts. The isFolder flag decides what IsFile answers later.
Path Location(uint8_t isFolder, int32_t fileType = 202)
{
    ConverterLocation location;
    location.IsFolder = isFolder;
    location.FileType = fileType;
    ConverterLocation::SetText(location.SourcePath, u"/lib/a.gig");
    ConverterLocation::SetText(location.DisplayName, u"Strings\\Violin.wav");
    Path path;
    path.SetConverterLocation(location);
    return path;
}

// A name's word holds its length in the high half and, in the low half, the sum of its units, each
// shifted left by its position. For b.wav that is 0x62 + 0x5C + 0x1DC + 0x308 + 0x760 = 0xD02
// under a length of 5, which gives 0x00050D02.
TEST(PathHash, SumsAShiftedWordPerName)
{
    Path path = ParsedPath(R"(C:\a\b.wav)");
    EXPECT_EQ(path.Components()[0].HashWord(), 0x00010043u);
    EXPECT_EQ(path.Components()[1].HashWord(), 0x00010061u);
    EXPECT_EQ(path.Components()[2].HashWord(), 0x00050D02u);
    // The path hash is the plain sum of the words: 0x10043 + 0x10061 + 0x50D02 = 0x70DA6, or
    // 462246. An empty path and a converter location have no words to add and give 0.
    EXPECT_EQ(path.Hash(), 462246u);
    EXPECT_EQ(Path().Hash(), 0u);
    EXPECT_EQ(Location(0).Hash(), 0u);
}

TEST(PathHash, LongNamesWrapTheirShiftAndLength)
{
    // Units from position 16 on shift out of the low half; position 32 starts
    // again unshifted; the sum and the length enter modulo 65536.
    std::u16string name(34, u'\x01');
    PathComponent component = Component(ComponentKind::File, name.c_str());
    // Positions 0 to 15 add up to 0xFFFF, positions 16 to 31 add nothing, and positions 32 and 33
    // add 1 and 2. The total of 0x10002 leaves 2 in the low half.
    EXPECT_EQ(component.HashWord(), (34u << 16) + 2u);
    // The field is filled directly because Component takes a terminated text, which would end at
    // the first zero unit. The 65538 units leave a length of 2, and their zero values leave the
    // sum at 0.
    component.name.assign(65536 + 2, u'\0');
    EXPECT_EQ(component.HashWord(), 2u << 16);
}

TEST(PathEquality, ComparesKindsNumbersAndExactNames)
{
    Path folder = Path::FromComponents({Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"x")});
    Path file = Path::FromComponents({Component(ComponentKind::Volume, u"C"), Component(ComponentKind::File, u"x")});
    // The kind takes no part in the hash, so a folder and a file of the same name collide. Equal
    // hashes therefore don't prove equal paths, and Equals has to look at the components.
    EXPECT_EQ(folder.Hash(), file.Hash());
    EXPECT_FALSE(folder.Equals(file));
    EXPECT_FALSE(ParsedPath(R"(C:\A)").Equals(ParsedPath(R"(C:\a)")));
    // Names are compared with their case, but a drive letter typed in lower case gives the same
    // path as one in upper case.
    EXPECT_TRUE(ParsedPath(R"(C:\a)").Equals(ParsedPath(R"(c:\a)")));

    // Each of these pairs differs in a single field, first file number 3 against none, then
    // extension wav against an empty one. Kind and name agree, so Equals must compare the
    // remaining fields too.
    PathComponent numbered = Component(ComponentKind::File, u"x");
    numbered.fileNumber = 3;
    EXPECT_FALSE(Path::FromComponents({numbered}).Equals(Path::FromComponents({Component(ComponentKind::File, u"x")})));
    PathComponent withExtension = Component(ComponentKind::File, u"x");
    withExtension.extension = u"wav";
    EXPECT_FALSE(Path::FromComponents({withExtension}).Equals(Path::FromComponents({Component(ComponentKind::File, u"x")})));
}

TEST(PathEquality, ConverterLocationsCompareEveryField)
{
    Path a = Location(0);
    Path b = Location(0);
    EXPECT_TRUE(a.Equals(b));
    // The change is made on a copy and handed to b, which leaves a as the fixed reference for both
    // comparisons.
    ConverterLocation changed(*a.GetConverterLocation());
    changed.FlagR = 1;
    b.SetConverterLocation(changed);
    EXPECT_FALSE(a.Equals(b));
    changed.FlagR = 0;
    // The texts are owned arrays, so the old one is released with delete[] and the pointer nulled
    // before SetText stores an empty text. FlagR is back at 0, which leaves this text as the one
    // difference from a.
    delete[] changed.NameCopy;
    changed.NameCopy = nullptr;
    ConverterLocation::SetText(changed.NameCopy, u"");
    b.SetConverterLocation(changed);
    EXPECT_FALSE(a.Equals(b)) << "a null and an empty text differ";
    // Both directions agree that an empty path is no converter location.
    EXPECT_FALSE(Path().Equals(a));
    EXPECT_FALSE(a.Equals(Path()));
}

TEST(PathCopies, AreDeep)
{
    Path original = Location(1);
    Path copy(original);
    // Different addresses for the location and for its text show that the copy shares no storage
    // with the original. The assertion also ends the test if both pointers are null, before the
    // next line reads through them.
    ASSERT_NE(copy.GetConverterLocation(), original.GetConverterLocation());
    EXPECT_NE(copy.GetConverterLocation()->SourcePath, original.GetConverterLocation()->SourcePath);
    EXPECT_TRUE(copy.Equals(original));

    Path assigned = ParsedPath(R"(C:\a\b.wav)");
    // Assignment has to switch a path between its two forms. Here components give way to a
    // location, and further down the location must disappear when a path with components is
    // assigned. The final check shows that the original kept its value through both.
    assigned = original;
    EXPECT_TRUE(assigned.Equals(original));
    assigned = ParsedPath(R"(C:\x)");
    EXPECT_EQ(assigned.GetConverterLocation(), nullptr);
    EXPECT_EQ(Describe(assigned), "V:C|F:x");
    EXPECT_TRUE(original.Equals(Location(1)));
}

TEST(PathConstruction, FromOneNameWithoutSplitting)
{
    // The second argument picks the kind, true for a folder and false for a file. The name is
    // taken whole, so a\b.wav stays one file component with its backslash. A null name gives an
    // empty path, while an empty name still gives one component.
    EXPECT_TRUE(Path::ConstructFromFileName(nullptr, false).IsEmpty());
    EXPECT_EQ(Describe(Path::ConstructFromFileName(u"", true)), "D:");
    EXPECT_EQ(Path::ConstructFromFileName(u"", true).GetComponentCount(), 1);
    EXPECT_EQ(Describe(Path::ConstructFromFileName(u"a\\b.wav", false)), "F:a\\b.wav");
    // Here an empty text does give an empty path, unlike an empty name passed to
    // ConstructFromFileName.
    EXPECT_TRUE(Path::ConstructFromText(String(), true).IsEmpty());
    EXPECT_TRUE(Path::ConstructFromText(String(""), true).IsEmpty());
    // The single byte 0xE9 becomes U+00E9, so narrow texts are widened through a code page and not
    // read as UTF-8. With one component, the path hash is just that component's word.
    Path fromText = Path::ConstructFromText(String("Caf\xE9"), true);
    EXPECT_EQ(Describe(fromText), "D:Caf\u00e9");
    EXPECT_EQ(fromText.Hash(), fromText.Components()[0].HashWord());
}

TEST(PathQueries, ComponentNamesByIndex)
{
    Path path;
    path.Parse(u"C:\\\u4e00\\b.wav", WindowsSeparators);
    EXPECT_EQ(std::u16string(path.GetComponentNameW(1)), u"\u4e00");
    // The narrow form puts an underscore where the code page has no character, so the exact name
    // is available from GetComponentNameW alone.
    EXPECT_STREQ(path.GetComponentName(1).Text(), "_");
    EXPECT_STREQ(path.GetComponentName(2).Text(), "b.wav");
    // The path has three components, so -1 and 3 lie just outside at either end. The wide query
    // then returns null, and the narrow one a String whose text is null.
    EXPECT_EQ(path.GetComponentNameW(-1), nullptr);
    EXPECT_EQ(path.GetComponentNameW(3), nullptr);
    EXPECT_EQ(path.GetComponentName(3).Text(), nullptr);
    EXPECT_EQ(Location(0).GetComponentNameW(0), nullptr);
    EXPECT_EQ(Location(0).GetComponentCount(), 0);
    // A leading separator without a drive is parsed as a volume with an empty name. Index 0
    // therefore exists and yields an empty text, which callers must tell apart from the null of a
    // bad index.
    Path emptyName = ParsedPath(R"(\x)");
    EXPECT_EQ(std::u16string(emptyName.GetComponentNameW(0)), u"");
}

// A converter location counts as absolute and as not empty although its component count is 0, so a
// zero count alone doesn't mean an empty path. IsFile is the opposite of the folder flag.
TEST(PathQueries, StatesOfAConverterLocation)
{
    EXPECT_TRUE(Location(0).IsFile());
    EXPECT_FALSE(Location(1).IsFile());
    EXPECT_TRUE(Location(1).IsAbsolute());
    EXPECT_FALSE(Location(1).IsEmpty());
    EXPECT_FALSE(Location(1).IsContainerFile());
    EXPECT_EQ(Location(1).GetKind(), PathKind::ConverterLocation);
}

struct KindCase {
    Path path;
    PathKind kind;
    bool absolute;
    bool containerFile;
};

TEST(PathQueries, KindAndShape)
{
    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    // Where two kinds could apply, a library root wins over a container and a container over a
    // volume: the root with lib.vqs is LibraryRelative, C with lib.vqs is ThroughContainer. A
    // volume at the front makes these paths absolute, and containerFile requires the container to
    // be the last component.
    const KindCase cases[] = {
        {Path(), PathKind::Empty, false, false},
        {ParsedPath(R"(C:\a\b.wav)"), PathKind::FileSystem, true, false},
        {ParsedPath(R"(a\b.wav)"), PathKind::FileSystem, false, false},
        {Path::FromComponents({root, Component(ComponentKind::File, u"x.wav")}), PathKind::LibraryRelative, false, false},
        {Path::FromComponents({Component(ComponentKind::Volume, u"C"), Component(ComponentKind::ContainerFile, u"lib.vqs"),
                               Component(ComponentKind::File, u"a.wav")}),
         PathKind::ThroughContainer, true, false},
        {Path::FromComponents({Component(ComponentKind::Volume, u"C"), Component(ComponentKind::ContainerFile, u"lib.vqs")}),
         PathKind::ThroughContainer, true, true},
        {Path::FromComponents({root, Component(ComponentKind::ContainerFile, u"lib.vqs")}), PathKind::LibraryRelative,
         false, true},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(c.path.GetKind(), c.kind) << Describe(c.path);
        EXPECT_EQ(c.path.IsAbsolute(), c.absolute) << Describe(c.path);
        EXPECT_EQ(c.path.IsContainerFile(), c.containerFile) << Describe(c.path);
    }
}

struct WithinCase {
    const char* path;
    const char* folder;
    bool within;
};

TEST(PathQueries, IsWithinMatchesEveryComponentOfTheFolder)
{
    const WithinCase cases[] = {
        {R"(C:\a\b\c.wav)", R"(C:\a\)", true},
        {R"(C:\a\)", R"(C:\a\)", true},
        {R"(C:\a\)", R"(C:\a\b\)", false},
        {R"(C:\a\b.wav)", R"(C:\a\b.wav)", true},
        {R"(C:\ab\c.wav)", R"(C:\a\)", false},
        {R"(C:\A\c.wav)", R"(C:\a\)", false},
        {R"(a\b.wav)", R"(a\)", false},
        {R"(C:\a\b.wav)", R"(a\)", false},
        {R"(C:\a\b.wav)", R"(D:\)", false},
    };
    for (const WithinCase& c : cases)
        EXPECT_EQ(ParsedPath(c.path).IsWithin(ParsedPath(c.folder)), c.within) << c.path << " in " << c.folder;

    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    Path libraryRelative = Path::FromComponents({root, Component(ComponentKind::File, u"x.wav")});
    // Identical operands are still refused when they start at a library root or are converter
    // locations, so IsWithin can't stand in for Equals.
    EXPECT_FALSE(libraryRelative.IsWithin(libraryRelative));
    EXPECT_FALSE(Location(1).IsWithin(Location(1)));
    EXPECT_FALSE(ParsedPath(R"(C:\a\b.wav)").IsWithin(Location(1)));
}

// When done is false, result repeats the path as it was before, because a refused edit must leave
// it unchanged.
struct EditCase {
    const char* path;
    const char* argument;
    bool done;
    const char* result;
};

// googletest prints the parameter of a failing case through this operator, instead of dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EditCase& c) { return out << c.path << " / " << c.argument; }

class PathAppend : public ::testing::TestWithParam<EditCase> {};

TEST_P(PathAppend, AddsRelativePathsToFolders)
{
    const EditCase& c = GetParam();
    Path path = ParsedPath(c.path);
    EXPECT_EQ(path.Append(ParsedPath(c.argument)), c.done);
    EXPECT_EQ(Describe(path), c.result);
    // Hashing a path newly built from the same components catches an Append that extends the list
    // without bringing the hash up to date.
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
}

INSTANTIATE_TEST_SUITE_P(Table, PathAppend, ::testing::Values(
    EditCase{R"(C:\a\)", R"(b\c)", true, "V:C|D:a|D:b|F:c"},
    EditCase{R"(C:\a.wav)", R"(b\c)", false, "V:C|F:a.wav"},
    EditCase{R"(C:\a\)", R"(D:\x)", false, "V:C|D:a"},
    EditCase{R"(C:\a\)", "", true, "V:C|D:a"},
    EditCase{"", R"(..\b.wav)", true, "..|F:b.wav"},
    EditCase{R"(C:\a\)", R"(..\b.wav)", true, "V:C|D:a|..|F:b.wav"}));

TEST(PathAppendLocations, ConverterLocationsTakeAndGiveNothing)
{
    Path location = Location(1);
    EXPECT_FALSE(location.Append(ParsedPath("b")));
    Path folder = ParsedPath(R"(C:\a\)");
    EXPECT_FALSE(folder.Append(Location(1)));
    EXPECT_EQ(Describe(folder), "V:C|D:a");
}

struct RemoveCase {
    const char* path;
    int n;
    bool done;
    const char* result;
};

TEST(PathEditing, RemoveLastComponents)
{
    // A count beyond the length empties the path and still succeeds, so 7 acts like 3 on three
    // components. Zero and negative counts succeed without a change, as does any removal from an
    // empty path. A path that ends in a file is refused, even for a count of 1.
    const RemoveCase cases[] = {
        {R"(C:\a\b\)", 1, true, "V:C|D:a"},
        {R"(C:\a\b\)", 3, true, ""},
        {R"(C:\a\b\)", 7, true, ""},
        {R"(C:\a\b\)", 0, true, "V:C|D:a|D:b"},
        {R"(C:\a\b\)", -2, true, "V:C|D:a|D:b"},
        {R"(C:\a\b.wav)", 1, false, "V:C|D:a|F:b.wav"},
        {"", 1, true, ""},
    };
    for (const RemoveCase& c : cases) {
        Path path = ParsedPath(c.path);
        EXPECT_EQ(path.RemoveLastComponents(c.n), c.done) << c.path << " " << c.n;
        EXPECT_EQ(Describe(path), c.result) << c.path << " " << c.n;
        EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
    }
    Path location = Location(1);
    EXPECT_FALSE(location.RemoveLastComponents(1));
}

TEST(PathEditing, MakeFolder)
{
    Path file = ParsedPath(R"(C:\a\b.wav)");
    // Only the kind of the last component changes, so the new folder keeps the name b.wav with its
    // extension. A second call finds no file to turn and returns false.
    EXPECT_TRUE(file.MakeFolder());
    EXPECT_EQ(Describe(file), "V:C|D:a|D:b.wav");
    EXPECT_FALSE(file.MakeFolder());
    Path empty;
    EXPECT_FALSE(empty.MakeFolder());
    Path location = Location(0);
    // True comes back here with nothing changed, so for a converter location the result alone
    // doesn't tell that the path is now a folder.
    EXPECT_TRUE(location.MakeFolder());
    EXPECT_TRUE(location.IsFile()) << "a converter location is left as it is";
}

// The fields after path are dumps of the derived paths, and an empty string there means that the
// derived path has no components.
struct SubPathCase {
    const char* path;
    const char* folder;
    const char* volume;
    const char* leadingTwo;
    const char* withoutFirst;
    const char* fileName;
    const char* withoutExtension;
};

TEST(PathEditing, SubPaths)
{
    // GetFolder drops a final file, so a path that ends in a folder is its own folder and has no
    // file name. WithoutExtension cuts a final file at its last dot: b.c.wav becomes b.c, the
    // folder a.x is left alone, and .wav keeps a component with an empty name, shown as F:.
    const SubPathCase cases[] = {
        {R"(C:\a\b.wav)", "V:C|D:a", "V:C", "V:C|D:a", "D:a|F:b.wav", "F:b.wav", "V:C|D:a|F:b"},
        {R"(C:\a\b.c.wav)", "V:C|D:a", "V:C", "V:C|D:a", "D:a|F:b.c.wav", "F:b.c.wav", "V:C|D:a|F:b.c"},
        {R"(C:\a\b)", "V:C|D:a", "V:C", "V:C|D:a", "D:a|F:b", "F:b", "V:C|D:a|F:b"},
        {R"(C:\a.x\)", "V:C|D:a.x", "V:C", "V:C|D:a.x", "D:a.x", "", "V:C|D:a.x"},
        {R"(a\b.wav)", "D:a", "", "D:a|F:b.wav", "F:b.wav", "F:b.wav", "D:a|F:b"},
        {"x.wav", "", "", "F:x.wav", "", "F:x.wav", "F:x"},
        {".wav", "", "", "F:.wav", "", "F:.wav", "F:"},
        {"", "", "", "", "", "", ""},
    };
    for (const SubPathCase& c : cases) {
        Path path = ParsedPath(c.path);
        EXPECT_EQ(Describe(path.GetFolder()), c.folder) << c.path;
        EXPECT_EQ(Describe(path.GetVolume()), c.volume) << c.path;
        EXPECT_EQ(Describe(path.GetLeadingComponents(2)), c.leadingTwo) << c.path;
        EXPECT_EQ(Describe(path.DropLeadingComponents(1)), c.withoutFirst) << c.path;
        EXPECT_EQ(Describe(path.GetFileNamePath()), c.fileName) << c.path;
        EXPECT_EQ(Describe(path.WithoutExtension()), c.withoutExtension) << c.path;
        for (const Path& part : {path.GetFolder(), path.GetVolume(), path.DropLeadingComponents(1), path.WithoutExtension()})
            EXPECT_EQ(part.Hash(), Path::FromComponents(part.Components()).Hash()) << c.path;
    }
    Path path = ParsedPath(R"(C:\a\b.wav)");
    // Counts past the end are clamped: asking for nine of three components gives the whole path.
    // Dropping all three leaves an empty path.
    EXPECT_EQ(Describe(path.GetLeadingComponents(9)), "V:C|D:a|F:b.wav");
    EXPECT_EQ(Describe(path.GetLeadingComponents(0)), "");
    EXPECT_EQ(Describe(path.DropLeadingComponents(3)), "");
    EXPECT_EQ(Describe(path.DropLeadingComponents(0)), "V:C|D:a|F:b.wav");
    EXPECT_TRUE(path.GetVolume().IsAbsolute());
    EXPECT_FALSE(path.GetVolume().IsFile());
}

TEST(PathEditing, SubPathsOfAConverterLocation)
{
    Path location = Location(0);
    EXPECT_TRUE(location.GetFolder().IsEmpty());
    EXPECT_TRUE(location.GetVolume().IsEmpty());
    EXPECT_TRUE(location.GetLeadingComponents(1).IsEmpty());
    EXPECT_TRUE(location.DropLeadingComponents(0).IsEmpty());
    EXPECT_TRUE(location.WithoutExtension().IsEmpty());
    // The display name stands in for the file name and is parsed at its backslash into a folder
    // and a file. The other derived paths are empty, and the two edits below are refused.
    EXPECT_EQ(Describe(location.GetFileNamePath()), "D:Strings|F:Violin.wav");
    EXPECT_FALSE(location.ReplaceExtension(String("wav"), 0));
    EXPECT_FALSE(location.AddToLastName("x", true));
}

TEST(PathEditing, WithoutExtensionCutsTheExtensionFieldToo)
{
    PathComponent file = Component(ComponentKind::File, u"Kick01.aif");
    file.extension = u"a.b";
    // Name and extension field are each cut at their own last dot, so Kick01.aif becomes Kick01
    // and a.b becomes a. An extension without a dot, such as wav, stays whole.
    EXPECT_EQ(Describe(Path::FromComponents({file}).WithoutExtension()), "F:Kick01[a]");
    file.extension = u"wav";
    EXPECT_EQ(Describe(Path::FromComponents({file}).WithoutExtension()), "F:Kick01[wav]");
}

TEST(PathEditing, ReplaceExtension)
{
    Path path = ParsedPath(R"(C:\a\b.aif)");
    EXPECT_TRUE(path.ReplaceExtension(String("wav"), 0));
    EXPECT_EQ(Describe(path), "V:C|D:a|F:b.wav");
    // Equality with a parsed path shows that the new extension went into the name and that the
    // separate extension field stayed empty.
    EXPECT_TRUE(path.Equals(ParsedPath(R"(C:\a\b.wav)")));
    Path folder = ParsedPath(R"(C:\a.aif\)");
    EXPECT_FALSE(folder.ReplaceExtension(String("wav"), 0));
    EXPECT_EQ(Describe(folder), "V:C|D:a.aif");
}

TEST(PathEditing, AddToLastName)
{
    Path path = ParsedPath(R"(C:\a\b.wav)");
    // False puts the text in front of the name and true behind it, after the extension, so b.wav
    // ends in wav and then U+00E9.
    EXPECT_TRUE(path.AddToLastName("Copy of ", false));
    EXPECT_TRUE(path.AddToLastName("\xE9", true));
    EXPECT_EQ(Describe(path), "V:C|D:a|F:Copy of b.wav\u00e9");
    EXPECT_TRUE(path.Equals(Path::FromComponents(path.Components())));
    Path empty;
    EXPECT_FALSE(empty.AddToLastName("x", true));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(PathEditing, SanitizeComponentNames)
{
    Path path = Path::FromComponents({Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"a*b.c"),
                                      Component(ComponentKind::ContainerFile, u"k?t.vqs"),
                                      Component(ComponentKind::File, u"x|y\u4e00.wav")});
    Path dotsKept(path);
    // The argument says whether dots are replaced as well. Folder and file names get an underscore
    // for the star, the bar and U+4E00, while the container keeps its question mark. This call
    // works on a copy because the next one needs the original names.
    dotsKept.SanitizeComponentNames(false);
    EXPECT_EQ(Describe(dotsKept), "V:C|D:a_b.c|M:k?t.vqs|F:x_y_.wav");
    path.SanitizeComponentNames(true);
    EXPECT_EQ(Describe(path), "V:C|D:a_b_c|M:k?t.vqs|F:x_y__wav");
    EXPECT_TRUE(path.Equals(Path::FromComponents(path.Components())));
}

struct NormalizeCase {
    const char* path;
    const char* result;
};

TEST(PathNormalize, RemovesParentStepsWithinTheRoot)
{
    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    // A step cancels the folder before it. Behind a volume, surplus steps vanish: in
    // C:\a\..\..\..\b one step removes a and two are dropped. In a relative path they must stay in
    // front, so a\b\..\..\..\..\x keeps two of four. The last case ends in .. without a separator,
    // which the parser reads as a file name and Normalize leaves alone.
    const NormalizeCase cases[] = {
        {R"(C:\a\b\..\c)", "V:C|D:a|F:c"},
        {R"(C:\..\x)", "V:C|F:x"},
        {R"(C:\a\..\..\x)", "V:C|F:x"},
        {R"(C:\a\..\..\..\b)", "V:C|F:b"},
        {R"(..\x)", "..|F:x"},
        {R"(a\..\x)", "F:x"},
        {R"(a\..\..\x)", "..|F:x"},
        {R"(..\..\x)", "..|..|F:x"},
        {R"(a\b\..\..\..\..\x)", "..|..|F:x"},
        {R"(a\..\b\..\)", ""},
        {R"(C:\a\b\..\)", "V:C|D:a"},
        {R"(C:\a\..)", "V:C|D:a|F:.."},
    };
    for (const NormalizeCase& c : cases) {
        Path path = ParsedPath(c.path);
        path.Normalize();
        EXPECT_EQ(Describe(path), c.result) << c.path;
        EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash()) << c.path;
    }
    // A library root stops steps as a volume does, so the step right behind it is dropped and not
    // kept.
    Path library = Path::FromComponents({root, Component(ComponentKind::ParentFolder, u""), Component(ComponentKind::File, u"x")});
    library.Normalize();
    EXPECT_EQ(Describe(library), "<LIB0>|F:x");
}

} // namespace
