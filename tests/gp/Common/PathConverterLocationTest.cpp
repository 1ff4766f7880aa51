/*
 * Checks how a path becomes a converter location and how the location record owns its texts.
 * FakeConverter is installed in the global ConverterEntry; QueryConverterLocation calls it, and
 * its callbacks carry the answer back into the record under test. The fake's script and its
 * recordings are static, so the fixture resets what the tests depend on before each one. The
 * ConverterLocationRecord tests need no converter and work on the record and on paths that hold
 * one.
 */
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"

#include "tests/gp/Common/PathTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Null gets a text of its own so that comparisons can tell a missing text from an empty one.
std::string Text(const char16_t* text) { return text ? Utf8(text) : "(null)"; }

// The caller owns the returned array and frees it with delete[], as GetSamplerObject does below.
char16_t* NewText(std::u16string_view text)
{
    // Starts as null so that SetText finds no earlier text to replace.
    char16_t* copy = nullptr;
    ConverterLocation::SetText(copy, text);
    return copy;
}

// Stands in for the converter library: records each request and answers with
// the items it is given, allocated for the call and freed when the callback
// returns, as the library does.
struct FakeConverter {
    struct Item {
        int32_t fileType;
        std::u16string name;
    };

    // The entry point is a plain function without an object, so its script and recordings have to
    // be static and outlive a test. SetUp restores the answer, the call count and the request; the
    // other fields keep the values of the last call until the next one overwrites them.
    static inline std::vector<Item> answer;
    static inline int calls = 0;
    // Empty until the first call, so a test has to assert the call count before it dereferences
    // this.
    static inline std::optional<ConverterLocation> request;
    static inline ConversionOptions options{};
    static inline void* ownerWindow = nullptr;
    static inline int callbackResult = 0;

    // Runs all three callbacks before it returns and hands each the caller's context unchanged.
    // The order of work matters: the request is copied first because it belongs to the caller, and
    // the texts are freed only after the callback that reads them has returned.
    static int GetSamplerObject(void* owner, SamplerObject* requested, ConversionOptions* passedOptions,
                                StringListCallback strings, ProgressCallback progress, ObjectListCallback objects,
                                void* context)
    {
        ++calls;
        ownerWindow = owner;
        request.emplace(*requested);
        options = *passedOptions;
        char16_t* title = NewText(u"title");
        StringList list{nullptr, 0, title};
        // The sum leaves open which of these two callbacks runs first. With an answer of 1 from
        // each it is 2, and the object callback below brings it to 3.
        callbackResult = strings(&list, context) + progress(nullptr, 0, 0, context);
        delete[] title;

        std::vector<SamplerObject> items(answer.size());
        for (std::size_t i = 0; i < answer.size(); ++i) {
            items[i] = SamplerObject{};
            items[i].SourcePath = NewText(u"/images/cd.iso");
            items[i].DisplayName = NewText(answer[i].name);
            // Counts from 1, so the kept record tells which item it came from.
            items[i].LocatorP = int32_t(i + 1);
            items[i].LocatorS = 4096;
            items[i].FileType = answer[i].fileType;
            items[i].FlagH = 1;
        }
        // An empty answer arrives as a null pointer with a count of 0, so the callback must not
        // read an item before checking the count.
        callbackResult += objects(items.empty() ? nullptr : items.data(), int32_t(items.size()), context);
        for (SamplerObject& item : items) {
            delete[] item.SourcePath;
            delete[] item.DisplayName;
        }
        // The same value is returned whether the answer held a usable item, an unrecognised one or
        // none, so the query has to judge by the items and not by this result.
        return 7;
    }
};

class PathConverterQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default answer is a single item with a nonzero file type. A query that reaches the
        // converter therefore succeeds unless the test replaces the answer.
        FakeConverter::answer = {{224, u"Program 1"}};
        FakeConverter::calls = 0;
        FakeConverter::request.reset();
        ConverterImportPreferences = ImportPreferences();
        ConverterEntry = FakeConverter::GetSamplerObject;
    }
    void TearDown() override
    {
        // The entry and the preferences are globals, so values left here would reach tests outside
        // this fixture.
        ConverterEntry = nullptr;
        ConverterImportPreferences = ImportPreferences();
    }

    // Gives a record with recognisable values, so a test can tell a record left alone from one
    // that was reset or filled.
    static ConverterLocation Untouched()
    {
        ConverterLocation location;
        location.FileType = 99;
        ConverterLocation::SetText(location.SourcePath, u"untouched");
        return location;
    }
};

