// The converter reads "vconvert.ini" once per process, so its switches are
// checked in a process of their own: the parent runs this executable again
// with only the child test, whose first act is to write the file.

#include "converter/sources/CSamplerObject.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/dispatch/Session.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Each variable marks the child run of one test pair: the parent passes it to
// ExpectPassesInFreshProcess, and the child skips itself unless it is set. There are two because
// the children write different ini files, and a process keeps the first one it reads.
constexpr const char* IniChildVariable = "VCONVERT_INI_SWITCHES_CHILD";
constexpr const char* IniWordsChildVariable = "VCONVERT_INI_WORDS_CHILD";

// An ACID loop: a WAV file with a "strc" chunk.
std::string AcidLoop()
{
    // One mono 16-bit sample is enough: the byte rate is 44100 * 2 = 88200 and the RIFF size comes
    // to 50. The "strc" chunk holds four zero bytes.
    return RunPython("import struct, sys\n"
                     "fmt = struct.pack('<HHIIHH', 1, 1, 44100, 88200, 2, 16)\n"
                     "body = b'WAVEfmt ' + struct.pack('<I', 16) + fmt + b'strc' + struct.pack('<I', 4) + b'\\0' * 4"
                     " + b'data' + struct.pack('<I', 2) + b'\\0\\0'\n"
                     "sys.stdout.buffer.write(b'RIFF' + struct.pack('<I', len(body)) + body)");
}

int CollectIniSwitchItems(const SamplerObject* items, int32_t count, void* context)
{
    // The context must be the std::vector<int32_t> the caller passed beside this callback; the
    // cast cannot check it.
    auto& types = *static_cast<std::vector<int32_t>*>(context);
    for (int i = 0; i < count; ++i)
        types.push_back(items[i].FileType);
    return 0;
}

TEST(IniSwitches, EverySwitchTakesEffectInAFreshProcess)
{
    // The filter matches the child suite alone, so the new process does not start this parent
    // again.
    ExpectPassesInFreshProcess(IniChildVariable, "IniSwitchesChild.*");
}

TEST(IniSwitchesChild, SettingsFromTheFile)
{
    if (!std::getenv(IniChildVariable))
        GTEST_SKIP() << "runs in the process its parent test starts";
    ScratchFolder scratch;
    testing_support::ScopedEnvironment settings{"VANTREL_SETTINGS_DIR", scratch.Os("settings").c_str()};
    // These files exist for their folders: "custom" brings three nested ones and "more" a fourth.
    scratch.Write("custom/a/deep/x.wav", "x");
    scratch.Write("more/y.wav", "y");
    // Must come before any converter call. The lines vary key case, spacing, quotes and the words
    // for on and off, and the path list holds a folder that does not exist.
    WriteBytes(HostFolder() + "/vconvert.ini",
               "; the converter's switches\r\n"
               "checkforloopfiles = no\r\n"
               "ShowTopLevelContainerFiles=yes\r\n"
               "GigaSFRef = \"true\"\r\n"
               "COPYSAMPLES=1\r\n"
               "CustomSearchPaths = " + N(scratch.Path("custom")) + " ; " + N(scratch.Path("missing")) + ";" +
                   N(scratch.Path("more")) + "\r\n");

    // An ACID file stays a plain sample when loop files are not looked for.
    scratch.Write("loop.wav", AcidLoop());
    // The request keeps a bare pointer into this string, so the string must outlive the call.
    const std::u16string path = U(scratch.Os("loop.wav"));
    SamplerObject request{};
    request.SourcePath = const_cast<char16_t*>(path.c_str());
    std::vector<int32_t> types;
    EXPECT_EQ(GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, CollectIniSwitchItems, &types), 2);
    // OtherWordsLeaveTheDefaults lists the same bytes and gets 229, so the switch alone makes the
    // difference.
    EXPECT_EQ(types, std::vector<int32_t>{198});
    EXPECT_FALSE(GetSessionSwitches().checkForLoopFiles);
    EXPECT_TRUE(GetSessionSwitches().showTopLevel);

    std::u16string folder;
    ConversionOptions options{};
    const int32_t kind = 202;
    DriverSwitches switches;
    ReadConversionOptions(folder, options, &kind, u"C:\\out", u"Bank", switches);
    EXPECT_EQ(switches.copyReferenced, 1);
    EXPECT_TRUE(ShouldCopySamples(u"C:\\Library\\Piano"));
    // A path through "Temporary Conversions" is refused even with CopySamples on.
    EXPECT_FALSE(ShouldCopySamples(u"C:\\Library\\Temporary Conversions\\Piano"));

    // The folder list outlives a single call, so it is emptied before the count below and again at
    // the end.
    ResetVantrelSearchFoldersForTesting();
    ReadVantrelSearchFolders(u"C:\\source\\");
    // A round trip through the OS form gives the entries the same spelling as scratch.Path, which
    // they are compared with.
    TextList found = GetVantrelSearchFolders();
    for (std::u16string& entry : found)
        entry = FromOsPath(ToOsPath(entry));
    for (const char* expected : {"custom", "custom/a", "custom/a/deep", "more"}) {
        const std::u16string wanted = scratch.Path(expected);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::u16string& entry) {
            return entry == wanted || entry == wanted + u"\\";
        })) << expected;
    }
    // With the four matches above, this also rules out duplicates and an entry for the source
    // folder.
    EXPECT_EQ(found.size(), 4u) << "the missing folder is left out";
    ResetVantrelSearchFoldersForTesting();
}

TEST(IniSwitches, OnlyTheirOwnWordsSwitchThem)
{
    ExpectPassesInFreshProcess(IniWordsChildVariable, "IniWordsChild.*");
}

TEST(IniWordsChild, OtherWordsLeaveTheDefaults)
{
    if (!std::getenv(IniWordsChildVariable))
        GTEST_SKIP() << "runs in the process its parent test starts";
    ScratchFolder scratch;
    // Near misses of the words used in the other child: "no" turns the loop search off but "false"
    // does not, and CopySamples takes "1" but not "true".
    WriteBytes(HostFolder() + "/vconvert.ini",
               "CheckForLoopFiles=false\r\nShowTopLevelContainerFiles=no\r\nGigaSFRef=false\r\nCopySamples=true\r\n");

    scratch.Write("loop.wav", AcidLoop());
    const std::u16string path = U(scratch.Os("loop.wav"));
    SamplerObject request{};
    request.SourcePath = const_cast<char16_t*>(path.c_str());
    std::vector<int32_t> types;
    EXPECT_EQ(GetSamplerObject(nullptr, &request, nullptr, nullptr, nullptr, CollectIniSwitchItems, &types), 2);
    EXPECT_EQ(types, std::vector<int32_t>{229}) << "loop files are still looked for";
    EXPECT_TRUE(GetSessionSwitches().checkForLoopFiles);
    EXPECT_FALSE(GetSessionSwitches().showTopLevel);

    std::u16string folder;
    ConversionOptions options{};
    const int32_t kind = 202;
    DriverSwitches switches;
    // Starts at 1 so that the 0 below proves the call writes the field.
    switches.copyReferenced = 1;
    ReadConversionOptions(folder, options, &kind, u"C:\\out", u"Bank", switches);
    EXPECT_EQ(switches.copyReferenced, 0);
    EXPECT_FALSE(ShouldCopySamples(u"C:\\Library\\Piano"));
}

} // namespace
