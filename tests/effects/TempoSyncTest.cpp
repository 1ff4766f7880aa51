/*
 * Checks the conversions between note counts and hertz, milliseconds or playback speed at a host
 * tempo, and the mapping between note indexes and note lengths. Most tests build their object with
 * Sync, then compare results with hand-worked numbers or with a model in double precision.
 * Rounding, substitute tempos and limits each change the result at a different stage, so the cases
 * vary them separately as well as together. The speed conversion is also run forwards and
 * backwards on random values to show that the two directions agree.
 */
#include "effects/base/TempoSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Builds an enabled sync. SetDefaults has to come first, since the fields written after it would
// otherwise be at risk of being overwritten. The note value counts in beats: 1 lasts 500 ms at 120
// bpm, 0.25 lasts 125 ms.
TempoSync Sync(float noteValue, bool round, bool keepFraction = false)
{
    TempoSync s;
    s.SetDefaults(round);
    s.enabled = 1;
    s.noteValue = noteValue;
    s.keepFraction = keepFraction ? 1 : 0;
    return s;
}

TEST(TempoSync, OffReturnsTheValue)
{
    TempoSync s = Sync(0.25f, true);
    s.enabled = 0;
    EXPECT_EQ(3.7f, s.HertzToNotes(3.7f, 133.0f));
    EXPECT_EQ(3.7f, s.MillisecondsToNotes(3.7f, 133.0f));
    EXPECT_EQ(3.7f, s.ConvertWithSampleLength(3.7f, 133.0f, 1000.0f, 0.125f, 8.0f));
    EXPECT_EQ(3.7f, s.SpeedToNotes(3.7f, 133.0f, 1000.0f));
    // SpeedToNotes looks at the sample length before the enabled flag, so a length of 0 gives 0
    // notes even with sync off.
    EXPECT_EQ(0.0f, s.SpeedToNotes(3.7f, 133.0f, 0.0f)) << "no sample length wins over the flag";
    EXPECT_EQ(3.7f, Sync(1.0f, true).ConvertWithSampleLength(3.7f, 133.0f, 1e-10f, 0.125f, 8.0f))
        << "a sample length below 1e-9 leaves the value";
}

TEST(TempoSync, ConversionsAtTheHostTempo)
{
    // One row traced: 90 bpm with a note value of 0.25 gives 60 · 0.25 / 90 = 1/6 s per note. A
    // rate of 3 Hz has a period of 1/3 s, which is 2 notes, and 500 ms is 3 notes.
    struct Case {
        float tempo, noteValue, value, notes, milliseconds;
    };
    // 60 · noteValue / tempo seconds per note value; tempo 0, NaN and below
    // 0.1 count as 120.
    const Case cases[] = {
        {120.0f, 1.0f, 2.0f, 1.0f, 500.0f},     {0.0f, 1.0f, 2.0f, 1.0f, 500.0f},
        {0.05f, 1.0f, 2.0f, 1.0f, 500.0f},      {std::nanf(""), 1.0f, 2.0f, 1.0f, 500.0f},
        {0.1f, 1.0f, 0.001f, 1.6666666f, 1e6f},  {90.0f, 0.25f, 3.0f, 2.0f, 500.0f},
        {133.7f, 0.5f, 1.0f, 4.456667f, 897.53f}, {300.0f, 4.0f, 0.5f, 2.5f, 2000.0f},
    };
    for (const Case& c : cases) {
        TempoSync s = Sync(c.noteValue, false);
        double seconds = 60.0 * c.noteValue / TempoSync::EffectiveTempo(c.tempo);
        // The tolerance is one millionth of the expected value, so that small and large note
        // counts are held to the same relative precision.
        EXPECT_NEAR(1.0 / (seconds * c.value), s.HertzToNotes(c.value, c.tempo), 1e-6 / (seconds * c.value))
            << c.tempo;
        EXPECT_NEAR(c.milliseconds / (seconds * 1000.0), s.MillisecondsToNotes(c.milliseconds, c.tempo),
                    1e-6 * c.milliseconds / (seconds * 1000.0))
            << c.tempo;
    }
    EXPECT_EQ(1.0f, Sync(1.0f, true).HertzToNotes(2.0f, 0.0f)) << "2 Hz at no tempo is one beat";
}

