// Sliced loops read and cut: ACID WAV files, Apple Loops AIFF files and
// Zero-X grids made by python around sox-made audio; every slice file read
// by libsndfile equals numpy's cut of the source frames, and malformed
// tables are cut or refused.

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/slices/SliceFiles.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Puts one space between values and none at the ends, so {0, 300} becomes "0 300". An empty list
// gives an empty text, which is how the tables below state that no slice was read.
std::string Joined(const std::vector<int32_t>& values)
{
    std::string text;
    for (int32_t v : values)
        text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

struct LoopCase {
    const char* name;      // the source file in the scratch folder
    FileType type;
    const char* starts;    // the start frames python stored, as a list, and the end
    int slices;            // slices expected
    float tempo;
    int numerator, denominator, rootKey;
};

// Writes the loops; for each case and slice k "<name>.cut<k>.npy" holds
// numpy's cut of the stored frames.
const char* const LoopCases = R"py(
out = sys.argv[1]
def save_cuts(name, frames, starts, last):
    bounds = list(starts) + [last]
    for k in range(len(starts)):
        numpy.save('%s/%s.cut%d.npy' % (out, name, k + 1), frames[bounds[k]:bounds[k + 1]])
f = audio(1, 16, 44100, 5000, 1)
acid_wav(out + '/acid16.wav', f, 16, 44100, [0, 1000, 2501, 4000], tempo=97.5, sig=(3, 4))
save_cuts('acid16', f, [0, 1000, 2501, 4000], 5000)
f = audio(2, 24, 48000, 3001, 2)
acid_wav(out + '/acid24.wav', f, 24, 48000, [0, 7, 1500])
save_cuts('acid24', f, [0, 7, 1500], 3001)
f = audio(1, 16, 44100, 88200, 3)
apple_aiff(out + '/apple16.aif', f, 16, 44100, [0, 22050, 44100, 66150])
save_cuts('apple16', f, [0, 22050, 44100, 66150], 88200)
f = audio(2, 24, 44100, 88200, 4)
apple_aiff(out + '/apple24.aif', f, 24, 44100, [0, 30000, 60001], basc=(4, 48, 6, 8))
save_cuts('apple24', f, [0, 30000, 60001], 88200)
f = audio(2, 16, 44100, 4000, 5)
acid_wav(out + '/grid.wav', f, 16, 44100, [])
zero_x(out + '/grid.zgr', 'grid.wav', [3000, 0, 1200, 4000, 650], 987654, 133.0, extras=(50, 5, 4))
save_cuts('grid', f, [0, 650, 1200, 3000], 4000)
zero_x(out + '/inner.zgr', 'grid.wav', [3000, 0, 1200, 1200, 3500, 650], 987654, 133.0, extras=(50, 5, 4))
save_cuts('inner', f, [0, 650, 1200, 3000], 3500)
)py";

