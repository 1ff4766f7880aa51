// Hand-written kits through the converter's entry: bare names, paths above
// the kit and drive paths, several layers per cell, samples shared by
// layers and samples that are nowhere convert into one instrument and list
// each sample once; a kit whose quote is never closed is refused and lists
// nothing.
#include "converter/dispatch/Session.h"
#include "converter/readers/kits/KitConversion.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/kits/KitTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

struct KitHanded {
    std::vector<std::string> paths, names, itemNames;
    std::vector<int32_t> kinds, locations;
};

int KitSeeItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<KitHanded*>(context);
    for (int32_t i = 0; i < count; ++i) {
        handed.paths.push_back(N(items[i].SourcePath));
        handed.names.push_back(items[i].DisplayName ? N(items[i].DisplayName) : "");
        handed.itemNames.push_back(items[i].NameCopy ? N(items[i].NameCopy) : "");
        handed.kinds.push_back(items[i].FileType);
        handed.locations.push_back(items[i].LocatorL);
    }
    return 0;
}

class KitDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Kits/Rock samples/kick.wav", "Kits/Rock samples/snare.wav", "Shared/clap.wav",
                                 "Drive/hat.wav"})
            RunCommand("mkdir -p \"$(dirname '" + scratch.Os(name) + "')\" && sox -n -r 44100 -b 16 -c 1 '" +
                       scratch.Os(name) + "' synth 0.01 sine 440");
    }

    // Converts (translate) or lists the kit; the entry's answer.
    int Run(const std::string& kit, bool translate, int32_t intoDestination = 0)
    {
        source = U(scratch.Os(kit));
        display = U("kit");
        programs = U(scratch.Os("out"));
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 263;
        request.Translate = translate ? 1 : 0;
        ConversionOptions options{};
        options.words[14] = intoDestination;
        handed = {};
        return GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, KitSeeItems, &handed);
    }

    std::string Cells() const
    {
        return KitCellText("lowKey=\"36\" highKey=\"36\" status=\"10\"",
                           KitLayerText("kick.wav", 0, 63) + KitLayerText("snare.wav", 64, 127)) +
            KitCellText("rootKey=\"40\" lowKey=\"38\" highKey=\"40\"", KitLayerText("..\\Shared\\clap.wav")) +
            KitCellText("lowKey=\"42\" highKey=\"42\"", KitLayerText(N(scratch.Path("Drive/hat.wav")))) +
            KitCellText("lowKey=\"44\" highKey=\"44\"", KitLayerText("kick.wav", 0, 99) + KitLayerText("ghost.wav", 100));
    }

    ScratchFolder scratch;
    KitHanded handed;
    std::u16string source, display, programs;
};

TEST_F(KitDriver, AKitListsEachSampleOnceAndConvertsIntoOneInstrument)
{
    scratch.Write("Kits/Rock.kit", KitDocument(Cells()));
    ASSERT_EQ(Run("Kits/Rock.kit", false), 2);
    EXPECT_EQ(handed.paths, (std::vector<std::string>{
                                scratch.Os("Kits/Rock samples/kick.wav"), scratch.Os("Kits/Rock samples/snare.wav"),
                                scratch.Os("Shared/clap.wav"), scratch.Os("Drive/hat.wav"),
                                scratch.Os("Kits/Rock samples/ghost.wav")}));
    EXPECT_EQ(handed.names, (std::vector<std::string>{"kick.wav", "snare.wav", "clap.wav", "hat.wav", "ghost.wav"}));
    EXPECT_EQ(handed.itemNames, std::vector<std::string>(5, scratch.Os("Kits/Rock.kit")));
    EXPECT_EQ(handed.kinds, std::vector<int32_t>(5, 198));
    const std::string text = ReadBytes(scratch.Os("Kits/Rock.kit"));
    // Each item is located where the scan goes on: two past the element's
    // start.
    EXPECT_EQ(handed.locations[1], int32_t(text.find("<Sample file=\"snare.wav")) + 2);

    ASSERT_EQ(Run("Kits/Rock.kit", true), 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    EXPECT_EQ(handed.paths[0], scratch.Os("out/kit/Rock.vqi"));
    EXPECT_EQ(handed.kinds[0], 271);
    ASSERT_TRUE(std::filesystem::exists(handed.paths[0])) << handed.paths[0];
    // The written instrument holds the six layers, each naming its file.
    const std::string zones = RunPython(
        "import struct, zlib, re\n"
        "d = open('" + handed.paths[0] + "', 'rb').read()\n"
        "t = zlib.decompress(d[170:] if d[:4] == struct.pack('<I', 0x7fa89012) else d[36:]).decode('latin-1')\n"
        "print(len(re.findall('<[A-Za-z0-9]*_Zone[ >]', t)))\n"
        "for name in ['kick', 'snare', 'clap', 'hat', 'ghost']: print(name, name in t)\n");
    EXPECT_EQ(zones, "6\nkick True\nsnare True\nclap True\nhat True\nghost True\n");
}

// Kits converted straight into one destination folder each keep their own
// instrument, named after the kit, not after the folder.
TEST_F(KitDriver, KitsConvertedIntoOneFolderEachKeepTheirInstrument)
{
    scratch.Write("Kits/Rock.kit", KitDocument(Cells()));
    scratch.Write("Kits/Jazz.kit", KitDocument(KitCellText("lowKey=\"36\" highKey=\"36\"",
                                                           KitLayerText("..\\Shared\\clap.wav"))));
    for (const char* kit : {"Kits/Rock.kit", "Kits/Jazz.kit"}) {
        ASSERT_EQ(Run(kit, true, 1), 2) << kit;
        ASSERT_EQ(handed.paths.size(), 1u) << kit;
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("out/Rock.vqi")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("out/Jazz.vqi")));
}

