// LM-4 drum kits: the level and pan rules against a python model, pad
// lines into zones, the kit through the built library into a patch that
// xmllint accepts, and the listing of the kit's samples.

#include "converter/sources/CSamplerObject.h"
#include "converter/files/PathUtil.h"
#include "converter/interface/SamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/lm4/Lm4Kit.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include <filesystem>
#include <sstream>

namespace {

// Checks MapLm4Levels twice: against six pairs worked out by hand, then against a Python model
// over every pair of a value list. The model turns each side into a step from -96 to 12 and
// derives volume and pan from the two steps.
TEST(Lm4Levels, LevelPairsFollowTheStepRulesOfAPythonModel)
{
    struct Case {
        double left, right;
        int volume, pan;
    };
    // The worked cases: unity, one side halved, opposite sides, a level far
    // below the scale's floor.
    const std::vector<Case> cases = {{1.0, 1.0, 0, 0},  {0.0, 0.0, 0, 0},   {0.5, 1.0, -9, -7},
                                     {1.0, 0.5, 3, 7},  {2.0, 0.5, 12, 0},  {0.01, 1.0, -144, -127}};
    for (const Case& c : cases) {
        const Lm4Level level = MapLm4Levels(c.left, c.right);
        EXPECT_EQ(level.volume, c.volume) << c.left << " " << c.right;
        EXPECT_EQ(level.pan, c.pan) << c.left << " " << c.right;
    }

    // The list covers both sides of the special values 0 and 1, steps beyond both limits, and
    // negative levels. A negative level takes the below-one branch and can give a positive step:
    // -0.5 gives trunc(6) = 6.
    const std::vector<double> values = {0.0, 0.01, 0.03, 0.1, 0.25, 0.3, 0.5, 0.7, 0.99, 1.0,
                                        1.01, 1.5, 2.0, 3.3, 4.0, 5.0, 7.5, 40.0, -0.5, -2.0,
                                        // Steps far beyond the integer range.
                                        1e-12, 1e20, -1e20};
    std::string script = "import math, numpy\nvalues = [";
    for (double v : values) {
        char text[32];
        // Seventeen significant digits carry a double through text unchanged, so the model works
        // on the same values as the C++ code.
        std::snprintf(text, sizeof text, "%.17g,", v);
        script += text;
    }
    // The model divides in single precision on purpose: int() cuts toward zero, so a quotient
    // rounded differently near a whole number would change the result by one. It prints one line
    // for each pair, the left value in the outer loop.
    script += R"py(]
def step(v):
    s = 0 if v in (0.0, 1.0) else (math.trunc(-3 / v) if v < 1.0 else math.trunc(v * 3))
    return max(-96, min(12, s))
for l in values:
    for r in values:
        if (l == 1.0 and r == 1.0) or (l == 0.0 and r == 0.0):
            print(0, 0)
            continue
        sl, sr = step(l), step(r)
        diff = numpy.float32(sl - sr)
        volume = sl - int(diff / numpy.float32(-2))
        pan = 0
        if sl > 0 and sr > 0:
            pan = int(diff / numpy.float32(12) * numpy.float32(127))
        elif sl <= 0 and sr <= 0:
            pan = int(diff / numpy.float32(96) * numpy.float32(127))
        print(volume, pan)
)py";
    std::istringstream model(RunPython(script));
    // The loops must run in the order the script prints, left outside and right inside, or results
    // are compared with the wrong pair. The ASSERT stops the test if the script printed too
    // little.
    for (double left : values)
        for (double right : values) {
            int volume = 0, pan = 0;
            ASSERT_TRUE(model >> volume >> pan);
            const Lm4Level level = MapLm4Levels(left, right);
            EXPECT_EQ(level.volume, volume) << left << " " << right;
            EXPECT_EQ(level.pan, pan) << left << " " << right;
        }
}

// Cuts a pad line into the trimmed fields MapLM4Zone takes, so the cases can be written as kit
// lines.
TextList Fields(const std::string& line)
{
    TextList fields;
    TextUtil::SplitAndTrim(U(line), u",", fields);
    return fields;
}

