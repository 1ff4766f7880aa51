// REX loops through the library stand-in: its answers to each call, the
// slices rendered into WAV files equal to a numpy model of the float to
// integer rule, and the refusals without the library or with a container
// it does not accept.

#include "converter/readers/slices/RexLibraryBinding.h"
#include "converter/readers/slices/RexRendering.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/RexLoopMaker.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <limits>
#include <sstream>

namespace {

class RexStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRexLibraryFolderForTesting(REX_LIBRARY_FOLDER);
        // A fatal failure here keeps the test body from running, so the tests may use Calls()
        // without checking the load again.
        ASSERT_EQ(library.Load(), 1);
    }
    void TearDown() override { SetRexLibraryFolderForTesting(""); }

    // GoogleTest builds a new fixture for each test, so no test sees another's binding. Members
    // are destroyed after TearDown, so the folder is reset while this object still exists.
    RexLibrary library;
    ScratchFolder scratch;
};

// Walks the entry points in one long sequence, because many answers depend on what came before:
// the output rate changes slice lengths, a running preview blocks other calls, and Close changes
// the answer to every later call. Moving a step can change the codes expected after it.
TEST_F(RexStandIn, EachCallAnswersByItsRule)
{
    scratch.Write("x", "");
    // Two loops with different traits: one in stereo with creator texts and a second slice of 50
    // frames starting at frame 100, the other in mono without creator texts, needed for the
    // missing-creator answer below.
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("loop.vrx") +
              "', 2, 16, 22050, [(0, 0, 100), (7681, 100, 50)], creator=['me', '(c)', 'u', 'e', 'c'])\n"
              "make_loop('" + scratch.Os("plain.vrx") + "', 1, 24, 44100, [(0, 0, 10)])\n");
    const RexEntryPoints& rex = library.Calls();
    // Load has already opened the library, so a further Open is refused.
    EXPECT_EQ(rex.Open(), 201) << "opened twice";
    const std::string loop = ReadBytes(scratch.Os("loop.vrx"));
    const std::string plain = ReadBytes(scratch.Os("plain.vrx"));
    RexHandle handle = nullptr;
    EXPECT_EQ(rex.Create(&handle, "RIFF....WAVE", 12, nullptr, nullptr), 106);
    EXPECT_EQ(handle, nullptr);
    // One byte short of the real size, so the lengths stored in the container reach past the data
    // given.
    EXPECT_EQ(rex.Create(&handle, loop.data(), static_cast<int32_t>(loop.size() - 1), nullptr, nullptr), 106);
    ASSERT_EQ(rex.Create(&handle, loop.data(), static_cast<int32_t>(loop.size()), nullptr, nullptr), 1);
    RexHandle other = nullptr;
    ASSERT_EQ(rex.Create(&other, plain.data(), static_cast<int32_t>(plain.size()), nullptr, nullptr), 1);

    RexInfo info{};
    // The caller states the size of its structure. 36 bytes are nine 32-bit integers, and a size
    // one byte off is refused before the real call is made.
    EXPECT_EQ(rex.GetInfo(handle, 35, &info), 203);
    ASSERT_EQ(rex.GetInfo(handle, 36, &info), 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.sliceCount, 2);
    EXPECT_EQ(info.bitDepth, 16);
    EXPECT_EQ(info.ppqLength, 61440);
    RexSliceInfo slice{};
    // With two slices the valid indices are 0 and 1, so 2 and -1 probe both ends of the range.
    EXPECT_EQ(rex.GetSliceInfo(handle, 2, 8, &slice), 205);
    EXPECT_EQ(rex.GetSliceInfo(handle, -1, 8, &slice), 205);
    // 12 bytes is the size of a slice record in the container (position, first frame, count); the
    // caller's structure takes 8, for position and length.
    EXPECT_EQ(rex.GetSliceInfo(handle, 1, 12, &slice), 203);
    ASSERT_EQ(rex.GetSliceInfo(handle, 1, 8, &slice), 1);
    EXPECT_EQ(slice.position, 7681);
    EXPECT_EQ(slice.length, 50);
    // At twice the rate a slice is twice as long.
    EXPECT_EQ(rex.SetOutputSampleRate(handle, 11024), 206);
    // Together with the 11024 before it, this probes the rate limits from outside; both must leave
    // the rate unchanged.
    EXPECT_EQ(rex.SetOutputSampleRate(handle, 1000001), 206);
    // 44100 / 22050 = 2, so the 50 stored frames of slice 1 are reported as 100 from here on.
    ASSERT_EQ(rex.SetOutputSampleRate(handle, 44100), 1);
    ASSERT_EQ(rex.GetSliceInfo(handle, 1, 8, &slice), 1);
    EXPECT_EQ(slice.length, 100);
    // One buffer per channel, not interleaved, each sized for the 100 frames that slice 1 has at
    // the new rate.
    std::vector<float> left(100), right(100);
    float* channels[2] = {left.data(), right.data()};
    // The frame count passed must cover the slice at the output rate: 99 is one short of 100 and
    // is refused.
    EXPECT_EQ(rex.RenderSlice(handle, 1, 99, channels), 207);
    EXPECT_EQ(rex.RenderSlice(handle, 2, 100, channels), 205);
    ASSERT_EQ(rex.RenderSlice(handle, 1, 100, channels), 1);

    RexCreatorInfo creator{};
    EXPECT_EQ(rex.GetCreatorInfo(handle, 1279, &creator), 203);
    ASSERT_EQ(rex.GetCreatorInfo(handle, 1280, &creator), 1);
    EXPECT_STREQ(creator.name, "me");
    EXPECT_STREQ(creator.comments, "c");
    // A loop stored without creator texts gives a code of its own, 3, different from the
    // wrong-size answer 203.
    EXPECT_EQ(rex.GetCreatorInfo(other, 1280, &creator), 3);

    // Before StartPreview there is nothing to stop or render, and both calls give the same code.
    EXPECT_EQ(rex.StopPreview(handle), 209);
    EXPECT_EQ(rex.RenderPreviewBatch(handle, 10, channels), 209);
    // Accepted tempos end at 450000: one above is refused and the limit itself is taken. At the
    // lower end 19999 is refused.
    EXPECT_EQ(rex.SetPreviewTempo(handle, 19999), 210);
    EXPECT_EQ(rex.SetPreviewTempo(handle, 450001), 210);
    EXPECT_EQ(rex.SetPreviewTempo(handle, 450000), 1);
    ASSERT_EQ(rex.StartPreview(handle), 1);
    EXPECT_EQ(rex.StartPreview(handle), 208);
    // 48000 lies within the accepted range, so the refusal comes from the running preview alone.
    EXPECT_EQ(rex.SetOutputSampleRate(handle, 48000), 208);
    EXPECT_EQ(rex.RenderPreviewBatch(handle, 100, channels), 1);
    EXPECT_EQ(rex.StopPreview(handle), 1);

    // The address of a local structure, never handed out by Create, must be recognized as no
    // handle.
    EXPECT_EQ(rex.GetInfo(reinterpret_cast<RexHandle>(&info), 36, &info), 202);
    // Delete takes the address of the handle and sets it to null, so the GetInfo after it passes
    // null and is answered like any other unknown handle.
    rex.Delete(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(rex.GetInfo(handle, 36, &info), 202);
    rex.Delete(&other);
    rex.Close();
    // The handle is null by now and would give 202 in an open library; 200 shows that the closed
    // state is checked first.
    EXPECT_EQ(rex.GetInfo(other, 36, &info), 200) << "after Close";
    EXPECT_EQ(rex.Create(&other, plain.data(), static_cast<int32_t>(plain.size()), nullptr, nullptr), 200);
    // Opening after Close succeeds with 1 instead of the 201 seen at the start, and leaves the
    // library open as Load did.
    EXPECT_EQ(rex.Open(), 1);
}