TEST_F(PathConverterQuery, AFileWithAConverterExtensionIsAskedAndItsFirstItemKept)
{
    ConverterLocation out = Untouched();
    EXPECT_TRUE(ParsedPath("/lib/BANK.AKP", SlashSeparators).QueryConverterLocation(out));
    // Stops the test if no call was made, because the request read below would then be empty.
    ASSERT_EQ(FakeConverter::calls, 1);
    EXPECT_EQ(FakeConverter::callbackResult, 3) << "every callback answers 1";

    const ConverterLocation& request = *FakeConverter::request;
    EXPECT_EQ(Text(request.SourcePath), "/lib/BANK.AKP");
    EXPECT_EQ(request.FileType, 0);
    EXPECT_EQ(request.Translate, 0);
    EXPECT_EQ(request.DisplayName, nullptr);
    EXPECT_EQ(FakeConverter::ownerWindow, nullptr);

    // The converter has freed its items: what is kept is our own copy.
    EXPECT_EQ(out.FileType, 224);
    EXPECT_EQ(out.LocatorP, 1);
    EXPECT_EQ(out.LocatorS, 4096);
    EXPECT_EQ(out.FlagH, 1);
    EXPECT_EQ(Text(out.SourcePath), "/images/cd.iso");
    EXPECT_EQ(Text(out.DisplayName), "Program 1");
}

TEST_F(PathConverterQuery, OnlyTheFirstOfSeveralItemsIsKept)
{
    FakeConverter::answer = {{202, u"first"}, {203, u"second"}, {204, u"third"}};
    ConverterLocation out = Untouched();
    EXPECT_TRUE(ParsedPath("/lib/piano.gig", SlashSeparators).QueryConverterLocation(out));
    EXPECT_EQ(out.FileType, 202);
    EXPECT_EQ(Text(out.DisplayName), "first");
}

TEST_F(PathConverterQuery, AnEmptyListLeavesTheRecordAlone)
{
    FakeConverter::answer = {};
    ConverterLocation out = Untouched();
    EXPECT_FALSE(ParsedPath("/lib/x.sf2", SlashSeparators).QueryConverterLocation(out));
    EXPECT_EQ(FakeConverter::calls, 1);
    EXPECT_EQ(out.FileType, 99);
    EXPECT_EQ(Text(out.SourcePath), "untouched");
}

TEST_F(PathConverterQuery, AnUnrecognisedFileIsNoLocation)
{
    FakeConverter::answer = {{0, u"unknown"}};
    ConverterLocation out = Untouched();
    // The extension txt is among those asked, so the converter does run, and the false result
    // comes from file type 0. Callers have to go by the return value, since the record has been
    // overwritten by then.
    EXPECT_FALSE(ParsedPath("/lib/notes.txt", SlashSeparators).QueryConverterLocation(out));
    EXPECT_EQ(Text(out.DisplayName), "unknown") << "the record holds the item all the same";
}

TEST_F(PathConverterQuery, WithoutTheConverterLibraryNothingIsFound)
{
    ConverterEntry = nullptr;
    ConverterLocation out = Untouched();
    EXPECT_FALSE(ParsedPath("/lib/BANK.AKP", SlashSeparators).QueryConverterLocation(out));
    EXPECT_EQ(out.FileType, 99);
    EXPECT_EQ(Text(out.SourcePath), "untouched");
}