// Counting fields from 0, the cases show field 1 as the sample start, 3 the root key, 5 the file
// name, 6 and 7 the velocities, 8 and 9 the keys, 10 and 11 the left and right levels, 12 the
// voice group and 13 its voice limit.
TEST(Lm4Zone, PadFieldsFillTheZone)
{
    const ScratchFolder scratch;
    // A real file is needed because the zone takes its sample rate from the header; 22050 is
    // checked at the end.
    RunCommand("sox -n -r 22050 -b 16 -c 1 '" + scratch.Os("kick.wav") + "' synth 0.01 sine 100");
    // The first row's file exists and the second's does not. "hat.wav" must still be matched by
    // name and give index 1.
    const FileTable table = {{scratch.Path("kick.wav"), u"", u"0", u""}, {u"C:\\gone\\hat.wav", u"", u"1", u""}};
    struct Case {
        const char* line;
        int lowKey, highKey, root, lowVelocity, highVelocity, group, voices, mode;
        const char* file;
        int index;
    };
    // Expected values follow the members of Case: low key, high key, root, velocities, group,
    // voices, mode, file, index. Groups 0 and -1 both come out as -1, and the voice limit then
    // counts for nothing: the tom line asks for 4 voices and gets 0.
    const std::vector<Case> cases = {
        // Keys 0 and 0 lie on the root key alone; velocities 0 and 0 open.
        {"0,12,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0", 36, 36, 36, 0, 127, -1, 0, 0, "kick", 0},
        // Velocities below 4 start at 0; a group of limit 1 is monophonic.
        {"0,0,0,40,0,kick.wav,2,100,30,50,1.0,1.0,3,1,0", 30, 50, 40, 0, 100, 3, 1, 1, "kick", 0},
        {"0,0,0,40,0,hat.wav,20,90,30,50,1.0,1.0,2,4,0", 30, 50, 40, 20, 90, 2, 4, 0, "hat", 1},
        // A name in no row is referenced as written.
        {"0,0,0,40,0,tom.wav,20,90,30,50,1.0,1.0,-1,4,0", 30, 50, 40, 20, 90, -1, 0, 0, "tom", 0},
        // Fields past the integer range: their sums neither overflow nor
        // wrap to 0, so the ranges stay as read for the writer to limit.
        {"0,0,0,40,0,kick.wav,-3000000000,-3000000000,-3000000000,-3000000000,1.0,1.0,0,0,0", INT_MIN, INT_MIN, 40, 0, INT_MIN, -1, 0, 0, "kick", 0},
        {"0,0,0,40,0,kick.wav,3000000000,5,3000000000,5,1.0,1.0,0,0,0", INT_MAX, 5, 40, INT_MAX, 5, -1, 0, 0, "kick", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CVantrelStruct zone;
        ASSERT_EQ(MapLM4Zone(zone, Fields(c.line), table), 2);
        const CWAVFileInfo& s = zone.sample;
        EXPECT_EQ(s.lowKey, c.lowKey);
        EXPECT_EQ(s.highKey, c.highKey);
        EXPECT_EQ(s.rootKey, c.root);
        EXPECT_EQ(s.lowVelocity, c.lowVelocity);
        EXPECT_EQ(s.highVelocity, c.highVelocity);
        EXPECT_EQ(zone.voiceGroup, c.group);
        EXPECT_EQ(zone.maxVoices, c.voices);
        EXPECT_EQ(zone.voiceMode, c.mode);
        EXPECT_EQ(s.sampleIndex, c.index);
        // The envelope intensity and release are the same for each case, whatever its fields say.
        EXPECT_EQ(zone.ampEnvIntensity, 127);
        EXPECT_EQ(zone.ampRelease, 10.0f);
        // Compared without folder and extension, since a located sample gets a full path in the
        // scratch folder while an unlisted one keeps its written name.
        EXPECT_EQ(N(PathUtil::RemoveExtension(PathUtil::GetFileName(zone.samplePath))), c.file);
    }
    CVantrelStruct zone;
    MapLM4Zone(zone, Fields("0,12,0,36,0,kick.wav,0,0,0,0,0.5,1.0,0,0,0"), table);
    EXPECT_EQ(zone.samplePath, table[0][0]);
    EXPECT_EQ(zone.sample.sampleRate, 22050) << "the header of the located file is read";
    EXPECT_EQ(zone.sample.sampleStart, 12);
    // Levels 0.5 and 1.0 give the same -9 and -7 as in the level test above, here carried into the
    // zone.
    EXPECT_EQ(zone.zoneVolume, -9.0);
    EXPECT_EQ(zone.zonePan, -7);
}

TEST(Lm4Kit, LinesSplitAtCarriageReturnLineFeedAndOnlyFifteenFieldsArePads)
{
    Lm4Kit kit;
    // Two lines are too few even with the marker present, and an empty text is refused as well.
    EXPECT_FALSE(ReadLm4Kit(u"C:\\kits\\a.txt", u"vst samples,\r\nsecond", kit));
    EXPECT_FALSE(ReadLm4Kit(u"C:\\kits\\a.txt", u"", kit));
    // The marker is matched whatever its case. Of the four pad lines, b has 14 fields and c has
    // 16, so only a and d remain; d also shows that the last line needs no line end.
    const std::u16string text = u"VST Samples,1\r\nheader line\r\nDrums\\ \r\n"
                                u"0,0,0,36,0,a.wav,0,0,0,0,1,1,0,0,0\r\n"
                                u"0,0,0,36,0,b.wav,0,0,0,0,1,1,0,0\r\n"
                                u"0,0,0,36,0,c.wav,0,0,0,0,1,1,0,0,0,0\r\n"
                                u"1,2,3,4,5,d.wav,7,8,9,10,11,12,13,14,15";
    ASSERT_TRUE(ReadLm4Kit(u"C:\\kits\\a.txt", text, kit));
    // The third line is taken relative to the kit's own folder, without its trailing space and
    // backslash.
    EXPECT_EQ(N(kit.sampleFolder), "C:\\kits\\Drums");
    ASSERT_EQ(kit.pads.size(), 2u);
    EXPECT_EQ(N(kit.pads[0][5]), "a.wav");
    EXPECT_EQ(N(kit.pads[1][5]), "d.wav");
}

// The kit's lines, CR LF separated: a title, a header and the folder line,
// then the pads (a 14- and a 16-field line among them).
std::string KitText(const std::string& folderLine)
{
    // Six pad lines, of which the first four have fifteen fields. The kick is used twice, and
    // gone.wav is a file the tests never create.
    return "vst samples,LM-4 kit\r\nname,pitch,level\r\n" + folderLine +
           "\r\n"
           "0,0,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0\r\n"
           "0,0,0,38,0,snare.wav,10,120,37,39,0.5,1.0,2,1,0\r\n"
           "0,0,0,42,0,kick.wav,1,64,42,42,1.0,0.5,0,0,0\r\n"
           "0,0,0,44,0,gone.wav,0,0,0,0,2.0,0.5,0,0,0\r\n"
           "0,0,0,46,0,snare.wav,0,0,0,0,1.0,1.0,0,0\r\n"
           "0,0,0,48,0,snare.wav,0,0,0,0,1.0,1.0,0,0,0,0\r\n";
}

// Each zone of the patch as "lowKey-highKey root lowVel-highVel file" (the
// file relative to the base folder, velocities from 1 as the writer keeps
// them) and whether that file exists, then xmllint's verdict.
const char* const PatchZones = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import subprocess, sys, zlib, os
import xml.etree.ElementTree as ET
from stored_paths import sample_path
patch, base = sys.argv[1:3]
text = zlib.decompress(open(patch, 'rb').read()[170:])
open(patch + '.xml', 'wb').write(text)
root = ET.fromstring(text)
for zone in root.iter('V2_Zone'):
    v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
    value = zone.find("Sample/V[@name='file_ex2']").get('value')
    path = os.path.relpath(sample_path(os.path.dirname(patch), value), base)
    print('%s-%s %s %s-%s %s %s' % (v['lowKey'], v['highKey'], v['rootKey'], v['lowVelocity'], v['highVelocity'],
                                    path, 'found' if os.path.exists(os.path.join(base, path)) else 'missing'))
lint = subprocess.run(['xmllint', '--noout', patch + '.xml'], capture_output=True, text=True)
print('lint', lint.returncode, lint.stderr.strip())
)py";

