/*
 * Checks what a source request expands to: the entries of a folder, the item or placeholder of a
 * single file, and the listing of a medium named by number. Request builds the input, Enumerate
 * runs EnumerateSource on it, and Describe turns the list into text so that a whole listing
 * compares as one string. The LibraryTree tests also run the FileUtil searches over a folder with
 * awkward names, links and an unreadable subfolder. The other tests take single files, type codes
 * from -2 to 400, and a read-only disk image that must stay unchanged.
 */
#include "converter/files/DiskSectors.h"
#include "converter/sources/FileTypes.h"
#include "converter/sources/FolderSearch.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// Null is spelled out, so that a field without a string can be told from an empty one in the
// expected text.
std::string Text(const char16_t* text) { return text ? N(text) : "(null)"; }

// One line per item: name, kind, size, item name, the two flags.
std::string Describe(const SamplerObjectList& list, const std::u16string& root)
{
    std::ostringstream out;
    for (const auto& item : list) {
        std::string path = Text(item->SourcePath);
        const std::string prefix = N(root);
        // The scratch path is not known in advance, so the root is cut off and shown as ~, which
        // makes the expected rows fixed text. With an empty root the path is printed whole.
        if (!prefix.empty() && path.starts_with(prefix))
            path = "~" + path.substr(prefix.size());
        std::string itemName = Text(item->NameCopy);
        if (!prefix.empty() && itemName == prefix)
            itemName = "~";
        out << Text(item->DisplayName) << " | " << path << " | " << item->FileType << " | " << item->LocatorS << " | "
            << itemName << " | " << int(item->FlagH) << int(item->IsFolder) << "\n";
    }
    return out.str();
}

// A sampler object with just the fields the tests vary. Path and name pass through a u16string
// first because a string_view need not end in a zero, which c_str() guarantees.
struct Request : CSamplerObject {
    Request(std::u16string_view path, int32_t type, std::u16string_view name = u"")
    {
        SourcePath = DuplicateString(std::u16string(path).c_str());
        if (!name.empty())
            DisplayName = DuplicateString(std::u16string(name).c_str());
        FileType = type;
    }
};

SamplerObjectList Enumerate(const SamplerObject& request, bool firstOnly = false)
{
    SamplerObjectList list;
    EnumerateSource(list, request, false, firstOnly);
    return list;
}

// A library folder of every kind of entry a listing meets.
class LibraryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A name ending in a slash becomes a folder, the others files of five bytes, the 5 in the
        // size column below. back\slash.akp holds the path separator in its name and bad\xFF.akp
        // is not valid UTF-8; the expected lists leave both out in spite of their extension.
        for (const char* name : {"Bank.akp", "Piano.sf2", "tone.wav", "patch.vqi", "loop.rex", "notes.txt",
                                 "Sub Folder/Inner.akp", "Empty/", "Locked/Hidden.akp", "x.sf2/", "12:30.akp",
                                 "back\\slash.akp", "bad\xFF.akp", "no kind"})
            std::string(name).ends_with('/') ? (void)std::filesystem::create_directories(scratch.Os("lib/") + name)
                                               : scratch.Write(std::string("lib/") + name, "12345");
        scratch.Write("lib/lm4.txt", "vst samples, 1\r\n");
        // The link points back at the folder that holds it, so a search that followed it would go
        // round in a circle.
        std::filesystem::create_directory_symlink(scratch.Os("lib"), scratch.Os("lib/loop"));
        // A link to a file is treated as the file: link.akp is listed with the 5 bytes of its
        // target.
        std::filesystem::create_symlink(scratch.Os("lib/Bank.akp"), scratch.Os("lib/link.akp"));
        ::chmod(scratch.Os("lib/Locked").c_str(), 0);
    }

    std::u16string Lib() const { return scratch.Path("lib"); }

    // Each test gets a fixture object of its own, so FolderSearches can unlock Locked without
    // changing what the other tests see.
    ScratchFolder scratch;
};

TEST_F(LibraryTree, AFolderListsItsSubfoldersAndConvertibleFiles)
{
    // Rows follow character codes, digits before capitals before small letters, so Sub Folder
    // stands ahead of link.akp. Folders have type 254 and size 0, but x.sf2, also a folder, gets
    // 206 from its extension. notes.txt is left out, while lm4.txt is listed for its content.
    const std::string expected = "12:30.akp | ~\\12:30.akp | 232 | 5 | ~ | 11\n"
                                 "Bank.akp | ~\\Bank.akp | 232 | 5 | ~ | 11\n"
                                 "Empty | ~\\Empty | 254 | 0 | ~ | 11\n"
                                 "Locked | ~\\Locked | 254 | 0 | ~ | 11\n"
                                 "Piano.sf2 | ~\\Piano.sf2 | 206 | 5 | ~ | 11\n"
                                 "Sub Folder | ~\\Sub Folder | 254 | 0 | ~ | 11\n"
                                 "link.akp | ~\\link.akp | 232 | 5 | ~ | 11\n"
                                 "lm4.txt | ~\\lm4.txt | 281 | 16 | ~ | 11\n"
                                 "x.sf2 | ~\\x.sf2 | 206 | 0 | ~ | 11\n";
    Request request(Lib(), FolderFileType);
    EXPECT_EQ(Describe(Enumerate(request), Lib()), expected);
    EXPECT_EQ(Describe(Enumerate(request, true), Lib()), expected) << "a folder lists everything";
    Request bulk(Lib(), 304);
    EXPECT_EQ(Describe(Enumerate(bulk), Lib()), expected);
    Request card(Lib(), 0, u"Fantom Card");
    EXPECT_EQ(Describe(Enumerate(card), Lib()), expected);
}