TEST(TempoSync, RoundingToWholeNotes)
{
    // 500 ms per note at 120 bpm.
    const struct {
        // At 500 ms per note, 745 ms is 1.49 notes and goes down to 1, 750 ms is 1.5 and goes up
        // to 2, and 2249 ms is 4.498 and gives 4. Anything that would round below 1, negative
        // times included, gives 1.
        float milliseconds, rounded;
    } cases[] = {{150.0f, 1.0f}, {745.0f, 1.0f}, {750.0f, 2.0f}, {0.0f, 1.0f}, {-900.0f, 1.0f}, {2249.0f, 4.0f}};
    TempoSync s = Sync(1.0f, true);
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, s.MillisecondsToNotes(c.milliseconds, 120.0f)) << c.milliseconds;
    EXPECT_EQ(0.3f, Sync(1.0f, false).MillisecondsToNotes(150.0f, 120.0f));
    // 2147483648 is the float nearest to the largest int32_t, 2147483647.
    EXPECT_EQ(2147483648.0f, s.MillisecondsToNotes(1e30f, 120.0f)) << "a huge count saturates";
    // The count is raised to 1 before the speed is worked out: one note lasts 500 ms, so a 500 ms
    // sample plays at speed 1 and the 1000 ms sample below at speed 2.
    EXPECT_EQ(1.0f, s.ConvertWithSampleLength(0.0f, 120.0f, 500.0f, 0.125f, 8.0f)) << "0 notes count as 1";
    EXPECT_EQ(2.0f, s.ConvertWithSampleLength(0.3f, 120.0f, 1000.0f, 0.125f, 8.0f)) << "0.3 notes count as 1";
    EXPECT_EQ(2.0f, s.SpeedToNotes(1.0f, 120.0f, 750.0f)) << "1.5 notes";
    EXPECT_EQ(1.5f, Sync(1.0f, true, true).SpeedToNotes(1.0f, 120.0f, 750.0f)) << "the fraction is kept";
}

TEST(TempoSync, ZeroDivisorsStayFinite)
{
    for (bool round : {false, true}) {
        // A zero divisor is answered with 0 notes instead of infinity or NaN; with rounding on,
        // that 0 is then raised to the minimum of 1.
        float zero = round ? 1.0f : 0.0f;
        TempoSync s = Sync(1.0f, round);
        TempoSync noLength = Sync(0.0f, round);
        EXPECT_EQ(zero, s.HertzToNotes(0.0f, 120.0f));
        EXPECT_EQ(zero, noLength.HertzToNotes(2.0f, 120.0f));
        EXPECT_EQ(zero, noLength.MillisecondsToNotes(500.0f, 120.0f));
        EXPECT_EQ(zero, s.SpeedToNotes(0.0f, 120.0f, 1000.0f));
        EXPECT_EQ(zero, noLength.SpeedToNotes(1.0f, 120.0f, 1000.0f));
        EXPECT_EQ(8.0f, noLength.ConvertWithSampleLength(2.0f, 120.0f, 1000.0f, 0.125f, 8.0f))
            << "a zero duration gives the highest speed";
    }
    // Without rounding a count of 0 stays 0, so the target duration is 0 and the speed goes to the
    // maximum. The -2 notes below ask for -1000 ms, a speed of -1, which is held at the minimum.
    EXPECT_EQ(8.0f, Sync(1.0f, false).ConvertWithSampleLength(0.0f, 120.0f, 1000.0f, 0.125f, 8.0f));
    EXPECT_EQ(0.125f, Sync(1.0f, false).ConvertWithSampleLength(-2.0f, 120.0f, 1000.0f, 0.125f, 8.0f));
}

TEST(TempoSync, SpeedToNotesInvertsTheSpeedConversion)
{
    // A fixed seed, so that a failing case comes back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> notes(0.05f, 64.0f), tempo(20.0f, 300.0f), length(10.0f, 60000.0f);
    const float noteValues[] = {0.125f, 0.25f, 1.0f / 3.0f, 1.0f, 1.5f, 4.0f};
    for (int k = 0; k < 2000; ++k) {
        TempoSync s = Sync(noteValues[k % 6], false);
        float n = notes(random), t = tempo(random), ms = length(random);
        // The limits are opened to 0 and the largest float, because a speed that was clamped could
        // not be turned back into its note count.
        float speed = s.ConvertWithSampleLength(n, t, ms, 0.0f, std::numeric_limits<float>::max());
        EXPECT_NEAR(n, s.SpeedToNotes(speed, t, ms), 1e-6 * n) << n << " notes at " << t << " over " << ms;
    }
    TempoSync limited = Sync(1.0f, false);
    EXPECT_EQ(8.0f, limited.ConvertWithSampleLength(1.0f, 120.0f, 10000.0f, 0.125f, 8.0f));
    EXPECT_EQ(0.125f, limited.ConvertWithSampleLength(1000.0f, 120.0f, 10.0f, 0.125f, 8.0f));
}

}