// Runs kits through the entry point the base class provides and collects the paths it reports.
// Each test gets a fresh fixture, and so its own scratch folder.
class Lm4Library : public ConverterLibraryTest {
protected:
    int Convert(const std::string& kit, const std::string& folder, std::vector<std::string>& paths)
    {
        // The request holds raw pointers into these strings, so they must stay alive and unchanged
        // until the entry call returns.
        std::u16string source = U(kit), display = U(std::filesystem::path(kit).filename().string()),
                       programs = U(folder);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        // The same kind number that ListKit gives its kits.
        request.FileType = 281;
        request.Translate = 1;
        ConversionOptions options{};
        paths.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, Collect, &paths);
    }

    // Static, so that it can be passed as a plain callback; the path list travels through the
    // context pointer.
    static int Collect(const SamplerObject* items, int32_t count, void* context)
    {
        auto& paths = *static_cast<std::vector<std::string>*>(context);
        // Each path is converted into a string of the test's own, so nothing depends on the items
        // after the callback returns.
        for (int i = 0; i < count; ++i)
            paths.push_back(N(items[i].SourcePath));
        return 0;
    }

    ScratchFolder scratch;
};

TEST_F(Lm4Library, AKitBecomesOneInstrumentReferencingItsSamples)
{
    // Writing a placeholder creates the Drums folder, which sox needs before it can write there.
    scratch.Write("kits/Drums/.keep", "");
    // The two samples differ in rate, depth and channel count, so one kit mixes formats.
    RunCommand("sox -n -r 44100 -b 16 -c 1 '" + scratch.Os("kits/Drums/kick.wav") + "' synth 0.02 sine 100 && "
               "sox -n -r 48000 -b 24 -c 2 '" + scratch.Os("kits/Drums/snare.wav") + "' synth 0.02 sine 300");
    scratch.Write("kits/Rock.txt", KitText("Drums\\ "));
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("kits/Rock.txt"), scratch.Os("out"), paths), 2);
    ASSERT_EQ(paths.size(), 1u);
    // The kit's file name without its extension names both the folder and the patch in it.
    EXPECT_EQ(paths[0], scratch.Os("out/Rock/Rock.vqi"));
    // The script reads its arguments from sys.argv, so a line put in front of it sets them: the
    // patch, then the folder that paths are shown relative to.
    const std::string zones = RunPython("import sys\nsys.argv = ['zones', '" + paths[0] + "', '" + scratch.Os("kits") + "']\n" + PatchZones);
    // The pads with 14 and 16 fields leave no zone, while the missing sample keeps its zone and
    // its reference. The kick at key 42 has low velocity 1, which is read as 0 and written as 1.
    // The space after "lint 0" is the separator before xmllint's empty error text.
    EXPECT_EQ(zones, "36-36 36 1-127 Drums/kick.wav found\n"
                     "37-39 38 10-120 Drums/snare.wav found\n"
                     "42-42 42 1-64 Drums/kick.wav found\n"
                     "44-44 44 1-127 Drums/gone.wav missing\n"
                     "lint 0 \n");
}

