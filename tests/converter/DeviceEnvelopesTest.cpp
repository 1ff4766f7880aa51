/*
 * Checks how sampler envelope bytes become attack, decay, sustain and release, and how the Emu
 * cutoff and modulation scales come out. The envelope tests fetch a device time table first and
 * write most expected times as sums of its entries, so a segment counted on the wrong side of the
 * peak shows up as a wrong sum. Blocks start at offset 5, which makes a conversion that ignores
 * its offset argument fail. The cutoff and modulation test compares with literal numbers instead.
 */
#include "converter/model/DeviceEnvelopes.h"
#include "converter/model/DeviceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// An envelope block at offset 5 of a larger source, the bytes given by
// position.
ByteBuffer EnvelopeSource(std::initializer_list<std::pair<int, int>> bytes, int size)
{
    // Positions that are not listed have to read as zero; the expected peaks and sums count on it.
    ByteBuffer source;
    source.Allocate(5 + size);
    for (const auto& [at, value] : bytes)
        source.Data()[5 + at] = static_cast<uint8_t>(value);
    return source;
}

TEST(DeviceEnvelopes, EnsoniqPeakSplitsAttackFromDecay)
{
    std::vector<float> t;
    BuildDeviceValueTable(1, t);
    // Levels sit at bytes 10, 16, 22 and 28, the time of each segment at 6, 12, 18 and 24. Times
    // up to and including the first highest level add up to the attack, the later ones to the
    // decay. With levels 10, 90, 30, 90 the peak is the second level, not the equal fourth, so
    // attack is t[20] + t[30] and decay t[40] + t[50]. Sustain is the last level even where that
    // is not the peak.
    const struct {
        int levels[4];
        float attack, decay;
    } cases[] = {
        {{50, 50, 50, 50}, t[20], t[30] + t[40] + t[50]},
        {{10, 20, 30, 90}, t[20] + t[30] + t[40] + t[50], 0.0f},
        {{10, 90, 30, 90}, t[20] + t[30], t[40] + t[50]},
    };
    for (const auto& c : cases) {
        const ByteBuffer source = EnvelopeSource({{6, 20}, {10, c.levels[0]}, {12, 30}, {16, c.levels[1]}, {18, 40},
                                                  {22, c.levels[2]}, {24, 50}, {28, c.levels[3]}, {30, 60}},
                                                 31);
        EnvelopeTimes times;
        ConvertEnsoniqEnvelope(source, 5, times);
        EXPECT_FLOAT_EQ(times.attack, c.attack) << c.levels[1];
        EXPECT_FLOAT_EQ(times.decay, c.decay) << c.levels[1];
        EXPECT_EQ(times.sustain, c.levels[3]);
        EXPECT_FLOAT_EQ(times.release, t[60]);
    }
    // Time bytes past the table and a block past the end of the data.
    const ByteBuffer wild = EnvelopeSource({{6, 200}, {10, 1}, {30, 255}}, 31);
    EnvelopeTimes times;
    ConvertEnsoniqEnvelope(wild, 5, times);
    // Time byte 200 is held at the last table entry, 99, which is 49 s; the release byte 255 ends
    // there too.
    EXPECT_FLOAT_EQ(times.attack, 49.0f);
    EXPECT_FLOAT_EQ(times.release, 49.0f);
    // From offset 30 only 6 of the 36 bytes are left, so the release time at 30 + 30 reads as 0
    // and gives t[0].
    ConvertEnsoniqEnvelope(wild, 30, times);
    EXPECT_FLOAT_EQ(times.release, t[0]);
}