namespace {

// The conversions from note values against a double model: the period
// value · (60 · noteValue / T) seconds, T = 120 for tempos below 0.1 or NaN,
// counts below 1 raised to 1 when rounding; 1 / period Hz and period · 1000
// ms, held at the minimum (also for NaN), then at the maximum.
TEST(TempoSync, NotesToHertzAndMillisecondsAgainstTheModel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tempos[] = {0.0f, 0.1f, 30.0f, 120.0f, 133.7f, 300.0f, nan};
    const float noteValues[] = {1.0f, 0.25f, 2.0f, 0.0f};
    const float values[] = {0.0f, 0.25f, 1.0f, 4.0f, 13.5f, -2.0f, nan};
    const float limits[][2] = {{0.0f, 8.0f}, {0.02f, 210.0f}, {0.0f, 5800.0f}, {100.0f, 15000.0f}};
    // NaN needs its own test, since it compares false with both limits and would pass through.
    // Infinity, the result of 1 / 0, ends at the maximum.
    auto limit = [](double v, float minimum, float maximum) {
        if (v < minimum || std::isnan(v))
            v = minimum;
        if (v >= maximum)
            v = maximum;
        return float(v);
    };
    int checked = 0;
    for (bool round : {false, true})
        for (float tempo : tempos)
            for (float noteValue : noteValues)
                for (float value : values)
                    for (const auto& range : limits) {
                        TempoSync s = Sync(noteValue, round);
                        // Written as "at least 0.1" so that NaN, which fails the comparison, falls
                        // to 120 together with 0.
                        double t = tempo >= 0.1f ? double(tempo) : 120.0;
                        // A NaN count is not below 1, so rounding leaves it NaN and the limits
                        // turn it into the minimum.
                        double count = round && value < 1.0f ? 1.0 : double(value);
                        // With a note value of 0, a count of -2 gives a period of -0.0. Its
                        // inverse is minus infinity, so the rate ends at the minimum, while a
                        // count of 1 gives plus infinity and the maximum.
                        double period = count * ((60.0 * double(noteValue)) / t);
                        EXPECT_EQ(limit(1.0 / period, range[0], range[1]),
                                  s.NotesToHertz(value, tempo, range[0], range[1]))
                            << value << " notes of " << noteValue << " at " << tempo << (round ? ", rounding" : "");
                        EXPECT_EQ(limit(period * 1000.0, range[0], range[1]),
                                  s.NotesToMilliseconds(value, tempo, range[0], range[1]))
                            << value << " notes of " << noteValue << " at " << tempo << (round ? ", rounding" : "");
                        ++checked;
                    }
    // 2 roundings, 7 tempos, 4 note values, 7 counts and 4 ranges make 1568 cases; the count fails
    // if a loop stops covering its list.
    EXPECT_EQ(2 * 7 * 4 * 7 * 4, checked);
}

TEST(TempoSync, NotesToHertzAndMillisecondsCases)
{
    TempoSync s = Sync(1.0f, false);
    s.enabled = 0;
    EXPECT_EQ(20.0f, s.NotesToHertz(20.0f, 120.0f, 0.0f, 8.0f)) << "sync off: no limits";
    EXPECT_EQ(20.0f, s.NotesToMilliseconds(20.0f, 120.0f, 0.0f, 8.0f));
    s = Sync(1.0f, false);
    // One beat at 120 bpm lasts 0.5 s, hence 2 Hz here and 500 ms in the next line.
    EXPECT_EQ(2.0f, s.NotesToHertz(1.0f, 120.0f, 0.0f, 8.0f));
    EXPECT_EQ(500.0f, s.NotesToMilliseconds(1.0f, 120.0f, 0.0f, 5800.0f));
    EXPECT_EQ(0.5f, s.NotesToHertz(4.0f, 120.0f, 0.0f, 8.0f));
    EXPECT_EQ(2000.0f, s.NotesToMilliseconds(4.0f, 120.0f, 0.0f, 5800.0f));
    EXPECT_EQ(2.0f, s.NotesToHertz(1.0f, 0.0f, 0.0f, 8.0f)) << "no host tempo: 120";
    EXPECT_EQ(8.0f, s.NotesToHertz(0.25f, 120.0f, 0.0f, 8.0f)) << "exactly the maximum";
    EXPECT_EQ(125.0f, s.NotesToMilliseconds(0.25f, 120.0f, 0.0f, 5800.0f));
    EXPECT_EQ(2.0f, Sync(1.0f, true).NotesToHertz(0.25f, 120.0f, 0.0f, 8.0f)) << "rounding: at least 1 note";
    // Four notes of a quarter beat make one beat, so the answer is again 2 Hz.
    EXPECT_EQ(2.0f, Sync(0.25f, false).NotesToHertz(4.0f, 120.0f, 0.0f, 8.0f));
    EXPECT_EQ(5800.0f, Sync(2.0f, false).NotesToMilliseconds(4.0f, 30.0f, 0.0f, 5800.0f)) << "16000 ms held";
    // 1000 beats last 500 s, which is 0.002 Hz, and the minimum lifts it to 0.02.
    EXPECT_EQ(0.02f, Sync(1.0f, false).NotesToHertz(1000.0f, 120.0f, 0.02f, 210.0f)) << "below the minimum";
    EXPECT_EQ(210.0f, Sync(0.0f, false).NotesToHertz(1.0f, 120.0f, 0.02f, 210.0f)) << "a period of 0";
    EXPECT_EQ(0.0f, Sync(0.0f, false).NotesToMilliseconds(1.0f, 120.0f, 0.0f, 25000.0f));
    EXPECT_EQ(100.0f, Sync(1.0f, false).NotesToMilliseconds(0.0f, 120.0f, 100.0f, 25000.0f));
    // 0.001 · 60 / 0.1 = 0.6 s. Had the tempo been replaced by 120, the period would be 0.0005 s
    // and the result would sit at the maximum of 8.
    EXPECT_NEAR(1.0f / 0.6f, Sync(1.0f, false).NotesToHertz(0.001f, 0.1f, 0.0f, 8.0f), 1e-5f)
        << "a tempo of 0.1 is kept";
}

}

