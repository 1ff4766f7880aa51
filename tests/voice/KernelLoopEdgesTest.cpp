// Edge cases of the resampling kernel's loop handling on a ramp whose frame
// f holds (f + 1) × 2^-16, so that every unity frame names the frame it was
// read from (−1: silence): loops that do not take effect, a loop cross-fade
// that freezes a modulated loop window, a window moved on past the voice,
// which it plays on towards, an alternating loop's window moved behind the
// voice, and modulation that the voice takes up between its ticks.

#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t EdgeFrames = 10000;

struct LoopEdgeVoice : ::testing::Test {
    LoopEdgeVoice() : data(1, EdgeFrames)
    {
        for (int32_t f = 0; f < EdgeFrames; ++f)
            data.SetFloat(0, f, float(f + 1) / 65536.0f);
    }
    // One block at unity step; the loop-start and loop-length entries from
    // the block's first period on (or none).
    std::vector<int32_t> Block(Voice& v, int32_t frames, const float* startEntries = nullptr,
                               const float* lengthEntries = nullptr)
    {
        std::vector<float> out(size_t(frames), -9.0f);
        float* outputs[Sample::MaxChannels] = {out.data()};
        ResampleVoice<FloatSamples>({0, &v, data.Segments(), outputs, nullptr, frames, false, 1.0f, startEntries,
                                     lengthEntries, ring.data()});
        std::vector<int32_t> read;
        for (float x : out)
            read.push_back(int32_t(std::lround(x * 65536.0f)) - 1);
        return read;
    }
    static std::vector<int32_t> Run(int32_t first, int32_t count)
    {
        std::vector<int32_t> frames;
        for (int32_t k = 0; k < count; ++k)
            frames.push_back(first + k);
        return frames;
    }
    static std::vector<int32_t> Down(int32_t first, int32_t count)
    {
        std::vector<int32_t> frames;
        for (int32_t k = 0; k < count; ++k)
            frames.push_back(first - k);
        return frames;
    }
    // 400 frames of a voice started on the alternating loop 1000 … 1099,
    // read in blocks of `size` frames with the loop-start entries `ticks`.
    std::vector<int32_t> AlternatingInBlocks(int32_t size, const std::vector<float>& ticks)
    {
        table.Set(0, SampleLoopUntilEnd, 1000, 100, 0, true);
        StartVoice(voice, data.sample, table, 0, 1000);
        std::vector<int32_t> read;
        for (int32_t done = 0; done < 400; done += size)
            read = Join(read, Block(voice, std::min(size, 400 - done),
                                    ticks.data() + (done + LoopModPeriod - 1) / LoopModPeriod));
        return read;
    }
    static std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    KernelSample<FloatSamples> data;
    LoopTable table;
    Voice voice;
    std::vector<float> ring = std::vector<float>(SincRingSize);
};

// A loop that is off or one-shot, or that ends before the voice's start,
// does not take effect: the voice plays to the end of its range, the rest
// of the block is silent and the voice is finished. An until-end or
// until-release loop that the start reaches wraps.
TEST_F(LoopEdgeVoice, LoopsThatDoNotTakeEffectPlayToTheEnd)
{
    const struct {
        uint8_t mode;
        int32_t startBound;
        bool loops;
    } cases[] = {
        {SampleLoopOff, 0, false},        {SampleLoopOneShot, 0, false},
        {SampleLoopUntilEnd, 0, true},    {SampleLoopUntilRelease, 0, true},
        // The loop ends at 9990: a start at it still loops, one after it not.
        {SampleLoopUntilEnd, 9990, true}, {SampleLoopUntilEnd, 9991, false},
    };
    for (const auto& c : cases) {
        table.Set(0, c.mode, 9900, 90);
        StartVoice(voice, data.sample, table, 0, 9985);
        voice.startBound = c.startBound;
        const std::vector<int32_t> read = Block(voice, 20);
        const std::vector<int32_t> expected =
            c.loops ? Join(Run(9985, 5), Run(9900, 15)) : Join(Run(9985, 15), std::vector<int32_t>(5, -1));
        EXPECT_EQ(read, expected) << int(c.mode) << " " << c.startBound;
        EXPECT_EQ(voice.state == VoiceFinished, !c.loops) << int(c.mode) << " " << c.startBound;
        EXPECT_EQ(voice.loopWrapped, c.loops ? 1 : 0) << int(c.mode) << " " << c.startBound;
    }
}