// Renders one slice at its stored rate and at double that rate, then uses the first result as the
// reference for the second.
TEST_F(RexStandIn, ASliceAtAnotherRateIsInterpolatedBetweenTheStoredFrames)
{
    // The slice starts at frame 3, past the two frames that make_loop forces to the limits, and
    // ends with the last stored frame, 3 + 40 = 43.
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("loop.vrx") +
              "', 1, 16, 22050, [(0, 3, 40)])\n");
    const std::string bytes = ReadBytes(scratch.Os("loop.vrx"));
    const RexEntryPoints& rex = library.Calls();
    RexHandle handle = nullptr;
    ASSERT_EQ(rex.Create(&handle, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr), 1);
    std::vector<float> same(40), doubled(80);
    // A mono loop needs only the first channel pointer; the second is null.
    float* a[2] = {same.data(), nullptr};
    float* b[2] = {doubled.data(), nullptr};
    // No output rate has been set yet, so the slice comes out at the loop's own rate, one output
    // frame per stored frame.
    ASSERT_EQ(rex.RenderSlice(handle, 0, 40, a), 1);
    ASSERT_EQ(rex.SetOutputSampleRate(handle, 44100), 1);
    ASSERT_EQ(rex.RenderSlice(handle, 0, 80, b), 1);
    for (int i = 0; i < 40; ++i) {
        // Output frame 2i falls exactly on stored frame i, so it must be equal bit for bit; the
        // odd frames lie halfway and are compared with a float tolerance.
        EXPECT_EQ(doubled[2 * i], same[i]) << i;
        // The last stored frame has no successor within the slice: for i = 39, output frame 79
        // repeats frame 39 instead of blending.
        const float next = i + 1 < 40 ? same[i + 1] : same[i];
        EXPECT_FLOAT_EQ(doubled[2 * i + 1], i + 1 < 40 ? same[i] + (next - same[i]) * 0.5f : same[i]) << i;
    }
    rex.Delete(&handle);
}

