// The module's binding of the converter library, with the built library.
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/files/ConverterLibrary.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Held at file scope because InstallFolderSource is given a plain function, which cannot carry the
// fixture. SetUp fills it from the test's own scratch folder before anything is bound.
Path bindingInstallFolder;
Path BindingInstallFolder() { return bindingInstallFolder; }

std::vector<std::string> bindingMessages;
// Takes the place of the message box: it keeps the text and answers OK at once, so a test can
// check which messages appeared, or that none did.
int CaptureBindingMessage(const char*, const char* text, const int*, int, int, int)
{
    bindingMessages.push_back(text);
    return OV::GP::AnswerOk;
}

// Each test gets a fresh scratch folder as its install folder, so the emptying of temporary
// conversions works on that folder alone. The hooks set here are process-wide, which is why
// TearDown puts every one of them back.
class ConverterBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bindingInstallFolder = NativePath(install / "");
        InstallFolderSource = BindingInstallFolder;
        OV::GP::SetMessagePresenter(CaptureBindingMessage);
        bindingMessages.clear();
    }
    void TearDown() override
    {
        // Comes first, while the install folder still resolves to the scratch folder, because
        // release empties the temporary folder found there. It also unbinds after a failed ASSERT
        // has left a test early.
        UnloadConverterLibrary();
        SetConverterLibraryFolder("");
        InstallFolderSource = nullptr;
        bindingInstallFolder.Clear();
        OV::GP::SetMessagePresenter(nullptr);
    }
    std::string Temporary() const { return install / "Temporary Conversions"; }

    ScratchFolder install;
};

TEST_F(ConverterBindingTest, BindingEmptiesTheTemporaryFolderAtBothEnds)
{
    // The file lies one level down, so emptying has to remove a folder with contents and not just
    // loose files.
    std::filesystem::create_directories(Temporary() + "/old");
    Sox("-b 16 '" + Temporary() + "/old/a.wav' synth 0.01 sine 440");
    SetConverterLibraryFolder(VCONVERT_FOLDER);
    LoadConverterLibrary();
    ASSERT_NE(ConverterEntry, nullptr);
    EXPECT_TRUE(IsConverterLibraryBound());
    EXPECT_STREQ(GetConverterVersionText(), "2.0.0.1");
    EXPECT_TRUE(std::filesystem::is_directory(Temporary()));
    // The folder itself must survive; only its contents go.
    EXPECT_TRUE(std::filesystem::is_empty(Temporary()));

    const GetSamplerObjectFunction bound = ConverterEntry;
    LoadConverterLibrary();
    EXPECT_EQ(ConverterEntry, bound) << "a second load keeps the binding";

    // Written after binding, so its absence further down can only come from the release.
    Sox("-b 16 '" + Temporary() + "/b.wav' synth 0.01 sine 440");
    UnloadConverterLibrary();
    EXPECT_EQ(ConverterEntry, nullptr);
    EXPECT_FALSE(IsConverterLibraryBound());
    EXPECT_TRUE(std::filesystem::is_empty(Temporary()));
    EXPECT_STREQ(GetConverterVersionText(), "2.0.0.1") << "the text stays after release";
    EXPECT_TRUE(bindingMessages.empty());
}

// Links in the temporary folder's place or inside it: binding and release
// empty the folder of the links themselves and never of what they lead to;
// a temporary folder that is a link is not emptied at all.
TEST_F(ConverterBindingTest, LinksAreNeverFollowedWhenTheTemporaryFolderIsEmptied)
{
    ScratchFolder user;
    // Lists every path with the size of each regular file, so a removed, added or truncated file
    // changes the text. The iterator does not descend into linked folders by default.
    auto userFiles = [&] {
        std::string listing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(user.Path()))
            listing += entry.path().string() +
                       (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : std::string()) + "\n";
        return listing;
    };
    const struct {
        const char* name;
        // Run inside the loop, once the user's files exist and the temporary folder of the
        // previous case is gone.
        std::function<void()> place;
        // What remains of the temporary folder, as `find` lists it.
        std::string remains;
    } cases[] = {
        {"the folder a link to the user's",
         [&] { std::filesystem::create_directory_symlink(user.Path(), Temporary()); }, ""},
        {"a link inside to a folder of the user's",
         [&] {
             std::filesystem::create_directories(Temporary());
             std::filesystem::create_directory_symlink(user.Path(), Temporary() + "/work");
         },
         ".\n"},
        {"a link inside to a file of the user's",
         [&] {
             std::filesystem::create_directories(Temporary() + "/sub");
             std::filesystem::create_symlink(user / "mine.wav", Temporary() + "/sub/mine.wav");
             std::filesystem::create_symlink(user / "notes.txt", Temporary() + "/notes.txt");
         },
         ".\n"},
    };
    SetConverterLibraryFolder(VCONVERT_FOLDER);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user's files are written again for each case, so damage done in one case does not
        // carry over into the next.
        std::filesystem::create_directories(user / "kept");
        Sox("-b 16 '" + user / "mine.wav" + "' synth 0.01 sine 440");
        WriteBytes(user / "notes.txt", "the user's");
        WriteBytes(user / "kept/more.txt", "the user's");
        std::string before = userFiles();
        c.place();
        LoadConverterLibrary();
        ASSERT_NE(ConverterEntry, nullptr);
        EXPECT_EQ(userFiles(), before) << "after binding";
        UnloadConverterLibrary();
        EXPECT_EQ(userFiles(), before) << "after release";
        // An empty text skips the listing. In that case the temporary folder is itself a link, and
        // listing it would show the user's files. For the others, ".\n" means that only the folder
        // itself is left.
        if (!c.remains.empty()) {
            EXPECT_EQ(RunCommand("cd '" + Temporary() + "' && find . | sort"), c.remains);
        }
        // remove_all deletes a symbolic link and not its target, so this clears the place for the
        // next case and leaves the user's folder alone.
        std::filesystem::remove_all(Temporary());
    }
    EXPECT_TRUE(bindingMessages.empty());
}