// Each source is read twice: with map off the starts come back as numbers, with map on the slices
// are written as files. The comparison with numpy's cuts is gathered as python text along the way
// and run once at the end, so the slice files have to stay in the scratch folder until then.
TEST(SliceFiles, SlicesTileTheDataAndEqualNumpysCut)
{
    const ScratchFolder scratch;
    // LoopCases calls functions that SliceFileMaker has to define first, and takes the folder to
    // write to from the sys.argv set in front of both.
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + LoopCases);
    const std::vector<LoopCase> cases = {
        {"acid16.wav", 198, "0 1000 2501 4000 to 5000", 4, 97.5f, 3, 4, 60},
        {"acid24.wav", 198, "0 7 1500 to 3001", 3, 120.0f, 4, 4, 60},
        // 88200 frames at 44100 Hz of 16 beats, or of the 4 beats basc says.
        {"apple16.aif", 199, "0 22050 44100 66150 to 88200", 4, 480.0f, 4, 4, 60},
        {"apple24.aif", 199, "0 30000 60001 to 88200", 3, 120.0f, 6, 8, 60},
        // Five positions stored out of order give four slices.
        {"grid.zgr", 364, "0 650 1200 3000 to 4000", 4, 133.0f, 5, 4, 50},
        // A repeated position adds no slice and stops none; the last
        // position, short of the data's end, ends the last slice.
        {"inner.zgr", 364, "0 650 1200 3000 to 3500", 4, 133.0f, 5, 4, 50},
    };
    std::string check = "import numpy, soundfile\nproblems = []\n";
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::filesystem::path(c.name).stem().string();
        for (bool map : {false, true}) {
            SliceReading reading;
            FileType type = -1;
            const std::string folder = stem + (map ? "-map" : "-off");
            scratch.Write(folder + "/.keep", "");
            const int result = ReadSliceFile(scratch.Path(c.name), scratch.Path(folder), type, 198, map, reading);
            ASSERT_EQ(result, 2);
            EXPECT_EQ(type, c.type);
            // The comparison is exact, which works because these tempos have exact float forms.
            // The 480 of apple16 is 88200 / 44100 = 2 seconds for 16 beats, so 8 beats a second
            // times 60; with 4 beats apple24 comes to 120.
            EXPECT_EQ(reading.tempo, c.tempo);
            EXPECT_EQ(reading.numerator, c.numerator);
            EXPECT_EQ(reading.denominator, c.denominator);
            // The root key is compared for the ACID and Zero-X sources; the 60 in the two Apple
            // Loops rows takes no part.
            if (c.type != 199) {
                EXPECT_EQ(reading.rootKey, c.rootKey);
            }
            if (!map) {
                // With map off the starts and the end are returned in the reading, e.g. "0 7 1500"
                // and 3001 make "0 7 1500 to 3001", and sliceFiles holds a single entry.
                EXPECT_EQ(Joined(reading.sliceStarts) + " to " + std::to_string(reading.slicesEnd), c.starts);
                ASSERT_EQ(reading.sliceFiles.size(), 1u);
                continue;
            }
            EXPECT_TRUE(reading.sliceStarts.empty());
            // Entry 0 is not a slice, so a loop of 4 slices has 5 entries and slice k is entry k.
            // The size is asserted because the loop below indexes up to that number.
            ASSERT_EQ(reading.sliceFiles.size(), static_cast<std::size_t>(c.slices) + 1);
            for (int k = 1; k <= c.slices; ++k) {
                const std::string file = folder + "/" + stem + " Slice " + std::to_string(k) + ".wav";
                EXPECT_EQ(N(reading.sliceFiles[static_cast<std::size_t>(k)]), N(scratch.Path(file)));
                // Reading as int32 puts the stored bits at the top of the word, so a shift by 16
                // for PCM_16 or 8 for PCM_24 gets the original values back. The shapes are
                // compared first, so arrays of different lengths are reported without being
                // compared value by value.
                check += "a, _ = soundfile.read('" + scratch.Os(file) + "', dtype='int32', always_2d=True)\n"
                         "b = numpy.load('" + scratch.Os(stem + ".cut" + std::to_string(k) + ".npy") + "')\n"
                         "bits = {'PCM_16': 16, 'PCM_24': 24}[soundfile.info('" + scratch.Os(file) + "').subtype]\n"
                         "if a.shape != b.shape or not (a >> (32 - bits) == b).all(): problems.append('" + file +
                         "')\n";
            }
        }
    }
    check += "print(len(problems), problems)\n";
    EXPECT_EQ(RunPython(check), "0 []\n");
}

// The same frames go in once from a big-endian AIFF and once from a little-endian WAV; both are
// asked for as kind 199, so the WAV source has to have its bytes swapped on the way.
TEST(SliceFiles, AiffSlicesWrittenAsAiffKeepTheirBytesInBigEndianOrder)
{
    const ScratchFolder scratch;
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + R"py(
f = audio(2, 24, 44100, 1000, 7)
apple_aiff(sys.argv[1] + '/a.aif', f, 24, 44100, [0, 400])
acid_wav(sys.argv[1] + '/w.wav', f, 24, 44100, [0, 400])
numpy.save(sys.argv[1] + '/tail.npy', f[400:])
)py");
    for (const char* name : {"a.aif", "w.wav"}) {
        SliceReading reading;
        FileType type = -1;
        ASSERT_EQ(ReadSliceFile(scratch.Path(name), scratch.Path(""), type, 199, true, reading), 2);
        // Entry 0 and the two slices that start at 0 and 400.
        ASSERT_EQ(reading.sliceFiles.size(), 3u);
        EXPECT_EQ(PathUtil::GetExtensionLower(reading.sliceFiles[2]), u".aif");
    }
    // Slice 2 runs from frame 400 to the end, the same part as tail.npy; the shift by 8 takes the
    // 24-bit values out of the int32 words.
    EXPECT_EQ(RunPython("import numpy, soundfile\nb = numpy.load('" + scratch.Os("tail.npy") + "')\n"
                        "for n in ('a', 'w'):\n"
                        "    a, _ = soundfile.read('" + scratch.Os("") + "/' + n + ' Slice 2.aif', dtype='int32', always_2d=True)\n"
                        "    print((a >> 8 == b).all())\n"),
              "True\nTrue\n");
}