// Each case: a loop written by python, the slices the converter renders
// from it, compared byte for byte with numpy's model.
struct RenderCase {
    // Also the stem of the loop, of the rendered files and of the expected data, so it must be
    // unique among the cases.
    const char* name;
    // The slice count is both the number python generates and the return value expected from the
    // renderer.
    int channels, bits, rate, slices;
};

// Loads no library itself: the converter functions under test receive none and have to find it
// through the folder set here.
class RexSliceFiles : public ::testing::Test {
protected:
    void SetUp() override { SetRexLibraryFolderForTesting(REX_LIBRARY_FOLDER); }
    void TearDown() override { SetRexLibraryFolderForTesting(""); }
    ScratchFolder scratch;
};

TEST_F(RexSliceFiles, EverySliceFileHoldsTheStoredFramesAsTheIntegerRuleMakesThem)
{
    const std::vector<RenderCase> cases = {
        {"stereo24", 2, 24, 44100, 12}, {"mono16", 1, 16, 22050, 1}, {"mono24", 1, 24, 48000, 200},
        {"stereo16", 2, 16, 32000, 37}};
    // Python writes each loop together with the expected bytes of every slice. For seed 0 the
    // slices hold 20, 57 and 44 frames, at ticks 0, 304 and 605, so a mistaken offset or length
    // shows up in the comparison.
    std::string script = "import sys\n" + std::string(RexLoopMaker) + R"py(
out = sys.argv[1]
def case(name, channels, bits, rate, n, seed):
    # Slices of uneven lengths at odd tick positions; the loop's frames run
    # past the last slice.
    slices, first = [], 0
    for k in range(n):
        count = 20 + (k * 37 + seed) % 50
        slices.append((k * 301 + 3 if k else 0, first, count))
        first += count
    frames = make_loop(out + '/' + name + '.vrx', channels, bits, rate, slices, seed=seed, ppq=max(61440, n * 301 + 7))
    for k, (position, first, count) in enumerate(slices):
        open('%s/%s.expect%d' % (out, name, k + 1), 'wb').write(slice_data(frames, bits, first, count))
)py";
    // The case index becomes the seed, which varies both the sound and the slice lengths.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RenderCase& c = cases[i];
        script += "case('" + std::string(c.name) + "', " + std::to_string(c.channels) + ", " +
                  std::to_string(c.bits) + ", " + std::to_string(c.rate) + ", " + std::to_string(c.slices) + ", " +
                  std::to_string(i) + ")\n";
    }
    // The script reads its output folder from sys.argv, so the list is filled in before the
    // script's own lines run.
    RunPython("import sys\nsys.argv = ['make', '" + scratch.Os() + "']\n" + script);

    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        RexInfo info{};
        std::vector<RexSliceInfo> slices;
        std::string failure;
        const std::u16string prefix = scratch.Path(std::string(c.name) + " ");
        ASSERT_EQ(RenderREXFile(scratch.Path(std::string(c.name) + ".vrx"), prefix, false, info, slices, failure),
                  c.slices)
            << failure;
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitDepth, c.bits);
        ASSERT_EQ(slices.size(), static_cast<std::size_t>(c.slices));
        // File names count from 1, while the slices vector is indexed from 0, hence the k - 1
        // below.
        for (int k = 1; k <= c.slices; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "%s Slice_%03d.wav", c.name, k);
            const std::string file = ReadBytes(scratch.Os(name));
            const std::string expected = ReadBytes(scratch.Os(std::string(c.name) + ".expect" + std::to_string(k)));
            // The sample data follows a 44-byte header; on a shorter file substr(44) would throw
            // instead of reporting a failure.
            ASSERT_GE(file.size(), 44u) << name;
            EXPECT_EQ(file.substr(44), expected) << name;
            // Frames times channels times bytes per value: the first stereo24 slice has 20 * 2 * 3
            // = 120 bytes.
            EXPECT_EQ(static_cast<int>(expected.size()),
                      slices[static_cast<std::size_t>(k - 1)].length * c.channels * c.bits / 8);
        }
        // The first stored frame is -1.0, full scale below.
        const std::string first = ReadBytes(scratch.Os(std::string(c.name) + " Slice_001.wav"));
        // The lowest 24-bit value is 0x800000, stored low byte first as 00 00 80. The explicit
        // lengths are needed because the literals begin with zero bytes.
        EXPECT_EQ(first.substr(44, c.bits / 8), c.bits == 24 ? std::string("\0\0\x80", 3) : std::string("\0\x80", 2));
    }
    // The header of one file as libsndfile reads it.
    const std::string described = RunPython("import soundfile\ni = soundfile.info('" +
                                            scratch.Os("stereo24 Slice_012.wav") +
                                            "')\nprint(i.channels, i.samplerate, i.subtype)\n");
    EXPECT_EQ(described, "2 44100 PCM_24\n");
}

