// A single Akai sample converted through the library's entry: from a disk
// image, an ".s" file and a volume file, as WAV and as AIFF, read back by
// libsndfile (python) against the words the writer put on the disk.

#include "converter/dispatch/Session.h"
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

// What the callback was given, copied so that it can be checked after the conversion has returned.
struct Handed {
    std::vector<std::string> paths;
    std::vector<int32_t> kinds;
};

// The context has to point to a Handed, as it does in the calls below, because the cast is
// unchecked. Items are appended over all calls, so back() is the last one handed over.
int SeeItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<Handed*>(context);
    for (int i = 0; i < count; ++i) {
        handed.paths.push_back(N(items[i].SourcePath));
        handed.kinds.push_back(items[i].FileType);
    }
    return 0;
}

TEST(AkaiSampleDriver, ASampleFromAnImageAFileOrAVolumeFileBecomesOneFile)
{
    ScratchFolder scratch;
    mkdir(scratch.Os("out").c_str(), 0700);
    // OTHER goes into the volume ahead of PIANO C3, so a conversion that took the first object
    // would show in the words. The script prints the volume's start in units of 512 bytes, 16 to a
    // block of 8192.
    const std::string location = RunPython(
        std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
        "from akai_media import *\n"
        "disk = Disk([256])\n"
        "v = disk.partitions[0].volume('VOL', 1)\n"
        "words = [(i * 97) % 20000 - 10000 for i in range(5000)]\n"
        "other = v.add('OTHER', S1000_SAMPLE, sample_object('OTHER', words[:100]))\n"
        "e = v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', words, rate=32000, root=50))\n"
        "disk.write(r'" + scratch.Os("disk.img") + "')\n"
        "open(r'" + scratch.Os("PIANO C3.s") + "', 'wb').write(e['data'])\n"
        "open(r'" + scratch.Os("vol.ak1") + "', 'wb').write(volume_image(v.entries))\n"
        "print(v.start_block * 16)\n");
    // The locators depend on the source. For the disk image the volume locator is the printed
    // start; for the volume file the partition locator is 24, the byte offset of the second
    // directory slot, where PIANO C3 stands; the ".s" file is a single object and needs neither.
    struct Case {
        std::string source;
        FileType type;
        int32_t partition, volume;
        int aiff;
        std::string file;
    } cases[] = {
        {"{" + scratch.Os("disk.img") + "}\\Partition A\\VOL\\PIANO C3", 37, 0, std::stoi(location), 0, "PIANO C3.wav"},
        {scratch.Os("PIANO C3.s"), 201, 0, 0, 1, "PIANO C3.aif"},
        {scratch.Os("vol.ak1"), 37, 24, 0, 0, "PIANO C3.wav"},
    };
    for (const Case& c : cases) {
        // The first and third case write the same file name, so a file left from the first could
        // otherwise pass for the third's.
        std::filesystem::remove_all(scratch.Os("out"));
        mkdir(scratch.Os("out").c_str(), 0700);
        // The request takes bare pointers into these strings, so they have to stay alive and
        // unchanged until the call returns.
        std::u16string source = U(c.source), display = u"PIANO C3", programs = U(scratch.Os("out"));
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = c.type;
        request.LocatorP = c.partition;
        request.LocatorV = c.volume;
        request.Translate = 1;
        ConversionOptions options{};
        // Word 17 chooses the format: 0 gives a ".wav" item of kind 198, 1 an ".aif" item of kind
        // 199.
        options.words[17] = c.aiff;
        Handed handed;
        EXPECT_EQ(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed), 2) << c.source;
        // The checks below read back(), which is undefined on an empty vector, so the test has to
        // end here if nothing was handed over.
        ASSERT_FALSE(handed.paths.empty()) << c.source;
        // The dispatcher gives the program folder a subfolder of the item's name.
        EXPECT_EQ(handed.paths.back(), scratch.Os("out/PIANO C3/" + c.file));
        EXPECT_EQ(handed.kinds.back(), c.aiff ? 199 : 198);
        // soundfile gives 16-bit words from either format, so one script serves both, whatever the
        // byte order in the file. The rate of 32000 comes from the sample's header.
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "d, r = sf.read(r'" + handed.paths.back() + "', dtype='int16')\n"
                            "words = [(i * 97) % 20000 - 10000 for i in range(5000)]\n"
                            "print(r, np.array_equal(d, words))\n"),
                  "32000 True\n") << c.source;
    }

    // An ".s" file of 8 MB or more, whose size no directory entry's 24 bits
    // hold: the file's own length is the object's.
    RunPython(std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
              "from akai_media import *\nimport numpy as np\n"
              "n = 4300000\n"
              "words = (np.arange(n) * 97 % 20000 - 10000).astype('<i2')\n"
              "open(r'" + scratch.Os("HUGE.s") + "', 'wb').write(bytes(sample_header('HUGE', n)) + words.tobytes())\n");
    {
        // The 4300000 words take 8600000 bytes, which is above 2^23 = 8388608 even before the
        // header is counted.
        std::filesystem::remove_all(scratch.Os("out"));
        mkdir(scratch.Os("out").c_str(), 0700);
        std::u16string source = U(scratch.Os("HUGE.s")), display = u"HUGE", programs = U(scratch.Os("out"));
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = 201;
        request.Translate = 1;
        ConversionOptions options{};
        Handed handed;
        ASSERT_EQ(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed), 2);
        ASSERT_FALSE(handed.paths.empty());
        // The expected words are built from len(d), so a file cut short would still compare equal;
        // the printed count is what catches that.
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "d, r = sf.read(r'" + handed.paths.back() + "', dtype='int16')\n"
                            "print(len(d), np.array_equal(d, np.arange(len(d)) * 97 % 20000 - 10000))\n"),
                  "4300000 True\n");
    }

    // A destination that cannot hold files: the write's code, and no item.
    scratch.Write("blocked", "a file where the folder should be");
    // The source is the same ".s" file that converted above, so the failure can come only from the
    // destination: a regular file cannot have a subfolder.
    std::u16string source = U(scratch.Os("PIANO C3.s")), display = u"PIANO C3", programs = U(scratch.Os("blocked"));
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 201;
    request.Translate = 1;
    ConversionOptions options{};
    Handed handed;
    EXPECT_NE(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed), 2);
    EXPECT_TRUE(handed.paths.empty());
}