TEST(SliceFiles, MalformedTablesAreCutOrRefusedWithALogLine)
{
    const ScratchFolder scratch;
    // cut.zgr loses its last two bytes while positions_last puts the table at the end, so the
    // fourth position is left half there. The later files are made from those shortened bytes: 38
    // bytes of them, a path length of 5000, and the Positions tag laid over the first nine bytes.
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + std::string(SliceFileMaker) + R"py(
o = sys.argv[1]
f = audio(1, 16, 44100, 1000, 8)
acid_wav(o + '/past.wav', f, 16, 44100, [0, 300], count=50)
acid_wav(o + '/huge.wav', f, 16, 44100, [0, 300], count=0x7fffffff)
acid_wav(o + '/negative.wav', f, 16, 44100, [0, 300], count=-3)
acid_wav(o + '/unsorted.wav', f, 16, 44100, [0, 500, 300, 900])
acid_wav(o + '/below.wav', f, 16, 44100, [-20, 300])
acid_wav(o + '/beyond.wav', f, 16, 44100, [0, 600, 1000, 1200])
apple_aiff(o + '/huge.aif', f, 16, 44100, [0, 300], count=0x7ffffff0)
acid_wav(o + '/grid.wav', f, 16, 44100, [])
zero_x(o + '/cut.zgr', 'grid.wav', [500, 0, 900, 700], 4242, 120.0, positions_last=True)
data = open(o + '/cut.zgr', 'rb').read()
open(o + '/cut.zgr', 'wb').write(data[:-2])
zero_x(o + '/negative.zgr', 'grid.wav', [500, -40, 900, 0], 4242, 120.0)
zero_x(o + '/repeated.zgr', 'grid.wav', [0, 100, 100, 200, 300], 4242, 120.0)
zero_x(o + '/nokey.zgr', 'grid.wav', [0, 500, 900], 0, 120.0)
zero_x(o + '/nowav.zgr', 'absent.wav', [0, 500, 900], 4242, 120.0)
data = open(o + '/cut.zgr', 'rb').read()
open(o + '/short.zgr', 'wb').write(data[:38])
at = data.find(b'Wav Path')
open(o + '/longpath.zgr', 'wb').write(data[:at + 8] + struct.pack('<i', 5000) + data[at + 12:])
open(o + '/tag0.zgr', 'wb').write(b'Positions' + data[9:])
)py");
    struct Case {
        const char* name;
        int result;
        const char* starts;
        const char* log;
    };
    // Positions of a grid are sorted before they are cut into slices. For negative.zgr they are
    // -40, 0, 500, 900: -40 is dropped, 0 and 500 start slices and 900 ends the last. An ACID list
    // is not sorted, so unsorted.wav stops at 300 and its 900 is not taken either.
    const std::vector<Case> cases = {
        {"past.wav", 2, "0 300", "the strc chunk holds 2 of 50 records"},
        {"huge.wav", 2, "0 300", "the strc chunk holds 2 of 2147483647 records"},
        {"negative.wav", 2, "", "the strc chunk holds a negative count"},
        {"unsorted.wav", 2, "0 500", "slice start 300 does not follow the one before"},
        {"below.wav", 2, "", "slice start -20 does not follow the one before"},
        // A start at the end of the data or past it gives no slice.
        {"beyond.wav", 2, "0 600", "slice 3 starts at frame 1000 of 1000"},
        {"huge.aif", 2, "0 300", "the trns chunk holds 2 of"},
        // Three whole positions of four: the last of them ends the slices.
        {"cut.zgr", 2, "0 500", "the Positions chunk holds 3 of 4"},
        {"negative.zgr", 2, "0 500", "slice start -40 lies before the data"},
        {"repeated.zgr", 2, "0 100 200", "the slice at frame 100 holds no frames"},
        {"nokey.zgr", 3, "", ""},
        {"nowav.zgr", 3, "", ""},
        {"short.zgr", 3, "", "a grid of 38 bytes holds no tempo"},
        {"longpath.zgr", 3, "", ""},
        {"tag0.zgr", 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliceReading reading;
        FileType type = -1;
        // A refused file gives 3. One whose table is cut gives 2, even when no start is left, as
        // for negative.wav. Map is off, so the surviving starts are in the reading.
        EXPECT_EQ(ReadSliceFile(scratch.Path(c.name), scratch.Path(""), type, 198, false, reading), c.result);
        EXPECT_EQ(Joined(reading.sliceStarts), c.starts);
        if (*c.log) {
            // The whole session log is searched, not just the lines of this case, so an expected
            // text should be one that no other case writes.
            EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.log), std::string::npos);
        }
    }
}

} // namespace