TEST_F(ConverterBindingTest, AMissingLibraryIsReportedAndOneWithoutTheEntryBindsNothing)
{
    ScratchFolder empty;
    SetConverterLibraryFolder(empty.Path());
    LoadConverterLibrary();
    EXPECT_EQ(ConverterEntry, nullptr);
    EXPECT_EQ(bindingMessages, std::vector<std::string>{"vconvert.so is not installed properly!"});

    // A shared library of that name without the converter's entry.
    std::string zlib = RunCommand("ldconfig -p | sed -n 's/.*libz.so.1 .*=> //p' | head -1");
    // The command output ends in a newline, which would otherwise become part of the link's
    // target.
    if (!zlib.empty() && zlib.back() == '\n')
        zlib.pop_back();
    ASSERT_FALSE(zlib.empty());
    // zlib serves as a library that really loads but lacks the entry, so the load gets past
    // opening the file and fails only at the lookup.
    std::filesystem::create_symlink(zlib, empty / "vconvert.so");
    std::filesystem::create_directories(Temporary());
    // A leftover file shows that the folder is emptied even when nothing ends up bound.
    Sox("-b 16 '" + Temporary() + "/c.wav' synth 0.01 sine 440");
    LoadConverterLibrary();
    EXPECT_EQ(ConverterEntry, nullptr);
    EXPECT_FALSE(IsConverterLibraryBound());
    EXPECT_TRUE(std::filesystem::is_empty(Temporary())) << "released, which empties the folder";
    // The one message is still that of the first load, from the folder without a library.
    EXPECT_EQ(bindingMessages.size(), 1u) << "without a message";
}

TEST_F(ConverterBindingTest, AVersionTextOf64OrMoreCharactersKeepsItsFirst63)
{
    // A library of the converter's name with its two exports, built here.
    ScratchFolder stub;
    const std::string version(70, 'v');
    // The text is 62 v's, "xyz" and 5 more v's, 70 characters in all. The 63rd is the x, so a cut
    // one character early loses it and a cut one late lets the y in. The temporary stream closes
    // at the end of the statement, so the source is complete before the compiler reads it.
    std::ofstream(stub / "stub.c") << "const char* VConvertVersion(void) { return \"" + version.substr(0, 62) +
                                          "xyz" + version.substr(65) + "\"; }\n"
                                          "int GetSamplerObject(void) { return 0; }\n";
    RunCommand("cc -shared -fPIC -o '" + stub / "vconvert.so" + "' '" + stub / "stub.c" + "' 2>&1");
    SetConverterLibraryFolder(stub.Path());
    LoadConverterLibrary();
    ASSERT_NE(ConverterEntry, nullptr);
    EXPECT_EQ(std::string(GetConverterVersionText()), version.substr(0, 62) + "x");
}

