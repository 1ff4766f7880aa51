#include "effects/TempoSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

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
    EXPECT_EQ(0.0f, s.SpeedToNotes(3.7f, 133.0f, 0.0f)) << "no sample length wins over the flag";
    EXPECT_EQ(3.7f, Sync(1.0f, true).ConvertWithSampleLength(3.7f, 133.0f, 1e-10f, 0.125f, 8.0f))
        << "a sample length below 1e-9 leaves the value";
}

TEST(TempoSync, ConversionsAtTheHostTempo)
{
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
        float milliseconds, rounded;
    } cases[] = {{150.0f, 1.0f}, {745.0f, 1.0f}, {750.0f, 2.0f}, {0.0f, 1.0f}, {-900.0f, 1.0f}, {2249.0f, 4.0f}};
    TempoSync s = Sync(1.0f, true);
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, s.MillisecondsToNotes(c.milliseconds, 120.0f)) << c.milliseconds;
    EXPECT_EQ(0.3f, Sync(1.0f, false).MillisecondsToNotes(150.0f, 120.0f));
    EXPECT_EQ(2147483648.0f, s.MillisecondsToNotes(1e30f, 120.0f)) << "a huge count saturates";
    EXPECT_EQ(1.0f, s.ConvertWithSampleLength(0.0f, 120.0f, 500.0f, 0.125f, 8.0f)) << "0 notes count as 1";
    EXPECT_EQ(2.0f, s.ConvertWithSampleLength(0.3f, 120.0f, 1000.0f, 0.125f, 8.0f)) << "0.3 notes count as 1";
    EXPECT_EQ(2.0f, s.SpeedToNotes(1.0f, 120.0f, 750.0f)) << "1.5 notes";
    EXPECT_EQ(1.5f, Sync(1.0f, true, true).SpeedToNotes(1.0f, 120.0f, 750.0f)) << "the fraction is kept";
}

TEST(TempoSync, ZeroDivisorsStayFinite)
{
    for (bool round : {false, true}) {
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
    EXPECT_EQ(8.0f, Sync(1.0f, false).ConvertWithSampleLength(0.0f, 120.0f, 1000.0f, 0.125f, 8.0f));
    EXPECT_EQ(0.125f, Sync(1.0f, false).ConvertWithSampleLength(-2.0f, 120.0f, 1000.0f, 0.125f, 8.0f));
}

TEST(TempoSync, SpeedToNotesInvertsTheSpeedConversion)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> notes(0.05f, 64.0f), tempo(20.0f, 300.0f), length(10.0f, 60000.0f);
    const float noteValues[] = {0.125f, 0.25f, 1.0f / 3.0f, 1.0f, 1.5f, 4.0f};
    for (int k = 0; k < 2000; ++k) {
        TempoSync s = Sync(noteValues[k % 6], false);
        float n = notes(random), t = tempo(random), ms = length(random);
        float speed = s.ConvertWithSampleLength(n, t, ms, 0.0f, std::numeric_limits<float>::max());
        EXPECT_NEAR(n, s.SpeedToNotes(speed, t, ms), 1e-6 * n) << n << " notes at " << t << " over " << ms;
    }
    TempoSync limited = Sync(1.0f, false);
    EXPECT_EQ(8.0f, limited.ConvertWithSampleLength(1.0f, 120.0f, 10000.0f, 0.125f, 8.0f));
    EXPECT_EQ(0.125f, limited.ConvertWithSampleLength(1000.0f, 120.0f, 10.0f, 0.125f, 8.0f));
}

}