TEST_F(Lm4Library, AKitOfFewerThanThreeLinesIsRefused)
{
    // The marker and a valid pad, but no header or folder line between them.
    scratch.Write("kits/Short.txt", "vst samples,\r\n0,0,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0");
    std::vector<std::string> paths;
    // A refusal returns 1, where a conversion returns 2, and it neither calls back nor leaves a
    // patch behind.
    EXPECT_EQ(Convert(scratch.Os("kits/Short.txt"), scratch.Os("out"), paths), 1);
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("out/Short/Short.vqi")));
}

// Lists a kit without converting it, one text row for each item, so a whole listing can be
// compared at once. Only the file name of the path is shown, because the scratch folder differs
// between runs.
std::string ListKit(const std::u16string& path, bool firstOnly)
{
    CSamplerObject request;
    request.SetPathAndName(u"kit", path);
    request.FileType = 281;
    SamplerObjectList result;
    EnumerateSource(result, request, false, firstOnly);
    std::string lines;
    // The flags are cast to int so that they print as digits; "00" means both are off.
    for (const auto& item : result)
        lines += N(item->DisplayName) + " | " + N(PathUtil::GetFileName(item->SourcePath)) + " | " +
                 std::to_string(item->FileType) + " | " + std::to_string(int(item->FlagH)) +
                 std::to_string(int(item->IsFolder)) + "\n";
    return lines;
}

TEST(Lm4Listing, EachSampleOnceWithTheKindOfTheFileFound)
{
    const ScratchFolder scratch;
    // The kit asks for snare.wav but the folder holds snare.aif, so the listing has to find the
    // file under another extension.
    scratch.Write("Drums/kick.wav", "RIFF");
    scratch.Write("Drums/snare.aif", "FORM");
    scratch.Write("kit.txt", KitText("Drums\\ "));
    // The kick appears once although two pads use it. The snare takes the name and kind 199 of the
    // file found, and gone.wav, which is not there, is listed as written with kind 198.
    EXPECT_EQ(ListKit(scratch.Path("kit.txt"), false), "kick.wav | kick.wav | 198 | 00\n"
                                                        "snare.aif | snare.aif | 199 | 00\n"
                                                        "gone.wav | gone.wav | 198 | 00\n");
    EXPECT_EQ(ListKit(scratch.Path("kit.txt"), true), "kick.wav | kick.wav | 198 | 00\n");
    // Complete apart from its first words, so the marker alone decides.
    scratch.Write("other.txt", "drum samples,\r\nx\r\nDrums\\ \r\n0,0,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0\r\n");
    EXPECT_EQ(ListKit(scratch.Path("other.txt"), false), "") << "without the marker";
    // The same two-line kit the conversion refuses; here it gives an empty list.
    scratch.Write("short.txt", "vst samples,\r\n0,0,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0");
    EXPECT_EQ(ListKit(scratch.Path("short.txt"), false), "");
}

} // namespace