TEST_F(PathConverterQuery, WhichFilesAreAsked)
{
    // Only the part after the last dot counts, compared whole and without regard to case:
    // "a.tar.akp" is asked, "a.akp.zip" and "a.wav2" are not. A name without an extension, or with
    // an empty one as in "x.", is asked too.
    const std::pair<const char*, bool> cases[] = {
        {"/lib/song.mp3", false}, {"/lib/a.wav2", false}, {"/lib/a.wav", true},   {"/lib/DISK001", true},
        {"/lib/x.", true},        {"/lib/piano.gig", true}, {"/lib/Piano.Sf2", true}, {"/lib/a.tar.akp", true},
        {"/lib/a.akp.zip", false}, {"relative.exs", true},
    };
    for (const auto& [text, asked] : cases) {
        FakeConverter::calls = 0;
        ConverterLocation out;
        EXPECT_EQ(ParsedPath(text, SlashSeparators).QueryConverterLocation(out), asked) << text;
        EXPECT_EQ(FakeConverter::calls, asked ? 1 : 0) << text;
    }
    for (const char* extension :
         {"S3P", "SP",  "PRG", "P",   "STS", "EXS", "FXP", "GIG", "ART", "M5P", "M5M", "AKP", "AKM",
          "SF2", "ZGR", "WAV", "AIF", "AIFF", "SND", "S",  "KSF", "PGM", "RCY", "REX", "RX2", "AK1",
          "AK3", "ROL", "KRZ", "K25", "K26", "EFE", "EFA", "TXT", "INS", "BNK", "DAT", "UDS", "UTY",
          "EOS", "E3",  "E3X", "ESI", "SXT", "KIT", "MAP", "DR8", "OUT", "SFZ", "E4B", "SD2"}) {
        FakeConverter::calls = 0;
        ConverterLocation out;
        EXPECT_TRUE(ParsedPath((std::string("/x.") + extension).c_str(), SlashSeparators).QueryConverterLocation(out))
            << extension;
        EXPECT_EQ(FakeConverter::calls, 1) << extension;
    }
}

TEST_F(PathConverterQuery, FoldersAreFolderRequestsWithoutAsking)
{
    // The empty path counts as a folder here. The fields set beforehand show that the whole record
    // is reset and not just given a new source and type.
    for (const auto& [text, source] : {std::pair{"/images/", "/images/"}, std::pair{"", ""}}) {
        ConverterLocation out = Untouched();
        out.FlagH = 1;
        out.IsFolder = 1;
        ConverterLocation::SetText(out.DisplayName, u"old");
        EXPECT_TRUE(ParsedPath(text, SlashSeparators).QueryConverterLocation(out)) << text;
        EXPECT_EQ(Text(out.SourcePath), source);
        EXPECT_EQ(out.FileType, 254);
        EXPECT_EQ(out.FlagH, 0);
        EXPECT_EQ(out.IsFolder, 0);
        EXPECT_EQ(out.DisplayName, nullptr);
    }
    EXPECT_EQ(FakeConverter::calls, 0);
}

TEST_F(PathConverterQuery, AConverterLocationAnswersItself)
{
    ConverterLocation location;
    location.FileType = 202;
    location.FlagR = 3;
    ConverterLocation::SetText(location.SourcePath, u"/lib/a.gig");
    Path path;
    path.SetConverterLocation(location);
    ConverterLocation out = Untouched();
    EXPECT_TRUE(path.QueryConverterLocation(out));
    EXPECT_TRUE(out.Equals(location));
    // Equal content at a different address: the result has its own copy of the text and does not
    // depend on the path staying alive.
    EXPECT_NE(out.SourcePath, path.GetConverterLocation()->SourcePath);
    EXPECT_EQ(FakeConverter::calls, 0);
}

TEST_F(PathConverterQuery, OptionsComeFromThePreferences)
{
    ConverterLocation out;
    ParsedPath("/a.akp", SlashSeparators).QueryConverterLocation(out);
    // The first 30 option words are compared as a whole, so a value that lands in the wrong word
    // fails as surely as a missing one.
    std::vector<int32_t> expected(30, 0);
    expected[6] = 1;
    expected[8] = 36;
    expected[9] = 96;
    expected[13] = 2000;
    EXPECT_EQ(std::vector<int32_t>(FakeConverter::options.words, FakeConverter::options.words + 30), expected);

    ConverterImportPreferences = {true, true, false, true, true};
    ParsedPath("/a.akp", SlashSeparators).QueryConverterLocation(out);
    // Builds on the earlier expectation, so words 8, 9 and 13 must keep 36, 96 and 2000 whatever
    // the preferences say. Word 6 runs against the other four: it drops to 0 as they rise to 1.
    expected[1] = expected[5] = expected[10] = expected[17] = 1;
    expected[6] = 0;
    EXPECT_EQ(std::vector<int32_t>(FakeConverter::options.words, FakeConverter::options.words + 30), expected);
}