TEST_F(LibraryTree, AnUnreadableFolderListsNothing)
{
    Request locked(scratch.Path("lib/Locked"), FolderFileType);
    // Root can read a folder of mode 0, so the check is handed to RunUnprivileged, and true comes
    // back as 1.
    EXPECT_EQ(RunUnprivileged([&] { return Enumerate(locked).empty(); }), 1);
    Request missing(scratch.Path("lib/missing"), FolderFileType);
    EXPECT_TRUE(Enumerate(missing).empty());
}

TEST_F(LibraryTree, FolderSearches)
{
    ::chmod(scratch.Os("lib/Locked").c_str(), 0755);
    // Locked has been opened, so that Hidden.akp is found whether or not the tests run as root.
    TextList results;
    EXPECT_TRUE(FileUtil::SearchFolder(FileUtil::SearchStopAtFirst, Lib(), {}, results));
    EXPECT_EQ(results, TextList{scratch.Path("lib/12:30.akp")}) << "the first file found anywhere";

    results.clear();
    FileUtil::SearchFolder(0, scratch.Path("lib/Sub Folder"), {}, results);
    EXPECT_EQ(results, TextList{scratch.Path("lib/Sub Folder/Inner.akp")});

    results.clear();
    // The extension filter works at each level, and a folder is entered at its own place in the
    // order: Locked/Hidden.akp comes between Bank.akp and Sub Folder/Inner.akp.
    FileUtil::SearchFolder(0, Lib(), {u".akp"}, results);
    EXPECT_EQ(results, (TextList{scratch.Path("lib/12:30.akp"), scratch.Path("lib/Bank.akp"),
                                 scratch.Path("lib/Locked/Hidden.akp"), scratch.Path("lib/Sub Folder/Inner.akp"),
                                 scratch.Path("lib/link.akp")}))
        << "every level, the linked folder not entered";

    results.clear();
    EXPECT_TRUE(FileUtil::SearchFolder(FileUtil::SearchListFolders | FileUtil::SearchStopAtFirst, Lib(), {}, results));
    EXPECT_EQ(results, TextList{scratch.Path("lib/Empty")});

    results.clear();
    EXPECT_FALSE(FileUtil::SearchFolder(FileUtil::SearchStopAtFirst, scratch.Path("lib/Empty"), {}, results));

    // A hit comes back as a full path and a miss as an empty string. Folders match by name as
    // well, as Empty shows.
    EXPECT_EQ(FileUtil::FindFileInTree(Lib(), u"Inner.akp"), scratch.Path("lib/Sub Folder/Inner.akp"));
    EXPECT_EQ(FileUtil::FindFileInTree(Lib(), u"inner.akp"), u"") << "names compare exactly";
    EXPECT_EQ(FileUtil::FindFileInTree(Lib(), u"Empty"), scratch.Path("lib/Empty"));

    // Convertible files of every level, depth first; folders alone with
    // their own flag.
    results.clear();
    EXPECT_TRUE(FileUtil::SearchFolder(FileUtil::SearchConvertibleOnly, Lib(), {}, results));
    EXPECT_EQ(results, (TextList{scratch.Path("lib/12:30.akp"), scratch.Path("lib/Bank.akp"),
                                 scratch.Path("lib/Locked/Hidden.akp"), scratch.Path("lib/Piano.sf2"),
                                 scratch.Path("lib/Sub Folder/Inner.akp"), scratch.Path("lib/link.akp"),
                                 scratch.Path("lib/lm4.txt")}));
    results.clear();
    EXPECT_TRUE(FileUtil::SearchFolder(FileUtil::SearchListFolders, Lib(), {}, results));
    EXPECT_EQ(results, (TextList{scratch.Path("lib/Empty"), scratch.Path("lib/Locked"), scratch.Path("lib/Sub Folder"),
                                 scratch.Path("lib/x.sf2")}));

    // A name in a folder listed before a file of the same name is found
    // there first.
    scratch.Write("lib/Empty/tone.wav", "x");
    // Empty sorts before tone.wav, so the walk enters it before it reaches the file of that name
    // in lib itself.
    EXPECT_EQ(FileUtil::FindFileInTree(Lib(), u"tone.wav"), scratch.Path("lib/Empty/tone.wav"));
}

