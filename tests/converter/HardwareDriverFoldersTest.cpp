// Where the drivers put what they write: the sample folder of a bank with
// subfolders on, the instrument a translated single sample becomes, and,
// through the dispatcher, the folders of a bank and of a single sample for
// each choice of folder options.

#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/kurzweil/KurzweilDriver.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"

#include "converter/dispatch/Session.h"
#include "converter/sources/FileTypes.h"
#include "converter/sources/CSamplerObject.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/FolderRunSupport.h"
#include "tests/converter/SoundFontBuilder.h"
#include "tests/converter/SoundFontTestSupport.h"
#include "tests/converter/WriterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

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
# The same sources named as the requests that convert them, and a Roland
# S-550 file, an Akai volume and an Akai sample file.
import shutil, roland_media, akai_media
for bank, copy in (('bank.esi', 'Bank.esi'), ('bank.e4b', 'Bank.e4b'), ('lib.krz', 'Bank.krz'), ('one.efe', 'Bank.efe')):
    shutil.copy(folder + bank, folder + copy)
head, body = roland_media.s550_file([('GRAND', [0] * 109)], {0: ('PIANO1', 60, 0, 0, 1, 0, 3000, 100, 1, 0)})
packed = roland_media.pack12([((i * 7) % 4000 - 2000) * 16 for i in range(0x4800 // 3 * 2)])
body[9216:9216 + len(packed)] = packed
open(folder + 'Bank.out', 'wb').write(head + body)
words = [(i * 97) % 2000 - 1000 for i in range(2000)]
sample = akai_media.sample_object('ITEM', words)
program = akai_media.program_object('ONE', [['ITEM']])
open(folder + 'Bank.ak1', 'wb').write(akai_media.volume_image([
    dict(name='ONE', type=akai_media.S1000_PROGRAM, size=len(program), signature=0x0100, data=program),
    dict(name='ITEM', type=akai_media.S1000_SAMPLE, size=len(sample), signature=0x0100, data=sample)]))
open(folder + 'Item.s', 'wb').write(sample)
# A plain sample file whose name is all dots once its extension is gone.
import wave
with wave.open(folder + '...wav', 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(bytes(400))
# An Akai sample file whose header names it "...".
open(folder + 'Dots.s', 'wb').write(akai_media.sample_object('...', words))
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
        scratch.Write("Bank.sf2", BuildSoundFont(SingleZoneSoundFont({}, {}, {}, {})));
        // A bank whose file name is all dots once its extension is gone.
        scratch.Write("...sf2", BuildSoundFont(SingleZoneSoundFont({}, {}, {}, {})));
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

// What a dispatched request wrote: the folders, below the destination,
// holding its instruments and its sample files, and the items handed back.
struct Dispatched {
    std::set<std::string> instruments, samples;
    SamplerObjectList held;
};

int HoldItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& held = static_cast<Dispatched*>(context)->held;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CSamplerObject>();
        item->CopyFrom(items[i]);
        held.push_back(std::move(item));
    }
    return 0;
}

// The folder options of one request: word 14 (straight into the
// destinations), word 2 (a folder of the source's name), word 17 (AIFF
// samples), and whether the request names a sample folder of its own.
struct FolderOptions {
    int32_t direct, subfolder, aiff;
    bool sampleFolder;
};

// Converts the source, a request of the name given, through the library's
// entry into root/p (and root/s when the request names a sample folder);
// the locators are the item's.
Dispatched Dispatch(const std::string& root, const std::u16string& source, FileType type, std::u16string display,
                    const FolderOptions& o, std::array<int32_t, 4> locators = {})
{
    std::filesystem::remove_all(root);
    std::u16string sourceText = source, programs = U(root + "/p"), samples = U(root + "/s");
    SamplerObject request{};
    request.SourcePath = sourceText.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.DestSamplePath = o.sampleFolder ? samples.data() : nullptr;
    request.FileType = type;
    request.LocatorP = locators[0];
    request.LocatorV = locators[1];
    request.LocatorL = locators[2];
    request.LocatorS = locators[3];
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = o.direct;
    options.words[2] = o.subfolder;
    options.words[17] = o.aiff;
    Dispatched seen;
    EXPECT_EQ(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, HoldItems, &seen), 2);
    seen.instruments = FoldersHolding(root, ".vqi");
    for (const char* extension : {".wav", ".aif"})
        for (const std::string& folder : FoldersHolding(root, extension))
            seen.samples.insert(folder + "/*" + extension);
    return seen;
}

// A bank, whatever its format, gets one folder of its name for its
// instruments and one for its samples: the dispatcher's, else with word 2
// the driver's, never both; with neither, the files go straight into the
// destinations. A SoundFont's samples lie in a folder of the bank's name
// inside that sample folder whatever the options say.
TEST(HardwareDriverFolders, ADispatchedBankGetsOneFolderOfItsName)
{
    const SmallSourceFiles files;
    const struct {
        const char* format;
        FileType type;
        const char* file;
        bool soundFont = false;
    } banks[] = {
        {"e3", 209, "Bank.esi"},   {"e4", 222, "Bank.e4b"},     {"kurzweil", 212, "Bank.krz"},
        {"ensoniq", 192, "Bank.efe"}, {"roland", 264, "Bank.out"}, {"akai", 208, "Bank.ak1"},
        {"soundfont", 206, "Bank.sf2", true},
    };
    const struct {
        FolderOptions options;
        const char* instrumentsIn;
        const char* samplesIn;
        const char* soundFontSamplesIn;
    } cases[] = {
        {{0, 0, 0, false}, "p/Bank", "p/Bank", "p/Bank/Bank"}, {{0, 1, 0, false}, "p/Bank", "p/Bank", "p/Bank/Bank"},
        {{0, 1, 0, true}, "p/Bank", "s/Bank", "s/Bank/Bank"},  {{1, 0, 0, true}, "p", "s", "s/Bank"},
        {{1, 1, 0, true}, "p/Bank", "s/Bank", "s/Bank"},       {{1, 1, 0, false}, "p/Bank", "p/Bank", "p/Bank"},
    };
    for (const auto& bank : banks)
        for (const auto& c : cases) {
            const std::string root = files.scratch.Os(std::string("bank-") + bank.format);
            SCOPED_TRACE(std::string(bank.format) + " direct " + std::to_string(c.options.direct) + " subfolder " +
                         std::to_string(c.options.subfolder) + (c.options.sampleFolder ? " sample folder" : ""));
            const Dispatched seen = Dispatch(root, files.scratch.Path(bank.file), bank.type, u"Bank", c.options);
            EXPECT_EQ(seen.instruments, std::set<std::string>{c.instrumentsIn});
            const std::string samples = bank.soundFont ? c.soundFontSamplesIn : c.samplesIn;
            EXPECT_EQ(seen.samples, std::set<std::string>{samples + "/*.wav"});
        }
}

// A source file named "...sf2" or "...wav" names its folders "..": each of
// them is made one component inside its destination, the dispatcher's as
// the driver's and the SoundFont bank's own sample folder.
TEST(HardwareDriverFolders, ASourceNamedDotDotWritesInsideItsFolders)
{
    const SmallSourceFiles files;
    const struct {
        const char* file;
        FileType type;
        FolderOptions options;
        const char* instrumentsIn;
        const char* samplesIn; // empty: no sample file written
    } cases[] = {
        {"...sf2", 206, {0, 0, 0, false}, "p/_", "p/_/_"},
        {"...sf2", 206, {0, 1, 0, true}, "p/_", "s/_/_"},
        {"...sf2", 206, {1, 0, 0, true}, "p", "s/_"},
        {"...sf2", 206, {1, 1, 0, true}, "p/_", "s/_"},
        {"...sf2", 206, {1, 1, 0, false}, "p/_", "p/_"},
        {"...wav", 198, {1, 1, 0, true}, "p/_", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " direct " + std::to_string(c.options.direct) + " subfolder " +
                     std::to_string(c.options.subfolder) + (c.options.sampleFolder ? " sample folder" : ""));
        const std::string root = files.scratch.Os("dots/root");
        const Dispatched seen = Dispatch(root, files.scratch.Path(c.file), c.type, U(c.file), c.options);
        EXPECT_EQ(seen.instruments, std::set<std::string>{c.instrumentsIn});
        EXPECT_EQ(seen.samples, *c.samplesIn ? std::set<std::string>{std::string(c.samplesIn) + "/*.wav"}
                                             : std::set<std::string>{});
    }
}

// A single-sample request: the driver's name, the source's type and file,
// and the locators of the item.
struct SingleSampleRequest {
    const char* format;
    FileType type;
    const char* file;
    std::array<int32_t, 4> locators;
};

// The locators of the SoundFont bank's sample item as the bank's listing
// hands it over (all 0, and a failure, when it hands over none).
std::array<int32_t, 4> ListedSoundFontSample(const SmallSourceFiles& files)
{
    Dispatched listed =
        Dispatch(files.scratch.Os("listing"), files.scratch.Path("Bank.sf2"), 206, u"Bank", {1, 0, 0, false});
    const auto sample = std::find_if(listed.held.begin(), listed.held.end(),
                                     [](const auto& item) { return item->FileType == 247; });
    EXPECT_NE(sample, listed.held.end());
    if (sample == listed.held.end())
        return {};
    return {(*sample)->LocatorP, (*sample)->LocatorV, (*sample)->LocatorL, (*sample)->LocatorS};
}

// A single sample whose name would make a hidden file (all dots, or a dot
// first) is written as a visible file of that name with its leading dots
// made "_", in every single-sample driver: the Akai file named by its
// header, the others by the request.
TEST(HardwareDriverFolders, ADispatchedSampleIsAVisibleFileWhateverItsName)
{
    const SmallSourceFiles files;
    const std::array<int32_t, 4> soundFontSample = ListedSoundFontSample(files);
    const struct {
        SingleSampleRequest source;
        std::u16string display;
        const char* written;
    } singles[] = {
        {{"akai", 201, "Dots.s", {}}, u"Dots", "___.wav"},
        {{"ensoniq", 81, "one.efe", {0, 0, files.ensoniqWavesample, 0}}, u"...", "___.wav"},
        {{"ensoniq", 81, "one.efe", {0, 0, files.ensoniqWavesample, 0}}, u".hidden", "_hidden.wav"},
        {{"kurzweil", 245, "lib.krz", {0, 0, files.kurzweilSample, 0}}, u".hidden  ", "_hidden.wav"},
        {{"soundfont", 247, "Bank.sf2", soundFontSample}, u"..x", "__x.wav"},
        {{"soundfont", 247, "Bank.sf2", soundFontSample}, u"..", "_.wav"},
    };
    for (const auto& single : singles) {
        const SingleSampleRequest& source = single.source;
        SCOPED_TRACE(std::string(source.format) + " " + N(single.display));
        const std::string root = files.scratch.Os(std::string("visible-") + source.format);
        Dispatch(root, files.scratch.Path(source.file), source.type, single.display, {1, 0, 0, true},
                 source.locators);
        // The instrument a translated sample becomes goes into "p".
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/s"))
            written.push_back(std::filesystem::relative(entry.path(), root + "/s").generic_string());
        EXPECT_EQ(written, std::vector<std::string>{single.written});
    }
}

// A single sample lands in the sample folder the dispatcher composed (the
// request's own, else its program folder, with the source's folder unless
// word 14 says otherwise), in the sample kind word 17 asks for; translated,
// its instrument goes into the request's program folder.
TEST(HardwareDriverFolders, ADispatchedSampleLandsInTheComposedSampleFolderInTheAskedKind)
{
    const SmallSourceFiles files;
    const std::array<int32_t, 4> soundFontSample = ListedSoundFontSample(files);
    const SingleSampleRequest singles[] = {
        {"akai", 201, "Item.s", {}},
        {"ensoniq", 81, "one.efe", {0, 0, files.ensoniqWavesample, 0}},
        {"kurzweil", 245, "lib.krz", {0, 0, files.kurzweilSample, 0}},
        {"soundfont", 247, "Bank.sf2", soundFontSample},
    };
    const struct {
        FolderOptions options;
        const char* sampleIn;
    } cases[] = {
        {{0, 0, 0, false}, "p/Item/*.wav"}, {{0, 0, 1, false}, "p/Item/*.aif"}, {{0, 0, 0, true}, "s/Item/*.wav"},
        {{1, 0, 0, true}, "s/*.wav"},       {{1, 0, 1, false}, "p/*.aif"},
    };
    for (const auto& single : singles)
        for (const auto& c : cases) {
            const std::string root = files.scratch.Os(std::string("single-") + single.format);
            SCOPED_TRACE(std::string(single.format) + " direct " + std::to_string(c.options.direct) + " aiff " +
                         std::to_string(c.options.aiff) + (c.options.sampleFolder ? " sample folder" : ""));
            const Dispatched seen =
                Dispatch(root, files.scratch.Path(single.file), single.type, u"Item", c.options, single.locators);
            EXPECT_EQ(seen.samples, std::set<std::string>{c.sampleIn});
            EXPECT_EQ(seen.instruments, std::set<std::string>{"p"});
        }
}

// Banks whose programs are named so that their files would be hidden (a
// dot first, all dots, no name), beside a program whose name they meet once
// that is mended, and single-program sources named with a dot first.
const char* const HiddenProgramSources = R"(
import sys
sys.path.insert(0, SOURCE + '/tests/support')
sys.path.insert(0, SOURCE + '/tests/converter/hardware/kurzweil')
from emu_media import *
import shutil, wave
from kurzweil_library import Library
voice = [e4_voice([e4_zone(0)])]
e4, _ = e4_bank([e4_preset(0, '.A', voice), e4_preset(1, '_A', voice), e4_sample(0, 'S', [1] * 200)])
open(folder + 'Names.e4b', 'wb').write(e4)
L = Library()
L.sample(200, 'LOW', 60)
L.keymap(300, 200, 1, 2, [bytes(256)], single=True)
L.program(1, '.A', [dict(lo=40, hi=50, maps=(300, 0))])
L.program(2, '_A', [dict(lo=40, hi=50, maps=(300, 0))])
open(folder + 'Names.krz', 'wb').write(L.build())
with wave.open(folder + '.x.wav', 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(44100)
    w.writeframes(bytes(400))
)";

// Every instrument file a driver writes is visible in its folder: a
// program's leading dots become "_" and an empty name is "_", before the
// driver makes its programs' file names unique, so that ".A" and "_A" still
// get a file each; so do names that meet only as the writer stores them.
TEST(HardwareDriverFolders, EveryInstrumentIsAVisibleFileOfItsOwn)
{
    SmallSourceFiles files;
    RunPython("SOURCE = '" VANTREL_SOURCE_DIR "'\nfolder = '" + files.scratch.Os() + "/'\n" + HiddenProgramSources);
    SfFile names = SingleZoneSoundFont({}, {}, {}, {});
    for (const char* name : {".a", "_a", "", "..."}) {
        names.presets.push_back(names.presets.front());
        names.presets.back().name = name;
    }
    names.presets.erase(names.presets.begin());
    files.scratch.Write("Names.sf2", BuildSoundFont(names));
    // A name the writer stores with "_" for a character of the upper half
    // meets a name that has "_" there, and still gets a file of its own.
    SfFile accents = names;
    accents.presets.resize(2);
    accents.presets[0].name = "Caf\xe9";
    accents.presets[1].name = "Caf_";
    files.scratch.Write("Accents.sf2", BuildSoundFont(accents));
    std::filesystem::copy_file(files.scratch.Os("one.efe"), files.scratch.Os(".E.efe"));
    const struct {
        const char* format;
        FileType type;
        const char* file;
        std::vector<std::string> written;
    } sources[] = {
        {"soundfont", 206, "Names.sf2", {"_.vqi", "___.vqi", "_a 1.vqi", "_a.vqi"}},
        {"soundfont-accents", 206, "Accents.sf2", {"Caf_ 1.vqi", "Caf_.vqi"}},
        {"e4", 222, "Names.e4b", {"_A 1.vqi", "_A.vqi"}},
        {"kurzweil", 212, "Names.krz", {"_A 1.vqi", "_A.vqi"}},
        {"ensoniq", 192, ".E.efe", {"_E.vqi"}},
        {"plain sample", 198, ".x.wav", {"_x.vqi"}},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.format);
        const std::string root = files.scratch.Os(std::string("programs-") + source.format);
        Dispatch(root, files.scratch.Path(source.file), source.type, U(source.file), {1, 0, 0, true});
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(root + "/p"))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, source.written);
    }
}