TEST_F(ConverterBindingTest, FilesAreAskedOfTheRealLibraryAndSamplesConvertedThroughIt)
{
    ScratchFolder sources;
    Sox("-b 16 -c 2 " + sources / "take.wav" + " synth 0.05 sine 440");
    SetConverterLibraryFolder(VCONVERT_TEST_DRIVER_FOLDER);
    LoadConverterLibrary();
    ASSERT_NE(ConverterEntry, nullptr);

    // The library detects the kind of a file on disk.
    ConverterLocation detected;
    // Asked only after the library is bound, since the library is what detects the kind.
    ASSERT_TRUE(NativePath(sources / "take.wav").QueryConverterLocation(detected));
    EXPECT_EQ(detected.FileType, 198);
    EXPECT_EQ(detected.IsFolder, 0);

    // A sample inside a bank: the test driver extracts the file as it is.
    Path location;
    ConverterLocation where;
    std::u16string source;
    NativePath(sources / "take.wav").BuildText(source, ConverterSourceSeparators);
    ConverterLocation::SetText(where.SourcePath, source);
    ConverterLocation::SetText(where.DisplayName, u"take");
    where.FileType = 247;
    location.SetConverterLocation(where);
    Sample converted, direct;
    ASSERT_EQ(converted.Load(location, 0, false, 0), SampleLoadOk);
    ASSERT_EQ(direct.Load(NativePath(sources / "take.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(converted.isVolatile, 1);
    // Stops the test on a mismatch, because the loop below reads both samples up to the same frame
    // count.
    ASSERT_EQ(converted.frameCount, direct.frameCount);
    EXPECT_EQ(converted.channelCount, 2);
    for (int32_t frame = 0; frame < direct.frameCount; ++frame)
        ASSERT_EQ(converted.GetChannel0Value(frame), direct.GetChannel0Value(frame)) << frame;
    EXPECT_TRUE(std::filesystem::exists(Temporary() + "/take/extracted.wav"));
}

TEST_F(ConverterBindingTest, ASoundFontIsListedAndOneOfItsSamplesLoadsThroughTheLibrary)
{
    const std::string bank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(std::filesystem::exists(bank)) << "scripts/setup installs it";
    // Receives expected.raw, the sample's 16-bit points cut straight from the bank by the script,
    // as a reference that does not pass through the library.
    ScratchFolder work;
    // The sample item of sample 7 as the library lists it: the "pdta"
    // offset, its data's file offset, its record's place in the bank
    // without its sample data, its byte size; and its points.
    const std::string item = RunPython(R"py(
import struct
data = open(')py" + bank + R"py(', 'rb').read()
sdta, pdta = data.find(b'sdta') - 8, data.find(b'pdta') - 8
smpl = data.find(b'smpl', sdta) + 8
shdr = data.find(b'shdr', pdta) + 8
record = shdr + 46 * 7
name, start, end = struct.unpack_from('<20sII', data, record)
open(')py" + work / "expected.raw" + R"py(', 'wb').write(data[smpl + 2 * start:smpl + 2 * end])
print(pdta, smpl + 2 * start, sdta + record - pdta, 2 * (end - start), name.split(b'\0')[0].decode())
)py");
    std::istringstream fields(item);
    // Filled in the order the script prints. The third value leaves out the bytes from sdta to
    // pdta: with sdta at 100, pdta at 5000 and the record at 5300, it is 100 + 5300 - 5000 = 400.
    // The fourth doubles the point count, as a point takes two bytes.
    int32_t locators[4] = {};
    std::string name;
    fields >> locators[0] >> locators[1] >> locators[2] >> locators[3] >> name;
    // The name is read last, so it stays empty if the script failed or any number before it did
    // not parse.
    ASSERT_FALSE(name.empty()) << item;

    SetConverterLibraryFolder(VCONVERT_FOLDER);
    LoadConverterLibrary();
    ASSERT_NE(ConverterEntry, nullptr);
    ConverterLocation detected;
    ASSERT_TRUE(NativePath(bank).QueryConverterLocation(detected));
    EXPECT_EQ(detected.FileType, 206);

    ConverterLocation where;
    std::u16string source;
    NativePath(bank).BuildText(source, ConverterSourceSeparators);
    ConverterLocation::SetText(where.SourcePath, source);
    ConverterLocation::SetText(where.DisplayName, std::u16string(name.begin(), name.end()));
    where.LocatorP = locators[0];
    where.LocatorV = locators[1];
    where.LocatorL = locators[2];
    where.LocatorS = locators[3];
    where.FileType = 247;
    Path location;
    location.SetConverterLocation(where);
    Sample converted;
    ASSERT_EQ(converted.Load(location, 0, false, 0), SampleLoadOk);
    const std::string expected = ReadBytes(work / "expected.raw");
    ASSERT_EQ(converted.channelCount, 1);
    // Two bytes a point in one channel; this also keeps the indexing below inside the expected
    // bytes.
    ASSERT_EQ(static_cast<std::size_t>(converted.frameCount) * 2, expected.size());
    for (int32_t frame = 0; frame < converted.frameCount; ++frame) {
        // The points are little-endian. Each byte goes through uint8_t first, because a negative
        // char would be sign-extended and spoil the other half. Bytes 0x00 0x80 give 0x8000, which
        // is -32768 and so -1.0 after the division.
        const auto point = static_cast<int16_t>(static_cast<uint8_t>(expected[2 * frame]) |
                                                static_cast<uint8_t>(expected[2 * frame + 1]) << 8);
        // Exact equality is sound here: every 16-bit value divided by 32768, a power of two, fits
        // a float without rounding.
        ASSERT_EQ(converted.GetChannel0Value(frame), static_cast<float>(point) / 32768.0f) << frame;
    }
}

} // namespace