TEST(DeviceEnvelopes, KurzweilDecayScalingSustainAndRelease)
{
    std::vector<float> t;
    BuildDeviceValueTable(212, t);
    ASSERT_FLOAT_EQ(t[155], 4.0f);
    // Levels are at bytes 2, 4, 6 and 8 with their times at 3, 5, 7 and 9; the release times at
    // 11, 13 and 15 count half. The scale factor depends on the summed decay: entry 155 alone is 4
    // s and becomes 4 * 1.15 = 4.6 s, while adding entry 1 makes 4.01 s, which takes 1.25 and
    // becomes 5.0125 s. A sustain of 50 then halves 4.6 s to 2.3 s.
    const struct {
        std::vector<std::pair<int, int>> bytes;
        float attack, decay;
        int sustain;
        float release;
    } cases[] = {
        // Highest level last: all four times attack, no decay; sustain 40
        // gives 50 and halves nothing.
        {{{2, 10}, {3, 5}, {4, 20}, {5, 6}, {6, 30}, {7, 7}, {8, 40}, {9, 8}, {11, 100}}, t[5] + t[6] + t[7] + t[8],
         0.0f, 50, t[100] / 2},
        // A decay of exactly 4 s is scaled by 1.15; sustain 0 keeps it.
        {{{2, 100}, {3, 5}, {4, 50}, {5, 155}, {6, 50}, {7, 1}, {9, 0}, {10, 1}, {11, 100}, {13, 120}},
         t[5], (4.0f + t[1]) * 1.25f, 0, t[100] / 2 + t[120] / 2},
        {{{2, 100}, {3, 5}, {4, 50}, {5, 155}, {6, 50}, {7, 0}, {9, 0}}, t[5], 4.0f * 1.15f, 0, 0.0f},
        // Above 60 s after scaling: 60.
        {{{2, 100}, {5, 255}, {7, 255}, {9, 255}}, 0.0f, 60.0f, 0, 0.0f},
        // Sustain 50 and 100 halve the decay.
        {{{2, 100}, {5, 155}, {8, 50}}, 0.0f, 4.6f / 2, 63, 0.0f},
        {{{2, 120}, {5, 155}, {8, 100}}, 0.0f, 4.6f / 2, 126, 0.0f},
        // All three release segments.
        {{{2, 1}, {10, 1}, {11, 100}, {12, 1}, {13, 120}, {15, 140}},
         0.0f,
         0.0f,
         0,
         t[100] / 2 + t[120] / 2 + t[140] / 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ByteBuffer source;
        source.Allocate(5 + 16);
        for (const auto& [at, value] : c.bytes)
            source.Data()[5 + at] = static_cast<uint8_t>(value);
        EnvelopeTimes times;
        ConvertKurzweilEnvelope(source, 5, times);
        EXPECT_FLOAT_EQ(times.attack, c.attack) << i;
        EXPECT_NEAR(times.decay, c.decay, 1e-5f) << i;
        EXPECT_EQ(times.sustain, c.sustain) << i;
        EXPECT_FLOAT_EQ(times.release, c.release) << i;
    }
    // Missing segments take the level before them.
    ByteBuffer record;
    record.Allocate(16);
    record.Data()[2] = 70;
    record.Data()[4] = 80;
    record.Data()[6] = 90;
    int missing = 5;
    // The count is both input and output: it goes in as 5 and comes back as -2. The levels 80 and
    // 90 are replaced by 70, the first level.
    ByteBuffer read = ReadKurzweilEnvelopeBytes(record, 0, missing);
    EXPECT_EQ(missing, -2);
    EXPECT_EQ(read.Data()[4], 70);
    EXPECT_EQ(read.Data()[6], 70);
    // Offset 10 leaves 6 bytes of the record, yet the result keeps its full length of 16.
    read = ReadKurzweilEnvelopeBytes(record, 10, missing);
    EXPECT_EQ(read.Size(), 16) << "bytes past the data are zeros";
}

TEST(DeviceEnvelopes, EmuCutoffsAndModulationAmounts)
{
    IntArray table;
    BuildEmuE4CutoffTable(table);
    ASSERT_EQ(table.size(), 256u);
    // Entries 80 to 82 (425, 430, 445) belong to none of the runs below, so this list alone pins
    // their exact values.
    const std::pair<int, int> known[] = {{0, 57},     {18, 93},      {19, 96},      {33, 138},     {45, 186},
                                         {54, 231},   {61, 273},     {68, 322},     {74, 370},     {79, 415},
                                         {80, 425},   {81, 430},     {82, 445},     {89, 521},     {88, 510},
                                         {90, 534},   {91, 546},     {92, 558},     {96, 611},     {128, 1248},
                                         {166, 2876}, {167, 2970},   {168, 3005},   {224, 10189},  {254, 19570},
                                         {255, 20000}};
    for (const auto& [index, hertz] : known)
        EXPECT_EQ(table[static_cast<std::size_t>(index)], hertz) << index;
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    // The low entries rise in runs of fixed steps; from 90 on each lies
    // about 1.2 % to 3.3 % above the one before.
    const struct {
        int first, last, hertz, step;
    } runs[] = {{0, 18, 57, 2},   {19, 33, 96, 3},  {34, 45, 142, 4}, {46, 54, 191, 5}, {55, 61, 237, 6},
                {62, 68, 280, 7}, {69, 74, 330, 8}, {75, 79, 379, 9}, {83, 89, 455, 11}};
    // Entry 33, for example, must be 96 + 3 * (33 - 19) = 138, the value the list above gives as
    // well.
    for (const auto& run : runs)
        for (int i = run.first; i <= run.last; ++i)
            EXPECT_EQ(table[static_cast<std::size_t>(i)], run.hertz + run.step * (i - run.first)) << i;
    for (std::size_t i = 90; i < table.size(); ++i) {
        // The lower bound is close: entry 168 is 3005 after 2970, a rise of only 1.0118.
        const double rise = static_cast<double>(table[i]) / table[i - 1];
        EXPECT_TRUE(rise > 1.011 && rise < 1.034) << i << ": " << table[i - 1] << " to " << table[i];
    }
    // A table that already has content is left as it is, even one far too short, so a caller who
    // wants the 256 entries must pass an empty one.
    IntArray kept = {5};
    BuildEmuE4CutoffTable(kept);
    EXPECT_EQ(kept, IntArray{5});

    // Between breakpoints the result is interpolated and cut to a whole number: 19 lies at 1.9
    // between 0 and 2 and gives 1. Negative amounts mirror positive ones. From 1000 on the answer
    // is a flat 1200, a jump from the 1048 of 999 and not the next step of the slope.
    const std::pair<int, int> amounts[] = {{0, 0},       {20, 2},      {30, 3},     {999, 1048}, {1000, 1200},
                                           {5000, 1200}, {980, 867},   {990, 962},  {-30, -3},   {-5000, -1200},
                                           {220, 27},    {400, 63},    {10, 1},      {19, 1}};
    for (const auto& [amount, cents] : amounts)
        EXPECT_EQ(ConvertModAmountToCents(amount), cents) << amount;
    const int breakpoints[] = {0, 2, 4, 6, 8, 11, 13, 16, 18, 21, 24, 27, 30, 34, 37, 41, 45, 49,
                               53, 58, 63, 65, 70, 76, 82, 88, 95, 102, 110, 118, 128, 137, 148, 160, 172, 187,
                               200, 219, 238, 260, 285, 313, 345, 382, 427, 480, 545, 625, 729, 867};
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(ConvertModAmountToCents(20 * k), breakpoints[k]) << "every multiple of 20 is its breakpoint";
}

} // namespace
