// Where the hardware-sampler drivers put what they write: the sample folder
// of a bank with subfolders on, and the instrument a translated single
// sample becomes.

#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/kurzweil/KurzweilDriver.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

// A small bank or file of each format, one sample in each: an Emulator III
// bank, an E4 bank, a Kurzweil file and an Ensoniq instrument file. Prints
// the Kurzweil sample's block and the Ensoniq wavesample's offset.
const char* const SmallSources = R"(
import sys
sys.path.insert(0, SOURCE + '/tests/support')
sys.path.insert(0, SOURCE + '/tests/converter/hardware/kurzweil')
from emu_media import *
import ensoniq_media
from kurzweil_library import Library, blocks, kind, SAMPLE

e3, _ = e3_bank(3, [e3_preset('One', [(e3_voice(0, 3), None)], 3)], [e3_sample('S0', list(range(100)))])
open(folder + 'bank.esi', 'wb').write(b'Bank' + bytes(508) + e3)
e4, _ = e4_bank([e4_preset(0, 'One', [e4_voice([e4_zone(0)])]), e4_sample(0, 'A', [1] * 200)])
open(folder + 'bank.e4b', 'wb').write(e4)
L = Library()
L.sample(200, 'LOW', 60)
L.keymap(300, 200, 1, 2, [bytes(256)], single=True)
L.program(1, 'ONE', [dict(lo=40, hi=50, maps=(300, 0))])
krz = L.build()
open(folder + 'lib.krz', 'wb').write(krz)
inst, off = ensoniq_media.instrument({1: ensoniq_media.wavesample('ONE', range(100))},
                                     [ensoniq_media.layer([1] * 88)])
open(folder + 'one.efe', 'wb').write(ensoniq_media.efe_file(inst))
print(next(b for b in blocks(krz) if kind(krz, b) == SAMPLE), 512 + off['wavesamples'][1])
)";

struct SmallSourceFiles {
    ScratchFolder scratch;
    int32_t kurzweilSample = 0;
    int32_t ensoniqWavesample = 0;

    SmallSourceFiles()
    {
        std::istringstream printed(RunPython("SOURCE = '" VANTREL_SOURCE_DIR "'\nfolder = '" + scratch.Os() + "/'\n" +
                                             SmallSources));
        printed >> kurzweilSample >> ensoniqWavesample;
    }
};

// A driver and the small source it converts, at the item's location.
struct FolderDriver {
    const char* format;
    int (*driver)(TranslationCall&);
    FileType type;
    const char* file;
    int32_t location = 0;
};

// The folders, below root, that hold files of the extension.
std::set<std::string> FoldersHolding(const std::string& root, const std::string& extension)
{
    std::set<std::string> folders;
    if (!std::filesystem::exists(root))
        return folders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            folders.insert(std::filesystem::relative(entry.path().parent_path(), root).generic_string());
    return folders;
}

// With subfolders on, a bank's samples lie in one folder of the bank's
// name: in the caller's sample folder, or without one beside the
// instruments, in the program folder's own folder of that name (never in a
// second one inside it).
TEST(HardwareDriverFolders, SubfoldersNameTheSampleFolderOnce)
{
    const SmallSourceFiles files;
    const FolderDriver drivers[] = {
        {"e3", ConvertEmuE3Bank, 209, "bank.esi"},
        {"e4", ConvertEmuE4Bank, 222, "bank.e4b"},
        {"kurzweil", ConvertKurzweil, 212, "lib.krz"},
    };
    const struct {
        bool sampleFolder;
        const char* samplesIn;
    } cases[] = {{false, "p/Bank"}, {true, "s/Bank"}};
    for (const auto& d : drivers)
        for (const auto& c : cases) {
            const std::string out = std::string(d.format) + (c.sampleFolder ? "-given" : "-none");
            SCOPED_TRACE(out);
            DriverCall run(files.scratch.Path(d.file), d.type, u"Bank", files.scratch.Path(out + "/p"));
            run.options.words[2] = 1;
            if (c.sampleFolder)
                run.call.sampleFolder = files.scratch.Path(out + "/s");
            ASSERT_EQ(run.Run(d.driver), 2);
            const std::string root = files.scratch.Os(out);
            EXPECT_EQ(FoldersHolding(root, ".wav"), std::set<std::string>{c.samplesIn});
            EXPECT_EQ(FoldersHolding(root, ".vqi"), std::set<std::string>{"p/Bank"});
        }
}

// A single sample translated into an instrument: the instrument goes into
// the request's program folder, else the request's sample folder, else the
// caller's program folder; the sample file lies in the caller's sample
// folder (which the dispatcher made of the request's) whatever the request
// names.
TEST(HardwareDriverFolders, ATranslatedSampleIsAnInstrumentInTheRequestsFolder)
{
    const SmallSourceFiles files;
    const FolderDriver drivers[] = {
        {"ensoniq", ConvertEnsoniqWavesample, 81, "one.efe", files.ensoniqWavesample},
        {"kurzweil", ConvertKurzweilSample, 245, "lib.krz", files.kurzweilSample},
    };
    const struct {
        bool programPath, samplePath;
        const char* instrumentIn;
    } cases[] = {
        {true, true, "request-programs"},
        {false, true, "request-samples"},
        {false, false, "call-programs"},
    };
    for (const auto& d : drivers)
        for (const auto& c : cases) {
            const std::string out = std::string(d.format) + "-" + c.instrumentIn;
            SCOPED_TRACE(out);
            DriverCall run(files.scratch.Path(d.file), d.type, u"Bank", files.scratch.Path(out + "/call-programs"), 0,
                           d.location);
            run.options.words[15] = 1;
            // The record owns its texts.
            if (c.programPath)
                run.request.DestProgramPath = DuplicateString(files.scratch.Path(out + "/request-programs").c_str());
            if (c.samplePath)
                run.request.DestSamplePath = DuplicateString(files.scratch.Path(out + "/request-samples").c_str());
            run.call.sampleFolder = files.scratch.Path(out + "/call-samples");
            for (const char* folder : {"request-programs", "request-samples", "call-programs", "call-samples"})
                std::filesystem::create_directories(files.scratch.Os(out + "/" + folder));
            ASSERT_EQ(run.Run(d.driver), 2);
            EXPECT_EQ(FoldersHolding(files.scratch.Os(out), ".wav"), std::set<std::string>{"call-samples"});
            const std::set<std::string> instruments = FoldersHolding(files.scratch.Os(out), ".vqi");
            ASSERT_EQ(instruments.size(), 1u);
            EXPECT_EQ(instruments.begin()->substr(0, instruments.begin()->find('/')), c.instrumentIn);
        }
}

} // namespace
