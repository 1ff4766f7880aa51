// SFZ instruments through the built converter library: accepted by the
// driver, which writes nothing, and so turned away by the dispatcher.

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SfzLibrary : public ConverterLibraryTest {
protected:
    ScratchFolder scratch;
};

// An SFZ request is turned away as a kind that is not supported: nothing
// is written, and the converter's temporary folder is there beside the
// library afterwards.
TEST_F(SfzLibrary, RequestsAreNotSupported)
{
    std::filesystem::remove_all(HostFolder() + "/VConvert Temp");
    scratch.Write("Piano.sfz", "<region> sample=piano.wav lokey=0 hikey=127\n");
    std::vector<std::string> written;
    EXPECT_EQ(Convert(scratch.Os("Piano.sfz"), 345, "Piano.sfz", scratch.Os("out"), written), 1);
    EXPECT_EQ(written, std::vector<std::string>{});
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Os("out")))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    EXPECT_TRUE(std::filesystem::is_directory(HostFolder() + "/VConvert Temp"));
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(HostFolder() + "/VConvert Logs"))
        log += ReadBytes(file.path().string());
    EXPECT_NE(log.find("FileType 345 is not supported for translation"), std::string::npos);
}

} // namespace
