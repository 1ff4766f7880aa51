/*
 * Checks how a path relates to a folder: joined to a base, made relative to it, tied to a library
 * folder, or kept below it. Tables cover the rules, and random cases compare normalising and
 * relative paths with Python's path modules. The library tests use a real directory because the
 * library functions behave differently when the folder does not exist. The temporary folder tests
 * steer the process-wide TMPDIR and InstallFolderSource, which their fixture puts back, and check
 * that names stay distinct across threads and processes.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Paths/Path.h"

#include "tests/gp/Common/PathTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text pointer can be null, which a std::string must not be built from.
std::string Shown(const String& s) { return s.Text() ? std::string(s.Text()) : "(null)"; }

std::string WindowsText(const Path& path) { return Shown(path.ToText(WindowsSeparators)); }

// The local record is destroyed on return, so this relies on the path keeping a copy of its own.
Path Location(int32_t fileType, const char16_t* source)
{
    ConverterLocation location;
    location.FileType = fileType;
    ConverterLocation::SetText(location.SourcePath, source);
    Path path;
    path.SetConverterLocation(location);
    return path;
}

// Needs a path that holds a converter location with a source text, because GetConverterLocation
// returns null for an ordinary path.
std::string SourceOf(const Path& path) { return Utf8(path.GetConverterLocation()->SourcePath); }

// Path, base and result are Windows texts. A trailing backslash matters, as it makes the last name
// a folder and not a file.
struct RelationCase {
    const char* path;
    const char* base;
    const char* result;
};

std::ostream& operator<<(std::ostream& out, const RelationCase& c) { return out << c.path << " against " << c.base; }

class PathMakeAbsolute : public ::testing::TestWithParam<RelationCase> {};

TEST_P(PathMakeAbsolute, PutsTheBaseInFrontOfRelativePaths)
{
    const RelationCase& c = GetParam();
    Path path = ParsedPath(c.path);
    path.MakeAbsolute(ParsedPath(c.base));
    EXPECT_EQ(WindowsText(path), c.result);
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
}

// Joining does not simplify, so the "..\" step stays in the result until the path is normalised.
// An absolute path ignores the base, an empty base changes nothing, and an empty path becomes the
// base.
INSTANTIATE_TEST_SUITE_P(Table, PathMakeAbsolute, ::testing::Values(
    RelationCase{R"(..\b.wav)", R"(C:\lib\patches\)", R"(C:\lib\patches\..\b.wav)"},
    RelationCase{R"(D:\b.wav)", R"(C:\lib\)", R"(D:\b.wav)"},
    RelationCase{R"(x\b.wav)", "", R"(x\b.wav)"},
    RelationCase{"", R"(C:\lib\)", R"(C:\lib\)"},
    // A file is no base: the relative path stays rather than becoming it.
    RelationCase{R"(b.wav)", R"(C:\lib\a.wav)", "b.wav"}));

TEST(PathMakeAbsoluteLocations, AConverterLocationIsNoBase)
{
    Path path = ParsedPath("b.wav");
    path.MakeAbsolute(Location(202, u"/lib/a.gig"));
    EXPECT_EQ(Describe(path), "F:b.wav");
}

class PathMakeRelative : public ::testing::TestWithParam<RelationCase> {};

TEST_P(PathMakeRelative, StepsUpFromTheBaseAndDownToThePath)
{
    const RelationCase& c = GetParam();
    Path path = ParsedPath(c.path);
    path.MakeRelativeTo(ParsedPath(c.base));
    EXPECT_EQ(WindowsText(path), c.result);
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
}

// For "C:\lib\drums\kick.wav" against "C:\lib\pads\" the shared part is C and lib; one step up
// leaves pads, then drums\kick.wav follows. Names are compared with their case, so "A" and "a"
// count as different folders. With different volumes, or with only one side absolute, the path
// stays as it was.
INSTANTIATE_TEST_SUITE_P(Table, PathMakeRelative, ::testing::Values(
    RelationCase{R"(C:\lib\drums\kick.wav)", R"(C:\lib\)", R"(drums\kick.wav)"},
    RelationCase{R"(C:\lib\drums\kick.wav)", R"(C:\lib\pads\)", R"(..\drums\kick.wav)"},
    RelationCase{R"(C:\lib\drums\kick.wav)", R"(D:\x\)", R"(C:\lib\drums\kick.wav)"},
    RelationCase{R"(C:\a\)", R"(C:\a\b\)", R"(..\)"},
    RelationCase{R"(C:\a\)", R"(C:\a\)", ""},
    RelationCase{R"(C:\a\x.wav)", R"(D:\a\)", R"(C:\a\x.wav)"},
    RelationCase{R"(C:\A\x.wav)", R"(C:\a\)", R"(..\A\x.wav)"},
    RelationCase{R"(a\x.wav)", R"(C:\a\)", R"(a\x.wav)"},
    RelationCase{R"(C:\a\x.wav)", R"(a\)", R"(C:\a\x.wav)"},
    RelationCase{R"(C:\x.wav)", R"(C:\)", "x.wav"}));

TEST(PathMakeRelativeResult, EqualsTheParsedRelativeText)
{
    Path path = ParsedPath(R"(C:\lib\kick.wav)");
    path.MakeRelativeTo(ParsedPath(R"(C:\lib\)"));
    // Compares the paths themselves, because equal texts alone would not show that their
    // components agree.
    EXPECT_TRUE(path.Equals(ParsedPath("kick.wav")));
}

TEST(PathRelationsOfLocations, OnlyBankFileSourcesMove)
{
    Path bank = Location(202, u"/lib/a.gig");
    bank.MakeRelativeTo(ParsedPath("/lib/", SlashSeparators));
    EXPECT_EQ(SourceOf(bank), "a.gig");
    bank.MakeAbsolute(ParsedPath("/new/", SlashSeparators));
    EXPECT_EQ(SourceOf(bank), "/new/a.gig");
    EXPECT_EQ(bank.GetKind(), PathKind::ConverterLocation);

    // Type 29 is not a bank type, so its source stays put in both directions.
    Path other = Location(29, u"/lib/a.gig");
    other.MakeRelativeTo(ParsedPath("/lib/", SlashSeparators));
    EXPECT_EQ(SourceOf(other), "/lib/a.gig");
    other.MakeAbsolute(ParsedPath("/new/", SlashSeparators));
    EXPECT_EQ(SourceOf(other), "/lib/a.gig");

    Path sameFolder = Location(202, u"/lib/a.gig");
    // The base ends in a folder with the same name as the file. A file does not match a folder, so
    // the shared part ends at lib and one step up is needed.
    sameFolder.MakeRelativeTo(ParsedPath("/lib/a.gig/", SlashSeparators));
    EXPECT_EQ(SourceOf(sameFolder), "../a.gig");
}

// --- The differential against Python's ntpath and posixpath ---

struct OracleCase {
    char operation; // 'n' normalise, 'r' relative path
    char style;     // 'w' Windows (ntpath), 'p' slash (posixpath)
    std::string path;
    std::string base;
};

// Paths in '/' notation; Windows cases are turned into backslashes on both
// sides, and results come back in '/' notation.
std::vector<std::string> RunOracle(const std::vector<OracleCase>& cases)
{
    // All cases go into one script so that Python starts only once. The texts are placed between
    // single quotes without escaping, which works because the generated paths hold no quotes or
    // backslashes.
    std::string script = "import ntpath, posixpath\ncases = [\n";
    for (const OracleCase& c : cases)
        script += std::string("('") + c.operation + "','" + c.style + "','" + c.path + "','" + c.base + "'),\n";
    // Exactly one line is printed for each case, with ERR in place of a result when Python raises
    // ValueError. That keeps the output in step with the cases, which are matched by index.
    script += R"(]
for op, style, a, b in cases:
    m = ntpath if style == 'w' else posixpath
    if style == 'w':
        a = a.replace('/', '\\')
        b = b.replace('/', '\\')
    try:
        r = m.normpath(a) if op == 'n' else m.relpath(a, b)
    except ValueError:
        r = 'ERR'
    print(r.replace('\\', '/'))
)";
    std::vector<std::string> results;
    std::istringstream lines(RunPython(script));
    for (std::string line; std::getline(lines, line);)
        results.push_back(line);
    return results;
}

// Produces lower-case names only: ntpath ignores case when it looks for the shared part, whereas
// MakeRelativeTo does not, so mixed case would give differences that are no errors. The fixed seed
// lets a failing case return on the next run.
class RandomSameCasePaths {
public:
    // Folder names from a small alphabet so that paths share prefixes often.
    std::string Folders(bool withParentSteps)
    {
        std::string out;
        // Gives 0 to 5 steps. A folder name is one of a, b or c, written once or twice, so there
        // are just six different names.
        for (int i = int(random_() % 6); i > 0; --i) {
            if (withParentSteps && random_() % 3 == 0)
                out += "../";
            else
                out += std::string(1 + random_() % 2, char('a' + random_() % 3)) + "/";
        }
        return out;
    }
    // File names never equal a folder name.
    std::string File() { return "f" + std::to_string(random_() % 10) + ".wav"; }
    // True about once in every oneIn calls; oneIn must not be zero, since it is the divisor.
    bool Chance(unsigned oneIn) { return random_() % oneIn == 0; }

private:
    std::mt19937 random_{1234};
};

std::string SlashNotation(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

TEST(PathOracle, NormalisationAgreesWithPython)
{
    RandomSameCasePaths random;
    std::vector<OracleCase> cases;
    // Even cases use Windows rules and odd ones slash rules.
    for (int i = 0; i < 600; ++i) {
        const bool windows = i % 2 == 0;
        std::string root = random.Chance(3) ? "" : windows ? "C:/" : "/";
        // About a third of the paths are relative, which lets leading parent steps survive. Every
        // path ends in a file name, so none shrinks to nothing, which Python would write as ".".
        cases.push_back({'n', windows ? 'w' : 'p', root + random.Folders(true) + random.File(), ""});
    }
    const std::vector<std::string> expected = RunOracle(cases);
    // The loop below indexes the results by case, so a short answer has to end the test here.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OracleCase& c = cases[i];
        const PathSeparatorStyle style = c.style == 'w' ? WindowsSeparators : SlashSeparators;
        std::string text = c.path;
        if (style == WindowsSeparators)
            std::replace(text.begin(), text.end(), '/', '\\');
        Path path = ParsedPath(text.c_str(), style);
        path.Normalize();
        EXPECT_EQ(SlashNotation(Shown(path.ToText(style))), expected[i]) << c.path;
    }
}

TEST(PathOracle, RelativePathsAgreeWithPython)
{
    RandomSameCasePaths random;
    std::vector<OracleCase> cases;
    for (int i = 0; i < 600; ++i) {
        const bool windows = i % 2 == 0;
        const std::string root = windows ? "C:/" : "/";
        // About one Windows base in eight lies on another drive, for which Python raises
        // ValueError. Both sides are otherwise absolute, because relpath would complete a relative
        // path from the current directory.
        const std::string baseRoot = windows && random.Chance(8) ? "D:/" : root;
        cases.push_back({'r', windows ? 'w' : 'p', root + random.Folders(false) + random.File(),
                         baseRoot + random.Folders(false)});
    }
    const std::vector<std::string> expected = RunOracle(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OracleCase& c = cases[i];
        const PathSeparatorStyle style = c.style == 'w' ? WindowsSeparators : SlashSeparators;
        std::string text = c.path;
        std::string base = c.base;
        if (style == WindowsSeparators) {
            std::replace(text.begin(), text.end(), '/', '\\');
            std::replace(base.begin(), base.end(), '/', '\\');
        }
        Path path = ParsedPath(text.c_str(), style);
        path.MakeRelativeTo(ParsedPath(base.c_str(), style));
        // Python refuses other drives; the path then keeps its form.
        const std::string wanted = expected[i] == "ERR" ? c.path : expected[i];
        EXPECT_EQ(SlashNotation(Shown(path.ToText(style))), wanted) << c.path << " against " << c.base;
    }
}

// --- Library folders ---

class PathLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real
        // folder name is known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-library-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The added slash gives the path its folder form; without it the last name would be read
        // as a file and the path would not serve as a library.
        library_.SetFromNativeText((folder_ + "/").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Only forms a path; nothing is created on disk.
    Path Below(const std::string& relative) const
    {
        Path path;
        path.SetFromNativeText((folder_ + "/" + relative).c_str());
        return path;
    }

    std::string folder_;
    Path library_;
};

TEST_F(PathLibrary, SamplesBelowAnExistingLibraryBecomeLibraryRelative)
{
    // The sample does not exist, which shows that only the library folder itself has to.
    Path relative = Below("drums/kick.wav").MakeLibraryRelative(library_);
    EXPECT_EQ(relative.GetKind(), PathKind::LibraryRelative);
    EXPECT_EQ(Shown(relative.ToText(WindowsSeparators)), R"(<LIBRARY>\drums\kick.wav)");
    EXPECT_EQ(relative.Hash(), Path::FromComponents(relative.Components()).Hash());
    // The library folder within itself leaves nothing but the root component, with library number
    // 0.
    EXPECT_EQ(Describe(library_.MakeLibraryRelative(library_)), "<LIB0>");

    Path resolved = relative.ResolveLibraryRoot(library_);
    EXPECT_TRUE(resolved.Equals(Below("drums/kick.wav")));
}

TEST_F(PathLibrary, OtherPathsComeBackAsTheyAre)
{
    Path missing;
    missing.SetFromNativeText((folder_ + "/missing/").c_str());
    Path fileForm;
    fileForm.SetFromNativeText(folder_.c_str());
    Path elsewhere;
    elsewhere.SetFromNativeText("/elsewhere/kick.wav");
    // Each pair breaks one condition: a library that does not exist, even with the sample below it
    // by name, a library in file form, an empty one, a sample outside it, a relative or empty
    // path, and a converter location. The original path comes back each time, so the call has no
    // separate sign of failure.
    const std::pair<Path, Path> cases[] = {
        {Below("drums/kick.wav"), missing},
        {Below("missing/kick.wav"), missing},
        {Below("drums/kick.wav"), fileForm},
        {Below("drums/kick.wav"), Path()},
        {elsewhere, library_},
        {ParsedPath(R"(drums\kick.wav)"), library_},
        {Path(), library_},
        {Location(202, u"/lib/a.gig"), library_},
    };
    for (const auto& [path, library] : cases)
        EXPECT_TRUE(path.MakeLibraryRelative(library).Equals(path)) << Describe(path) << " in " << Describe(library);
}

TEST_F(PathLibrary, ResolvingNeedsARootAndAnExistingFolder)
{
    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    // A number other than 0 shows that the number does not matter: the root is replaced by
    // whichever folder is passed in.
    root.libraryNumber = 7;
    PathComponent file;
    file.kind = ComponentKind::File;
    file.name = u"kick.wav";
    const Path relative = Path::FromComponents({root, file});
    EXPECT_TRUE(relative.ResolveLibraryRoot(library_).Equals(Below("kick.wav"))) << "every library number";

    Path missing;
    missing.SetFromNativeText((folder_ + "/missing/").c_str());
    // A library that is missing or empty leaves the root component in place, so the path can still
    // be resolved later.
    EXPECT_TRUE(relative.ResolveLibraryRoot(missing).Equals(relative));
    EXPECT_TRUE(relative.ResolveLibraryRoot(Path()).Equals(relative));
    EXPECT_TRUE(Below("kick.wav").ResolveLibraryRoot(library_).Equals(Below("kick.wav")));
    EXPECT_TRUE(Path().ResolveLibraryRoot(library_).IsEmpty());
}

TEST_F(PathLibrary, ResolvedPathsStayBelowTheLibraryFolder)
{
    auto step = [](ComponentKind kind, const std::u16string& name) {
        PathComponent component;
        component.kind = kind;
        component.name = name;
        return component;
    };
    const PathComponent root = step(ComponentKind::LibraryRoot, u"");
    const PathComponent up = step(ComponentKind::ParentFolder, u"");
    const PathComponent kick = step(ComponentKind::File, u"kick.wav");
    const PathComponent drums = step(ComponentKind::Folder, u"drums");
    // Parent steps stop at the root; they cancel a folder below it.
    const std::pair<std::vector<PathComponent>, std::string> kept[] = {
        {{root, up, up, kick}, "kick.wav"},
        {{root, drums, up, up, kick}, "kick.wav"},
        {{root, drums, up, drums, kick}, "drums/kick.wav"},
    };
    for (const auto& [components, below] : kept)
        EXPECT_EQ(Path::FromComponents(components).ResolveLibraryRoot(library_).ToNativeText(),
                  Below(below).ToNativeText())
            << below;
    // Steps that a text would turn into a way out stay unresolved.
    const std::vector<PathComponent> refused[] = {
        {root, step(ComponentKind::Folder, u".."), kick},
        {root, step(ComponentKind::Folder, u"."), kick},
        {root, step(ComponentKind::Folder, u"a/../.."), kick},
        {root, step(ComponentKind::File, u"../../etc/passwd")},
        {root, step(ComponentKind::Volume, u""), kick},
        {root, root, kick},
        {root, step(ComponentKind::Folder, u""), kick},
    };
    // A refused path comes back whole, with its library root still in front, and not resolved part
    // of the way. A name such as "a/../.." is one component here but would turn into several steps
    // once written as text.
    for (const std::vector<PathComponent>& components : refused) {
        const Path relative = Path::FromComponents(components);
        EXPECT_TRUE(relative.ResolveLibraryRoot(library_).Equals(relative)) << Describe(relative);
    }
}

TEST(PathStaysBelowFolder, OnlyStepsDownwardByNamesThatMeanWhatTheySay)
{
    auto step = [](ComponentKind kind, const std::u16string& name) {
        PathComponent component;
        component.kind = kind;
        component.name = name;
        return component;
    };
    const PathComponent kick = step(ComponentKind::File, u"kick.wav");
    const PathComponent drums = step(ComponentKind::Folder, u"drums");
    // Stricter than resolving a library root: a parent step is refused even after a folder it
    // would cancel, as in drums, up, kick. A container counts as a step downward. The empty path
    // is refused because it names nothing. The explicit length 7 keeps the zero unit inside the
    // name, where the plain literal would end at it.
    const std::pair<std::vector<PathComponent>, bool> cases[] = {
        {{kick}, true},
        {{drums, kick}, true},
        {{drums}, true},
        {{step(ComponentKind::ContainerFile, u"kit.vqs"), kick}, true},
        {{step(ComponentKind::File, u"..")}, false},
        {{step(ComponentKind::File, u".")}, false},
        {{step(ComponentKind::File, u"")}, false},
        {{step(ComponentKind::File, u"../../etc/passwd")}, false},
        {{step(ComponentKind::File, u"a/b.wav")}, false},
        {{step(ComponentKind::File, std::u16string(u"a\0b.wav", 7))}, false},
        {{drums, step(ComponentKind::ParentFolder, u""), kick}, false},
        {{step(ComponentKind::ParentFolder, u""), kick}, false},
        {{step(ComponentKind::Volume, u""), kick}, false},
        {{step(ComponentKind::LibraryRoot, u""), kick}, false},
        {{step(ComponentKind::Reset, u"x"), kick}, false},
        {{}, false},
    };
    for (const auto& [components, below] : cases) {
        const Path path = Path::FromComponents(components);
        EXPECT_EQ(path.StaysBelowFolder(), below) << Describe(path);
    }
    // A converter location is refused whatever its source text says.
    EXPECT_FALSE(Location(202, u"/lib/a.gig").StaysBelowFolder());
}

// --- Temporary folders and the system volume ---

class PathTempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TMPDIR");
        // An unset variable and an empty one are different states, so a flag is kept beside the
        // text and TearDown can restore either.
        hadTmpdir_ = previous != nullptr;
        if (previous)
            previousTmpdir_ = previous;
    }
    void TearDown() override
    {
        // Without this, the folder source set by one test would also decide the temporary folder
        // of later ones.
        InstallFolderSource = nullptr;
        if (hadTmpdir_)
            setenv("TMPDIR", previousTmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // The folder's parent text and its name's stem and number.
    static void Split(const Path& temp, std::string& parent, std::string& stem, long& number)
    {
        // A failed assertion leaves only this helper, and the caller carries on with outputs that
        // may not be set. The callers therefore start their numbers at -1.
        ASSERT_FALSE(temp.IsFile());
        const std::string name = Utf8(temp.Components().back().name);
        // Dropping the last component leaves the parent in folder form, so its text ends with a
        // slash.
        parent = temp.GetLeadingComponents(temp.GetComponentCount() - 1).ToNativeText();
        const std::size_t dot = name.rfind('.');
        ASSERT_NE(dot, std::string::npos) << name;
        stem = name.substr(0, dot);
        number = std::stol(name.substr(dot + 1));
    }

    bool hadTmpdir_ = false;
    std::string previousTmpdir_;
};

TEST_F(PathTempFolder, BelowTheSystemsTemporaryFolder)
{
    // The list type is spelled out because it cannot be deduced from texts mixed with nullptr. An
    // empty TMPDIR counts like an unset one and gives /tmp/, and a trailing slash in the value is
    // not doubled.
    for (const char* tmpdir : std::initializer_list<const char*>{"/var/scratch", "/var/scratch/", "", nullptr}) {
        if (tmpdir)
            setenv("TMPDIR", tmpdir, 1);
        else
            unsetenv("TMPDIR");
        // Starts with content to show that the call replaces it.
        Path first = ParsedPath("old content");
        first.SetToTempFolder();
        Path second;
        second.SetToTempFolder();
        std::string parent, stem;
        long number = -1, secondNumber = -1;
        Split(first, parent, stem, number);
        EXPECT_EQ(parent, tmpdir && *tmpdir ? "/var/scratch/" : "/tmp/");
        EXPECT_EQ(stem, "_Vantrel_temp");
        EXPECT_GE(number, 0);
        // The number has to fit in 24 bits, so it stays below 16777216.
        EXPECT_LT(number, 1L << 24);
        Split(second, parent, stem, secondNumber);
        // Two calls in a row must differ even though neither folder has been created by this test.
        EXPECT_NE(number, secondNumber);
        EXPECT_EQ(first.Hash(), Path::FromComponents(first.Components()).Hash());
    }
}

TEST_F(PathTempFolder, BelowTheInstallationFolder)
{
    // An installation folder takes precedence over the system's temporary folder and also changes
    // the stem of the name.
    InstallFolderSource = [] { return ParsedPath("/opt/vantrel/", SlashSeparators); };
    Path temp;
    temp.SetToTempFolder();
    std::string parent, stem;
    long number = -1;
    Split(temp, parent, stem, number);
    EXPECT_EQ(parent, "/opt/vantrel/");
    EXPECT_EQ(stem, "Temp");

    // A source that returns an empty path counts as none, and the system's temporary folder is
    // used again.
    InstallFolderSource = [] { return Path(); };
    temp.SetToTempFolder();
    Split(temp, parent, stem, number);
    EXPECT_EQ(stem, "_Vantrel_temp");
}

TEST(PathTempFolderThreads, EveryCallGetsItsOwnNumber)
{
    constexpr int Threads = 4, Calls = 2000;
    // Sized before the threads start, and each thread appends only to its own inner list, so the
    // recording needs no lock.
    std::vector<std::vector<std::u16string>> names(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&names, t] {
            for (int i = 0; i < Calls; ++i) {
                Path temp;
                temp.SetToTempFolder();
                names[t].push_back(temp.Components().back().name);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::u16string> distinct;
    for (const auto& list : names)
        distinct.insert(list.begin(), list.end());
    // One number handed out twice would leave the set smaller than the 8000 names drawn.
    EXPECT_EQ(distinct.size(), std::size_t(Threads * Calls));
}

// Processes that draw from the same state of the sequence (a fork, or two
// programs started in the same millisecond that share an installation
// folder) still get folders of their own: the one that came second would
// otherwise find the folder there and take the folder for not writable.
TEST(PathTempFolderProcesses, FromOneStateEachGetsItsOwnNumber)
{
    Path first;
    // Drawing once before the forks means that any state set up by the first call already exists,
    // and each child inherits the same copy of it.
    first.SetToTempFolder();
    constexpr int Children = 4;
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < Children; ++c) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Path temp;
            temp.SetToTempFolder();
            const std::u16string name = temp.Components().back().name;
            const std::string text(name.begin(), name.end());
            // Each child sends its name as one short line in a single write. Writes this small to
            // a pipe are not split, so lines from different children cannot mix.
            const std::string line = text + "\n";
            // _exit ends the child without the exit handlers and buffered output it inherited from
            // the test program, which would otherwise run a second time.
            _exit(write(pipes[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 1);
        }
        children.push_back(child);
    }
    // The parent has to close its own write end, or the read loop below would never see the end of
    // the data and would wait forever.
    close(pipes[1]);
    for (const pid_t child : children) {
        int status = 0;
        // Waiting before reading cannot block the children, because their few short lines fit into
        // the pipe's buffer.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string all;
    char buffer[256];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, std::size_t(n));
    close(pipes[0]);
    std::istringstream lines(all);
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    // Only the children's names are counted; the parent's own draw is not among them.
    EXPECT_EQ(names.size(), std::size_t(Children)) << all;
}

TEST(PathSystemVolume, IsTheRootVolume)
{
    Path volume = Path::GetSystemVolume();
    // The root volume has an empty name. As native text that is "/", while the Windows form writes
    // it as drive C.
    EXPECT_EQ(Describe(volume), "V:");
    EXPECT_TRUE(volume.IsAbsolute());
    EXPECT_FALSE(volume.IsFile());
    EXPECT_EQ(volume.ToNativeText(), "/");
    EXPECT_EQ(Shown(volume.ToText(WindowsSeparators)), R"(C:\)");
}

} // namespace