TEST_F(RexSliceFiles, OneSliceAloneAndSliceInformationWithoutFiles)
{
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("loop.vrx") +
              "', 2, 16, 44100, [(k * 960, k * 30, 30) for k in range(6)])\n");
    RexInfo info{};
    std::vector<RexSliceInfo> slices;
    std::string failure;
    int count = 0;
    // Index 3 selects a single slice, counted from 0, so the file is number 004. Success is 0
    // here, not a slice count; the loop's total comes back through count.
    ASSERT_EQ(ReadREXFile(scratch.Path("loop.vrx"), scratch.Path("one "), 3, count, false, info, slices,
                          RexRenderSlices, failure),
              0);
    EXPECT_EQ(count, 6);
    // The chosen slice's information is placed first in the vector, not at its own index.
    EXPECT_EQ(slices[0].position, 3 * 960);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os()))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"loop.vrx", "one Slice_004.wav"}));

    ASSERT_EQ(ReadREXSliceInfo(scratch.Path("loop.vrx"), info, slices, failure), 6);
    EXPECT_EQ(slices[5].position, 5 * 960);
    EXPECT_EQ(slices[5].length, 30);
    // Still the loop and the one slice file: reading the information has written nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os()), {}), 2);

    // Emptied so that the six entries of the previous call cannot pass for the result of the next
    // one.
    slices.clear();
    // Index -1 stands for all slices. This call yields an entry for each one but leaves its length
    // at 0.
    ASSERT_EQ(ReadREXFile(scratch.Path("loop.vrx"), u"", -1, count, true, info, slices, RexSliceInfoOnly, failure),
              0);
    ASSERT_EQ(slices.size(), 6u);
    EXPECT_EQ(slices[5].length, 0) << "left unread";

    // A slice the loop does not have, also in a loop of no slices: refused
    // with the library's text, nothing written.
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("empty.vrx") +
              "', 1, 16, 44100, [])\n");
    // Index 6 is one past the last of six slices; index 0 is already out of range in a loop with
    // none.
    for (const auto& [file, index] : std::vector<std::pair<std::string, int>>{{"loop.vrx", 6}, {"empty.vrx", 0}}) {
        SCOPED_TRACE(file);
        // Cleared so that the first loop's message cannot satisfy the check for the second.
        failure.clear();
        EXPECT_EQ(ReadREXFile(scratch.Path(file), scratch.Path("none "), index, count, false, info, slices,
                              RexRenderSlices, failure),
                  -1);
        EXPECT_NE(failure.find(GetREXErrorText(205)), std::string::npos) << failure;
    }
    // The loop, the slice file from the first step and empty.vrx.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os()), {}), 3);
}

