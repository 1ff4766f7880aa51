// SFZ instruments: the driver's own answers, and through the built
// converter library accepted by the driver, which writes nothing, and so
// turned away by the dispatcher.

#include "converter/readers/sfz/SfzDriver.h"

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

// The driver answers 2 once its writer is made, after preparing the
// temporary folder; 1, with no folder made, for a target kind that has no
// writer. Neither reads the source or writes into the destination.
TEST(SfzDriver, AnswersByItsWriter)
{
    const ScratchFolder scratch;
    const std::string temporary = HostFolder() + "/VConvert Temp";
    for (const auto& [kind, result] : {std::pair{999, 1}, std::pair{271, 2}}) {
        SCOPED_TRACE(kind);
        std::filesystem::remove_all(temporary);
        int32_t targetKind = kind, position = 0;
        ConversionOptions options{};
        SamplerObjectList written;
        TranslationCall call;
        call.sourcePath = scratch.Path("missing.sfz");
        call.fileType = 345;
        call.position = &position;
        call.programFolder = scratch.Path("out");
        call.sampleFolder = scratch.Path("out");
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
        EXPECT_EQ(ConvertSFZ(call), result);
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(std::filesystem::is_directory(temporary), result == 2);
        EXPECT_FALSE(std::filesystem::exists(scratch.Os("out")));
    }
}

} // namespace