// While a loop cross-fade runs the loop window stays where it was, whatever
// the loop-start entries say; it moves at the first segment after the wrap.
// Cut anywhere, the fade sounds as the same voice's fade without
// modulation.
TEST_F(LoopEdgeVoice, ACrossFadeFreezesTheModulatedWindowUntilTheWrap)
{
    table.Set(0, SampleLoopUntilEnd, 1000, 100);
    table[0].xfadeLength = 50;
    // One entry per tick: the first keeps the window, those from the tick
    // of frame 32 on, inside the fade, move the start by 20 frames.
    std::vector<float> ticks(8, 20.0f / float(EdgeFrames));
    ticks[0] = 0.0f;
    // The entries of a block from frame done on: from the first tick at or
    // after it.
    auto from = [&](int32_t done) { return ticks.data() + (done + LoopModPeriod - 1) / LoopModPeriod; };
    for (int32_t cut : {11, 30, 40, 59}) {
        Voice plain;
        StartVoice(plain, data.sample, table, 0, 1040);
        StartVoice(voice, data.sample, table, 0, 1040);
        // The first block ends inside the fade at frame cut > 10.
        std::vector<int32_t> a = Block(voice, cut, from(0));
        a = Join(a, Block(voice, 60 - cut, from(cut)));
        std::vector<int32_t> b = Block(plain, cut);
        b = Join(b, Block(plain, 60 - cut));
        EXPECT_EQ(a, b) << cut;
        EXPECT_EQ(voice.loopStart, 1000) << cut;
        EXPECT_EQ(voice.loopLength, 100) << cut;
        EXPECT_EQ(voice.position, 1000) << cut;
        EXPECT_EQ(voice.loopWrapped, 1) << cut;
        // After the wrap the window moves, and the wrapped voice is held to
        // its new start.
        EXPECT_EQ(Block(voice, 4, from(60)), Run(1020, 4)) << cut;
        EXPECT_EQ(voice.loopStart, 1020) << cut;
    }
}

// A tick that moves the window on past a voice that has not wrapped lets it
// play on towards the window at once, up to its end, where it wraps, in one
// block or cut into blocks of any size; nothing falls silent.
TEST_F(LoopEdgeVoice, AWindowMovedPastTheVoiceIsPlayedTowardsAtOnce)
{
    table.Set(0, SampleLoopUntilEnd, 1000, 100);
    // The tick of frame 0 keeps the window; those from frame 32 on move it
    // to 1200.
    std::vector<float> ticks(9, 200.0f / float(EdgeFrames));
    ticks[0] = 0.0f;
    const std::vector<int32_t> expected = Join(Run(1050, 250), Run(1200, 6));
    for (int32_t size : {256, 7, 32, 100}) {
        StartVoice(voice, data.sample, table, 0, 1050);
        std::vector<int32_t> read;
        for (int32_t done = 0; done < 256; done += size)
            read = Join(read, Block(voice, std::min(size, 256 - done),
                                    ticks.data() + (done + LoopModPeriod - 1) / LoopModPeriod));
        EXPECT_EQ(read, expected) << size;
        EXPECT_EQ(voice.position, 1206) << size;
        EXPECT_EQ(voice.loopStart, 1200) << size;
        EXPECT_EQ(voice.loopWrapped, 1) << size;
        EXPECT_EQ(voice.state, VoicePlaying) << size;
    }
}

// Modulation that a voice takes up between two of its ticks, one kind joining
// another or a kind coming back after blocks without it (a modulator
// bypassed for a while), moves the window at once from the entries of the
// block's first period: it neither waits for the next tick with the length
// the voice started with nor with the entries from before the gap.
TEST_F(LoopEdgeVoice, ModulationTakenUpBetweenTicksPlacesTheWindowAtOnce)
{
    const float by100[2] = {100.0f / float(EdgeFrames), 100.0f / float(EdgeFrames)};
    const float by200[1] = {200.0f / float(EdgeFrames)};
    const float by300[1] = {300.0f / float(EdgeFrames)};
    const struct {
        const char* what;
        // The middle block's start entries, then the last block's entries.
        const float* gapStart;
        const float *lastStart, *lastLength;
        int32_t loopStart, loopLength;
    } cases[] = {
        {"the length joins the start", by100, by100, by200, 1100, 1200},
        {"the start comes back after a gap", nullptr, by300, nullptr, 1300, 1000},
        {"the length comes after the start", nullptr, nullptr, by200, 1100, 1200},
    };
    for (const auto& c : cases) {
        table.Set(0, SampleLoopUntilEnd, 1000, 1000);
        StartVoice(voice, data.sample, table, 0, 1100);
        // 40 frames ticking on the start, 40 more, then 10 with the last
        // block's 8th to 17th modulated frames between two ticks.
        Block(voice, 40, by100);
        EXPECT_EQ(voice.loopStart, 1100) << c.what;
        Block(voice, 40, c.gapStart);
        Block(voice, 10, c.lastStart, c.lastLength);
        EXPECT_EQ(voice.loopStart, c.loopStart) << c.what;
        EXPECT_EQ(voice.loopLength, c.loopLength) << c.what;
    }
}