TEST(ConverterLocationRecord, BankFileTypesHaveAFileSource)
{
    const std::vector<int> bankTypes = {192, 193, 202, 206, 207, 208, 209, 210, 211, 212, 222, 270, 275, 276, 277};
    ConverterLocation location;
    ConverterLocation::SetText(location.SourcePath, u"/lib/a.gig");
    // Goes through every type from 0 to 399, so a type wrongly accepted is caught as well as one
    // left out.
    for (int type = 0; type < 400; ++type) {
        location.FileType = type;
        const bool bank = std::find(bankTypes.begin(), bankTypes.end(), type) != bankTypes.end();
        EXPECT_EQ(location.HasFileSource(), bank) << type;
    }
    // The type alone is not enough: 202 is a bank type, but without a source text there is no file
    // source.
    ConverterLocation withoutSource;
    withoutSource.FileType = 202;
    EXPECT_FALSE(withoutSource.HasFileSource());
}

TEST(ConverterLocationRecord, NormalizingRewritesOnlyFileSources)
{
    // Type 202 has its source normalised: "/lib/x/../a.gig" loses x, and in "/../a.gig" the step
    // above the root is dropped. Type 29 is no bank type and keeps its text. An empty source stays
    // empty and a null one stays null.
    const struct {
        int32_t fileType;
        const char16_t* source;
        const char* result;
    } cases[] = {
        {202, u"/lib/x/../a.gig", "/lib/a.gig"},
        {202, u"/../a.gig", "/a.gig"},
        {202, u"", ""},
        {29, u"/lib/x/../a.gig", "/lib/x/../a.gig"},
        {202, nullptr, "(null)"},
    };
    for (const auto& c : cases) {
        ConverterLocation location;
        location.FileType = c.fileType;
        if (c.source)
            ConverterLocation::SetText(location.SourcePath, c.source);
        // Reads like a path with a parent step, so the test would notice if normalising touched
        // more than the source.
        ConverterLocation::SetText(location.DisplayName, u"a\\..\\b");
        Path path;
        path.SetConverterLocation(location);
        path.Normalize();
        ASSERT_EQ(path.GetKind(), PathKind::ConverterLocation);
        EXPECT_EQ(Text(path.GetConverterLocation()->SourcePath), c.result);
        EXPECT_EQ(Text(path.GetConverterLocation()->DisplayName), "a\\..\\b");
        EXPECT_EQ(path.Hash(), 0u);
    }
}

TEST(ConverterLocationRecord, CopiesOwnTheirTexts)
{
    ConverterLocation original;
    for (char16_t** text : {&original.SourcePath, &original.DisplayName, &original.ExtraText,
                            &original.DestProgramPath, &original.DestSamplePath, &original.NameCopy})
        ConverterLocation::SetText(*text, u"text");
    ConverterLocation copy(original);
    ConverterLocation assigned;
    assigned = original;
    for (const ConverterLocation* c : {&copy, &assigned}) {
        EXPECT_TRUE(c->Equals(original));
        EXPECT_NE(c->NameCopy, original.NameCopy);
        EXPECT_NE(c->DestSamplePath, original.DestSamplePath);
    }
    // An assignment that released its own texts before copying would read freed memory here.
    assigned = assigned;
    EXPECT_TRUE(assigned.Equals(original));
    // The new text is the very buffer being replaced, so SetText has to copy it before letting the
    // old one go.
    ConverterLocation::SetText(assigned.ExtraText, assigned.ExtraText);
    EXPECT_EQ(Text(assigned.ExtraText), "text");
    assigned.Reset();
    EXPECT_TRUE(assigned.Equals(ConverterLocation()));
}

} // namespace