TEST(TempoSync, NoteIndexesNameTheNoteLengths)
{
    // Lengths in beats for the indexes from 1 on. Up to 14, an even index is two thirds of the
    // length before it, as 8/3 is of 4; index 15 leaves that pattern with 1/64.
    const double lengths[] = {4.0, 8.0 / 3, 2.0, 4.0 / 3, 1.0, 2.0 / 3, 0.5, 1.0 / 3,
                              0.25, 1.0 / 6, 0.125, 1.0 / 12, 0.0625, 1.0 / 24, 1.0 / 64};
    for (int32_t index = 1; index <= 15; ++index) {
        // Starts switched off and with a length that no index has, so both must be written by
        // SetNoteIndex to pass.
        TempoSync s = Sync(0.3f, true);
        s.enabled = 0;
        s.SetNoteIndex(index);
        EXPECT_EQ(s.enabled, 1) << index;
        EXPECT_EQ(s.noteValue, float(lengths[index - 1])) << index;
        EXPECT_EQ(s.keepFraction, index == 15 ? 1 : 0) << index;
        EXPECT_EQ(s.GetNoteIndex(), index);
    }
}

TEST(TempoSync, NoteIndexEdges)
{
    struct Case {
        int32_t set;
        bool enabled;
        float noteValue;
        int32_t read;
    };
    // An index outside 1 to 15 acts like 0: sync goes off, the length stays, and the index then
    // reads as 0.
    const Case cases[] = {
        {0, false, 0.25f, 0},  // off keeps the length
        {16, false, 0.25f, 0}, {-1, false, 0.25f, 0}, {1000, false, 0.25f, 0},
        {9, true, 0.25f, 9},
    };
    for (const Case& c : cases) {
        TempoSync s = Sync(0.25f, true);
        s.SetNoteIndex(c.set);
        EXPECT_EQ(bool(s.enabled), c.enabled) << c.set;
        EXPECT_EQ(s.noteValue, c.noteValue) << c.set;
        EXPECT_EQ(s.GetNoteIndex(), c.read) << c.set;
    }
    // A length that no index has reads as one beat; nearly 2/3 is 2/3.
    EXPECT_EQ(Sync(0.3f, true).GetNoteIndex(), 5);
    // The length is matched with a small tolerance: this value is about 4e-7 above 2/3 and still
    // reads as index 6. NaN matches no length and falls back to 5, one beat.
    EXPECT_EQ(Sync(0.6666671f, true).GetNoteIndex(), 6);
    EXPECT_EQ(Sync(std::numeric_limits<float>::quiet_NaN(), true).GetNoteIndex(), 5);
    // Nothing clears the unrounded mark once index 15 set it.
    TempoSync s = Sync(1.0f, true);
    s.SetNoteIndex(15);
    s.SetNoteIndex(3);
    s.SetNoteIndex(0);
    EXPECT_EQ(s.keepFraction, 1);
}