// An alternating loop whose window a tick moves behind a wrapped voice turns
// the voice round where it is, as at any loop end: the window of the other
// direction lies elsewhere (the offset counts in the play direction), and
// the voice plays on there. Where the turn leaves it past that window's end
// too, it is held to that window's start. Cut into blocks of any size, the
// voice plays the same.
TEST_F(LoopEdgeVoice, AnAlternatingLoopsWindowMovedBehindTheVoiceTurnsItRound)
{
    // Frames 1000 … 1099 forward and back to 1000; forward again from 1001.
    const std::vector<int32_t> start = Join(Run(1000, 100), Down(1098, 99));
    const struct {
        const char* what;
        // The offset of every tick from the first the entries move it by.
        int32_t offset;
        int32_t firstMovingTick;
        std::vector<int32_t> then;
    } cases[] = {
        // Forward window 975 … 1074, backward 1124 … 1025.
        {"turned into the other window", -25, 9, Join(Join(Run(1001, 89), Down(1088, 64)), Run(1026, 48))},
        // Forward window 925 … 1024, backward 1174 … 1075.
        {"turned into the other window and out of it", -75, 9,
         Join(Join(Run(1001, 89), Down(1088, 14)), Run(925, 98))},
        {"turned past the other window's end", -75, 8, Join(Join(Run(1001, 57), Down(1174, 100)), Run(925, 44))},
    };
    for (const auto& c : cases) {
        std::vector<float> ticks(16, float(c.offset) / float(EdgeFrames));
        for (int32_t k = 0; k < c.firstMovingTick; ++k)
            ticks[size_t(k)] = 0.0f;
        const std::vector<int32_t> expected = Join(start, c.then);
        ASSERT_EQ(expected.size(), 400u) << c.what;
        for (int32_t size : {400, 7, 32, 100}) {
            EXPECT_EQ(AlternatingInBlocks(size, ticks), expected) << c.what << ", blocks of " << size;
            EXPECT_EQ(voice.state, VoicePlaying) << c.what << ", blocks of " << size;
        }
    }
}

// A voice that has played on from a turn is no longer where the turn left
// it, even where it comes back to that frame: a window moved behind it there
// turns it round, as at any loop end, and the turn leaves it past the other
// window, so it is held to that window's start.
TEST_F(LoopEdgeVoice, AVoiceBackWhereATurnLeftItTurnsRoundAtAMovedWindow)
{
    // Ticks 8 to 10 and from 12 on move the window by -85: forward 915 …
    // 1014, backward 1184 … 1085; tick 11 puts it back at 1000 … 1099.
    std::vector<float> ticks(16, -85.0f / float(EdgeFrames));
    for (int32_t k : {0, 1, 2, 3, 4, 5, 6, 7, 11})
        ticks[size_t(k)] = 0.0f;
    // Frames 1000 … 1099 forward and back to 1000; forward from 1001 to
    // 1057, where tick 8 turns the voice; past the backward window it is
    // held to 1184 and plays down. Tick 11 lets it play on down to 1057, the
    // frame the turn left it at, where tick 12 turns it round again: past
    // the forward window, it is held to 915.
    std::vector<int32_t> expected = Join(Join(Run(1000, 100), Down(1098, 99)), Run(1001, 57));
    expected = Join(Join(expected, Down(1184, 96)), Join(Down(1088, 32), Run(915, 16)));
    ASSERT_EQ(expected.size(), 400u);
    for (int32_t size : {400, 7, 32, 100}) {
        EXPECT_EQ(AlternatingInBlocks(size, ticks), expected) << "blocks of " << size;
        EXPECT_EQ(voice.direction, 1) << "blocks of " << size;
    }
}

} // namespace
