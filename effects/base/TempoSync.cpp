/*
 * Converts note counts to hertz, milliseconds or playback speed and back, given a tempo and the
 * stored note value. With sync off the conversions hand their input through, except that
 * SpeedToNotes checks the sample length first. Both directions share the tempo fallback of
 * EffectiveTempo, and the rounding flag holds counts at 1 or more on the way out as well as on the
 * way back. The index methods map a fixed list of note lengths to the stored value.
 */
#include "effects/base/TempoSync.h"

#include "dsp/src/SaturatingCast.h"

#include <cmath>

namespace {

// Divisions run in extended precision from the 32-bit inputs; a zero
// divisor gives 0.
long double Quotient(long double dividend, long double divisor)
{
    return divisor != 0.0L ? dividend / divisor : 0.0L;
}

// The whole number nearest a note count, at least 1: the count plus 0.5 is
// stored as a 32-bit float, then truncated.
float RoundNotes(long double notes)
{
    // 2.4 notes become 2.9 and then 2; 0.3 becomes 0.8, then 0, and is raised to 1.
    int32_t whole = SaturatingTruncate(float(notes + 0.5L));
    return float(whole < 1 ? 1 : whole);
}

// The seconds that many note values last, in double precision.
double NotesPeriod(const TempoSync& sync, float notes, float tempo)
{
    double count = notes;
    if (sync.roundToInteger && count < 1.0)
        count = 1.0;
    // Two notes of half a beat at tempo 120 last 2 · (60 · 0.5 / 120) = 0.5 seconds.
    return count * ((60.0 * double(sync.noteValue)) / double(TempoSync::EffectiveTempo(tempo)));
}

// The note lengths of the indexes 1..15, in beats.
constexpr float NoteLengths[] = {4.0f,        8.0f / 3.0f, 2.0f,         4.0f / 3.0f,  1.0f,
                                 2.0f / 3.0f, 0.5f,        1.0f / 3.0f,  0.25f,        1.0f / 6.0f,
                                 0.125f,      1.0f / 12.0f, 0.0625f,     1.0f / 24.0f, 1.0f / 64.0f};
constexpr int32_t NoteIndexCount = 15;
constexpr int32_t OneBeatIndex = 5;
constexpr int32_t UnroundedIndex = 15;

float Limit(double value, float minimum, float maximum)
{
    // The self-comparison catches NaN. An infinite frequency from a zero period passes this test
    // and is cut to the maximum below, which also wins if the limits cross.
    if (value < minimum || value != value)
        value = minimum;
    if (value >= maximum)
        value = maximum;
    return float(value);
}

}

float TempoSync::NotesToHertz(float notes, float tempo, float minimum, float maximum) const
{
    if (!enabled)
        return notes;
    return Limit(1.0 / NotesPeriod(*this, notes, tempo), minimum, maximum);
}

float TempoSync::NotesToMilliseconds(float notes, float tempo, float minimum, float maximum) const
{
    if (!enabled)
        return notes;
    return Limit(NotesPeriod(*this, notes, tempo) * 1000.0, minimum, maximum);
}

float TempoSync::HertzToNotes(float hertz, float tempo) const
{
    if (!enabled)
        return hertz;
    long double notes =
        Quotient(EffectiveTempo(tempo), 60.0L * (long double)noteValue * (long double)hertz);
    return roundToInteger ? RoundNotes(notes) : float(notes);
}

float TempoSync::MillisecondsToNotes(float milliseconds, float tempo) const
{
    if (!enabled)
        return milliseconds;
    long double noteMilliseconds = 60.0L * (long double)noteValue / EffectiveTempo(tempo) * 1000.0L;
    long double notes = Quotient(milliseconds, noteMilliseconds);
    return roundToInteger ? RoundNotes(notes) : float(notes);
}

float TempoSync::ConvertWithSampleLength(float notes, float tempo, float sampleLength, float minimum,
                                         float maximum) const
{
    if (!enabled || sampleLength < 1e-9f)
        return notes;
    long double count = notes;
    // Written as a negation so that a NaN count also becomes 1.
    if (roundToInteger && !(count >= 1.0L))
        count = 1.0L;
    long double duration = count * 60.0L * (long double)noteValue / EffectiveTempo(tempo) * 1000.0L;
    if (duration == 0.0L)
        return maximum;
    // A 1000 ms sample that must last one beat at tempo 120, which is 500 ms, gets speed 2.
    float speed = float((long double)sampleLength / duration);
    if (speed < minimum)
        return minimum;
    if (speed > maximum)
        return maximum;
    return speed;
}

float TempoSync::SpeedToNotes(float speed, float tempo, float sampleLength) const
{
    if (sampleLength < 1e-9f)
        return 0.0f;
    if (!enabled)
        return speed;
    long double noteMilliseconds = 60000.0L * (long double)noteValue / EffectiveTempo(tempo);
    // Undoes ConvertWithSampleLength: 1000 ms at speed 2 plays for 500 ms, which is one beat at
    // tempo 120. A speed of 0 gives 0 notes through the inner quotient.
    long double notes = Quotient(Quotient(sampleLength, speed), noteMilliseconds);
    return roundToInteger && !keepFraction ? RoundNotes(notes) : float(notes);
}

void TempoSync::SetNoteIndex(int32_t index)
{
    if (index < 1 || index > NoteIndexCount) {
        enabled = 0;
        return;
    }
    enabled = 1;
    noteValue = NoteLengths[index - 1];
    if (index == UnroundedIndex)
        keepFraction = 1;
}

int32_t TempoSync::GetNoteIndex() const
{
    if (!enabled)
        return 0;
    // The tolerance accepts a length stored with few digits, such as 0.333333 for 1/3. The table's
    // lengths lie at least 0.02 apart, so no more than one can match.
    for (int32_t index = 1; index <= NoteIndexCount; ++index)
        if (std::fabs(double(NoteLengths[index - 1]) - double(noteValue)) < 0.000001)
            return index;
    return OneBeatIndex;
}