TEST_F(RexSliceFiles, SlicesNumberedPastThreeDigitsAreWrittenUnderTheirWholeNumbers)
{
    // One frame per slice keeps 100000 slices small; the loop length is raised to 100000 ticks so
    // that the last position, 99999, still lies inside it.
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("wide.vrx") +
              "', 1, 16, 44100, [(k, k, 1) for k in range(100000)], ppq=100000)\n");
    // Indices on both sides of a change in digit count: 998 gives 999, 999 gives 1000, and 99999
    // gives 100000.
    for (const int slice : {998, 999, 9999, 99999}) {
        RexInfo info{};
        std::vector<RexSliceInfo> slices;
        std::string failure;
        int count = 0;
        ASSERT_EQ(ReadREXFile(scratch.Path("wide.vrx"), scratch.Path("wide "), slice, count, false, info, slices,
                              RexRenderSlices, failure),
                  0)
            << failure;
        EXPECT_EQ(count, 100000);
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Os()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Byte order, not numeric order: '.' sorts before '0', so 1000 precedes 10000, and 999 comes
    // after both.
    EXPECT_EQ(files, (std::vector<std::string>{"wide Slice_1000.wav", "wide Slice_10000.wav", "wide Slice_100000.wav",
                                               "wide Slice_999.wav", "wide.vrx"}));
}