// The program's two files of a folder run over "Alpha" and "Bravo": the
// first plays the samples of Alpha's file only, the numbered one Bravo's.
void ExpectEachPlaysItsOwnFile(const ScratchFolder& scratch, const std::string& program)
{
    const std::string first = InflatedPatch(scratch.Os("p/" + program + ".vqi"));
    const std::string second = InflatedPatch(scratch.Os("p/" + program + " 1.vqi"));
    ASSERT_NE(first, "?");
    ASSERT_NE(second, "?");
    EXPECT_NE(first.find("Alpha"), std::string::npos);
    EXPECT_EQ(first.find("Bravo"), std::string::npos);
    EXPECT_NE(second.find("Bravo"), std::string::npos);
    EXPECT_EQ(second.find("Alpha"), std::string::npos);
}

// A folder run that writes straight into the destinations puts the
// programs of every file of a source folder into one folder: a preset of a
// name that an earlier file's preset took is numbered, each plays the
// samples of its own file, and running again replaces the run's own files.
TEST(HardwareDriverFolders, AFolderRunKeepsProgramsOfOneNameFromDifferentFilesApart)
{
    ScratchFolder scratch;
    SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
    bank.presets[0].name = "Piano";
    scratch.Write("in/Alpha.sf2", BuildSoundFont(bank));
    scratch.Write("in/Bravo.sf2", BuildSoundFont(bank));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const FolderRunResult run = RunFolderStraight(GetSamplerObject, scratch);
        ASSERT_EQ(run.result, 2);
        ASSERT_EQ(run.programs, (std::vector<std::string>{"Piano 1.vqi", "Piano.vqi"}));
        EXPECT_EQ(FoldersHolding(scratch.Os("s"), ".wav"), (std::set<std::string>{"Alpha", "Bravo"}));
        ExpectEachPlaysItsOwnFile(scratch, "Piano");
    }
}