// Lists what lies directly under a source, which is given by the type and locators that a listing
// of the level above hands out. The size is needed for a program inside a volume file and stays 0
// for the other calls.
SamplerObjectList List(const std::u16string& path, int type, int32_t partition, int32_t volume, int32_t location,
                       int32_t size = 0)
{
    CSamplerObject request;
    request.SetPathAndName(u"", path);
    request.FileType = type;
    request.LocatorP = partition;
    request.LocatorV = volume;
    request.LocatorL = location;
    request.LocatorS = size;
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    return items;
}

// The reference points into the list, so the list has to outlive its use.
const CSamplerObject& Named(const SamplerObjectList& items, const std::string& name)
{
    for (const auto& item : items)
        if (N(item->DisplayName) == name)
            return *item;
    // A fatal gtest check cannot be used in a function that returns a value. The failure is
    // recorded instead, and a static object keeps the returned reference valid.
    ADD_FAILURE() << name << " is not listed";
    static const CSamplerObject none;
    return none;
}

// A sample listed under a program, on a medium or in a volume file, converts
// on its own from the item as listed: the sample named, not the volume's
// first object.
TEST(AkaiSampleDriver, SamplesListedUnderAProgramConvertOneAtATime)
{
    ScratchFolder scratch;
    std::istringstream location(RunPython(
        std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
        "from akai_media import *\n"
        "disk = Disk([256])\n"
        "v = disk.partitions[0].volume('VOL', 1)\n"
        "words = [(i * 97) % 20000 - 10000 for i in range(5000)]\n"
        "v.add('PROG', S1000_PROGRAM, program_object('PROG', [['OTHER', 'PIANO C3']]))\n"
        "v.add('OTHER', S1000_SAMPLE, sample_object('OTHER', words[:100]))\n"
        "v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', words, rate=32000))\n"
        "disk.write(r'" + scratch.Os("disk.img") + "')\n"
        "open(r'" + scratch.Os("vol.ak1") + "', 'wb').write(volume_image(v.entries))\n"
        "print(v.start_block * 16)\n"));
    int32_t volume = 0;
    location >> volume;
    const std::u16string volumePath = u"{" + scratch.Path("disk.img") + u"}\\Partition A\\VOL";
    // Listing goes in two steps: the volume (33) or the volume file (208) gives the program item,
    // whose own path and locators then list its samples as type 35. Both lists stay in named
    // variables because the program items are references into them.
    const SamplerObjectList volumeItems = List(volumePath, 33, 0, 0, volume);
    const SamplerObjectList fileItems = List(scratch.Path("vol.ak1"), 208, 0, 0, 0);
    const CSamplerObject& onMedium = Named(volumeItems, "PROG");
    const CSamplerObject& inFile = Named(fileItems, "PROG");
    const SamplerObjectList listed[] = {
        List(onMedium.SourcePath, 35, onMedium.LocatorP, onMedium.LocatorV, onMedium.LocatorL),
        List(inFile.SourcePath, 35, inFile.LocatorP, inFile.LocatorV, inFile.LocatorL, inFile.LocatorS),
    };
    for (const SamplerObjectList& samples : listed) {
        ASSERT_EQ(samples.size(), 2u);
        // The program names OTHER first and PIANO C3 second. OTHER holds the first 100 words of
        // the same sequence, so a mix-up shows in the frame count, not in the values.
        const CSamplerObject& item = *samples[1];
        SCOPED_TRACE(N(item.SourcePath));
        // The distance from the start of the array is the index, 0 or 1. With a folder of its own,
        // the second round cannot pass on the first one's file.
        const std::string out = scratch.Os("out" + std::to_string(&samples - listed));
        mkdir(out.c_str(), 0700);
        std::u16string programs = U(out);
        // The copy keeps the path, type and locators just as they were listed, which is the point
        // of the test; what is added is the destination and the translate flag.
        SamplerObject request = item;
        request.DestProgramPath = programs.data();
        request.Translate = 1;
        ConversionOptions options{};
        Handed handed;
        ASSERT_EQ(GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SeeItems, &handed), 2);
        ASSERT_FALSE(handed.paths.empty());
        EXPECT_EQ(handed.paths.back(), out + "/PIANO C3/PIANO C3.wav");
        EXPECT_EQ(RunPython("import soundfile as sf, numpy as np\n"
                            "d, r = sf.read(r'" + handed.paths.back() + "', dtype='int16')\n"
                            "words = [(i * 97) % 20000 - 10000 for i in range(5000)]\n"
                            "print(r, np.array_equal(d, words))\n"),
                  "32000 True\n");
    }
}

} // namespace