TEST(RexSliceWave, FramesAtAndBeyondFullScaleOrNoNumberBecomeTheLimitsOrSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> frames = {1.0f, -1.0f, 1.5f, -1.5f, 0.99999f, 0.5f, -0.5f, nan, 0.0f};
    struct Case {
        int bits;
        std::vector<int32_t> values;
    };
    // Values are scaled by the positive limit and truncated toward zero: 0.5 * 8388607 = 4194303.5
    // becomes 4194303, and -0.5 becomes -4194303. At -1.0 and below the result is the negative
    // limit, one lower than scaling would give.
    const std::vector<Case> cases = {
        {24, {8388607, -8388608, 8388607, -8388608, 8388523, 4194303, -4194303, 0, 0}},
        {16, {32767, -32768, 32767, -32768, 32766, 16383, -16383, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string wave = BuildRexSliceWave(1, 44100, c.bits, frames.data(), nullptr,
                                                   static_cast<int>(frames.size()));
        const std::size_t width = static_cast<std::size_t>(c.bits / 8);
        // The exact size also keeps the loop below from reading past the end, since it takes whole
        // values only.
        ASSERT_EQ(wave.size(), 44 + frames.size() * width);
        std::vector<int32_t> read;
        for (std::size_t at = 44; at < wave.size(); at += width) {
            // Bytes are joined low byte first; the cast to uint8_t stops a negative char from
            // filling the higher bits.
            uint32_t value = 0;
            for (std::size_t b = 0; b < width; ++b)
                value |= uint32_t(uint8_t(wave[at + b])) << (8 * b);
            const int shift = 32 - c.bits;
            // Moves the sign bit up to bit 31 and back to extend it: 0x800000 shifted by 8 becomes
            // 0x80000000, then -8388608.
            read.push_back(static_cast<int32_t>(value << shift) >> shift);
        }
        EXPECT_EQ(read, c.values);
    }
}

TEST_F(RexSliceFiles, WithoutTheLibraryOrWithAForeignFileNothingIsWritten)
{
    RunPython("import sys\n" + std::string(RexLoopMaker) + "\nmake_loop('" + scratch.Os("loop.vrx") +
              "', 1, 16, 44100, [(0, 0, 30)])\n");
    // Writing a file inside it creates a folder that exists but holds no library.
    scratch.Write("empty/.keep", "");
    SetRexLibraryFolderForTesting(scratch.Os("empty"));
    RexInfo info{};
    // A marker value that shows whether a failed call touches the caller's structure.
    info.channels = 77;
    std::vector<RexSliceInfo> slices;
    std::string failure;
    // RenderREXFile reports failure as 0 slices, unlike ReadREXFile, which answers -1.
    EXPECT_EQ(RenderREXFile(scratch.Path("loop.vrx"), scratch.Path("x "), false, info, slices, failure), 0);
    EXPECT_EQ(failure, GetREXErrorText(103) + "\n");
    EXPECT_EQ(info.channels, 77) << "left as it was";
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("x Slice_001.wav")));

    SetRexLibraryFolderForTesting(REX_LIBRARY_FOLDER);
    scratch.Write("foreign.rx2", "CAT \0\0\0\x10REX2HEAD" + std::string(200, '\x01'));
    EXPECT_EQ(RenderREXFile(scratch.Path("foreign.rx2"), scratch.Path("x "), false, info, slices, failure), 0);
    // The string still held the previous message, so exact equality also shows that the call
    // replaces the text instead of appending to it.
    EXPECT_EQ(failure, GetREXErrorText(106) + "\n");
    EXPECT_EQ(RenderREXFile(scratch.Path("absent.rx2"), scratch.Path("x "), false, info, slices, failure), 0);
    EXPECT_NE(failure.find("Unable to open file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("x Slice_001.wav")));
}

TEST_F(RexSliceFiles, MalformedContainersAreRefused)
{
    // Each variant one flaw away from a good loop; the good one first.
    const std::string made = RunPython("import sys\n" + std::string(RexLoopMaker) + R"py(
import numpy
out = sys.argv[1] if len(sys.argv) > 1 else ''
def frames(channels, bits, n=100):
    return (numpy.arange(n * channels).reshape(n, channels) * 3 - 100).astype(numpy.int64)
good = [(0, 0, 50), (100, 50, 50)]
variants = {
    'good': container(1, 16, 44100, good, frames(1, 16)),
    'bits8': container(1, 8, 44100, good, frames(1, 8)),
    'bits32': container(1, 32, 44100, good, frames(1, 32)),
    'channels3': container(3, 16, 44100, good, frames(3, 16)),
    'pastframes': container(1, 16, 44100, [(0, 0, 50), (100, 60, 50)], frames(1, 16)),
    'count': container(1, 16, 44100, good, frames(1, 16), count=3),
    'hugecount': container(1, 16, 44100, good, frames(1, 16), count=0x7fffffff),
    'emptyslice': container(1, 16, 44100, [(0, 0, 0)], frames(1, 16)),
    'negative': container(1, 16, 44100, [(-5, 0, 50)], frames(1, 16)),
    'pastloop': container(1, 16, 44100, [(61441, 0, 50)], frames(1, 16)),
    'zerorate': container(1, 16, 0, good, frames(1, 16)),
    'slowrate': container(1, 16, 11024, good, frames(1, 16)),
    'slowest': container(1, 16, 11025, good, frames(1, 16)),
    'oddbytes': container(1, 16, 44100, good, frames(1, 16), extra=b'SDAT\0\0\0\1x\0'),
    'creatorcut': container(1, 16, 44100, good, frames(1, 16), creator=['a', 'b', 'c', 'd', 'e'])[:-1],
}
for name, data in variants.items():
    print(name, data.hex())
)py");
    std::istringstream lines(made);
    const RexEntryPoints* rex = nullptr;
    // This fixture loads nothing, so the test needs a binding of its own to call Create directly.
    RexLibrary library;
    ASSERT_EQ(library.Load(), 1);
    rex = &library.Calls();
    for (std::string name, hex; lines >> name >> hex;) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        RexHandle handle = nullptr;
        const int answer = rex->Create(&handle, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr);
        // slowest has the rate 11025, the lowest accepted, and pairs with slowrate at 11024, which
        // is refused.
        EXPECT_EQ(answer, name == "good" || name == "slowest" ? 1 : 106) << name;
        // Runs for refused variants as well, where Create has given no handle.
        rex->Delete(&handle);
    }
}

} // namespace