// Two GigaStudio files of one instrument each, both named "Passes", in a
// folder run that writes straight into the destinations: the second's
// program is numbered instead of writing over the first's, and each plays
// the samples of its own file.
TEST(HardwareDriverFolders, AFolderRunKeepsGigaStudioInstrumentsOfOneNameApart)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Os("in"));
    for (const char* name : {"Alpha", "Bravo"})
        RunCommand(std::string(GIG_TEST_WRITER) + " '" + scratch.Os(std::string("in/") + name + ".gig") + "' 3 passes");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const FolderRunResult run = RunFolderStraight(GetSamplerObject, scratch);
        ASSERT_EQ(run.result, 2);
        ASSERT_EQ(run.programs, (std::vector<std::string>{"Passes 1.vqi", "Passes.vqi"}));
        ExpectEachPlaysItsOwnFile(scratch, "Passes");
    }
}

// Files converted straight into the destinations with the folder option
// each get a folder of their own from their driver: a file that converts
// nothing leaves none there, in a folder run and alone, while the folders
// of the files that convert and a folder that was there before stay.
TEST(HardwareDriverFolders, AFileThatConvertsNothingLeavesNoFolderOfItsOwn)
{
    ScratchFolder scratch;
    SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
    const std::string whole = BuildSoundFont(bank);
    scratch.Write("in/Good.sf2", whole);
    scratch.Write("in/Broken.sf2", whole.substr(0, 64));
    scratch.Write("in/Kept.sf2", whole.substr(0, 64));
    std::filesystem::create_directories(scratch.Os("p/Kept"));
    const struct {
        const char* name;
        std::string source;
        FileType type;
        std::set<std::string> programs, samples;
    } cases[] = {
        {"folder run", scratch.Os("in"), FolderFileType, {"Good", "Kept"}, {"Good"}},
        {"one file", scratch.Os("in/Broken.sf2"), 206, {"Good", "Kept"}, {"Good"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string source = U(c.source), programs = U(scratch.Os("p")), samples = U(scratch.Os("s"));
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = samples.data();
        request.FileType = c.type;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = 1;
        options.words[14] = 1;
        GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, nullptr, nullptr);
        const auto folders = [](const std::string& root) {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(root))
                if (entry.is_directory())
                    names.insert(entry.path().filename().string());
            return names;
        };
        EXPECT_EQ(folders(scratch.Os("p")), c.programs);
        EXPECT_EQ(folders(scratch.Os("s")), c.samples);
        EXPECT_FALSE(std::filesystem::is_empty(scratch.Os("p/Good")));
    }
}

// A GigaStudio file gives its samples a folder of its own whatever the
// folder option: a file of a folder run that converts nothing leaves none
// in the sample destination, while the converted file's folder stays.
TEST(HardwareDriverFolders, AGigaStudioFileThatConvertsNothingLeavesNoSampleFolder)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Os("in"));
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + scratch.Os("in/Good.gig") + "' 3 passes");
    scratch.Write("in/Broken.gig", ReadBytes(scratch.Os("in/Good.gig")).substr(0, 64));
    RunFolderStraight(GetSamplerObject, scratch);
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("s")))
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders, (std::set<std::string>{"Good"}));
    EXPECT_FALSE(std::filesystem::is_empty(scratch.Os("s/Good")));
}

} // namespace