// A layer whose file is not in double quotes names no sample, in the
// listing, the search for samples and the zones alike: it is not looked
// for under a name made of the text around it.
TEST_F(KitDriver, ALayerWithoutAFileInDoubleQuotesNamesNoSample)
{
    scratch.Write("Kits/Rock.kit",
                  KitDocument(KitCellText("lowKey=\"36\" highKey=\"36\"",
                                          KitLayerText("kick.wav") +
                                              "<Sample file='snare.wav' lowVelo=\"0\" highVelo=\"127\"/>")));
    ASSERT_EQ(Run("Kits/Rock.kit", false), 2);
    EXPECT_EQ(handed.paths, std::vector<std::string>{scratch.Os("Kits/Rock samples/kick.wav")});
    ASSERT_EQ(Run("Kits/Rock.kit", true), 2);
    ASSERT_EQ(handed.paths.size(), 1u);
    EXPECT_EQ(handed.paths[0], scratch.Os("out/kit/Rock.vqi"));
}

int KitSeeProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(N(entries[0].text));
    return 0;
}

// The conversion shows which kit it converts from its start on.
TEST_F(KitDriver, TheFirstProgressMessageNamesTheKit)
{
    scratch.Write("Kits/Rock.kit", KitDocument(Cells()));
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    std::vector<std::string> texts;
    ProgressSink sink{1, entries, KitSeeProgress, &texts, 256};
    ConversionOptions options{};
    int32_t targetKind = 271, position = 0;
    SamplerObjectList written;
    TranslationCall call;
    call.sourcePath = scratch.Path("Kits/Rock.kit");
    call.fileType = 263;
    call.position = &position;
    call.programFolder = scratch.Path("out");
    call.sampleFolder = scratch.Path("out");
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    EXPECT_EQ(ConvertPercivoKit(call), 2);
    FreeProgressEntries(entries, 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Converting \"Rock\"");
}

TEST_F(KitDriver, KitsWithoutLayersOrWithAQuoteNeverClosedWriteNothing)
{
    // A conversion that wrote nothing is answered as one not supported.
    scratch.Write("Kits/Empty.kit", KitDocument(KitCellText("label=\"x\"", "")));
    ASSERT_EQ(Run("Kits/Empty.kit", true), 1);
    EXPECT_TRUE(handed.paths.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("out/kit/Empty.vqi")));

    std::string cut = KitDocument(Cells());
    cut.erase(cut.find("snare.wav") + 9, 1);
    scratch.Write("Kits/Cut.kit", cut);
    ASSERT_EQ(Run("Kits/Cut.kit", true), 1);
    EXPECT_TRUE(handed.paths.empty());
    FlushSessionLog();
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("Cut.kit: a quoted value in the element at character"),
              std::string::npos);
    // Nor does it list anything.
    Run("Kits/Cut.kit", false);
    EXPECT_TRUE(handed.names.empty());
}

// A quote outside the elements the converter reads (a comment's inch mark)
// leaves the kit whole.
TEST_F(KitDriver, AStrayQuoteOutsideTheElementsCostsNothing)
{
    std::string kit = KitDocument(Cells());
    kit.insert(kit.find("<SampleSlot"), "<!-- the 14\" snare -->\n");
    scratch.Write("Kits/Rock.kit", kit);
    ASSERT_EQ(Run("Kits/Rock.kit", true), 2);
    EXPECT_TRUE(std::filesystem::exists(scratch.Os("out/kit/Rock.vqi")));
    Run("Kits/Rock.kit", false);
    EXPECT_EQ(handed.names.size(), 5u);
}

} // namespace