TEST(SourceObjects, FilesBecomeItemsAtTheirPlace)
{
    ScratchFolder scratch;
    scratch.Write("Bank.akp", "x");
    scratch.Write("Tone.wav", "x");
    SamplerObjectList list;
    // The last argument is the place in the list: -1 appends and 0 puts the item first. 7 lies
    // past the end of a list of two and appends as well, so the order becomes Tone, Bank, missing.
    AddSourceObject(list, scratch.Path("Bank.akp"), -1);
    AddSourceObject(list, scratch.Path("Tone.wav"), 0);
    AddSourceObject(list, scratch.Path("missing.sf2"), 7);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(Text(list[0]->DisplayName), "Tone");
    EXPECT_EQ(list[0]->FileType, 198);
    EXPECT_EQ(Text(list[1]->DisplayName), "Bank");
    EXPECT_EQ(Text(list[1]->SourcePath), N(scratch.Path("Bank.akp")));
    EXPECT_EQ(list[1]->FileType, 232);
    EXPECT_EQ(list[1]->FlagH, 1);
    EXPECT_EQ(list[2]->FileType, 206);
}

TEST(SourceEnumeration, DispatchByKindAndMedium)
{
    ScratchFolder scratch;
    scratch.Write("file.bin", "x");
    const std::u16string file = scratch.Path("file.bin");
    EXPECT_TRUE(Enumerate(Request(file, 0)).empty()) << "the caller detects the kind first";
    EXPECT_TRUE(Enumerate(Request(file, 339)).empty());
    EXPECT_TRUE(Enumerate(Request(file, 303)).empty());
    EXPECT_TRUE(Enumerate(Request(file, 320)).empty());
    EXPECT_TRUE(Enumerate(Request(u"Desktop", 0)).empty()) << "no such place here";
    for (FileType placeholder : {209, 276, 277, 271, 333, 301, 334, 256, 279, 313, 216, 330}) {
        SamplerObjectList list = Enumerate(Request(file, placeholder));
        ASSERT_EQ(list.size(), 1u) << placeholder;
        EXPECT_EQ(Describe(list, u""), "(null) | (null) | 0 | 0 | (null) | 11\n") << placeholder;
    }
    // For this file type 221 gives an item just when firstOnly is set, and its two flags are clear
    // where the placeholders above have them set.
    EXPECT_TRUE(Enumerate(Request(file, 221)).empty());
    EXPECT_EQ(Describe(Enumerate(Request(file, 221), true), u""), "(null) | (null) | 0 | 0 | (null) | 00\n");
    // A Roland ".out" file is one item named after the file.
    SamplerObjectList out = Enumerate(Request(file, 264));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Text(out[0]->DisplayName), "file");
    EXPECT_EQ(out[0]->FileType, 264);

    // Across every code, exactly the listed ones give a placeholder and
    // the others (whose listings read the file) nothing for this file.
    const std::set<FileType> placeholders = {209, 276, 277, 271, 272, 333, 334, 301, 256, 342, 257, 279,
                                             310, 311, 312, 313, 314, 315, 316, 317, 216, 327, 328, 329, 330, 331};
    for (FileType code = -2; code <= 400; ++code) {
        // Both were checked above: 221 depends on firstOnly, and 264 gives a real item instead of
        // a placeholder.
        if (code == 221 || code == 264)
            continue;
        EXPECT_EQ(Enumerate(Request(file, code)).size(), placeholders.count(code)) << code;
    }
    // Of the media, only medium 9 has a listing that needs no medium.
    for (int medium = 0; medium < 64; ++medium)
        EXPECT_EQ(Enumerate(Request(U(std::to_string(medium * 64 + 2)), 0)).size(), medium == 9 ? 1u : 0u) << medium;

    // The remainder is dropped: 1034 is 16 * 64 + 10 and 650 is 10 * 64 + 10. Text after the
    // backslash does not disturb the number, and a path that starts with a drive letter gives 0.
    EXPECT_EQ(MediumCodeOfPath(u"1034"), 16);
    EXPECT_EQ(MediumCodeOfPath(u"650\\PART A"), 10);
    EXPECT_EQ(MediumCodeOfPath(u"C:\\x"), 0);
    EXPECT_TRUE(Enumerate(Request(u"1034", 0)).empty());
    SamplerObjectList synclavier = Enumerate(Request(u"578", 0));
    EXPECT_EQ(synclavier.size(), 1u) << "medium 9 lists a placeholder";
}

TEST(SourceEnumeration, AReadOnlyImageKeepsItsBytesAndTime)
{
    ScratchFolder scratch;
    std::string image(4096, '\0');
    image.replace(4, 4, "S770");
    scratch.Write("disk.img", image);
    ::chmod(scratch.Os("disk.img").c_str(), 0444);
    struct stat before;
    ::stat(scratch.Os("disk.img").c_str(), &before);
    const std::u16string path = u"{" + scratch.Path("disk.img") + u"}";
    EXPECT_EQ(MediumCodeOfPath(path), 14);
    Enumerate(Request(path + u"\\", 0));
    struct stat after;
    ::stat(scratch.Os("disk.img").c_str(), &after);
    // Mode 0444 does not stop root from writing, so bytes and time are compared too. The
    // nanoseconds matter because a write within the same second would leave tv_sec equal.
    EXPECT_EQ(ReadBytes(scratch.Os("disk.img")), image);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mode & 0777, 0444u);
}

} // namespace
