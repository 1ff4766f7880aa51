// The module's binding of the converter library, with the built library.
#include "gp/src/Common/ConverterBinding.h"
#include "gp/src/Common/ConverterLocation.h"
#include "gp/src/Common/InstallFolder.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/ConverterLibrary.h"
#include "samples/Sample.h"
#include "samples/SampleLoadResult.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

Path bindingInstallFolder;
Path BindingInstallFolder() { return bindingInstallFolder; }

std::vector<std::string> bindingMessages;
int CaptureBindingMessage(const char*, const char* text, const int*, int, int, int)
{
    bindingMessages.push_back(text);
    return OV::GP::AnswerOk;
}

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
    std::filesystem::create_directories(Temporary() + "/old");
    Sox("-b 16 '" + Temporary() + "/old/a.wav' synth 0.01 sine 440");
    SetConverterLibraryFolder(VCONVERT_FOLDER);
    LoadConverterLibrary();
    ASSERT_NE(ConverterEntry, nullptr);
    EXPECT_TRUE(IsConverterLibraryBound());
    EXPECT_STREQ(GetConverterVersionText(), "2.0.0.1");
    EXPECT_TRUE(std::filesystem::is_directory(Temporary()));
    EXPECT_TRUE(std::filesystem::is_empty(Temporary()));

    const GetSamplerObjectFunction bound = ConverterEntry;
    LoadConverterLibrary();
    EXPECT_EQ(ConverterEntry, bound) << "a second load keeps the binding";

    Sox("-b 16 '" + Temporary() + "/b.wav' synth 0.01 sine 440");
    UnloadConverterLibrary();
    EXPECT_EQ(ConverterEntry, nullptr);
    EXPECT_FALSE(IsConverterLibraryBound());
    EXPECT_TRUE(std::filesystem::is_empty(Temporary()));
    EXPECT_STREQ(GetConverterVersionText(), "2.0.0.1") << "the text stays after release";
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
    if (!zlib.empty() && zlib.back() == '\n')
        zlib.pop_back();
    ASSERT_FALSE(zlib.empty());
    std::filesystem::create_symlink(zlib, empty / "vconvert.so");
    std::filesystem::create_directories(Temporary());
    Sox("-b 16 '" + Temporary() + "/c.wav' synth 0.01 sine 440");
    LoadConverterLibrary();
    EXPECT_EQ(ConverterEntry, nullptr);
    EXPECT_FALSE(IsConverterLibraryBound());
    EXPECT_TRUE(std::filesystem::is_empty(Temporary())) << "released, which empties the folder";
    EXPECT_EQ(bindingMessages.size(), 1u) << "without a message";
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
    ASSERT_EQ(converted.frameCount, direct.frameCount);
    EXPECT_EQ(converted.channelCount, 2);
    for (int32_t frame = 0; frame < direct.frameCount; ++frame)
        ASSERT_EQ(converted.GetChannel0Value(frame), direct.GetChannel0Value(frame)) << frame;
    EXPECT_TRUE(std::filesystem::exists(Temporary() + "/take/extracted.wav"));
}

} // namespace
